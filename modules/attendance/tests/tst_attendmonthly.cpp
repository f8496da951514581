// The children's monthly page: which day columns show for a month's
// "lastDay", the grid fitting the default window with every day number
// whole, the cell texts and colours, and a failed reply after a good one.
#include "attendtest.h"
#include "tablefit.h"

#include "kattendancebabyframe.h"
#include "kattendancebabylistframe.h"
#include "kattendancebabymonthlyframe.h"
#include "kattendancedetialbutton.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionHeader>

using namespace MODATTENDANCE;
using vktest::PlatformServer;

namespace {

// Give it the page itself, not the tab around it: findChild returns one match, and several pages
// may hold a table of this name.
KSHARED::KTableWidget *table(QWidget *page)
{
    return page->findChild<KSHARED::KTableWidget *>("tableWidget");
}

int shownColumns(KSHARED::KTableWidget *t)
{
    int shown = 0;
    // columnCount includes hidden columns, so each one is asked.
    for (int c = 0; c < t->columnCount(); ++c)
        shown += t->isColumnHidden(c) ? 0 : 1;
    return shown;
}

// Whether a header section's text is drawn inside its label area, as the
// header lays it out with its style.
bool headerTextFits(QHeaderView *header, int section)
{
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.orientation = Qt::Horizontal;
    opt.section = section;
    opt.text = header->model()->headerData(section, Qt::Horizontal).toString();
    opt.textAlignment = header->defaultAlignment();
    opt.position = QStyleOptionHeader::Middle;
    opt.rect = QRect(0, 0, header->sectionSize(section), header->height());
    // The style takes its own margins off the section, so the label area is narrower than the
    // column.
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
    return QFontMetricsF(header->font()).horizontalAdvance(opt.text) <= label.width();
}

} // namespace

// Each case builds its own page, while the server, the recorded paths and the dialog answers are
// shared and put back by init.
class TestAttendMonthly : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

    // Makes the server answer with the given result, searches, and returns once the reply is in. A
    // failed check in here ends only this helper; the calling case runs on.
    void search(KAttendanceBabyMonthlyFrame &page, const QByteArray &result)
    {
        server.setReply("/attend/findBabyAttendByMonth", envelope(result));
        const int before = server.requestCount();
        page.slotButtonSearch();
        // Waiting for the request to arrive comes first: just after the click, requestsDone alone
        // might hold before anything was sent.
        QTRY_COMPARE(server.requestCount(), before + 1);
        QTRY_VERIFY(requestsDone());
    }

private slots:
    void initTestCase()
    {
        LogCapture::install();
        startAttendServer(server, &revealed);
        answers.install();
    }
    void init()
    {
        resetCase(server, answers, revealed);
        // Also replaces replies a case has set, so that one case's month does not reach the next.
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }
    void cleanupTestCase() { endAttendTest(); }

    void dayColumns_data()
    {
        QTest::addColumn<QByteArray>("lastDay");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("absent");
        // Shown columns are the three fixed ones plus one per day, 3 + 30 = 33. Absent is lastDay
        // less hdays and attendDays, 30 - 8 - 20 = 2.
        QTest::newRow("30") << QByteArray(R"("30")") << 33 << "2";
        QTest::newRow("28") << QByteArray(R"("28")") << 31 << "0";
        // Without lastDay no day columns show and the absent count is blank, not negative.
        QTest::newRow("missing") << QByteArray() << 3 << "";
        // Day columns stop at 31, giving 34, but the count still uses the value sent: 40 - 8 - 20
        // = 12.
        QTest::newRow("40") << QByteArray(R"("40")") << 34 << "12";
        // The largest int: 2147483647 - 28 = 2147483619, with the columns still held at 34.
        QTest::newRow("2147483647") << QByteArray(R"("2147483647")") << 34 << "2147483619";
        QTest::newRow("negative keeps name and counts") << QByteArray(R"("-5")") << 3 << "";
        // Taking 28 from the smallest int would overflow; a blank count is expected.
        QTest::newRow("below int keeps name and counts") << QByteArray(R"("-2147483648")") << 3 << "";
        // The data are raw JSON, so this row sends lastDay as a bare number where the others send
        // a string.
        QTest::newRow("a number") << QByteArray("30") << 33 << "2";
    }
    void dayColumns()
    {
        QFETCH(QByteArray, lastDay);
        QFETCH(int, shown);
        QFETCH(QString, absent);
        KAttendanceBabyMonthlyFrame page;
        // The empty row leaves the key out altogether and does not send an empty value.
        const QByteArray last = lastDay.isEmpty() ? QByteArray() : R"("lastDay":)" + lastDay + ",";
        search(page, "{" + last + R"("hdays":8,"pageInfo":{"total":1,"pageNum":1,"pages":1,"list":[)"
                         R"({"babyName":"王小明","attendDays":20,"d1":1,"d2":0}]}})");
        QTRY_COMPARE(table(&page)->rowCount(), 1);
        QCOMPARE(shownColumns(table(&page)), shown);
        QCOMPARE(table(&page)->item(0, 2)->text(), absent);
        // Day n sits in column 2 + n, so columns 3 and 4 are d1 and d2, sent as 1 and 0. With only
        // three columns shown there is no day cell to check.
        if (shown > 4) {
            QCOMPARE(table(&page)->item(0, 3)->text(), QStringLiteral("正"));
            QCOMPARE(table(&page)->item(0, 4)->text(), QStringLiteral("缺"));
            // A day column holds its number: "31" is never cut.
            QHeaderView *header = table(&page)->horizontalHeader();
            QVERIFY(header->sectionSize(4) >= header->fontMetrics().horizontalAdvance(QStringLiteral("31")) + 4);
        }
    }

    // The month grid opened from the children's list at the window's
    // default size, with the style sheets the program loads: every day of
    // the month shows without a horizontal scroll bar, its number whole in
    // the header, and the names and counts are not cut.
    void gridFitsTheDefaultWindow_data()
    {
        QTest::addColumn<int>("lastDay");
        QTest::addColumn<QString>("name");
        QTest::newRow("31 days") << 31 << QStringLiteral("王小明");
        QTest::newRow("31 days, a four-character name") << 31 << QStringLiteral("欧阳小明");
        QTest::newRow("30 days") << 30 << QStringLiteral("王小明");
        QTest::newRow("28 days") << 28 << QStringLiteral("王小明");
    }
    void gridFitsTheDefaultWindow()
    {
        QFETCH(int, lastDay);
        QFETCH(QString, name);
        // Loaded before the tab is built, so the sizes below are measured with the program's
        // style.
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_attendance_style.qss"});
        KAttendanceBabyFrame tab;
        tab.resize(vktest::defaultTabPageSize());
        tab.show();
        // Layout sizes are real only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.enterFrame();
        auto *list = tab.findChild<KAttendanceBabyListFrame *>();
        auto *rows = table(list);
        // The list's rows must have arrived before row 0 has a button to click.
        QTRY_COMPARE(rows->rowCount(), 3);
        QByteArray children;
        for (int i = 0; i < 3; ++i) {
            QByteArray child = "{\"babyName\":\"" + name.toUtf8() + QByteArray::number(i) + "\",\"attendDays\":20";
            // Days 3, 10, 17, 24 and 31 are sent as 0, the rest as 1, so both kinds of cell are
            // laid out.
            for (int day = 1; day <= lastDay; ++day)
                child += ",\"d" + QByteArray::number(day) + "\":" + (day % 7 == 3 ? "0" : "1");
            children += (i ? "," : "") + child + "}";
        }
        server.setReply("/attend/findBabyAttendByMonth",
                        envelope("{\"lastDay\":\"" + QByteArray::number(lastDay)
                                 + "\",\"hdays\":8,\"pageInfo\":{\"total\":3,\"pageNum\":1,\"pages\":1,\"list\":["
                                 + children + "]}}"));
        // The first button of the row opens the monthly report, which is why the report is looked
        // up only after the click.
        rows->cellWidget(0, 5)->findChildren<KAttendanceDetialButton *>()[0]->click();
        auto *report = tab.findChild<KAttendanceBabyMonthlyFrame *>("babyMonthlyFrame");
        QVERIFY(report);
        // Opening the report loads just its classes, so the month has to be searched for.
        report->slotButtonSearch();
        auto *t = table(report);
        QTRY_COMPARE(t->rowCount(), 3);
        QTRY_VERIFY(requestsDone());
        QHeaderView *header = t->horizontalHeader();
        // With 31 days the last column is 33, as day 1 is in column 3.
        const int lastColumn = 2 + lastDay;
        // Let the queued fit and the layout settle.
        QTRY_VERIFY(header->sectionViewportPosition(lastColumn) + header->sectionSize(lastColumn)
                    <= t->viewport()->width());
        // The range is checked as well as visibility, since a bar can be hidden while there is
        // still something to scroll.
        QTRY_VERIFY2(!t->horizontalScrollBar()->isVisible() && t->horizontalScrollBar()->maximum() == 0,
                 qPrintable(QString::number(t->horizontalScrollBar()->maximum())));
        for (int c = 3; c <= lastColumn; ++c)
            QVERIFY2(headerTextFits(header, c),
                     qPrintable(QStringLiteral("day %1 in %2 px").arg(c - 2).arg(header->sectionSize(c))));
        // A loaded machine may still be laying the name and count columns out.
        for (int c = 0; c < 3; ++c) {
            QTRY_VERIFY2(headerTextFits(header, c), qPrintable(QString::number(c)));
            for (int r = 0; r < t->rowCount(); ++r)
                QTRY_VERIFY2(vktest::cellShownWhole(t, r, c), qPrintable(t->item(r, c)->text()));
        }
        // Column 5 is day 3, which was sent as 0.
        for (int r = 0; r < t->rowCount(); ++r)
            QTRY_VERIFY(vktest::cellShownWhole(t, r, 5));
    }

    // The sample month: days 5 and 6 are rest days, the cells take the
    // legend's colours, and a failed reply empties the table but leaves the
    // pager as the good one set it.
    void sampleMonthThenFailure()
    {
        KAttendanceBabyMonthlyFrame page;
        page.setData(1000001, "阳光幼儿园-月考勤报表", "2026-11");
        page.enterFrame();
        // init cleared the recorded requests, so this counts the page's own.
        QTRY_COMPARE(server.requestCount(), 1); // the classes only
        QCOMPARE(page.findChild<QLabel *>("labelRest")->pixmap(Qt::ReturnByValue).size(), QSize(40, 20));
        page.slotButtonSearch();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        auto *t = table(&page);
        // A month of 30 days: 3 + 30 columns.
        QCOMPARE(shownColumns(t), 33);
        // Columns are written as 2 + day to keep the day readable.
        QCOMPARE(t->item(0, 2 + 5)->text(), QStringLiteral("休"));
        QCOMPARE(t->item(0, 2 + 6)->text(), QStringLiteral("休"));
        QCOMPARE(t->item(1, 2 + 3)->text(), QStringLiteral("缺"));
        QCOMPARE(t->item(1, 2 + 3)->background().color(), QColor("#FA5E5F"));
        QCOMPARE(t->item(0, 2 + 5)->foreground().color(), QColor("#7B84A3"));
        QCOMPARE(t->item(0, 2 + 1)->text(), QStringLiteral("正"));
        // The name cell also carries the full name as user data.
        QCOMPARE(t->item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("陈乐乐"));

        auto *pager = page.findChild<KSHARED::KPageWt *>("pageFrame");
        // Page 2 of 4 is chosen so that a pager falling back to page 1 after the failure would be
        // noticed.
        server.setReply("/attend/findBabyAttendByMonth", envelope(R"({"lastDay":"30","pageInfo":{"total":40,"pageNum":2,"pages":4,"list":[{"babyName":"x"}]}})"));
        page.slotButtonSearch();
        // The pager reaching 2 shows that the good reply has been handled before the bad one is
        // set up.
        QTRY_COMPARE(pager->currentPage(), 2);
        QTRY_COMPARE(t->rowCount(), 1);
        server.setReply("/attend/findBabyAttendByMonth", PlatformServer::Reply::json("not json"));
        page.slotButtonSearch();
        QTRY_VERIFY(requestsDone());
        // With nothing read there is no lastDay, so only the name and the two counts stay.
        QTRY_COMPARE(shownColumns(t), 3);
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(pager->currentPage(), 2);
        // The page itself is never shown, so isVisible would be false in any case; isVisibleTo
        // asks whether the pager would show along with the page.
        QVERIFY(pager->isVisibleTo(&page));
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }
};

QTEST_MAIN(TestAttendMonthly)
#include "tst_attendmonthly.moc"
