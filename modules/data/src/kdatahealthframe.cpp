#include "kdatahealthframe.h"

#include "ui_kdatahealthframe.h"

#include "kshared/kformtext.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kjsontext.h"
#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDebug>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace KMODDATA {

namespace {

const char kGartensPath[] = "education/getAllKindergartens";
const char kChartPath[] = "statistics/healthChart";
const char kDayFormat[] = "yyyy-MM-dd";
const char kSeriesName[] = "异常人数";
const char kBlue[] = "#56B1FC";
const char kFontFamily[] = "microsoft yahei";

const qint64 kDayMs = Q_INT64_C(24) * 3600 * 1000;
// At most this many date labels; the step between them is a whole number of
// days, so every label sits on a day.
const int kMostDateTicks = 8;
// Above this many points the line is drawn at once and without markers:
// animating each point of a long range would hold the window for seconds.
const int kMostAnimatedPoints = 500;

// A point's day; invalid for a text that is no "yyyy-MM-dd" day. Read by
// hand: the toolkit's format parser checks each date as a local date-time, a
// time-zone lookup per point that a range of decades cannot afford.
QDate dayOf(const QString &day)
{
    if (day.size() != 10 || day.at(4) != QLatin1Char('-') || day.at(7) != QLatin1Char('-'))
        return QDate();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (day.at(i) < QLatin1Char('0') || day.at(i) > QLatin1Char('9'))
            return QDate();
    return QDate(day.leftRef(4).toInt(), day.midRef(5, 2).toInt(), day.midRef(8, 2).toInt());
}

// Where the date axis starts: midday of its first day in local time. The axis
// counts its ticks in steps of whole 24-hour days from there, and each point
// sits the same number of days on, so a point and its day's tick meet and
// both read that date even across a daylight-saving change.
QDateTime axisStart(const QDate &firstDay)
{
    return QDateTime(firstDay, QTime(12, 0, 0, 0), Qt::LocalTime);
}

} // namespace

QList<KDataHealthPoint> KDataHealthPoint::readList(const QByteArray &reply, bool *ok)
{
    QList<KDataHealthPoint> points;
    const KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    const bool good = envelope.isJson() && envelope.isSuccess() && cJSON_IsArray(result);
    if (good) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, result) {
            KDataHealthPoint point;
            const char *day = cJSON_GetStringItem(element, "checkDate");
            point.checkDate = day ? QString::fromUtf8(day) : QString();
            // The count may come as a number or a string; a point without
            // one is not drawn, rather than drawn at a made-up count.
            point.number = KSHARED::JsonInt(element, "number");
            // An invalid day would plot at an invalid time and stretch the axis.
            if (point.checkDate.isEmpty() || !dayOf(point.checkDate).isValid() || point.number < 0)
                continue;
            points.append(point);
        }
    } else if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
    if (ok)
        *ok = good;
    return points;
}

KDataHealthFrame::KDataHealthFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KDataHealthFrame)
{
    ui->setupUi(this);
    init();
    connectSignalsAndSlots();
}

KDataHealthFrame::~KDataHealthFrame()
{
    delete ui;
}

qint64 KDataHealthFrame::countAxisTop(qint64 greatestCount)
{
    return (std::max<qint64>(4, greatestCount + 1) / 4) * 4 + 4;
}

void KDataHealthFrame::init()
{
    ui->frame->setProperty("data_health_chartview", true);
    ui->labelMiddle->setProperty("data_health_label", true);
    ui->deStart->setProperty("data_garten_date", true);
    ui->deEnd->setProperty("data_garten_date", true);

    const QDate today = QDate::currentDate();
    ui->deStart->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 0), Qt::LocalTime));
    ui->deStart->setDate(today.addDays(-6));
    ui->deStart->setMaximumDate(today);
    ui->deEnd->setDate(today);
    ui->deEnd->setMinimumDate(today.addDays(-6));

    ui->frame->setRubberBand(QChartView::HorizontalRubberBand);
    ui->frame->setRenderHint(QPainter::Antialiasing);
    ui->frame->setRubberBandSelectionMode(Qt::ContainsItemShape);

    auto *chart = new QChart(nullptr, Qt::WindowFlags());
    ui->frame->setChart(chart);
    chart->setAnimationOptions(QChart::AllAnimations);
    chart->setDropShadowEnabled(false);
    chart->setTitle(QStringLiteral("健康异常人数统计"));
    chart->setPlotAreaBackgroundVisible(true);
    QFont titleFont = chart->titleFont();
    titleFont.setFamily(QLatin1String(kFontFamily));
    titleFont.setPointSize(16);
    chart->setTitleFont(titleFont);

    const QColor blue(kBlue);
    m_dateAxis = new QDateTimeAxis(nullptr);
    m_countAxis = new QValueAxis(nullptr);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_dateAxis), static_cast<QAbstractAxis *>(m_countAxis)}) {
        axis->setGridLineColor(QColor("#EBEDF0"));
        axis->setLabelsColor(QColor("#9999A6"));
        axis->setLinePenColor(blue);
    }
    m_dateAxis->setGridLineVisible(false);
    m_dateAxis->setFormat(QLatin1String(kDayFormat));
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setShadesVisible(true);
    m_countAxis->setShadesPen(Qt::NoPen);
    m_countAxis->setShadesBrush(QBrush(QColor("#F5F6F7"), Qt::SolidPattern));

    m_lineSeries = new QLineSeries(chart);
    m_lineSeries->setName(QString::fromUtf8(kSeriesName));
    m_lineSeries->setColor(blue);
    m_lineSeries->setPen(QPen(blue));
    m_lineSeries->setPointLabelsColor(blue);
    QFont lineFont = m_lineSeries->pointLabelsFont();
    lineFont.setFamily(QLatin1String(kFontFamily));
    m_lineSeries->setPointLabelsFont(lineFont);
    m_lineSeries->setPointLabelsVisible(false);

    m_pointSeries = new QScatterSeries(chart);
    m_pointSeries->setName(QString::fromUtf8(kSeriesName));
    m_pointSeries->setPen(QPen(blue));
    m_pointSeries->setColor(QColor("#FFFFFF"));
    m_pointSeries->setBorderColor(blue);
    m_pointSeries->setPointLabelsColor(blue);
    m_pointSeries->setPointLabelsFormat(QStringLiteral("@yPoint"));
    m_pointSeries->setMarkerSize(8);
    m_pointSeries->setPointLabelsClipping(true);
    QFont pointFont = m_pointSeries->pointLabelsFont();
    pointFont.setFamily(QLatin1String(kFontFamily));
    m_pointSeries->setPointLabelsFont(pointFont);
    m_pointSeries->setPointLabelsVisible(false);

    m_hoverSeries = new QScatterSeries(chart);
    m_hoverSeries->setMarkerSize(12);
    m_hoverSeries->setColor(blue);
    m_hoverSeries->setPointLabelsColor(blue);
    m_hoverSeries->setPointLabelsVisible(true);
    m_hoverSeries->setPointLabelsFormat(QStringLiteral("@yPoint"));
    QFont hoverFont = m_hoverSeries->pointLabelsFont();
    hoverFont.setFamily(QLatin1String(kFontFamily));
    hoverFont.setPointSize(16);
    m_hoverSeries->setPointLabelsFont(hoverFont);

    chart->addSeries(m_lineSeries);
    chart->addSeries(m_pointSeries);
    chart->addSeries(m_hoverSeries);
    chart->addAxis(m_dateAxis, Qt::AlignBottom);
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    for (QXYSeries *series : {static_cast<QXYSeries *>(m_lineSeries), static_cast<QXYSeries *>(m_pointSeries),
                              static_cast<QXYSeries *>(m_hoverSeries)}) {
        series->attachAxis(m_dateAxis);
        series->attachAxis(m_countAxis);
    }

    fillChart(QList<KDataHealthPoint>());
}

void KDataHealthFrame::connectSignalsAndSlots()
{
    connect(ui->buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(ui->deStart, SIGNAL(dateChanged(const QDate &)), this, SLOT(slotEditStartDateChanged(const QDate &)));
    connect(ui->deEnd, SIGNAL(dateChanged(const QDate &)), this, SLOT(slotEditEndDateChanged(const QDate &)));
    connect(m_pointSeries, SIGNAL(hovered(const QPointF &, bool)), this, SLOT(slotSeriesHovered(const QPointF &, bool)));
    // A long range has no markers to hover: its line stands in for them.
    connect(m_lineSeries, &QXYSeries::hovered, this, &KDataHealthFrame::slotLineHovered);
}

void KDataHealthFrame::fillChart(const QList<KDataHealthPoint> &points)
{
    QDate earliest;
    QDate latest;
    qint64 greatest = -1;
    for (const KDataHealthPoint &point : points) {
        const QDate day = dayOf(point.checkDate);
        if (!latest.isValid() || day > latest)
            latest = day;
        if (!earliest.isValid() || day < earliest)
            earliest = day;
        if (point.number > greatest || greatest < 0)
            greatest = point.number;
    }
    QVector<QPointF> xy;
    if (earliest.isValid()) {
        const QDate first = earliest.addDays(-2);
        const qint64 days = first.daysTo(latest.addDays(2));
        const qint64 step = std::max<qint64>(1, (days + kMostDateTicks - 2) / (kMostDateTicks - 1));
        const qint64 intervals = std::max<qint64>(1, (days + step - 1) / step);
        const qint64 startMs = axisStart(first).toMSecsSinceEpoch();
        m_dateAxis->setTickCount(int(intervals + 1));
        m_dateAxis->setRange(QDateTime::fromMSecsSinceEpoch(startMs),
                             QDateTime::fromMSecsSinceEpoch(startMs + intervals * step * kDayMs));
        xy.reserve(points.size());
        for (const KDataHealthPoint &point : points) {
            const qint64 x = startMs + first.daysTo(dayOf(point.checkDate)) * kDayMs;
            xy.append(QPointF(static_cast<qreal>(x), point.number));
        }
    }
    // Filled in one call each. A long range is shown without animation and
    // as its line only: its markers would merge into a band, and the chart
    // keeps a graphics item per marker.
    const bool longRange = xy.size() > kMostAnimatedPoints;
    ui->frame->chart()->setAnimationOptions(longRange ? QChart::NoAnimation : QChart::AllAnimations);
    m_lineSeries->replace(xy);
    m_pointSeries->replace(longRange ? QVector<QPointF>() : xy);
    m_countAxis->setRange(0, static_cast<qreal>(countAxisTop(greatest)));
    styleChart();
}

void KDataHealthFrame::styleChart()
{
    QChart *chart = ui->frame->chart();
    const QColor blue(kBlue);
    chart->setTitleBrush(QBrush(blue, Qt::SolidPattern));
    chart->legend()->setLabelColor(blue);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeCircle);
    // One legend entry: the point series stands for the line it sits on.
    for (QLegendMarker *marker : chart->legend()->markers(m_lineSeries))
        marker->setVisible(false);
    for (QLegendMarker *marker : chart->legend()->markers(m_hoverSeries))
        marker->setVisible(false);
}

void KDataHealthFrame::enterIntoFrame()
{
}

void KDataHealthFrame::leaveFromFrame()
{
}

void KDataHealthFrame::firstEnterIntoFrame()
{
    KSHARED::PostForm(this, QLatin1String(kGartensPath), {}, SLOT(slotRequestGartenBack(QByteArray)));
    slotButtonSearch();
}

void KDataHealthFrame::slotButtonSearch()
{
    // The first item ("请选择幼儿园") has no data: all kindergartens.
    const QString kid = KGartenRecord::idText(ui->cbGarten->currentData(Qt::UserRole).toDouble());
    KSHARED::KFormFields fields;
    if (kid.toLongLong() > 0)
        fields.append({QStringLiteral("kid"), kid});
    fields.append({QStringLiteral("startDate"), ui->deStart->date().toString(QLatin1String(kDayFormat))});
    fields.append({QStringLiteral("endDate"), ui->deEnd->date().toString(QLatin1String(kDayFormat))});
    KSHARED::PostForm(this, QLatin1String(kChartPath), fields, SLOT(slotRequestHealthBack(QByteArray)),
                      &m_chartRequests);
}

void KDataHealthFrame::slotEditStartDateChanged(const QDate &startDate)
{
    ui->deEnd->setMinimumDate(startDate);
}

void KDataHealthFrame::slotEditEndDateChanged(const QDate &endDate)
{
    ui->deStart->setMaximumDate(endDate);
}

void KDataHealthFrame::slotSeriesHovered(const QPointF &point, bool state)
{
    if (state)
        m_hoverSeries->append(point);
    else
        m_hoverSeries->clear();
}

void KDataHealthFrame::slotLineHovered(const QPointF &point, bool state)
{
    // Where markers are drawn, they alone answer a hover.
    if (m_pointSeries->count() > 0)
        return;
    if (!state) {
        slotSeriesHovered(point, false);
        return;
    }
    // The line reports where on it the pointer is: the point shown is the
    // plotted day nearest to it (of two on one day, the nearer count). One
    // pass over the points per hover, nothing kept at filling.
    const QVector<QPointF> xy = m_lineSeries->pointsVector();
    int nearest = -1;
    for (int i = 0; i < xy.size(); ++i) {
        if (nearest < 0) {
            nearest = i;
            continue;
        }
        const qreal dx = std::abs(xy.at(i).x() - point.x());
        const qreal best = std::abs(xy.at(nearest).x() - point.x());
        if (dx < best || (dx == best && std::abs(xy.at(i).y() - point.y()) < std::abs(xy.at(nearest).y() - point.y())))
            nearest = i;
    }
    if (nearest < 0)
        return;
    m_hoverSeries->clear();
    slotSeriesHovered(xy.at(nearest), true);
}

void KDataHealthFrame::slotRequestGartenBack(const QByteArray &content)
{
    // Appended after what the combo holds: the list is asked for only once.
    for (const KGartenRecord &record : KGartenRecord::readList(content))
        ui->cbGarten->addItem(record.kindergartenName, record.kindergartenId);
}

void KDataHealthFrame::slotRequestHealthBack(const QByteArray &content)
{
    fillChart(KDataHealthPoint::readList(content));
}

} // namespace KMODDATA
