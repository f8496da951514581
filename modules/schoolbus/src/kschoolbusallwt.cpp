/*
 * Runs the bus camera page: the city, county and kindergarten combos narrow the choice, and the
 * grid in ui->frame shows the chosen kindergarten's cameras. The first entry asks for cities and
 * kindergartens; each later choice empties the combos that depend on it and sends the next
 * request, whose reply fills them. Showing the page, the split count, the pager and the button
 * each rebuild the cells first and then ask for a page of cameras. Choosing a kindergarten alone
 * sends nothing. Hiding or leaving the page clears the cells.
 */
#include "kschoolbusallwt.h"

#include "kschoolbusvediosframe.h"
#include "ui_kschoolbusallwt.h"

#include "kshared/kcityrecord.h"
#include "kshared/kcombobox.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kmessagebox.h"
#include "kshared/kpostform.h"
#include "kshared/kpushbutton.h"

#include <QDebug>

namespace KMODSCHOOLBUS {

// init() must run before the signals are connected: filling the combos changes their current
// entry, which would otherwise already build cells and send requests from the constructor.
KSchoolBusAllWt::KSchoolBusAllWt(QWidget *parent)
    : KTabBaseFrame(parent)
    , ui(new Ui::KSchoolBusAllWt)
{
    ui->setupUi(this);
    init();
    connectSignalsAndSlots();
}

KSchoolBusAllWt::~KSchoolBusAllWt()
{
    // Frees only the struct of pointers; the widgets are children of the page and go with it.
    delete ui;
}

KSchoolBusVediosFrame *KSchoolBusAllWt::videosFrame() const { return ui->frame; }
KSHARED::KComboBox *KSchoolBusAllWt::cityCombo() const { return ui->cbCity; }
KSHARED::KComboBox *KSchoolBusAllWt::countyCombo() const { return ui->cbCounty; }
KSHARED::KComboBox *KSchoolBusAllWt::gartenCombo() const { return ui->cbGarten; }
KSHARED::KComboBox *KSchoolBusAllWt::splitCombo() const { return ui->cbSplitScreenCount; }
KSHARED::KPushButton *KSchoolBusAllWt::sureButton() const { return ui->buttonSure; }

// The two placeholders are added without data, so their code reads as an empty string; the slots
// tell "nothing chosen" by that and not by the text.
void KSchoolBusAllWt::init()
{
    ui->frame->setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
    ui->cbCity->addItem(QStringLiteral("选择市"));
    ui->cbCounty->addItem(QStringLiteral("选择区县"));
    ui->cbCounty->setCurrentIndex(0);
    // Each count is stored both as text and as data: splitCount() and the page size read the text,
    // slotSplitCountChanged() reads the data.
    for (int count : {1, 2, 6, 8, 18})
        ui->cbSplitScreenCount->addItem(QString::number(count), count);
    ui->cbSplitScreenCount->setCurrentIndex(ui->cbSplitScreenCount->findText(QStringLiteral("8")));
    clearCounties();
    ui->cbGarten->clear();
}

// These connections are looked up by name at run time. Renaming a slot still compiles, but its
// connection then fails with no more than a logged warning.
void KSchoolBusAllWt::connectSignalsAndSlots()
{
    connect(ui->cbSplitScreenCount, SIGNAL(currentIndexChanged(int)), this,
            SLOT(slotSplitCountChanged()));
    connect(ui->cbCity, SIGNAL(currentIndexChanged(const QString &)), this,
            SLOT(slotCityChanged(const QString &)));
    connect(ui->cbCounty, SIGNAL(currentIndexChanged(const QString &)), this,
            SLOT(slotCountryChanged(const QString &)));
    connect(ui->buttonSure, SIGNAL(clicked()), this, SLOT(slotRefindVideo()));
    connect(ui->frame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
    connect(this, SIGNAL(signalFrameActivate()), ui->frame, SLOT(slotParentActivate()));
    connect(this, SIGNAL(signalFrameDeactivate()), ui->frame, SLOT(slotParentDeactivate()));
    connect(this, SIGNAL(signalFrameHide()), this, SLOT(slotFrameHide()));
    connect(this, SIGNAL(signalFrameShow()), this, SLOT(slotFrameShow()));
}

void KSchoolBusAllWt::enterIntoFrame()
{
}

void KSchoolBusAllWt::leaveFromFrame()
{
    ui->frame->clearVideoFrames();
}

// An empty county asks for kindergartens without a county filter, so the combo can be used before
// a region is chosen.
void KSchoolBusAllWt::firstEnterIntoFrame()
{
    requestCities();
    requestGartens(QString());
}

int KSchoolBusAllWt::splitCount() const
{
    return ui->cbSplitScreenCount->currentText().toInt();
}

// Removes from the end and keeps the placeholder at index 0. Once connected, removing the chosen
// county moves the current entry and so runs slotCountryChanged(): with two counties and the last
// one chosen, the index goes 2, 1, 0 and the slot runs twice.
void KSchoolBusAllWt::clearCounties()
{
    while (ui->cbCounty->count() > 1)
        ui->cbCounty->removeItem(ui->cbCounty->count() - 1);
}

void KSchoolBusAllWt::requestCities()
{
    KSHARED::PostForm(this, QStringLiteral("index/findCityByProvince"), {},
                      [this](const QByteArray &bytes) { slotFindCityRequestBack(bytes); }, &m_cityRequests);
}

void KSchoolBusAllWt::requestCounties(const QString &city)
{
    KSHARED::PostForm(this, QStringLiteral("index/findCountyByCity"), {{QStringLiteral("city"), city}},
                      [this](const QByteArray &bytes) { slotFindCountyRequestBack(bytes); }, &m_countyRequests);
}

void KSchoolBusAllWt::requestGartens(const QString &county)
{
    KSHARED::KFormFields form;
    // Without a county the field is left out altogether, not sent empty.
    if (!county.isEmpty())
        form.append({QStringLiteral("county"), county});
    KSHARED::PostForm(this, QStringLiteral("education/getAllKindergartens"), form,
                      [this](const QByteArray &bytes) { slotFindGartenRequestBack(bytes); }, &m_gartenRequests);
}

void KSchoolBusAllWt::requestVideoPage(int page)
{
    // The combo holds the id as a double; the field carries it whole.
    const QVariant data = ui->cbGarten->currentData();
    // With no kindergarten the data is empty and so is the id. Otherwise idText() writes it in
    // full: 1000000.0 becomes "1000000", where a plain conversion of the double could give
    // "1e+06".
    const QString kid = data.toString().isEmpty() ? QString()
                                                  : KGartenRecord::idText(data.toDouble());
    ui->frame->requestVideo(kid, page, ui->cbSplitScreenCount->currentText());
}

void KSchoolBusAllWt::slotFindCityRequestBack(const QByteArray &content)
{
    QList<_K_City> cities;
    if (!parseCities(content, cities))
        return;
    // Appends behind the placeholder without clearing, so a second successful reply would list the
    // cities twice.
    for (const _K_City &city : qAsConst(cities))
        ui->cbCity->addItem(city.name, city.code);
    qDebug() << cities.size();
}

void KSchoolBusAllWt::slotFindCountyRequestBack(const QByteArray &content)
{
    QList<_K_City> counties;
    if (!parseCities(content, counties))
        return;
    for (const _K_City &county : qAsConst(counties))
        ui->cbCounty->addItem(county.name, county.code);
    // Adding entries behind the placeholder does not change the current one and emits no signal,
    // so the slot is called by hand. It refills the kindergarten combo that slotCityChanged()
    // emptied.
    slotCountryChanged(ui->cbCounty->currentText());
}

void KSchoolBusAllWt::slotFindGartenRequestBack(const QByteArray &content)
{
    bool ok = false;
    const QList<KGartenRecord> gartens = KGartenRecord::readList(content, &ok);
    if (!ok)
        return; // the change that asked has emptied the combo already
    // The reply stands for the whole list.
    ui->cbGarten->clear();
    // The first entry added to the empty combo becomes the current one, so a kindergarten is
    // chosen as soon as the list is not empty.
    for (const KGartenRecord &garten : gartens)
        ui->cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KSchoolBusAllWt::slotCityChanged(const QString &text)
{
    qDebug().noquote() << text;
    const QString code = ui->cbCity->currentData().toString();
    // The placeholder has no code: counties and kindergartens then stay as they are.
    if (code.isEmpty())
        return;
    clearCounties();
    ui->cbGarten->clear();
    requestCounties(code);
}

// Goes by the code, not the text. Unlike the city placeholder, the county placeholder does send a
// request, for kindergartens without a county.
void KSchoolBusAllWt::slotCountryChanged(const QString &text)
{
    Q_UNUSED(text);
    const QString code = ui->cbCounty->currentData().toString();
    qDebug().noquote() << code;
    ui->cbGarten->clear();
    requestGartens(code);
}

// Starts again at page 1 because the page size changes what a page holds: camera 9 is on page 2
// with 8 cells but on page 1 with 18.
void KSchoolBusAllWt::slotSplitCountChanged()
{
    bool ok = false;
    const int split = ui->cbSplitScreenCount->currentData().toInt(&ok);
    if (!ok)
        return;
    ui->frame->createVideoFrame(split);
    requestVideoPage(1);
}

void KSchoolBusAllWt::slotPageChanged(int page)
{
    ui->frame->createVideoFrame(splitCount());
    requestVideoPage(page);
}

// The cells are rebuilt before the check, so the earlier pictures are gone even when the click
// ends in the warning.
void KSchoolBusAllWt::slotRefindVideo()
{
    ui->frame->createVideoFrame(splitCount());
    if (ui->cbGarten->currentData().toString().isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("请选择幼儿园"), this);
        return;
    }
    requestVideoPage(1);
}

// Hiding removed the cells, so they are built anew and the list starts at page 1. There is no
// check for a kindergarten here: before their list has arrived, the request goes to the grid with
// an empty id.
void KSchoolBusAllWt::slotFrameShow()
{
    ui->frame->createVideoFrame(splitCount());
    requestVideoPage(1);
}

void KSchoolBusAllWt::slotFrameHide()
{
    leaveFromFrame();
}

} // namespace KMODSCHOOLBUS
