/*
 * Shows a kindergarten's buses on a web map and its driver alarms in a table. The first entry
 * requests the kindergartens and loads the map; choosing a kindergarten requests its plates. A
 * refresh or search posts the chosen kindergarten and plate, and the positions in the reply become
 * an InitData call run in the map page. Plate, position and alarm requests each have a guard of
 * their own, so a new request of one kind leaves the other kinds alone. None of these three is
 * sent without a usable kindergarten id.
 */
#include "kschoolbuslocationframe.h"

#include "kschoolbusrecords.h"
#include "ui_kschoolbuslocationframe.h"
#include "ui_kschoolbuslocationframemask.h"

#include "kshared/kgartenrecord.h"
#include "kshared/kmapwebpage.h"
#include "kshared/kmessagebox.h"
#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"

#include <QDebug>
#include <QHideEvent>
#include <QShowEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

namespace KMODSCHOOLBUS {

namespace {

// Shared by all frames and read at each showMarkers, so a change applies from the next positions
// shown.
int g_secondCallDelayMs = KSchoolBusLocationFrame::kSecondCallDelayMs;

} // namespace

int KSchoolBusLocationFrame::secondCallDelayMs()
{
    return g_secondCallDelayMs;
}

void KSchoolBusLocationFrame::setSecondCallDelayMs(int ms)
{
    g_secondCallDelayMs = ms;
}

KSchoolBusLocationFrame::KSchoolBusLocationFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KSchoolBusLocationFrame)
    , m_maskUi(new Ui::KSchoolBusLocationFrameMask)
{
    ui->setupUi(this);
    // setupUi has to run first, as it creates the view that becomes the bar's parent. Qt deletes
    // the bar along with the view, so the destructor frees just the two Ui objects.
    m_mask = new QWidget(ui->webEngineView);
    m_maskUi->setupUi(m_mask);
    init();
}

KSchoolBusLocationFrame::~KSchoolBusLocationFrame()
{
    delete m_maskUi;
    delete ui;
}

QWebEngineView *KSchoolBusLocationFrame::webView() const
{
    return ui->webEngineView;
}

void KSchoolBusLocationFrame::init()
{
    qDebug("KMODSCHOOLBUS::KSchoolBusLocationFrame::init");
    m_maskUi->buttonRefresh->setProperty("KSchoolBusLocationFrame_button_refresh", true);
    connect(ui->cbGarten, SIGNAL(currentIndexChanged(const QString &)), this,
            SLOT(slotGartenSelectChanged(const QString &)));
    connect(ui->webEngineView->page(), SIGNAL(loadFinished(bool)), this,
            SLOT(slotWebPageLoadFinished(bool)));
    connect(m_maskUi->buttonRefresh, SIGNAL(clicked()), this, SLOT(slotButtonRefresh()));
    connect(ui->buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonRefresh()));
    // The alarm view opens before the request is answered; its table keeps the rows it had until a
    // good reply replaces them.
    connect(m_maskUi->buttonAlarmRecord, &QPushButton::clicked, this, [this] {
        ui->stackedWidget->setCurrentWidget(ui->pageAlarmRecord);
        requestAlarms();
    });
    connect(ui->buttonToLocation, &QPushButton::clicked, this,
            [this] { ui->stackedWidget->setCurrentWidget(ui->pageLocation); });
}

void KSchoolBusLocationFrame::enterIntoFrame()
{
}

void KSchoolBusLocationFrame::leaveFromFrame()
{
}

void KSchoolBusLocationFrame::firstEnterIntoFrame()
{
    KSHARED::PostForm(this, QStringLiteral("education/getAllKindergartens"), {},
                      [this](const QByteArray &bytes) { slotRequestGartenBack(bytes); });
    KSHARED::KMapPage::load(ui->webEngineView, QUrl(QStringLiteral("qrc:/file/current.html")));
    placeButtonBar();
}

void KSchoolBusLocationFrame::resizeEvent(QResizeEvent *event)
{
    KVTabBaseFrame::resizeEvent(event);
    placeButtonBar();
}

// The bar floats over the map view, whose render surface is a window of
// its own; shown and hidden with its page by hand, it can never stay over
// another page.
void KSchoolBusLocationFrame::showEvent(QShowEvent *event)
{
    KVTabBaseFrame::showEvent(event);
    m_mask->show();
    placeButtonBar();
}

void KSchoolBusLocationFrame::hideEvent(QHideEvent *event)
{
    m_mask->hide();
    KVTabBaseFrame::hideEvent(event);
}

// Keeps a margin of 20 pixels at the top and right: a view 1000 wide and a bar 200 wide give x =
// 1000 - 200 - 20 = 780. The result depends on the view's width, so it is worked out again on each
// resize and show.
void KSchoolBusLocationFrame::placeButtonBar()
{
    m_mask->move(ui->webEngineView->width() - m_mask->width() - 20, 20);
    // The view's own render widget comes later and would cover the bar.
    m_mask->raise();
}

void KSchoolBusLocationFrame::slotWebPageLoadFinished(bool bok)
{
    Q_UNUSED(bok);
}

QString KSchoolBusLocationFrame::currentKid() const
{
    // The placeholder entry carries no item data, which makes the variant invalid. For a real
    // entry the id text must read as a whole number of at least 1: "42" passes, while "0", "-3" or
    // text that is no whole number (toLongLong gives 0) counts as no choice.
    const QVariant data = ui->cbGarten->currentData();
    if (!data.isValid())
        return QString();
    const QString kid = KGartenRecord::idText(data.toDouble());
    return kid.toLongLong() >= 1 ? kid : QString();
}

QString KSchoolBusLocationFrame::currentPlate() const
{
    return ui->cbBus->currentData().toString();
}

void KSchoolBusLocationFrame::clearBuses()
{
    // Entry 0 is the placeholder and stays; with four entries, 3, 2 and 1 are removed in that
    // order.
    while (ui->cbBus->count() > 1)
        ui->cbBus->removeItem(ui->cbBus->count() - 1);
}

void KSchoolBusLocationFrame::slotRequestGartenBack(const QByteArray &content)
{
    // The old entries go before the reply is read. Removing the selected kindergarten moves the
    // combo's selection, which runs slotGartenSelectChanged; once the placeholder is reached, that
    // slot clears the buses as well.
    while (ui->cbGarten->count() > 1)
        ui->cbGarten->removeItem(ui->cbGarten->count() - 1);
    bool ok = false;
    const QList<KGartenRecord> gartens = KGartenRecord::readList(content, &ok);
    for (const KGartenRecord &garten : gartens)
        ui->cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KSchoolBusLocationFrame::slotGartenSelectChanged(const QString &text)
{
    Q_UNUSED(text);
    // A plate reply for the kindergarten chosen before is stale from now on.
    m_plateRequests.dropOutstanding();
    // The placeholder sends no request, so no reply would empty the bus combo later and it is done
    // here. For a kindergarten, slotRequestByKidBack does it when the plates arrive.
    if (!ui->cbGarten->currentData().isValid()) {
        clearBuses();
        return;
    }
    const QString kid = currentKid();
    if (kid.isEmpty())
        return;
    KSHARED::PostForm(this, QStringLiteral("busVideo/getPlatenumberByKid"),
                      {{QStringLiteral("pageNum"), QStringLiteral("1")},
                       {QStringLiteral("kid"), kid}},
                      [this](const QByteArray &bytes) { slotRequestByKidBack(bytes); }, &m_plateRequests);
}

void KSchoolBusLocationFrame::slotRequestByKidBack(const QByteArray &content)
{
    // Cleared whatever the reply holds: an unreadable one gives an empty plate list and leaves the
    // placeholder alone. Each plate is added both as text and as item data, because currentPlate
    // reads the data and requestAlarms sends the text.
    clearBuses();
    QStringList plates;
    KSchoolBusReplies::readPlates(content, &plates);
    for (const QString &plate : qAsConst(plates))
        ui->cbBus->addItem(plate, plate);
}

void KSchoolBusLocationFrame::slotButtonRefresh()
{
    const QString kid = currentKid();
    if (kid.isEmpty())
        return;
    KSHARED::KFormFields form{{QStringLiteral("kid"), kid}};
    const QString plate = currentPlate();
    // With no bus chosen the field is left out instead of being sent empty, so the form carries
    // just the kindergarten.
    if (!plate.isEmpty())
        form.append({QStringLiteral("platenumber"), plate});
    KSHARED::PostForm(this, QStringLiteral("busVideo/getBusLocationByKid"), form,
                      [this](const QByteArray &bytes) { slotRequestBusLocationBack(bytes); }, &m_locationRequests);
}

void KSchoolBusLocationFrame::slotRequestBusLocationBack(const QByteArray &content)
{
    QList<_K_Bus_Location_Item> buses;
    KSchoolBusReplies::readLocations(content, &buses);
    QString formatted;
    const QString json = KSchoolBusReplies::markersJson(buses, &formatted);
    qDebug().noquote() << formatted;
    // An empty list goes to the map too, as InitData([]), and the reply's message is shown after
    // it. This is also the path of a good reply in which no bus had usable coordinates.
    showMarkers(json);
    if (buses.isEmpty()) {
        const KSHARED::KReplyEnvelope reply(content);
        KSHARED::MessageBox(KMessageBox_Critical, reply.message(), this);
    }
}

void KSchoolBusLocationFrame::showMarkers(const QString &json)
{
    qDebug().noquote() << json;
    const QString call = KSchoolBusReplies::initDataCall(json);
    // Created with the first markers and then reused: a newer run can replace the pending second
    // call of an older one only through the same object.
    if (!m_mapCall)
        m_mapCall = std::make_unique<KSHARED::KMapPage::RepeatedCall>(ui->webEngineView);
    m_mapCall->run(call, g_secondCallDelayMs);
}

void KSchoolBusLocationFrame::requestAlarms()
{
    const QString kid = currentKid();
    if (kid.isEmpty())
        return;
    KSHARED::KFormFields form{{QStringLiteral("kid"), kid}};
    // The test goes by the item data, which the placeholder lacks whatever text it displays. For a
    // real bus the text sent equals the plate.
    if (!currentPlate().isEmpty())
        form.append({QStringLiteral("deviceNo"), ui->cbBus->currentText()});
    KSHARED::PostForm(this, QStringLiteral("busVideo/driverAlarm"), form,
                      [this](const QByteArray &bytes) { slotRequesAlarmBack(bytes); }, &m_alarmRequests);
}

void KSchoolBusLocationFrame::slotRequesAlarmBack(const QByteArray &content)
{
    QList<_K_Driver_Alarm_Item> alarms;
    // A failed reply returns before the table is touched, so the rows shown stay. A good reply
    // without alarms goes on and empties the table.
    if (!KSchoolBusReplies::readAlarms(content, &alarms))
        return;
    ui->tableWidget->deleteAllRows();
    for (const _K_Driver_Alarm_Item &alarm : qAsConst(alarms)) {
        QStringList texts = alarm.rowTexts();
        QString key = alarm.rowKey();
        ui->tableWidget->insertRowContent(texts, key, {});
    }
}

} // namespace KMODSCHOOLBUS
