/*
 * Draws one travel on a web map. Two things run side by side: the map page load, started in the
 * constructor, and the trip request, sent a set delay after the first entry. Whichever ends last
 * triggers the drawing: a reply that comes first is held as a pending script call until
 * loadFinished, and one that comes later runs at once.
 */
#include "ksbsuperviselisttripdetailframe.h"

#include "kbusrecords.h"
#include "kshared/kmapwebpage.h"
#include "kshared/kpostform.h"
#include "ui_ksbsuperviselisttripdetailframe.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

namespace KMODMONITOR {

namespace {

int g_tripRequestDelayMs = KSBSuperviseListTripDetailFrame::kTripRequestDelayMs;

} // namespace

int KSBSuperviseListTripDetailFrame::tripRequestDelayMs()
{
    return g_tripRequestDelayMs;
}

void KSBSuperviseListTripDetailFrame::setTripRequestDelayMs(int ms)
{
    // Shared by all instances and read on first entry, so a timer already started keeps its old
    // delay.
    g_tripRequestDelayMs = ms;
}

KSBSuperviseListTripDetailFrame::KSBSuperviseListTripDetailFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KSBSuperviseListTripDetailFrame)
{
    ui->setupUi(this);
    init();
}

KSBSuperviseListTripDetailFrame::~KSBSuperviseListTripDetailFrame()
{
    delete ui;
}

QWebEngineView *KSBSuperviseListTripDetailFrame::webView() const
{
    return ui->webEngineView;
}

void KSBSuperviseListTripDetailFrame::init()
{
    // connectSignalsAndSlots reads this flag, so the load has to be started first.
    m_mapLoading = KSHARED::KMapPage::load(ui->webEngineView,
                                           QUrl(QStringLiteral("qrc:/file/busmap.jsp")));
    connectSignalsAndSlots();
}

void KSBSuperviseListTripDetailFrame::connectSignalsAndSlots()
{
    // Only the map page's own load counts; without one the view stays blank.
    if (m_mapLoading)
        connect(ui->webEngineView, &QWebEngineView::loadFinished, this,
                &KSBSuperviseListTripDetailFrame::slotWebLoadFinished);
}

// Sends nothing itself; the id is read when the delay timer fires.
void KSBSuperviseListTripDetailFrame::setTripId(int id)
{
    m_tripId = id;
}

void KSBSuperviseListTripDetailFrame::firstEnterIntoFrame()
{
    // Bound to the page: going back deletes it and the request with it.
    QTimer::singleShot(g_tripRequestDelayMs, this, [this] { requestTrip(m_tripId); });
}

void KSBSuperviseListTripDetailFrame::requestTrip(int id)
{
    const KSHARED::KFormFields form{{QStringLiteral("id"), QString::number(id)}};
    KSHARED::PostForm(this, QStringLiteral("bus/trip"), form, SLOT(slotRequestTripBack(const QByteArray &)));
    qDebug().noquote() << "bus trip request:" << KSHARED::FormText(form);
}

// A reply that readTrip rejects draws nothing and leaves a held call untouched.
void KSBSuperviseListTripDetailFrame::slotRequestTripBack(const QByteArray &content)
{
    _K_Bus_Trip trip;
    if (KBusReplies::readTrip(content, &trip))
        runScript(KBusReplies::showTripCall(trip));
}

// Holds one call at most: a newer one overwrites it. If the map load never started, m_pageLoaded
// stays false and the call just waits.
void KSBSuperviseListTripDetailFrame::runScript(const QString &call)
{
    if (m_pageLoaded)
        KSHARED::KMapPage::runScript(ui->webEngineView->page(), call);
    else
        m_pendingCall = call;
}

void KSBSuperviseListTripDetailFrame::slotWebLoadFinished(bool ok)
{
    // Set before runScript, which reads it. With a call held and ok true, the call goes to the
    // page and is then cleared, so a later load does not repeat it.
    m_pageLoaded = ok;
    if (m_pendingCall.isEmpty())
        return;
    // After a failed load runScript keeps it pending again; clearing it then
    // drops it for good.
    const QString call = m_pendingCall;
    runScript(call);
    m_pendingCall.clear();
}

} // namespace KMODMONITOR
