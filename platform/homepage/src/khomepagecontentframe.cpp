/*
 * Builds the home page as a column with a title above a full-screen button, and passes the
 * button's click on as signalFullScreen without changing the window itself.
 */
#include "kmodhomepage/khomepagecontentframe.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

// The header declares this instantiation extern, so it has to be defined once, here.
template class KSHARED::KSingleton<KMODHOMEPAGE::KHomePageContentFrame>;

namespace KMODHOMEPAGE {

KHomePageContentFrame::KHomePageContentFrame(QWidget *parent)
    : KSHARED::KBaseFullScreenFrame(parent)
{
    setProperty("KHomePageContentFrame", true);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("幼儿园园所智慧总览"), this);
    title->setAlignment(Qt::AlignCenter);
    // Stretch 1 against the button's 0 gives the title all spare height.
    column->addWidget(title, 1);
    auto *button = new QPushButton(QStringLiteral("全屏显示"), this);
    button->setObjectName(QStringLiteral("buttonFullScreen"));
    column->addWidget(button, 0, Qt::AlignRight);
    connect(button, &QPushButton::clicked, this, &KHomePageContentFrame::signalFullScreen);
}

KHomePageContentFrame::~KHomePageContentFrame() = default;

void KHomePageContentFrame::quitFullScreen()
{
    update();
}

} // namespace KMODHOMEPAGE
