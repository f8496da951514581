/*
 * Drives a camera wall page: the city, county and kindergarten combos narrow the choice, and the
 * chosen kindergarten and split count decide what the grid requests. A subclass calls attachForm
 * first, since the other methods use the widgets it stores, and then connectSignalsAndSlots.
 * Choosing a city loads its counties, and their reply in turn loads kindergartens. Where a handler
 * both rebuilds the cells and requests a page, the rebuild comes first because it drops pending
 * list requests.
 */
#include "kmonitorwallframe.h"

#include "kmonitorrecords.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kmessagebox.h"
#include "kshared/kpushbutton.h"
#include "kshared/kpostform.h"

#include <QDebug>
#include <QThreadPool>

namespace KMODMONITOR {

KMonitorWallFrame::KMonitorWallFrame(const Options &options, QWidget *parent)
    : KTabBaseFrame(parent)
    , m_options(options)
{
}

KMonitorWallFrame::~KMonitorWallFrame() = default;

void KMonitorWallFrame::attachForm(const FormWidgets &widgets)
{
    cbCity = widgets.cbCity;
    cbCounty = widgets.cbCounty;
    cbGarten = widgets.cbGarten;
    buttonSure = widgets.buttonSure;
    label = widgets.label;
    cbSplitScreenCount = widgets.cbSplitScreenCount;
    frame = widgets.frame;
    buttonManager = widgets.buttonManager;
    labImportentCount = widgets.labImportentCount;
    labImportentAreaCount = widgets.labImportentAreaCount;
    frame->setMonitorLevel(m_options.level);
    frame->setRequestUrl(m_options.url);
    fillCombos();
}

void KMonitorWallFrame::fillCombos()
{
    // Entry 0 of the city and county combos is a prompt without data. The clearing code keeps it,
    // and its empty code stands for no choice.
    cbCity->addItem(QStringLiteral("选择市"));
    cbCounty->addItem(QStringLiteral("选择区县"));
    cbCounty->setCurrentIndex(0);
    for (int count : {1, 2, 6, 8, 18})
        cbSplitScreenCount->addItem(QString::number(count), count);
    // Matches an entry added just above. Called before the signals are connected, it sets the
    // split without building a grid.
    cbSplitScreenCount->setCurrentText(QStringLiteral("8"));
}

void KMonitorWallFrame::connectSignalsAndSlots()
{
    connect(cbSplitScreenCount, &QComboBox::currentTextChanged, this,
            &KMonitorWallFrame::slotSplitCountChanged);
    // QComboBox has an int and a text version of this signal, so the overload is picked
    // explicitly.
    connect(cbCity, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &KMonitorWallFrame::slotCityChanged);
    connect(cbCounty, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &KMonitorWallFrame::slotCountryChanged);
    connect(buttonSure, &QPushButton::clicked, this, &KMonitorWallFrame::slotRefindVideo);
    connect(frame, &KMonitorVediosFrame::signalPageChanged, this,
            &KMonitorWallFrame::slotPageChanged);
    connect(this, &KTabBaseFrame::signalFrameActivate, frame,
            &KMonitorVediosFrame::slotParentActivate);
    connect(this, &KTabBaseFrame::signalFrameDeactivate, frame,
            &KMonitorVediosFrame::slotParentDeactivate);
    connect(this, &KTabBaseFrame::signalFrameHide, this, &KMonitorWallFrame::slotFrameHide);
    connect(this, &KTabBaseFrame::signalFrameShow, this, &KMonitorWallFrame::slotFrameShow);
}

void KMonitorWallFrame::enterIntoFrame()
{
}

void KMonitorWallFrame::leaveFromFrame()
{
    frame->deleteVideoFrames();
}

int KMonitorWallFrame::splitCount() const
{
    return cbSplitScreenCount->currentText().toInt();
}

void KMonitorWallFrame::clearCounties()
{
    // Removes from the end until only the prompt at index 0 is left.
    while (cbCounty->count() > 1)
        cbCounty->removeItem(cbCounty->count() - 1);
}

void KMonitorWallFrame::clearGartens()
{
    cbGarten->clear();
}

// The city, county and kindergarten requests each pass a guard of their own, so a new request for
// one list does not outdate a pending one for another.
void KMonitorWallFrame::requestCities()
{
    KSHARED::PostForm(this, QStringLiteral("index/findCityByProvince"), {},
                      [this](const QByteArray &bytes) { slotFindCityRequestBack(bytes); }, &m_cityRequests);
}

void KMonitorWallFrame::requestCounties(const QString &city)
{
    KSHARED::PostForm(this, QStringLiteral("index/findCountyByCity"), {{QStringLiteral("city"), city}},
                      [this](const QByteArray &bytes) { slotFindCountyRequestBack(bytes); }, &m_countyRequests);
}

void KMonitorWallFrame::requestGartens(const QString &county)
{
    KSHARED::KFormFields form;
    // The prompt's empty code sends no county field at all, and not an empty one.
    if (!county.isEmpty())
        form.append({QStringLiteral("county"), county});
    KSHARED::PostForm(this, QStringLiteral("education/getAllKindergartens"), form,
                      [this](const QByteArray &bytes) { slotFindGartenRequestBack(bytes); }, &m_gartenRequests);
}

void KMonitorWallFrame::requestVideoPage(int page)
{
    // With no kindergarten in the combo the id stays empty, and requestVideo then sends nothing.
    const QString kid = cbGarten->count() > 0 ? cbGarten->currentData().toString() : QString();
    // The combo holds the id as a double; the field carries it whole.
    const QString kidText = kid.isEmpty() ? QString()
                                          : KGartenRecord::idText(cbGarten->currentData().toDouble());
    frame->requestVideo(kidText, page, cbSplitScreenCount->currentText(), m_options.extra);
}

void KMonitorWallFrame::slotFindCityRequestBack(const QByteArray &content)
{
    QList<_K_City> cities;
    // When parsing fails, the combo keeps its present entries.
    if (!parseCities(content, cities))
        return;
    qDebug() << "cities:" << cities.size();
    // A reply replaces the list, so the combo never holds a city twice.
    const QSignalBlocker blocker(cbCity);
    while (cbCity->count() > 1)
        cbCity->removeItem(cbCity->count() - 1);
    // With signals blocked, going back to the prompt does not run slotCityChanged, so no county
    // request follows.
    cbCity->setCurrentIndex(0);
    for (const _K_City &city : qAsConst(cities))
        cbCity->addItem(city.name, city.code);
}

void KMonitorWallFrame::slotFindCountyRequestBack(const QByteArray &content)
{
    QList<_K_City> counties;
    if (!parseCities(content, counties))
        return;
    {
        const QSignalBlocker blocker(cbCounty);
        clearCounties();
        cbCounty->setCurrentIndex(0);
        for (const _K_City &county : qAsConst(counties))
            cbCounty->addItem(county.name, county.code);
    }
    // The blocker hid the changes made while refilling, so the slot is called by hand, once. The
    // combo stands on the prompt here, so the kindergartens are requested without a county.
    slotCountryChanged(cbCounty->currentText());
}

void KMonitorWallFrame::slotFindGartenRequestBack(const QByteArray &content)
{
    const QList<KGartenRecord> gartens = KGartenRecord::readList(content);
    // The reply stands for the whole list: what an earlier reply put in the
    // combo goes.
    clearGartens();
    for (const KGartenRecord &garten : gartens)
        cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KMonitorWallFrame::slotCityChanged(const QString &text)
{
    qDebug().noquote() << text;
    const QString code = cbCity->currentData().toString();
    // Choosing the prompt leaves the counties and kindergartens as they are.
    if (code.isEmpty())
        return;
    // The former city's entries go at once, so they cannot be chosen while the new counties load.
    clearCounties();
    clearGartens();
    requestCounties(code);
}

void KMonitorWallFrame::slotCountryChanged(const QString &text)
{
    Q_UNUSED(text);
    const QString code = cbCounty->currentData().toString();
    qDebug().noquote() << code;
    clearGartens();
    requestGartens(code);
}

void KMonitorWallFrame::slotSplitCountChanged(const QString &text)
{
    // The split count is also the page size, so an old page number would point at other cameras:
    // page 3 starts at camera 17 with 8 cells but at 13 with 6. The wall therefore starts again at
    // page 1.
    frame->createVideoFrame(text.toInt());
    requestVideoPage(1);
}

void KMonitorWallFrame::slotRefindVideo()
{
    // Rebuilt before the check, so the former cameras are gone even when only the warning follows.
    frame->createVideoFrame(splitCount());
    if (cbGarten->count() == 0 || cbGarten->currentData().toString().isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("请选择幼儿园"), this);
        return;
    }
    requestVideoPage(1);
}

void KMonitorWallFrame::slotPageChanged(int page)
{
    frame->createVideoFrame(splitCount());
    requestVideoPage(page);
}

void KMonitorWallFrame::slotFrameShow()
{
    // Hiding the page deleted the cells, so showing it builds a new grid and starts at page 1,
    // whatever page was open before.
    frame->createVideoFrame(splitCount());
    requestVideoPage(1);
}

void KMonitorWallFrame::slotFrameHide()
{
    frame->deleteVideoFrames();
}

} // namespace KMODMONITOR
