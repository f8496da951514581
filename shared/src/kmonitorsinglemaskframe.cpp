/*
 * Presents the camera name and the two paging buttons in a frameless window that does not take the
 * focus. Clicks leave as signals, while the owner sets the name and the enabled state. A new name,
 * a resize and a show each end in updateShape, because the window's mask may depend on where the
 * parts lie. The window hides itself when the pointer leaves and relies on its owner to show it
 * again.
 */
#include "kmonitorsinglemaskframe.h"

#include "koverlayshape.h"
#include "ui_kmonitorsinglemaskframe.h"

namespace KSHARED {

KMonitorSingleMaskFrame::KMonitorSingleMaskFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new ::Ui::KSHARED__KMonitorSingleMaskFrame)
{
    ui->setupUi(this);
    ui->channelNameLabel->setProperty("KMonitorSingleMaskFrame_channelName_label", true);
    ui->prevButton->setProperty("prevButton", true);
    ui->nextButton->setProperty("nextButton", true);
    // As the cells' overlays: a press on a button must not take the
    // activation from the main window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowDoesNotAcceptFocus);
    // Covers the moment of showing, which would otherwise activate the window; the window flag
    // covers later clicks.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->prevButton, &QPushButton::clicked, this, &KMonitorSingleMaskFrame::signalPrev);
    connect(ui->nextButton, &QPushButton::clicked, this, &KMonitorSingleMaskFrame::signalNext);
}

KMonitorSingleMaskFrame::~KMonitorSingleMaskFrame()
{
    delete ui;
}

void KMonitorSingleMaskFrame::setChannelName(const QString &name)
{
    // With the label's default automatic format, a name containing HTML tags would be rendered as
    // rich text.
    ui->channelNameLabel->setTextFormat(Qt::PlainText);
    ui->channelNameLabel->setText(name);
    updateShape();
}

void KMonitorSingleMaskFrame::setButtonsEnabled(bool prev, bool next)
{
    ui->prevButton->setEnabled(prev);
    ui->nextButton->setEnabled(next);
}

KPushButton *KMonitorSingleMaskFrame::prevButton() const
{
    return ui->prevButton;
}

KPushButton *KMonitorSingleMaskFrame::nextButton() const
{
    return ui->nextButton;
}

QLabel *KMonitorSingleMaskFrame::channelNameLabel() const
{
    return ui->channelNameLabel;
}

bool KMonitorSingleMaskFrame::event(QEvent *e)
{
    return QFrame::event(e);
}

void KMonitorSingleMaskFrame::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    // Shown again when the pointer enters the single view.
    hide();
}

void KMonitorSingleMaskFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    updateShape();
}

void KMonitorSingleMaskFrame::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    updateShape();
}

void KMonitorSingleMaskFrame::updateShape()
{
    // Layouts apply changes later, from the event loop. Activating now gives the parts their new
    // geometry before the shape is computed from it.
    if (layout())
        layout()->activate();
    ShapeOverlay(this, {ui->prevButton, ui->nextButton, ui->channelNameLabel});
}

} // namespace KSHARED
