// The morning-check records page: nothing before the first entry, then the
// kindergartens and today's first page; the form's order and the hidden
// morning-check filter; the temperature texts and row keys; paging; a
// superseded search's reply dropped; and the export.
#include "healthtest.h"
#include "tablefit.h"

#include "khealthrecordframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

using namespace KMODHEALTH;

namespace {

const QByteArray kList = "/health/recordList";

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

struct Page
{
    KHealthRecordFrame frame;

    KSHARED::KComboBox *garten() { return frame.findChild<KSHARED::KComboBox *>("cbGarten"); }
    KSHARED::KComboBox *morning() { return frame.findChild<KSHARED::KComboBox *>("cbMorningCheck"); }
    QDateEdit *date() { return frame.findChild<QDateEdit *>("edtDate"); }
    KSHARED::KTableWidget *table() { return frame.findChild<KSHARED::KTableWidget *>("tableWidget"); }
    KSHARED::KPageWt *pager() { return frame.findChild<KSHARED::KPageWt *>("pageFrame"); }
    QPushButton *search() { return frame.findChild<QPushButton *>("buttonSearch"); }
    QStringList column(int c)
    {
        QStringList texts;
        for (int r = 0; r < table()->rowCount(); ++r)
            texts << table()->item(r, c)->text();
        return texts;
    }
    QStringList keys()
    {
        QStringList texts;
        for (int r = 0; r < table()->rowCount(); ++r)
            texts << table()->item(r, 0)->data(Qt::UserRole).toString();
        return texts;
    }
    // Entered, with the kindergartens and today's first page in.
    void enter()
    {
        frame.enterFrame();
        QTRY_COMPARE(garten()->count(), 4);
        QTRY_COMPARE(table()->rowCount(), 4);
    }
};

} // namespace

class TestHealthChecks : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

private slots:
    void initTestCase() { startHealthServer(server, &revealed, &answers); }
    void init() { resetHealthCase(server, answers, revealed); }
    void cleanupTestCase() { endHealthTest(); }

    // Built with today's date and the hidden filter on "全部"; the first
    // entry asks for the kindergartens, then for today's page 1.
    void firstEntryAsksKindergartensThenToday()
    {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        // One pool thread runs the jobs in the order the page started them.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        {
            Page page;
            QCOMPARE(page.date()->date(), QDate::currentDate());
            QVERIFY(page.morning()->isHidden());
            QCOMPARE(page.morning()->currentText(), QStringLiteral("全部"));
            QCOMPARE(page.date()->calendarWidget()->font().family(), QStringLiteral("microsoft yahei"));
            page.enter();
            page.frame.enterFrame(); // later entries send nothing
            QTRY_VERIFY(requestsDone());
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
            const auto requests = server.requests();
            QCOMPARE(requests.size(), 2);
            QCOMPARE(requests[0].path, QByteArray("/education/getAllKindergartens"));
            QCOMPARE(requests[1].path, kList);
            QCOMPARE(requests[1].body, ("checkDate=" + today() + "&pageNum=1").toLatin1());
        }
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }

    // At the window's default size, with the program's style sheets, the
    // records show their dates whole.
    void datesWhole()
    {
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_health_style.qss"});
        Page page;
        page.frame.resize(vktest::defaultTabPageSize());
        page.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.frame));
        page.enter();
        QTRY_VERIFY(requestsDone());
        QVERIFY(!vktest::dateAndPhoneColumns(page.table()).isEmpty());
        QTRY_VERIFY2(vktest::cutDatesAndPhones(page.table()).isEmpty(),
                     qPrintable(vktest::cutDatesAndPhones(page.table()).join("; ")));
    }

    void searchForm_data()
    {
        QTest::addColumn<int>("garten");
        QTest::addColumn<int>("morning");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("form");
        QTest::newRow("all kindergartens, 全部") << 0 << 0 << QDate(2026, 3, 2)
                                              << QStringList{"checkDate=2026-03-02", "pageNum=1"};
        QTest::newRow("kindergarten, without check")
            << 1 << 1 << QDate(2026, 3, 2) << QStringList{"checkDate=2026-03-02", "kid=1000001", "pageNum=1", "isCheck=0"};
        QTest::newRow("with check") << 0 << 2 << QDate(2025, 12, 31)
                                    << QStringList{"checkDate=2025-12-31", "pageNum=1", "isCheck=1"};
    }
    void searchForm()
    {
        QFETCH(int, garten);
        QFETCH(int, morning);
        QFETCH(QDate, date);
        QFETCH(QStringList, form);
        Page page;
        page.enter();
        page.garten()->setCurrentIndex(garten);
        page.morning()->setCurrentIndex(morning);
        page.date()->setDate(date);
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 2);
        QCOMPARE(formsTo(server, kList).last(), form);
    }

    // The sample's temperatures 36.5, 37, 36.123456 and a missing one (shown
    // with one decimal, the missing one empty); the
    // date as the server sends it; the row key is the child's babyUuid.
    void rowsShowTemperaturesAndKeys()
    {
        Page page;
        page.enter();
        QCOMPARE(page.column(5), (QStringList{"36.5", "37.0", "36.1", ""}));
        QCOMPARE(page.column(0), (QStringList{today(), today(), today(), today()}));
        QCOMPARE(page.column(3), (QStringList{"王小明", "李朵朵", "陈星辰", "周可可"}));
        QCOMPARE(page.keys(), (QStringList{"b-1001", "b-1002", "b-2001", "b-2002"}));
        QCOMPARE(page.table()->item(1, 4)->text(), QStringLiteral("轻微咳嗽"));

        // Two records of one child carry the same key.
        server.setReply(QString::fromLatin1(kList), envelope(R"({"total":2,"pageNum":1,"pages":1,"list":[
            {"babyUuid":"b-7","temp":36.8,"babyName":"甲"},{"BABYUUID":"b-7","temp":"37.2","babyName":"甲"}]})"));
        page.search()->click();
        QTRY_COMPARE(page.table()->rowCount(), 2);
        QCOMPARE(page.keys(), (QStringList{"b-7", "b-7"}));
        QCOMPARE(page.column(5), (QStringList{"36.8", "37.2"}));
    }

    // On page 2, "查询" after changing the date asks for page 1 of that date;
    // the pager's buttons then page within it.
    void searchStartsAtPageOne()
    {
        server.setReply(QString::fromLatin1(kList), envelope(R"({"total":30,"pageNum":2,"pages":3,"list":[]})"));
        Page page;
        page.frame.enterFrame();
        QTRY_COMPARE(page.pager()->currentPage(), 2);
        page.date()->setDate(QDate(2026, 1, 5));
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 2);
        QCOMPARE(formsTo(server, kList).last(), (QStringList{"checkDate=2026-01-05", "pageNum=1"}));
        emit page.pager()->signalPageChanged(3);
        QTRY_COMPARE(formsTo(server, kList).size(), 3);
        QCOMPARE(formsTo(server, kList).last(), (QStringList{"checkDate=2026-01-05", "pageNum=3"}));
    }

    // An object "result" without "list" empties the table and sets the pager.
    void replyWithoutListEmpties()
    {
        Page page;
        page.enter();
        server.setReply(QString::fromLatin1(kList), envelope(R"({"total":12,"pageNum":2,"pages":2})"));
        page.search()->click();
        QTRY_COMPARE(page.table()->rowCount(), 0);
        QCOMPARE(page.pager()->currentPage(), 2);
        QCOMPARE(page.table()->columnWidth(0), 100);
        QCOMPARE(page.table()->columnWidth(5), 80);
    }

    // The reply to an earlier date, held back until the later one has been
    // applied, is dropped.
    void lateSearchReplyDropped()
    {
        Page page;
        page.enter();
        server.holdReplies(QString::fromLatin1(kList), true);
        page.date()->setDate(QDate(2026, 2, 1));
        page.search()->click();
        QTRY_COMPARE(server.heldReplyCount(QString::fromLatin1(kList)), 1);
        server.holdReplies(QString::fromLatin1(kList), false);
        page.garten()->setCurrentIndex(3); // 彩虹: no records
        page.date()->setDate(QDate(2026, 2, 2));
        page.search()->click();
        QTRY_COMPARE(page.table()->rowCount(), 0);
        QCOMPARE(server.releaseHeldReplies(QString::fromLatin1(kList)), 1);
        QTRY_VERIFY(HealthLog::contains("reply to a replaced request dropped: http://" + server.address() + "/health/recordList"));
        QCOMPARE(page.table()->rowCount(), 0);
    }

    // The export: "pwd", "checkDate", "kid", "isCheck"; keeping the proposed
    // name shows the downloaded file where it is.
    void exportKeptInDownloads()
    {
        answers.byClass["KSHARED::KServicePwdDlg"] = typePassword("123456");
        answers.byClass["QFileDialog"] = [](QDialog *) { return int(QDialog::Accepted); };
        Page page;
        page.enter();
        page.garten()->setCurrentIndex(2);
        page.morning()->setCurrentIndex(2);
        page.date()->setDate(QDate(2026, 4, 1));
        page.frame.findChild<QPushButton *>("buttonExport")->click();
        const QString saved = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                  .filePath("health_records.xls");
        QTRY_COMPARE(revealed, QStringList{saved});
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains("2026-04-01\t阳光幼儿园"));
        QCOMPARE(formsTo(server, "/health/export/recordListExcel"),
                 (QList<QStringList>{{"pwd=123456", "checkDate=2026-04-01", "kid=12", "isCheck=1"}}));
        // The download job logs the form with the password blanked.
        QVERIFY2(!HealthLog::contains("pwd=123456"), qPrintable(HealthLog::matching("pwd")));
    }
};

QTEST_MAIN(TestHealthChecks)
#include "tst_healthchecks.moc"
