#include "kshared/kbasevideomaskframe.h"

#include "koverlayshape.h"
#include "ui_kbasevideomaskframe.h"

#include <QCursor>
#include <QIcon>

namespace KSHARED {

KBaseVideoMaskFrame::KBaseVideoMaskFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new ::Ui::KSHARED__KBaseVideoMaskFrame)
{
    ui->setupUi(this);
    init();
}

KBaseVideoMaskFrame::~KBaseVideoMaskFrame()
{
    delete ui;
}

void KBaseVideoMaskFrame::init()
{
    setObjectName(QStringLiteral("KBaseVideoMaskFrame"));
    ui->btnMax->hide();
    ui->btnImportentOp->hide();
    // A press on a button must not make this window the active one: the
    // main window would lose activation and, with it, every cell would hide
    // its overlay until the user clicked the main window again.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    connectSignalsAndSlots();
    updateShape();
}

void KBaseVideoMaskFrame::connectSignalsAndSlots()
{
    connect(ui->btnMax, SIGNAL(clicked()), this, SIGNAL(signalButtonMaxClicked()));
    connect(ui->btnImportentOp, SIGNAL(clicked()), this, SIGNAL(signalButonOperClicked()));
}

KPushButton *KBaseVideoMaskFrame::buttonImportentOp() const
{
    return ui->btnImportentOp;
}

KPushButton *KBaseVideoMaskFrame::buttonMax() const
{
    return ui->btnMax;
}

void KBaseVideoMaskFrame::setButtonOpIcon(const QString &icon)
{
    if (icon.isEmpty()) {
        ui->btnImportentOp->hide();
    } else {
        ui->btnImportentOp->setIcon(QIcon(icon));
        ui->btnImportentOp->show();
    }
    updateShape();
}

void KBaseVideoMaskFrame::setButtonMaxIcon(const QString &icon)
{
    ui->btnMax->setIcon(QIcon(icon));
}

void KBaseVideoMaskFrame::setCellInfoInited(bool inited)
{
    m_cellInfoInited = inited;
}

void KBaseVideoMaskFrame::setButtonImportentVisible(bool visible)
{
    if (!m_cellInfoInited)
        return;
    ui->btnImportentOp->setVisible(visible);
    updateShape();
}

void KBaseVideoMaskFrame::enterEvent()
{
    if (!m_cellInfoInited)
        return;
    ui->btnMax->show();
    updateShape();
}

void KBaseVideoMaskFrame::leaveEvent()
{
    // The video below reports a leave when the pointer moves onto this
    // window's button; the button stays while the pointer is on it.
    if (ui->btnMax->isVisible()
        && ui->btnMax->rect().contains(ui->btnMax->mapFromGlobal(QCursor::pos())))
        return;
    ui->btnMax->hide();
    updateShape();
}

bool KBaseVideoMaskFrame::event(QEvent *e)
{
    return QFrame::event(e);
}

void KBaseVideoMaskFrame::enterEvent(QEvent *)
{
    enterEvent();
}

void KBaseVideoMaskFrame::leaveEvent(QEvent *)
{
    leaveEvent();
}

void KBaseVideoMaskFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    updateShape();
}

void KBaseVideoMaskFrame::updateShape()
{
    // The layout places the buttons only when it runs; do it now so the
    // shape follows their places.
    if (layout())
        layout()->activate();
    ShapeOverlay(this, {ui->btnImportentOp, ui->btnMax});
}

} // namespace KSHARED
