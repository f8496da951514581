// The health archives page: the kindergarten list asked at construction,
// the search form (order, trimmed name, "+" intact), the class filter
// following the kindergarten, replies to superseded requests dropped,
// paging, how replies fill the table and the pager, and the export.
#include "healthtest.h"

#include "khealthfileframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

using namespace KMODHEALTH;

namespace {

const QByteArray kList = "/health/healthArchives";
const QByteArray kClasses = "/education/getAllClassesByKid";

struct Page
{
    KHealthFileFrame frame;

    KSHARED::KComboBox *garten() { return frame.findChild<KSHARED::KComboBox *>("cbGarten"); }
    KSHARED::KComboBox *klass() { return frame.findChild<KSHARED::KComboBox *>("cbClass"); }
    QLineEdit *name() { return frame.findChild<QLineEdit *>("edtBabyName"); }
    KSHARED::KTableWidget *table() { return frame.findChild<KSHARED::KTableWidget *>("tableWidget"); }
    KSHARED::KPageWt *pager() { return frame.findChild<KSHARED::KPageWt *>("pageFrame"); }
    QPushButton *search() { return frame.findChild<QPushButton *>("buttonSearch"); }
    QStringList row(int r)
    {
        QStringList texts;
        for (int c = 0; c < table()->columnCount(); ++c)
            texts << table()->item(r, c)->text();
        return texts;
    }
};

// The page with its kindergartens in and, when asked, those of the first.
void ready(Page &page, int gartenIndex = 0)
{
    QTRY_COMPARE(page.garten()->count(), 4);
    page.garten()->setCurrentIndex(gartenIndex);
    if (gartenIndex > 0)
        QTRY_VERIFY(page.klass()->count() > 1);
}

} // namespace

class TestHealthArchives : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

private slots:
    void initTestCase() { startHealthServer(server, &revealed, &answers); }
    void init() { resetHealthCase(server, answers, revealed); }
    void cleanupTestCase() { endHealthTest(); }

    // Built, the page asks for the kindergartens only; the first entry
    // searches page 1 with nothing but "pageNum".
    void constructionAsksKindergartensEntrySearches()
    {
        Page page;
        QTRY_COMPARE(comboTexts(page.garten()),
                     (QStringList{"请选择幼儿园", "阳光幼儿园", "星星幼儿园", "彩虹幼儿园"}));
        QCOMPARE(page.garten()->itemData(1).toInt(), 1000001);
        QCOMPARE(comboTexts(page.klass()), QStringList{"请选择班级"});
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/education/getAllKindergartens"));
        QCOMPARE(server.requests().first().body, QByteArray());

        page.frame.enterFrame();
        QTRY_COMPARE(page.table()->rowCount(), 3);
        QCOMPARE(server.requests().last().body, QByteArray("pageNum=1"));
        QCOMPARE(page.row(0), (QStringList{"阳光幼儿园", "大一班", "王小明", "花生、芒果", "无"}));
        QCOMPARE(page.table()->item(0, 0)->data(Qt::UserRole).toString(), QString());
        QCOMPARE(page.pager()->currentPage(), 1);
        page.frame.enterFrame(); // later entries send nothing
        page.frame.leaveFrame();
        QCOMPARE(formsTo(server, kList).size(), 1);
    }

    void searchForm_data()
    {
        QTest::addColumn<int>("garten");
        QTest::addColumn<int>("klass");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("form");
        QTest::newRow("placeholders, empty name") << 0 << 0 << QString() << QStringList{"pageNum=1"};
        QTest::newRow("name trimmed") << 0 << 0 << QStringLiteral("  张三 ")
                                      << QStringList{"pageNum=1", "babyName=张三"};
        QTest::newRow("name of spaces") << 0 << 0 << QStringLiteral("   ") << QStringList{"pageNum=1"};
        QTest::newRow("kindergarten only") << 2 << 0 << QString() << QStringList{"pageNum=1", "kid=12"};
        QTest::newRow("all, plus intact") << 1 << 1 << QStringLiteral("王+小 明")
                                          << QStringList{"pageNum=1", "kid=1000001", "babyName=王+小 明", "cid=301"};
    }
    void searchForm()
    {
        QFETCH(int, garten);
        QFETCH(int, klass);
        QFETCH(QString, name);
        QFETCH(QStringList, form);
        Page page;
        ready(page, garten);
        page.klass()->setCurrentIndex(klass);
        page.name()->setText(name);
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 1);
        QCOMPARE(formsTo(server, kList).first(), form);
        // Fully encoded: a raw "+" would reach the server as a space.
        QVERIFY(!server.requests().last().body.contains('+'));
    }

    // Choosing a kindergarten asks for its classes; going back to the
    // placeholder empties the class filter without asking.
    void classesFollowKindergarten()
    {
        Page page;
        ready(page, 1);
        QCOMPARE(formsTo(server, kClasses), QList<QStringList>{{"kid=1000001"}});
        QTRY_COMPARE(comboTexts(page.klass()), (QStringList{"请选择班级", "大一班", "中一班", "小一班"}));
        page.klass()->setCurrentIndex(2);
        page.garten()->setCurrentIndex(0);
        QCOMPARE(comboTexts(page.klass()), QStringList{"请选择班级"});
        // A search after it must come back; a class request would have been
        // recorded before it.
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 1);
        QCOMPARE(formsTo(server, kList).first(), QStringList{"pageNum=1"});
        QCOMPARE(formsTo(server, kClasses).size(), 1);
    }

    // The classes of A held back until B's have been applied: A's reply is
    // dropped and the next search pairs B with B's class.
    void lateClassReplyDropped()
    {
        Page page;
        ready(page);
        server.holdReplies(QString::fromLatin1(kClasses), true);
        page.garten()->setCurrentIndex(1); // 阳光: 301..303
        QTRY_COMPARE(server.heldReplyCount(QString::fromLatin1(kClasses)), 1);
        server.holdReplies(QString::fromLatin1(kClasses), false);
        page.garten()->setCurrentIndex(2); // 星星: 311, 312
        const QStringList second{"请选择班级", "大班", "小班"};
        QTRY_COMPARE(comboTexts(page.klass()), second);
        page.klass()->setCurrentIndex(1);
        QCOMPARE(server.releaseHeldReplies(QString::fromLatin1(kClasses)), 1);
        QTRY_VERIFY(HealthLog::contains("reply to a replaced request dropped: http://" + server.address() + "/education/getAllClassesByKid"));
        QCOMPARE(comboTexts(page.klass()), second);
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 1);
        QCOMPARE(formsTo(server, kList).first(), (QStringList{"pageNum=1", "kid=12", "cid=311"}));
    }

    // A late class reply for A after going back to the placeholder is
    // dropped too.
    void lateClassReplyAfterPlaceholderDropped()
    {
        Page page;
        ready(page);
        server.holdReplies(QString::fromLatin1(kClasses), true);
        page.garten()->setCurrentIndex(1);
        QTRY_COMPARE(server.heldReplyCount(QString::fromLatin1(kClasses)), 1);
        page.garten()->setCurrentIndex(0);
        QCOMPARE(server.releaseHeldReplies(QString::fromLatin1(kClasses)), 1);
        server.holdReplies(QString::fromLatin1(kClasses), false);
        QTRY_VERIFY(HealthLog::contains("reply to a replaced request dropped: http://" + server.address() + "/education/getAllClassesByKid"));
        QCOMPARE(comboTexts(page.klass()), QStringList{"请选择班级"});
    }

    // The first search's reply held back until the second's has filled the
    // table: it is dropped.
    void lateSearchReplyDropped()
    {
        Page page;
        ready(page);
        server.holdReplies(QString::fromLatin1(kList), true);
        page.search()->click();
        QTRY_COMPARE(server.heldReplyCount(QString::fromLatin1(kList)), 1);
        server.holdReplies(QString::fromLatin1(kList), false);
        page.garten()->setCurrentIndex(3); // 彩虹: one archive
        page.search()->click();
        QTRY_COMPARE(page.table()->rowCount(), 1);
        QCOMPARE(page.row(0).at(2), QStringLiteral("吴天天"));
        QCOMPARE(server.releaseHeldReplies(QString::fromLatin1(kList)), 1);
        QTRY_VERIFY(HealthLog::contains("reply to a replaced request dropped: http://" + server.address() + "/health/healthArchives"));
        QCOMPARE(page.table()->rowCount(), 1);
        QCOMPARE(page.row(0).at(2), QStringLiteral("吴天天"));
    }

    // On page 3, choosing a kindergarten of one page and pressing "查询"
    // starts at page 1: page 3 of the new filters would come back empty with
    // no pager to leave it. Page 2 holds the record whose keys differ in case.
    void newSearchStartsAtPageOne()
    {
        Page page;
        ready(page);
        page.frame.enterFrame();
        QTRY_COMPARE(page.table()->rowCount(), 3);
        emit page.pager()->signalPageChanged(2);
        QTRY_COMPARE(page.pager()->currentPage(), 2);
        QCOMPARE(page.row(0), (QStringList{"阳光幼儿园", "小一班", "赵安安", "牛奶", "无"}));
        emit page.pager()->signalPageChanged(3);
        QTRY_COMPARE(page.pager()->currentPage(), 3);
        QCOMPARE(page.table()->rowCount(), 1);
        page.garten()->setCurrentIndex(1);
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 4);
        QCOMPARE(formsTo(server, kList).at(1), QStringList{"pageNum=2"});
        QCOMPARE(formsTo(server, kList).last(), (QStringList{"pageNum=1", "kid=1000001"}));
        QTRY_COMPARE(page.table()->rowCount(), 4);
        QCOMPARE(page.pager()->currentPage(), 1);
    }

    void replyFillsTableAndPager_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused: table kept") << QByteArray(R"({"status":-3,"result":null,"message":"服务器忙","debugMessage":"busy"})")
                                             << 3 << 1 << "服务器忙";
        QTest::newRow("not JSON: table kept") << QByteArray("<html>502</html>") << 3 << 1 << QString();
        QTest::newRow("result an array: kept") << QByteArray(R"({"status":0,"result":[]})") << 3 << 1 << QString();
        QTest::newRow("no list: emptied, pager set")
            << QByteArray(R"({"status":0,"result":{"total":25,"pageNum":2,"pages":3}})") << 0 << 2 << QString();
        QTest::newRow("null elements skipped")
            << QByteArray(R"({"status":0,"result":{"total":1,"pageNum":1,"pages":1,"list":[null,{"babyName":"甲"},null]}})")
            << 1 << 1 << QString();
    }
    void replyFillsTableAndPager()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(QString, logged);
        Page page;
        ready(page);
        page.frame.enterFrame();
        QTRY_COMPARE(page.table()->rowCount(), 3);
        server.setReply(QString::fromLatin1(kList), PlatformServer::Reply::json(reply));
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 2);
        // The reply is applied once the job is over and the queue is run.
        QTRY_VERIFY(requestsDone());
        QTRY_COMPARE(page.table()->rowCount(), rows);
        QCoreApplication::processEvents();
        QCOMPARE(page.table()->rowCount(), rows);
        QCOMPARE(page.pager()->currentPage(), current);
        if (!logged.isEmpty())
            QTRY_VERIFY(HealthLog::contains(logged));
    }

    // A reply without "pageNum" leaves the pager below page 1; the next
    // search asks for page 1.
    void missingPageNumSearchesPageOne()
    {
        server.setReply(QString::fromLatin1(kList),
                        envelope(R"({"total":2,"pages":1,"list":[{"babyName":"甲"},{"babyName":"乙"}]})"));
        Page page;
        ready(page);
        page.frame.enterFrame();
        QTRY_COMPARE(page.table()->rowCount(), 2);
        QVERIFY(page.pager()->currentPage() < 1);
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 2);
        QCOMPARE(formsTo(server, kList).last(), QStringList{"pageNum=1"});
    }

    // The export: "pwd" first, then the filters; the file saved under
    // another name is moved there and shown.
    void exportSavedElsewhere()
    {
        answers.byClass["KSHARED::KServicePwdDlg"] = typePassword("123456");
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString chosen = QDir(downloads).filePath("archives-of-today.xls");
        QString proposed;
        answers.byClass["QFileDialog"] = [&](QDialog *d) {
            auto *dialog = static_cast<QFileDialog *>(d);
            proposed = dialog->selectedFiles().value(0);
            dialog->selectFile(chosen);
            return int(QDialog::Accepted);
        };
        Page page;
        ready(page, 1);
        page.klass()->setCurrentIndex(1);
        page.name()->setText(QStringLiteral(" 王小明 "));
        page.frame.findChild<QPushButton *>("buttonExport")->click();
        QTRY_COMPARE(revealed, QStringList{chosen});
        QCOMPARE(proposed, QDir(downloads).filePath("health_archives.xls"));
        QVERIFY(QFileInfo::exists(chosen));
        QVERIFY(!QFileInfo::exists(QDir(downloads).filePath("health_archives.xls")));
        QCOMPARE(formsTo(server, "/health/export/healthArchiveExcel"),
                 (QList<QStringList>{{"pwd=123456", "babyName=王小明", "kid=1000001", "cid=301"}}));
    }

    // A password with "+", "&" and a space reaches the server as typed and
    // is in no log record; the refusal shows and moves nothing.
    void refusedExportKeepsPasswordOutOfLogs()
    {
        const QString password = QStringLiteral("a+b&c 9");
        answers.byClass["KSHARED::KServicePwdDlg"] = typePassword(password);
        const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        const QStringList before = downloads.entryList(QDir::Files);
        Page page;
        ready(page);
        page.frame.slotButtonExport();
        QTRY_VERIFY(HealthLog::contains("下载失败"));
        QTRY_VERIFY(requestsDone());
        QCoreApplication::processEvents();
        QCOMPARE(formsTo(server, "/health/export/healthArchiveExcel"),
                 QList<QStringList>{{"pwd=" + password}});
        QVERIFY(revealed.isEmpty());
        QVERIFY(!answers.seen.contains("QFileDialog"));
        QVERIFY2(!HealthLog::contains("a+b"), qPrintable(HealthLog::matching("a+b")));
        QVERIFY2(!HealthLog::contains("a%2Bb"), qPrintable(HealthLog::matching("a%2Bb")));
        QCOMPARE(downloads.entryList(QDir::Files), before);
    }

    void cancelledPasswordSendsNothing()
    {
        Page page;
        ready(page);
        page.frame.slotButtonExport();
        QCOMPARE(answers.seen, QStringList{"KSHARED::KServicePwdDlg"});
        QVERIFY(HealthLog::contains("服务密码为空，或取消输入。"));
        // A search sent after it is the first export-or-list request seen.
        page.search()->click();
        QTRY_COMPARE(formsTo(server, kList).size(), 1);
        QCOMPARE(formsTo(server, "/health/export/healthArchiveExcel").size(), 0);
    }
};

QTEST_MAIN(TestHealthArchives)
#include "tst_healtharchives.moc"
