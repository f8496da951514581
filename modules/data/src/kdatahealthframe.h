#ifndef KMODDATA_KDATAHEALTHFRAME_H
#define KMODDATA_KDATAHEALTHFRAME_H

#include "kshared/krequestguard.h"
#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>

namespace QtCharts {
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
}

namespace KMODDATA {

namespace Ui {
class KDataHealthFrame;
}

// One day of "statistics/healthChart": how many checks were abnormal.
struct KDataHealthPoint
{
    QString checkDate; // "yyyy-MM-dd"
    int number = -1;

    // The points of a reply, in reply order: only when it parses, "status"
    // is 0 and "result" is an array. A point without a valid day is dropped,
    // so it never moves the axes. A negative status is logged. *ok tells a
    // good reply from a failed one.
    static QList<KDataHealthPoint> readList(const QByteArray &reply, bool *ok = nullptr);
};

// The health statistics tab: abnormal health checks per day over a date
// range, for one kindergarten or all, as a line with point markers.
class KDataHealthFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KDataHealthFrame(QWidget *parent = nullptr);
    ~KDataHealthFrame() override;

    // Top of the count axis for the greatest count of a chart (-1 when it
    // has no point). Worked in 64 bits: a count near the int limit must not
    // wrap into a negative range.
    static qint64 countAxisTop(qint64 greatestCount);

    // Replaces the plotted points and sets both axes for them.
    void fillChart(const QList<KDataHealthPoint> &points);

    QtCharts::QLineSeries *lineSeries() const { return m_lineSeries; }
    QtCharts::QScatterSeries *pointSeries() const { return m_pointSeries; }
    QtCharts::QScatterSeries *hoverSeries() const { return m_hoverSeries; }
    QtCharts::QDateTimeAxis *dateAxis() const { return m_dateAxis; }
    QtCharts::QValueAxis *countAxis() const { return m_countAxis; }

public slots:
    void slotRequestGartenBack(const QByteArray &content);
    void slotRequestHealthBack(const QByteArray &content);
    void slotButtonSearch();
    void slotEditStartDateChanged(const QDate &startDate);
    void slotEditEndDateChanged(const QDate &endDate);
    void slotSeriesHovered(const QPointF &point, bool state);
    // A hover on the line of a range drawn without markers: the plotted
    // point nearest to it is hovered.
    void slotLineHovered(const QPointF &point, bool state);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void styleChart();

    Ui::KDataHealthFrame *ui;
    QtCharts::QLineSeries *m_lineSeries = nullptr;
    QtCharts::QScatterSeries *m_pointSeries = nullptr;
    QtCharts::QScatterSeries *m_hoverSeries = nullptr;
    QtCharts::QDateTimeAxis *m_dateAxis = nullptr;
    QtCharts::QValueAxis *m_countAxis = nullptr;
    // A search replaces the chart asked before it.
    KSHARED::KRequestGuard m_chartRequests;
};

} // namespace KMODDATA

#endif
