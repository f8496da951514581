/*
 * Runs a drill-down from the bus list to travels, trip map or current positions. The list page is
 * created once and becomes the stack's default frame; deeper pages are created on demand when a
 * page below emits a signal. Each of the slots that opens a page creates it, hands over its
 * parameters, enters it and then pushes it on the stack.
 */
#include "ksbsuperviseframe.h"

#include "ksbsupervisecurrentframe.h"
#include "ksbsuperviselistdetailframe.h"
#include "ksbsuperviselistframe.h"
#include "ksbsuperviselisttripdetailframe.h"
#include "ui_ksbsuperviseframe.h"

#include <QVariant>

namespace KMODMONITOR {

// The list page is made without a parent and before setupUi; init hands it to the stack
// afterwards.
KSBSuperviseFrame::KSBSuperviseFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , m_listFrame(new KSBSuperviseListFrame(nullptr))
    , ui(new Ui::KSBSuperviseFrame)
{
    ui->setupUi(this);
    setProperty("KMonitorFrame", true);
    init();
}

KSBSuperviseFrame::~KSBSuperviseFrame()
{
    delete ui;
}

KSHARED::KProgressiveFrame *KSBSuperviseFrame::stack() const
{
    return ui->frame;
}

void KSBSuperviseFrame::init()
{
    ui->frame->setDefaultFrame(m_listFrame);
    // The first entry asks for the kindergartens, every entry for the buses.
    m_listFrame->enterFrame();
    connectSignalsAndSlots();
}

void KSBSuperviseFrame::connectSignalsAndSlots()
{
    connect(m_listFrame, &KSBSuperviseListFrame::signalShowDetail, this,
            &KSBSuperviseFrame::slotShowBusDetail);
    connect(m_listFrame, &KSBSuperviseListFrame::signalShowCurrent, this,
            &KSBSuperviseFrame::slotShowCurrent);
}

void KSBSuperviseFrame::enterIntoFrame()
{
}

void KSBSuperviseFrame::leaveFromFrame()
{
}

// init has already entered the list once, so this entry counts as a repeat: it asks for the buses
// again but not for the kindergartens.
void KSBSuperviseFrame::firstEnterIntoFrame()
{
    m_listFrame->enterFrame();
}

void KSBSuperviseFrame::slotShowBusDetail(int kid, const QString &deviceNo, const QString &title)
{
    auto *page = new KSBSuperviseListDetailFrame(nullptr);
    // Must come before enterFrame: the first entry posts the stored kid and device number, which
    // start as -1 and empty.
    page->setParams(kid, deviceNo, title);
    connect(page, &KSBSuperviseListDetailFrame::signalShowDetail, this,
            &KSBSuperviseFrame::slotShowBusTravelsDetail);
    page->enterFrame();
    ui->frame->goDeepFrame(page);
}

void KSBSuperviseFrame::slotShowBusTravelsDetail(int id)
{
    auto *page = new KSBSuperviseListTripDetailFrame(nullptr);
    page->setTripId(id);
    page->enterFrame();
    ui->frame->goDeepFrame(page);
}

void KSBSuperviseFrame::slotShowCurrent(int pageNum)
{
    // The page number goes in through the constructor, which also starts the map load.
    auto *page = new KSBSuperviseCurrentFrame(pageNum, nullptr);
    page->enterFrame();
    ui->frame->goDeepFrame(page);
}

} // namespace KMODMONITOR
