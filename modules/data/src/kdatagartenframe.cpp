/*
 * Shows four pie charts of label counts and exports them as a spreadsheet. The charts are built
 * empty in the constructor; the first entry into the tab sends the request, and its reply is read
 * into four maps, copied to the members and drawn by fillChart(). Charts and their series live as
 * long as the views, and a refill replaces only the slices. A reply that cannot be used leaves
 * members and charts as they were. Hovering a slice or its legend entry ends in the same slot.
 */
#include "kdatagartenframe.h"

#include "kdatagartenpieslice.h"
#include "ui_kdatagartenframe.h"

#include "kshared/kexportflow.h"
#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QChart>
#include <QChartView>
#include <QDebug>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QPieSeries>

using namespace QtCharts;

namespace KMODDATA {

namespace {

const char kInfoPath[] = "statistics/getKindergartenInfo";
const char kExportPath[] = "statistics/downKindergartenInfoExcel";

// One label array and its value array into map: position i of both, as far
// as the shorter one reaches; a repeated label keeps its last count.
void readPair(const cJSON *result, const char *labels, const char *values, QMap<QString, int> *map)
{
    // Cleared before anything is looked up, so a missing array gives an empty map and not the
    // counts of an earlier read.
    map->clear();
    const cJSON *labelArray = cJSON_GetObjectItem(result, labels);
    const cJSON *valueArray = cJSON_GetObjectItem(result, values);
    // Anything that is not an array counts as length 0, which also makes the common length 0.
    const int labelCount = cJSON_IsArray(labelArray) ? cJSON_GetArraySize(labelArray) : 0;
    const int valueCount = cJSON_IsArray(valueArray) ? cJSON_GetArraySize(valueArray) : 0;
    const int count = qMin(labelCount, valueCount);
    for (int i = 0; i < count; ++i) {
        const char *label = cJSON_GetArrayStringItem(labelArray, i);
        // An entry without a text label keeps its count under the empty label.
        map->insert(label ? QString::fromUtf8(label) : QString(), cJSON_GetArrayIntItem(valueArray, i));
    }
}

void setPieFont(QFont *font, int pixelSize)
{
    font->setWeight(50);
    font->setPixelSize(pixelSize);
    font->setFamily(QStringLiteral("microsoft yahei"));
}

} // namespace

// out is written only on success. A JSON reply that fails with a status of 0 or more, such as one
// whose result is no object, returns false without a log entry.
bool KDataGartenStatistics::read(const QByteArray &reply, KDataGartenStatistics *out)
{
    const KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    if (envelope.isJson() && envelope.isSuccess() && cJSON_IsObject(result)) {
        readPair(result, "number", "numbers", &out->personnel);
        readPair(result, "relation", "relations", &out->relation);
        readPair(result, "sex", "sexs", &out->sex);
        readPair(result, "scale", "scales", &out->scale);
        return true;
    }
    if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
    return false;
}

// setupUi() must come first: init() and the connections use the widgets it creates.
KDataGartenFrame::KDataGartenFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KDataGartenFrame)
{
    ui->setupUi(this);
    init();
    connectSignalsAndSlots();
}

KDataGartenFrame::~KDataGartenFrame()
{
    delete ui;
}

QStringList KDataGartenFrame::palette()
{
    return {QStringLiteral("#2D4DC4"), QStringLiteral("#40A9FF"), QStringLiteral("#98E764"),
            QStringLiteral("#FFE259"), QStringLiteral("#A4A0FF"), QStringLiteral("#D3F261")};
}

// The list fixes the order of the slices. The map's own text order would put "51-100" last, after
// "401+".
QStringList KDataGartenFrame::sizeBands()
{
    return {QStringLiteral("0-50"),    QStringLiteral("51-100"),  QStringLiteral("101-200"),
            QStringLiteral("201-300"), QStringLiteral("301-400"), QStringLiteral("401+")};
}

void KDataGartenFrame::init()
{
    ui->buttonExport->setProperty("KDataHealthExportButton", true);
    ui->titleFrame->setProperty("KDataHealthTitleFrame", true);
    struct Chart {
        QChartView *view;
        const char *title;
        const QMap<QString, int> *counts;
    };
    // Each view is paired with the address of its member map. The maps are still empty here, so
    // the first fill makes no slices. refillCharts() must keep the same pairs.
    const Chart charts[] = {
        {ui->parentsRelationFrame, "家长身份统计", &m_relation},
        {ui->babySexFrame, "宝宝性别统计", &m_sex},
        {ui->personnelRelationFrame, "人员统计", &m_personnel},
        {ui->gartenScaleFrame, "幼儿园规模统计", &m_scale},
    };
    for (const Chart &c : charts) {
        c.view->setProperty("KDataHealthChartView", true);
        QChart *chart = createChart(QString::fromUtf8(c.title));
        fillChart(chart, *c.counts);
        c.view->setChart(chart);
    }
    for (const Chart &c : charts)
        c.view->setRenderHint(QPainter::Antialiasing);
}

void KDataGartenFrame::connectSignalsAndSlots()
{
    connect(ui->buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
}

QChart *KDataGartenFrame::createChart(const QString &title)
{
    auto *chart = new QChart(nullptr, Qt::WindowFlags());
    chart->setAnimationOptions(QChart::AllAnimations);
    chart->legend()->setLayoutDirection(Qt::LayoutDirectionAuto);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    setPieFont(&titleFont, 18);
    chart->setTitleFont(titleFont);
    QFont legendFont = chart->legend()->font();
    setPieFont(&legendFont, 14);
    chart->legend()->setFont(legendFont);
    // At the window's default size a chart is about 190 pixels high: with
    // the toolkit's margins around it, a legend of six entries at this font
    // loses its last two. The room goes to the title and the legend.
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setContentsMargins(0, 0, 0, 0);

    auto *series = new QPieSeries(chart);
    // Both are fractions of the plot area: 0.5 would be the vertical centre, so the pie sits
    // slightly below it, under the title.
    series->setVerticalPosition(0.55);
    series->setPieSize(0.65);
    // Connected once, when the series is made. Since refills keep the series, this must not move
    // into fillChart(), where each refill would add another connection.
    connect(series, &QPieSeries::hovered, this, &KDataGartenFrame::slotPieHovered);
    chart->addSeries(series);
    return chart;
}

void KDataGartenFrame::fillChart(QChart *chart, const QMap<QString, int> &counts)
{
    const QStringList colours = palette();
    for (QAbstractSeries *abstract : chart->series()) {
        auto *series = qobject_cast<QPieSeries *>(abstract);
        if (!series)
            continue;
        // clear() also deletes the old slices, and their connections go with them, so no slice
        // pointer may be kept across a refill.
        series->clear();
        QList<QPair<QString, int>> slices;
        // The label "0-50" alone marks a map as size bands. Then all six bands appear, missing
        // ones as 0, and other labels are left out: "0-50"=3 and "401+"=1 give 3, 0, 0, 0, 0, 1.
        // Any other map shows its own labels in text order.
        if (counts.contains(QStringLiteral("0-50"))) {
            for (const QString &band : sizeBands())
                slices.append(qMakePair(band, counts.value(band, 0)));
        } else {
            for (auto it = counts.begin(); it != counts.end(); ++it)
                slices.append(qMakePair(it.key(), it.value()));
        }
        for (int k = 0; k < slices.size(); ++k) {
            auto *slice = new KDataGartenPieSlice(slices[k].first, slices[k].second, series);
            // With six colours, slice 6 takes colour 0 again.
            slice->setColor(QColor(colours[k % colours.size()]));
            series->append(slice);
            // Connected after its own append, so a slice is relabelled only by later changes of
            // the count; its first label comes from its constructor. The series owns the slice
            // from the append on.
            connect(series, &QPieSeries::countChanged, slice, &KDataGartenPieSlice::slotUpdateLabel);
        }
    }
    // A marker is made per slice; refilling must never connect one twice.
    for (QLegendMarker *marker : chart->legend()->markers()) {
        disconnect(marker, &QLegendMarker::clicked, this, &KDataGartenFrame::slotLegendMarkerClicked);
        disconnect(marker, &QLegendMarker::hovered, this, &KDataGartenFrame::slotLegendMarkerHovered);
        connect(marker, &QLegendMarker::clicked, this, &KDataGartenFrame::slotLegendMarkerClicked);
        connect(marker, &QLegendMarker::hovered, this, &KDataGartenFrame::slotLegendMarkerHovered);
    }
}

void KDataGartenFrame::refillCharts()
{
    fillChart(ui->parentsRelationFrame->chart(), m_relation);
    fillChart(ui->babySexFrame->chart(), m_sex);
    fillChart(ui->gartenScaleFrame->chart(), m_scale);
    fillChart(ui->personnelRelationFrame->chart(), m_personnel);
}

void KDataGartenFrame::enterIntoFrame()
{
}

void KDataGartenFrame::leaveFromFrame()
{
}

// The constructor sends nothing, so the charts stay empty until the tab is first entered. The slot
// is named by text, so renaming it or changing its parameter breaks the reply at run time, not at
// compile time.
void KDataGartenFrame::firstEnterIntoFrame()
{
    KSHARED::PostForm(this, QLatin1String(kInfoPath), {}, SLOT(slotRequestGartenInfoBack(QByteArray)));
}

void KDataGartenFrame::slotRequestGartenInfoBack(const QByteArray &content)
{
    KDataGartenStatistics statistics;
    // Read into a local first, so a failed reply returns before any member or chart changes.
    if (!KDataGartenStatistics::read(content, &statistics))
        return;
    m_personnel = statistics.personnel;
    m_relation = statistics.relation;
    m_sex = statistics.sex;
    m_scale = statistics.scale;
    refillCharts();
}

// Pulls the slice out and shows its label while the pointer is on it, and undoes both when it
// leaves.
void KDataGartenFrame::slotPieHovered(QPieSlice *slice, bool state)
{
    if (!slice)
        return;
    slice->setExploded(state);
    slice->setLabelVisible(state);
}

void KDataGartenFrame::slotLegendMarkerClicked()
{
    if (auto *marker = qobject_cast<QLegendMarker *>(sender()))
        qDebug().noquote() << QStringLiteral(" ") + marker->label();
}

void KDataGartenFrame::slotLegendMarkerHovered(bool state)
{
    // sender() is set only while a signal is being delivered; called directly, this slot does
    // nothing. The marker's own slice is passed on, so the legend acts like the pie.
    if (auto *marker = qobject_cast<QPieLegendMarker *>(sender()))
        slotPieHovered(marker->slice(), state);
}

void KDataGartenFrame::slotButtonExport()
{
    // Only starts the export. The result arrives later in slotExportBack(), which ends the flow.
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(kExportPath)), KSHARED::KFormFields(),
                                        KSHARED::KExportFlow::PasswordLast, this,
                                        SLOT(slotExportBack(QString)));
}

void KDataGartenFrame::slotExportBack(const QString &file)
{
    KSHARED::KExportFlow::endExport(this, file, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODDATA
