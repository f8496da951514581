/*
 * Builds one list row in code: a flat title button, a stretching gap and the release time. A click
 * on the button reaches slotButtonClicked(), which sends the stored id and title along, so the
 * receiver needs no lookup. The child widgets have the frame as parent and are deleted with it.
 */
#include "kmessageitemframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

namespace KCLIENT {

KMessageItemFrame::KMessageItemFrame(const QString &title, const QString &releaseTime,
                                     int upgradeId, QWidget *parent)
    : QFrame(parent)
    , m_title(title)
    , m_releaseTime(releaseTime)
    , m_upgradeId(upgradeId)
{
    auto *row = new QHBoxLayout(this);

    auto *button = new QPushButton(title, this);
    button->setObjectName(QStringLiteral("buttonTitle"));
    button->setFlat(true);
    button->setProperty("KMessageItemFrame_button", true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(16);
    font.setFamily(QStringLiteral("microsoft yahei"));
    font.setWeight(75);
    button->setFont(font);
    // Expanding vertically lets the button fill the row's height, so clicks above and below the
    // text count too.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(button, SIGNAL(clicked()), this, SLOT(slotButtonClicked()));
    row->addWidget(button);

    row->addItem(new QSpacerItem(224, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *label = new QLabel(releaseTime, this);
    // The time is reply text as well, so markup in it is not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("labelReleaseTime"));
    label->setProperty("KMessageItemFrame_label", true);
    row->addWidget(label);
}

KMessageItemFrame::~KMessageItemFrame() = default;

void KMessageItemFrame::slotButtonClicked()
{
    emit signalRequestShowDetail(m_upgradeId, m_title);
}

} // namespace KCLIENT
