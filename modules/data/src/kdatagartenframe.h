#ifndef KMODDATA_KDATAGARTENFRAME_H
#define KMODDATA_KDATAGARTENFRAME_H

#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace QtCharts {
class QChart;
class QPieSlice;
}

namespace KMODDATA {

namespace Ui {
class KDataGartenFrame;
}

// The four statistics of "statistics/getKindergartenInfo", label to count,
// ordered by label.
struct KDataGartenStatistics
{
    QMap<QString, int> personnel; // "number" / "numbers"
    QMap<QString, int> relation;  // "relation" / "relations"
    QMap<QString, int> sex;       // "sex" / "sexs"
    QMap<QString, int> scale;     // "scale" / "scales"

    // The statistics of a reply: true only when it parses, "status" is 0 and
    // "result" is an object. A negative status is logged (message as a
    // critical record, debugMessage as a debug record).
    static bool read(const QByteArray &reply, KDataGartenStatistics *out);
};

// The kindergarten statistics tab: four pie charts of the statistics the
// server computes for the signed-in user, asked once on the first entry,
// and their spreadsheet export.
class KDataGartenFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KDataGartenFrame(QWidget *parent = nullptr);
    ~KDataGartenFrame() override;

    // Slice colours in order; the seventh and later slices start again.
    static QStringList palette();
    // The size bands a chart shows whenever its map holds "0-50".
    static QStringList sizeBands();
    // Refills every pie series of chart from counts, by the rules above.
    void fillChart(QtCharts::QChart *chart, const QMap<QString, int> &counts);

public slots:
    void slotRequestGartenInfoBack(const QByteArray &content);
    void slotPieHovered(QtCharts::QPieSlice *slice, bool state);
    void slotLegendMarkerClicked();
    void slotLegendMarkerHovered(bool state);
    void slotButtonExport();
    void slotExportBack(const QString &file);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    QtCharts::QChart *createChart(const QString &title);
    void refillCharts();

    Ui::KDataGartenFrame *ui;
    QMap<QString, int> m_personnel;
    QMap<QString, int> m_sex;
    QMap<QString, int> m_scale;
    QMap<QString, int> m_relation;
};

} // namespace KMODDATA

#endif
