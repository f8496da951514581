// The children's monthly page: which day columns show for a month's
// "lastDay", the cell texts and colours, and a failed reply after a good one.
#include "attendtest.h"

#include "kattendancebabymonthlyframe.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QHeaderView>
#include <QLabel>

using namespace MODATTENDANCE;
using vktest::PlatformServer;

namespace {

KSHARED::KTableWidget *table(QWidget *page)
{
    return page->findChild<KSHARED::KTableWidget *>("tableWidget");
}

int shownColumns(KSHARED::KTableWidget *t)
{
    int shown = 0;
    for (int c = 0; c < t->columnCount(); ++c)
        shown += t->isColumnHidden(c) ? 0 : 1;
    return shown;
}

} // namespace

class TestAttendMonthly : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

    void search(KAttendanceBabyMonthlyFrame &page, const QByteArray &result)
    {
        server.setReply("/attend/findBabyAttendByMonth", envelope(result));
        const int before = server.requestCount();
        page.slotButtonSearch();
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
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }
    void cleanupTestCase() { endAttendTest(); }

    void dayColumns_data()
    {
        QTest::addColumn<QByteArray>("lastDay");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("absent");
        QTest::newRow("30") << QByteArray(R"("30")") << 33 << "2";
        QTest::newRow("28") << QByteArray(R"("28")") << 31 << "0";
        QTest::newRow("missing") << QByteArray() << 3 << "";
        QTest::newRow("40") << QByteArray(R"("40")") << 34 << "12";
        QTest::newRow("2147483647") << QByteArray(R"("2147483647")") << 34 << "2147483619";
        QTest::newRow("negative keeps name and counts") << QByteArray(R"("-5")") << 3 << "";
        QTest::newRow("below int keeps name and counts") << QByteArray(R"("-2147483648")") << 3 << "";
        QTest::newRow("a number") << QByteArray("30") << 33 << "2";
    }
    void dayColumns()
    {
        QFETCH(QByteArray, lastDay);
        QFETCH(int, shown);
        QFETCH(QString, absent);
        KAttendanceBabyMonthlyFrame page;
        const QByteArray last = lastDay.isEmpty() ? QByteArray() : R"("lastDay":)" + lastDay + ",";
        search(page, "{" + last + R"("hdays":8,"pageInfo":{"total":1,"pageNum":1,"pages":1,"list":[)"
                         R"({"babyName":"王小明","attendDays":20,"d1":1,"d2":0}]}})");
        QTRY_COMPARE(table(&page)->rowCount(), 1);
        QCOMPARE(shownColumns(table(&page)), shown);
        QCOMPARE(table(&page)->item(0, 2)->text(), absent);
        if (shown > 4) {
            QCOMPARE(table(&page)->item(0, 3)->text(), QStringLiteral("正"));
            QCOMPARE(table(&page)->item(0, 4)->text(), QStringLiteral("缺"));
            // A day column holds its number: "31" is never cut.
            QHeaderView *header = table(&page)->horizontalHeader();
            QVERIFY(header->sectionSize(4) >= header->fontMetrics().horizontalAdvance(QStringLiteral("31")) + 4);
        }
    }

    // The sample month: days 5 and 6 are rest days, the cells take the
    // legend's colours, and a failed reply empties the table but leaves the
    // pager as the good one set it.
    void sampleMonthThenFailure()
    {
        KAttendanceBabyMonthlyFrame page;
        page.setData(1000001, "阳光幼儿园-月考勤报表", "2026-11");
        page.enterFrame();
        QTRY_COMPARE(server.requestCount(), 1); // the classes only
        QCOMPARE(page.findChild<QLabel *>("labelRest")->pixmap(Qt::ReturnByValue).size(), QSize(40, 20));
        page.slotButtonSearch();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        auto *t = table(&page);
        QCOMPARE(shownColumns(t), 33);
        QCOMPARE(t->item(0, 2 + 5)->text(), QStringLiteral("休"));
        QCOMPARE(t->item(0, 2 + 6)->text(), QStringLiteral("休"));
        QCOMPARE(t->item(1, 2 + 3)->text(), QStringLiteral("缺"));
        QCOMPARE(t->item(1, 2 + 3)->background().color(), QColor("#FA5E5F"));
        QCOMPARE(t->item(0, 2 + 5)->foreground().color(), QColor("#7B84A3"));
        QCOMPARE(t->item(0, 2 + 1)->text(), QStringLiteral("正"));
        QCOMPARE(t->item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("陈乐乐"));

        auto *pager = page.findChild<KSHARED::KPageWt *>("pageFrame");
        server.setReply("/attend/findBabyAttendByMonth", envelope(R"({"lastDay":"30","pageInfo":{"total":40,"pageNum":2,"pages":4,"list":[{"babyName":"x"}]}})"));
        page.slotButtonSearch();
        QTRY_COMPARE(pager->currentPage(), 2);
        QTRY_COMPARE(t->rowCount(), 1);
        server.setReply("/attend/findBabyAttendByMonth", PlatformServer::Reply::json("not json"));
        page.slotButtonSearch();
        QTRY_VERIFY(requestsDone());
        QTRY_COMPARE(shownColumns(t), 3);
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(pager->currentPage(), 2);
        QVERIFY(pager->isVisibleTo(&page));
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }
};

QTEST_MAIN(TestAttendMonthly)
#include "tst_attendmonthly.moc"
