// The health statistics chart: the forms it sends (bodies compared), the
// axes each reply gives, what an empty or failed reply keeps, the two date
// edits bounding each other, the hover marker and the single legend entry.
#include "datatest.h"

#include "kdatahealthframe.h"
#include "tablefit.h"

#include "kshared/kcombobox.h"
#include "kshared/kdateedit.h"

#include <QChart>
#include <QElapsedTimer>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace KMODDATA;
using namespace QtCharts;

class HealthPage : public KDataHealthFrame
{
public:
    using KDataHealthFrame::KDataHealthFrame;
    void enter() { enterFrame(); }
    KSHARED::KComboBox *combo() const { return findChild<KSHARED::KComboBox *>("cbGarten"); }
    // The lookup goes by type and object name together and yields null when either differs, so
    // renaming an edit in the page breaks the tests that use it.
    KSHARED::KDateEdit *edit(const char *name) const { return findChild<KSHARED::KDateEdit *>(name); }
    QString dateRange() const
    {
        return dateAxis()->min().toString("yyyy-MM-dd") + ".." + dateAxis()->max().toString("yyyy-MM-dd");
    }
};

namespace {

// The result text is pasted in unquoted, so callers pass JSON (an array, for instance), not a
// plain string. Status 0 marks the envelope as a success; tests of refusals write their own
// envelope.
QByteArray reply(const QByteArray &result)
{
    return R"({"status":0,"result":)" + result + R"(,"message":"","debugMessage":""})";
}

// Bodies of the requests to path, oldest first (the two first requests
// travel on their own connections and may arrive in either order).
QList<QByteArray> bodiesTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    QList<QByteArray> bodies;
    for (const auto &r : server.requests())
        if (r.path == path)
            bodies << r.body;
    return bodies;
}

// Counts from today because the page's default range does: day(-6) to day(0) are its seven days,
// both ends included.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd");
}

} // namespace

class TestDataHealth : public QObject
{
    Q_OBJECT

    DataTestRig rig;
    // Bound while the object is being built, so rig has to stay declared above it: members are
    // initialised in the order of declaration.
    vktest::PlatformServer &server = rig.server;

private slots:
    void initTestCase() { rig.start(); }
    // QtTest calls this before every test function and again before each data row, so rows start
    // from a reset rig too.
    void init() { rig.reset(); }
    void cleanupTestCase() { rig.finish(); }

    // The page is never entered here, so these values come from construction alone: a count axis
    // of 0 to 8, a seven-day range ending today and the combo's prompt as its only entry.
    void builtEmpty()
    {
        HealthPage page;
        QCOMPARE(page.countAxis()->min(), 0.0);
        QCOMPARE(page.countAxis()->max(), 8.0);
        QCOMPARE(page.lineSeries()->count(), 0);
        QCOMPARE(page.edit("deStart")->date(), QDate::currentDate().addDays(-6));
        QCOMPARE(page.edit("deEnd")->date(), QDate::currentDate());
        QCOMPARE(page.combo()->count(), 1);
        QCOMPARE(page.combo()->itemText(0), QStringLiteral("请选择幼儿园"));
        QCOMPARE(page.findChild<QChartView *>("frame")->chart()->title(), QStringLiteral("健康异常人数统计"));
    }

    // Entering sends two requests that finish at different times, so the series and the combo are
    // each waited for before anything is counted. The combo's 4 entries are the prompt plus three
    // kindergartens.
    void firstEntryAndKindergartenChoice()
    {
        HealthPage page;
        page.enter();
        QTRY_COMPARE(page.lineSeries()->count(), 7);
        QTRY_COMPARE(page.combo()->count(), 4);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requests().size(), 2);
        // One request with an empty body is expected, which differs from no request: that would
        // give an empty list.
        QCOMPARE(bodiesTo(server, "/education/getAllKindergartens"), QList<QByteArray>{QByteArray()});
        const QByteArray first = "startDate=" + day(-6).toLatin1() + "&endDate=" + day(0).toLatin1();
        QCOMPARE(bodiesTo(server, "/statistics/healthChart"), QList<QByteArray>{first});
        // The stand-in's empty "checkDate" is not plotted; seven days are.
        QCOMPARE(page.dateRange(), day(-8) + ".." + day(2));
        int greatest = 0;
        for (int i = -6; i <= 0; ++i)
            greatest = qMax(greatest, vktest::StatisticsStandIn::countFor(QDate::currentDate().addDays(i), 0));
        QCOMPARE(qint64(page.countAxis()->max()), KDataHealthFrame::countAxisTop(greatest));

        // Later entries ask nothing; a chosen kindergarten adds its id first.
        page.enter();
        page.combo()->setCurrentIndex(page.combo()->findText("星星幼儿园"));
        QTest::mouseClick(page.findChild<QPushButton *>("buttonSearch"), Qt::LeftButton);
        QTRY_COMPARE(server.requests().size(), 3);
        QCOMPARE(server.requests().at(2).body, "kid=12&" + first);
        // Index 0 is the prompt, not a kindergarten, so the form must drop the kid field again and
        // equal the very first one.
        page.combo()->setCurrentIndex(0);
        page.slotButtonSearch();
        QTRY_COMPARE(server.requests().size(), 4);
        QCOMPARE(server.requests().at(3).body, first);
    }

    // The expected tops all fit one rule: the smallest multiple of four greater than the peak plus
    // one, and at least 8. A peak of 10 gives 12, since 12 > 11. The date range reaches two days
    // beyond the earliest and the latest point, so 2024-03-10 alone gives 03-08 to 03-12.
    void axesOfAReply_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("range");
        QTest::addColumn<double>("top");
        QTest::newRow("one point of 3") << QByteArray(R"([{"checkDate":"2024-03-10","number":3}])") << 1
                                        << "2024-03-08..2024-03-12" << 8.0;
        QTest::newRow("peak 4") << QByteArray(R"([{"checkDate":"2024-03-10","number":4}])") << 1
                                << "2024-03-08..2024-03-12" << 8.0;
        // Thirteen days are labelled every two days: the axis ends a day on.
        QTest::newRow("peak 7") << QByteArray(R"([{"checkDate":"2024-03-10","number":7},{"checkDate":"2024-03-01","number":2}])")
                                << 2 << "2024-02-28..2024-03-13" << 12.0;
        QTest::newRow("peak 10") << QByteArray(R"([{"checkDate":"2024-03-10","number":10}])") << 1
                                 << "2024-03-08..2024-03-12" << 12.0;
        // One more than the row above and the top moves a whole step: 12 is not greater than 11 +
        // 1, so 16 is next.
        QTest::newRow("peak 11") << QByteArray(R"([{"checkDate":"2024-03-10","number":11}])") << 1
                                 << "2024-03-08..2024-03-12" << 16.0;
        // The dropped entries carry counts from 40 to 70, so if one of them still fed the peak,
        // the top would rise above 8. 2024-02-30 has the right form but is no calendar day.
        QTest::newRow("empty and invalid days dropped")
            << QByteArray(R"([{"checkDate":"","number":40},{"number":50},{"checkDate":"2024-02-30","number":60},)"
                          R"({"checkDate":"soon","number":70},null,{"checkDate":"2024-03-10","number":3}])")
            << 1 << "2024-03-08..2024-03-12" << 8.0;
        // A missing, null or negative count drops the whole point, its date included: had
        // 2024-03-01 been kept, the range would start in February. The text "9" is read as a
        // number and gives a top of 12.
        QTest::newRow("points without a count dropped, counts as text kept")
            << QByteArray(R"([{"checkDate":"2024-03-01"},{"checkDate":"2024-03-02","number":null},)"
                          R"({"checkDate":"2024-03-03","number":-1},{"checkDate":"2024-03-10","number":"9"}])")
            << 1 << "2024-03-08..2024-03-12" << 12.0;
        // The top lies 5 above the largest int, so the sum has to be done in a wider type; a
        // double axis holds it exactly.
        QTest::newRow("count at the int limit")
            << QByteArray(R"([{"checkDate":"2024-03-10","number":2147483647}])") << 1 << "2024-03-08..2024-03-12"
            << 2147483652.0;
    }
    void axesOfAReply()
    {
        QFETCH(QByteArray, result);
        QFETCH(int, points);
        QFETCH(QString, range);
        QFETCH(double, top);
        HealthPage page;
        page.slotRequestHealthBack(reply(result));
        QCOMPARE(page.lineSeries()->count(), points);
        // With this few points the marker series must hold the same points as the line, in the
        // same order.
        QCOMPARE(page.pointSeries()->points(), page.lineSeries()->points());
        QCOMPARE(page.dateRange(), range);
        QCOMPARE(page.countAxis()->min(), 0.0);
        QCOMPARE(page.countAxis()->max(), top);
        QVERIFY(page.countAxis()->max() > page.countAxis()->min());
    }

    // Each point sits on its day's tick, and that tick's label reads the
    // point's date (the test also runs in a zone with daylight saving).
    void pointsSitOnTheirDays_data()
    {
        QTest::addColumn<QStringList>("days");
        // Seven days plus two on each side span 10 days. One-day steps would need 10 intervals,
        // more than the 7 allowed below, so the ticks stand further apart.
        QTest::newRow("a week") << QStringList{"2026-12-05", "2026-12-06", "2026-12-07", "2026-12-08",
                                               "2026-12-09", "2026-12-10", "2026-12-11"};
        QTest::newRow("one day") << QStringList{"2026-12-11"};
        // 2026-10-25 is the change in Europe and 2026-11-01 the one in North America, so the row
        // crosses a change in either zone. The spring row does the same with 03-29 and 03-08.
        QTest::newRow("over the autumn clock change")
            << QStringList{"2026-10-22", "2026-10-25", "2026-10-26", "2026-11-01", "2026-11-04"};
        QTest::newRow("over the spring clock change") << QStringList{"2026-03-06", "2026-03-08", "2026-03-29",
                                                                      "2026-03-30"};
        QTest::newRow("a month") << QStringList{"2026-01-01", "2026-01-16", "2026-01-31"};
    }
    void pointsSitOnTheirDays()
    {
        QFETCH(QStringList, days);
        QByteArray result = "[";
        // The array text starts as "[", so a size above 1 means an entry is already there and a
        // comma is due.
        for (const QString &d : days)
            result += (result.size() > 1 ? "," : "") + QByteArray("{\"checkDate\":\"") + d.toLatin1()
                      + "\",\"number\":2}";
        HealthPage page;
        page.slotRequestHealthBack(reply(result + "]"));
        QCOMPARE(page.pointSeries()->count(), days.size());
        const qint64 min = page.dateAxis()->min().toMSecsSinceEpoch();
        const qint64 max = page.dateAxis()->max().toMSecsSinceEpoch();
        // Ticks stand at both ends of the axis, so n ticks enclose n - 1 intervals.
        const int intervals = page.dateAxis()->tickCount() - 1;
        QVERIFY(intervals >= 1);
        QVERIFY(intervals <= 7);
        for (int i = 0; i < days.size(); ++i) {
            const qint64 x = qint64(page.pointSeries()->at(i).x());
            // The ticks' step is a whole number of days and the point lies a
            // whole number of days from the first tick.
            QCOMPARE((max - min) % intervals, qint64(0));
            // Measured in days of exactly 24 hours, even across a clock change. Points placed at a
            // fixed local time would be an hour off there and leave a remainder.
            QCOMPARE((x - min) % (Q_INT64_C(24) * 3600 * 1000), qint64(0));
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(x).toString("yyyy-MM-dd"), days[i]);
        }
        // Every tick reads a date whose day starts before it and ends after.
        for (int t = 0; t <= intervals; ++t) {
            // Equal steps from the first tick drift by an hour in local time after a clock change.
            // Ticks kept near noon absorb that; ticks near midnight could slip to the neighbouring
            // date, which the window of 10:00 to 14:00 rules out.
            const QDateTime tick = QDateTime::fromMSecsSinceEpoch(min + (max - min) / intervals * t);
            QVERIFY2(tick.time() >= QTime(10, 0) && tick.time() <= QTime(14, 0),
                     qPrintable(tick.toString(Qt::ISODate)));
        }
    }

    // A range back to 1900 is filled in one call per series and drawn
    // without animation; a week keeps its animation.
    void longRangeFilledAtOnce()
    {
        // 45000 consecutive days from 1900-01-01 reach into 2023, with counts running from 0 to 8.
        HealthPage page;
        QByteArray result = "[";
        const QDate first(1900, 1, 1);
        const int count = 45000;
        for (int i = 0; i < count; ++i)
            result += (i ? "," : "") + QByteArray("{\"checkDate\":\"")
                      + first.addDays(i).toString("yyyy-MM-dd").toLatin1() + "\",\"number\":"
                      + QByteArray::number(i % 9) + "}";
        // The spies must exist before the reply is handed over. Appending points one by one emits
        // pointAdded for each, while replacing the list emits pointsReplaced once, so the signal
        // counts tell how the series was filled.
        QSignalSpy added(page.lineSeries(), &QXYSeries::pointAdded);
        QSignalSpy replaced(page.lineSeries(), &QXYSeries::pointsReplaced);
        QSignalSpy pointsReplaced(page.pointSeries(), &QXYSeries::pointsReplaced);
        QElapsedTimer clock;
        clock.start();
        page.slotRequestHealthBack(reply(result + "]"));
        // Reported, not judged: speed belongs to the benchmarks.
        std::fprintf(stderr, "45000 points read and filled in %lld ms\n", static_cast<long long>(clock.elapsed()));
        QCOMPARE(page.lineSeries()->count(), count);
        // The markers of so long a range would merge into a band: the line
        // alone is drawn.
        QCOMPARE(page.pointSeries()->count(), 0);
        QCOMPARE(added.count(), 0);
        QCOMPARE(replaced.count(), 1);
        // The marker series is replaced once as well, though it ends up empty: that clears markers
        // left by an earlier, shorter reply.
        QCOMPARE(pointsReplaced.count(), 1);
        QCOMPARE(page.lineSeries()->chart()->animationOptions(), QChart::NoAnimation);

        // The choice is made anew for each reply: a short one after the long one brings back both
        // the markers and the animation.
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":3}])"));
        QCOMPARE(page.lineSeries()->count(), 1);
        QCOMPARE(page.pointSeries()->count(), 1);
        QCOMPARE(page.lineSeries()->chart()->animationOptions(), QChart::AllAnimations);
    }

    // -1 and 3 both end at the floor of 8, while the largest int gives a result that only a 64-bit
    // return type can carry.
    void countAxisTopIn64Bits()
    {
        QCOMPARE(KDataHealthFrame::countAxisTop(-1), 8);
        QCOMPARE(KDataHealthFrame::countAxisTop(3), 8);
        QCOMPARE(KDataHealthFrame::countAxisTop(std::numeric_limits<int>::max()), Q_INT64_C(2147483652));
    }

    // An empty list and a refusal both clear the points and put the count axis back to 8, while
    // the date axis stays on its last range. The reply with a count of 11 is repeated in between,
    // so that there are points and a top of 16 to clear each time.
    void emptyAndFailedRepliesKeepTheDates()
    {
        HealthPage page;
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":11}])"));
        page.slotRequestHealthBack(reply("[]"));
        QCOMPARE(page.lineSeries()->count(), 0);
        QCOMPARE(page.dateRange(), QStringLiteral("2024-03-08..2024-03-12"));
        QCOMPARE(page.countAxis()->max(), 8.0);

        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":11}])"));
        // Emptied just before the refusal, so the two lines counted below are its own: the message
        // at critical level and the debug message at debug level.
        LogCapture::clear();
        page.slotRequestHealthBack(R"({"status":-2,"result":null,"message":"查询失败","debugMessage":"timeout"})");
        QCOMPARE(page.lineSeries()->count(), 0);
        QCOMPARE(page.pointSeries()->count(), 0);
        QCOMPARE(page.countAxis()->max(), 8.0);
        QCOMPARE(page.dateRange(), QStringLiteral("2024-03-08..2024-03-12"));
        QCOMPARE(LogCapture::size(), 2);
        QCOMPARE(LogCapture::count(QtCriticalMsg, "查询失败"), 1);
        QCOMPARE(LogCapture::count(QtDebugMsg, "timeout"), 1);
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":11}])"));
        // An empty body is not JSON at all, yet it has to clear the chart just as a refusal does.
        page.slotRequestHealthBack("");
        QCOMPARE(page.lineSeries()->count(), 0);
    }

    // Entries are added behind those already present: the prompt, then 甲, then 乙, which makes 3.
    // The null element adds nothing, and the refusal between the two lists neither adds nor
    // removes an entry.
    void kindergartensAppendedAfterWhatIsThere()
    {
        HealthPage page;
        page.slotRequestGartenBack(reply(R"([{"kindergartenId":5,"kindergartenName":"甲"},null])"));
        page.slotRequestGartenBack(R"({"status":-1,"message":"无权限","debugMessage":"denied"})");
        page.slotRequestGartenBack(reply(R"([{"kindergartenId":6,"kindergartenName":"乙"}])"));
        QCOMPARE(page.combo()->count(), 3);
        QCOMPARE(page.combo()->itemText(2), QStringLiteral("乙"));
        // The id travels as item data beside the name; index 1 is 甲, the first entry after the
        // prompt.
        QCOMPARE(page.combo()->itemData(1).toDouble(), 5.0);
        QCOMPARE(LogCapture::count(QtCriticalMsg, "无权限"), 1);
    }

    void datesBoundEachOther()
    {
        HealthPage page;
        auto *start = page.edit("deStart");
        auto *end = page.edit("deEnd");
        // The start moves first because it bounds the end: by default it lies six days before
        // today, and an end of 2024-01-20 would be held back by it.
        start->setDate(QDate(2024, 1, 10));
        QCOMPARE(end->minimumDate(), QDate(2024, 1, 10));
        end->setDate(QDate(2024, 1, 20));
        QCOMPARE(start->maximumDate(), QDate(2024, 1, 20));
        // Past the end date, so the edit stops at its maximum, 2024-01-20. That raises the end's
        // minimum to the same day, which is why the end set to 2024-01-01 below stays on the 20th.
        start->setDate(QDate(2024, 2, 1));
        QCOMPARE(start->date(), QDate(2024, 1, 20));
        end->setDate(QDate(2024, 1, 1));
        QCOMPARE(end->date(), QDate(2024, 1, 20));
        QCOMPARE(start->minimumDate(), QDate(1900, 1, 1));
    }

    void hoverAddsAndRemovesTheLargerPoint()
    {
        HealthPage page;
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":3}])"));
        const QPointF point = page.pointSeries()->at(0);
        // The signal is emitted by hand, so no window or pointer is needed. The third series must
        // then hold a copy of the point at marker size 12, while the ordinary markers keep size 8.
        emit page.pointSeries()->hovered(point, true);
        QCOMPARE(page.hoverSeries()->points(), QList<QPointF>{point});
        QCOMPARE(page.hoverSeries()->markerSize(), 12.0);
        QCOMPARE(page.pointSeries()->markerSize(), 8.0);
        QVERIFY(page.hoverSeries()->pointLabelsVisible());
        QCOMPARE(page.hoverSeries()->pointLabelsFont().pointSize(), 16);
        emit page.pointSeries()->hovered(point, false);
        QCOMPARE(page.hoverSeries()->count(), 0);
    }

    // A range drawn without markers still shows a day's count under the
    // pointer: the pointer over the line at a plotted day marks that day's
    // point with its count, and leaving removes it.
    void hoverOnALongRangeShowsTheCount()
    {
        HealthPage page;
        QByteArray result = "[";
        const QDate first(2024, 1, 1);
        // Long enough for the page to leave out the markers, which the check for an empty marker
        // series confirms.
        const int count = 600;
        // Runs of 40 days at one count: the line is level around the day
        // hovered, so a pixel's rounding keeps the pointer on it.
        for (int i = 0; i < count; ++i)
            result += (i ? "," : "") + QByteArray("{\"checkDate\":\"")
                      + first.addDays(i).toString("yyyy-MM-dd").toLatin1() + "\",\"number\":"
                      + QByteArray::number(1 + (i / 40) % 7) + "}";
        page.slotRequestHealthBack(reply(result + "]"));
        QCOMPARE(page.pointSeries()->count(), 0);
        page.resize(vktest::defaultTabPageSize());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *view = page.findChild<QChartView *>("frame");
        // Day 300 lies in the run of days 280 to 319. 300 / 40 is 7 and 7 % 7 is 0, so the
        // expected count is 1.
        const int day = 300;
        const int shown = 1 + (day / 40) % 7;
        const QPointF target = page.lineSeries()->at(day);
        // Pixel positions depend on the layout, so this mapping has to wait until the page is
        // sized and exposed.
        const QPoint at = view->mapFromScene(view->chart()->mapToPosition(target, page.lineSeries()));
        QVERIFY(view->viewport()->rect().contains(at));
        // The pointer comes in from the left of the plot.
        QTest::mouseMove(view->viewport(), QPoint(1, at.y()));
        QTest::mouseMove(view->viewport(), at);
        QTRY_COMPARE(page.hoverSeries()->count(), 1);
        const QPointF marked = page.hoverSeries()->at(0);
        QCOMPARE(marked.y(), qreal(shown));
        // The marked point must be one of the plotted points, not the pointer's own position on
        // the line.
        QVERIFY(page.lineSeries()->pointsVector().contains(marked));
        // With 600 days sharing the width of the plot, rounding to a pixel may pick a neighbouring
        // day, so three days either way are allowed. The count is still exact because the whole
        // run holds the same one.
        QVERIFY(std::abs(marked.x() - target.x()) <= 3 * 24 * 3600 * 1000.0);
        QVERIFY(page.hoverSeries()->pointLabelsVisible());

        // Straight up to the top edge of the view, away from the line, which ends the hover.
        QTest::mouseMove(view->viewport(), QPoint(at.x(), 2));
        QTRY_COMPARE(page.hoverSeries()->count(), 0);

        // Off a plotted day, the nearer day is taken, then the nearer count
        // of that day (2024-03-10 holds 3, 9 and the run's 2).
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":3},)"
                                         R"({"checkDate":"2024-03-10","number":9},)"
                                         + result.mid(1) + "]"));
        QCOMPARE(page.pointSeries()->count(), 0);
        const QPointF three = page.lineSeries()->at(0);
        // The pointer is at a count of 3.9 and 0.4 of a day late. 2024-03-10 is still the nearest
        // day, and of its counts 3 is 0.9 away, 2 is 1.9 and 9 is 5.1.
        emit page.lineSeries()->hovered(three + QPointF(0.4 * 24 * 3600 * 1000, 0.9), true);
        QCOMPARE(page.hoverSeries()->points(), QList<QPointF>{three});
        emit page.lineSeries()->hovered(three, false);
        QCOMPARE(page.hoverSeries()->count(), 0);
        // 3 + 7.5 puts the pointer at 10.5, so 9 is now the nearest count, and being early by 0.4
        // of a day does not change the day.
        emit page.lineSeries()->hovered(three + QPointF(-0.4 * 24 * 3600 * 1000, 7.5), true);
        QCOMPARE(page.hoverSeries()->points(), QList<QPointF>{page.lineSeries()->at(1)});
        emit page.lineSeries()->hovered(three, false);

        // Where markers are drawn, the line's hover adds nothing.
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":3}])"));
        // Here the marker series reports hovering itself, so a second response from the line must
        // be suppressed.
        emit page.lineSeries()->hovered(page.lineSeries()->at(0), true);
        QCOMPARE(page.hoverSeries()->count(), 0);
    }

    void legendShowsOneCircle()
    {
        HealthPage page;
        page.slotRequestHealthBack(reply(R"([{"checkDate":"2024-03-10","number":3}])"));
        // Markers are laid out, and so made visible, once the chart shows.
        page.resize(800, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLegend *legend = page.findChild<QChartView *>("frame")->chart()->legend();
        QTRY_VERIFY(legend->markers(page.pointSeries()).value(0)->isVisible());
        QStringList shown;
        // The legend keeps a marker for each series in the chart, so the labels of the visible
        // ones are collected: the line and the hover series must not show up beside the points.
        for (QLegendMarker *marker : legend->markers())
            if (marker->isVisible())
                shown << marker->label();
        QCOMPARE(shown, QStringList{"异常人数"});
        QCOMPARE(legend->markers(page.pointSeries()).value(0)->isVisible(), true);
        QCOMPARE(legend->markerShape(), QLegend::MarkerShapeCircle);
    }
};

// Supplies main() with the application object that widgets need. The moc include below belongs to
// it, because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDataHealth)
#include "tst_datahealth.moc"
