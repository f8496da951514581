/*
 * Shows current bus positions on a web map. The constructor starts the map page load, and a
 * successful load or a click on the refresh button posts the page number to "bus/current". The
 * reply is turned into a JSON list, wrapped in a script call and run on the map, then run again
 * after a delay. That delay is one value shared by all instances of the page.
 */
#include "ksbsupervisecurrentframe.h"

#include "kbusrecords.h"
#include "kshared/kmapwebpage.h"
#include "kshared/kpostform.h"
#include "ui_ksbsupervisecurrentframe.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace KMODMONITOR {

namespace {

int g_secondCallDelayMs = KSBSuperviseCurrentFrame::kSecondCallDelayMs;

} // namespace

// Reads the file-wide delay, which starts at kSecondCallDelayMs (1000 ms) and is not kept per
// page.
int KSBSuperviseCurrentFrame::secondCallDelayMs()
{
    return g_secondCallDelayMs;
}

void KSBSuperviseCurrentFrame::setSecondCallDelayMs(int ms)
{
    g_secondCallDelayMs = ms;
}

KSBSuperviseCurrentFrame::KSBSuperviseCurrentFrame(int pageNum, QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KSBSuperviseCurrentFrame)
    , m_pageNum(pageNum)
{
    ui->setupUi(this);
    init();
}

KSBSuperviseCurrentFrame::~KSBSuperviseCurrentFrame()
{
    delete ui;
}

QWebEngineView *KSBSuperviseCurrentFrame::webView() const
{
    return ui->webEngineView;
}

void KSBSuperviseCurrentFrame::init()
{
    qDebug("KMODMONITOR::KSBSuperviseCurrentFrame::init");
    ui->buttonRefresh->setProperty("KSBSuperviseCurrentFrame_button_refresh", true);
    // Has to be set before connectSignalsAndSlots, which reads it to decide whether loadFinished
    // is connected.
    m_mapLoading =
        KSHARED::KMapPage::load(ui->webEngineView, QUrl(QStringLiteral("qrc:/file/current.jsp")));
    connectSignalsAndSlots();
}

void KSBSuperviseCurrentFrame::connectSignalsAndSlots()
{
    // Only the map page's own load counts; without one the view stays blank.
    if (m_mapLoading)
        connect(ui->webEngineView, &QWebEngineView::loadFinished, this,
                &KSBSuperviseCurrentFrame::slotWebPageLoadFinished);
    // Connected whether or not the map load started, so a refresh can post even when loadFinished
    // is not listened to.
    connect(ui->buttonRefresh, &QPushButton::clicked, this,
            &KSBSuperviseCurrentFrame::slotButtonRefresh);
}

// A failed load sends nothing; the refresh button can still ask afterwards.
void KSBSuperviseCurrentFrame::slotWebPageLoadFinished(bool bok)
{
    if (bok)
        requestCurrent();
}

void KSBSuperviseCurrentFrame::slotButtonRefresh()
{
    requestCurrent();
}

void KSBSuperviseCurrentFrame::requestCurrent()
{
    KSHARED::PostForm(this, QStringLiteral("bus/current"),
                      {{QStringLiteral("pageNum"), QString::number(m_pageNum)}},
                      SLOT(slotRequestCurrentBack(const QByteArray &)), &m_currentRequests);
}

// No success flag is tested here: whatever positionEntriesJson makes of the reply goes on to the
// map.
void KSBSuperviseCurrentFrame::slotRequestCurrentBack(const QByteArray &content)
{
    QString formatted;
    const QString json = KBusReplies::positionEntriesJson(content, &formatted);
    qDebug().noquote() << formatted;
    setCurrentParam(json);
}

void KSBSuperviseCurrentFrame::setCurrentParam(const QString &json)
{
    qDebug().noquote() << json;
    const QString call = KBusReplies::initDataCall(json);
    if (!m_mapCall)
        m_mapCall = std::make_unique<KSHARED::KMapPage::RepeatedCall>(ui->webEngineView);
    // The delay is read at this moment, so a changed value reaches an open page with its next
    // reply.
    m_mapCall->run(call, g_secondCallDelayMs);
}

} // namespace KMODMONITOR
