/*
 * Sets the colours of a movable dialog and builds a title bar for it on request. The constructor
 * makes no bar; createTitleFrame() has to be called for one, and its close button rejects the
 * dialog.
 */
#include "kshared/kdialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace KSHARED {

namespace {
const int kTitleHeight = 32;
const int kCloseButtonSize = 14;
} // namespace

KDialog::KDialog(QWidget *parent)
    : MoveableDialog(parent, QString(), QColor(QStringLiteral("#F5F6F7")))
{
    init();
}

KDialog::~KDialog() = default;

void KDialog::init()
{
    setProperty("KDialog", true);
    setFrameColor(QColor(QStringLiteral("#D0D1DD")));
    connectSignalsAndSlots();
}

void KDialog::connectSignalsAndSlots()
{
}

// Each call builds a new bar, and m_titleLabel and m_closeButton then point to the parts of the
// latest one.
QFrame *KDialog::createTitleFrame(const QString &title, QVBoxLayout *layout, int height)
{
    auto *frame = new QFrame();
    frame->setFixedHeight(kTitleHeight);
    frame->setProperty("KDialog_title_frame", true);

    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new QLabel(title, frame);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setProperty("KDialog_title_label", true);
    row->addWidget(m_titleLabel);

    m_closeButton = new QPushButton(frame);
    m_closeButton->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/images/kdialog_close_btn.png")));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFlat(true);
    m_closeButton->setProperty("KDialog_close_button", true);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_closeButton);

    // Index 0 puts the bar above whatever the layout already holds. Without a layout the returned
    // frame has no parent, so the caller must place and own it.
    if (layout != nullptr)
        layout->insertWidget(0, frame);
    // A height of 0 keeps the default of 32; 48 would replace it.
    if (height != 0)
        frame->setFixedHeight(height);
    return frame;
}

} // namespace KSHARED
