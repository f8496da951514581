// The information tab's kindergarten list: the first entry's order, the
// type and kindergarten filters (the latest type's reply wins), paging with
// the filters as they stand, the type cell, the drill-down, dates and phone
// numbers shown whole on every page, and the export.
#include "infotest.h"
#include "tablefit.h"

#include "kinfoframe.h"
#include "kinfogartenframe.h"
#include "kinfoitempushbutton.h"
#include "kinfokidgartenframe.h"
#include "kinfotabspageframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kpagewt.h"
#include "kshared/kservicepwddlg.h"
#include "kshared/ktablewidget.h"
#include "kshared/ktabwidget.h"
#include "kshared/kprogressivecontentframe.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>

using namespace KMODINFO;
using vktest::PlatformServer;

// Makes enterFrame() callable from the tests, which can then enter the tab as often as they need
// without a tab bar.
class InfoTab : public KInfoFrame
{
public:
    using KInfoFrame::KInfoFrame;
    void enter() { enterFrame(); }
};

namespace {

// Qt calls the message handler on the thread that logs, pool threads included, so writer and
// reader both take this lock.
QMutex g_logMutex;
// Collects lines for the whole run and is not cleared between functions, so logged() answers for
// everything since initTestCase().
QStringList g_log;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&g_logMutex);
    g_log << text;
}

// Matches any part of a line, so callers need not know the text around it.
bool logged(const QString &text)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString &line : g_log)
        if (line.contains(text))
            return true;
    return false;
}

// The table the page shows, once it has rows.
KSHARED::KTableWidget *shownTable(QWidget *page)
{
    // Tables on hidden tabs are children too, hence the visibility test, which also means that the
    // window must be shown. Null while no rows have come lets a caller poll with QTRY_VERIFY.
    for (auto *t : page->findChildren<KSHARED::KTableWidget *>())
        if (t->isVisible() && t->rowCount() > 0)
            return t;
    return nullptr;
}

// Includes the placeholder at index 0, so expected lists start with it.
QStringList comboTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Each function builds its own InfoTab, so filters and pushed pages start afresh, while the server
// and the recorded answers are shared and reset by init(). Five rows and thirteen types in the
// checks below are the sample's figures.
class TestInfoList : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

    KSHARED::KComboBox *combo(InfoTab &tab, const char *name)
    {
        return tab.findChild<KSHARED::KComboBox *>(name);
    }
    KSHARED::KTableWidget *table(InfoTab &tab)
    {
        // Searches under the list page only, because after a drill-down the tab holds the detail
        // pages' tables as well.
        return tab.rootFrame()->findChild<KSHARED::KTableWidget *>("tableWidget");
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureMessage);
        startInfoServer(server, &revealed);
        answers.install();
    }
    void init() { resetInfoCase(server, answers, revealed); }
    void cleanupTestCase() { endInfoTest(); }

    // The search goes out before the types request, with only "pageNum".
    void firstEntrySearchesThenAsksTypes()
    {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        // One pool thread runs the jobs in the order the page started them.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        InfoTab tab;
        tab.enter();
        QTRY_COMPARE(server.requestCount(), 2);
        QTRY_VERIFY(requestsDone());
        // The pool is shared by the whole process, so its width is put back, but only after both
        // jobs have run in order.
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const auto requests = server.requests();
        QCOMPARE(requests[0].path, QByteArray("/education/listKindergarten"));
        // With no filter chosen, typeId and kid are left out of the form, although the log line
        // checked below gives both as 0.
        QCOMPARE(requests[0].body, QByteArray("pageNum=1"));
        QCOMPARE(requests[1].path, QByteArray("/education/getKindergartenTypes"));
        QCOMPARE(requests[1].body, QByteArray());
        QVERIFY(logged("typeId 0 kid 0"));
        QTRY_COMPARE(table(tab)->rowCount(), 5);
        // The placeholder counts as one of the 13. The kindergarten combo has nothing but its
        // placeholder until a type is chosen.
        QTRY_COMPARE(combo(tab, "cbType")->count(), 13);
        QCOMPARE(combo(tab, "cbKGarten")->count(), 1);

        // Entering again asks only the types again.
        tab.enter();
        QTRY_COMPARE(server.requestCount(), 3);
        QCOMPARE(server.requests().last().path, QByteArray("/education/getKindergartenTypes"));
    }

    void rowTexts()
    {
        // The first row is complete. The second lacks types, teachers and classes, and sends babys
        // as a string.
        server.setReply("/education/listKindergarten", envelope(R"({"total":2,"pageNum":1,"pages":1,"list":[
            {"no":7,"types":["公办","普惠"],"kindergartenId":5,"kindergartenName":"甲","teachers":3,"babys":40,"classes":2},
            {"no":8,"kindergartenId":6,"babys":"41"}]})"));
        InfoTab tab;
        tab.enter();
        QTRY_COMPARE(table(tab)->rowCount(), 2);
        QCOMPARE(table(tab)->item(0, 0)->text(), QStringLiteral("7"));
        // The types are joined with commas inside brackets; a row without types keeps the empty
        // brackets.
        QCOMPARE(table(tab)->item(0, 1)->text(), QStringLiteral("[公办,普惠]"));
        QCOMPARE(table(tab)->item(1, 1)->text(), QStringLiteral("[]"));
        // A missing figure shows nothing; one sent as a string shows as sent.
        QCOMPARE(table(tab)->item(1, 6)->text(), QString());
        QCOMPARE(table(tab)->item(1, 7)->text(), QStringLiteral("41"));
        // The visible text of this cell is the row's number, while its user data carries the
        // kindergarten's id: 6 for the second row, whose number is 8.
        QCOMPARE(table(tab)->item(1, 0)->data(Qt::UserRole).toString(), QStringLiteral("6"));
        // The button is a widget laid over the cell, so it is reached through cellWidget() and not
        // through the item.
        QVERIFY(qobject_cast<KInfoItemPushButton *>(table(tab)->cellWidget(0, 9)));
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }

    // A page click uses the filters as they stand, without "查询".
    void pagerUsesFiltersAsTheyStand()
    {
        InfoTab tab;
        tab.enter();
        // Index 2 exists only once the types have arrived, so the choice has to wait for them.
        QTRY_COMPARE(combo(tab, "cbType")->count(), 13);
        combo(tab, "cbType")->setCurrentIndex(2);  // 民办: 37, 1000002
        QTRY_COMPARE(comboTexts(combo(tab, "cbKGarten")),
                     (QStringList{"请选择幼儿园", "彩虹幼儿园", "小树苗幼儿园"}));
        combo(tab, "cbKGarten")->setCurrentIndex(2);
        auto *pager = tab.rootFrame()->findChild<KSHARED::KPageWt *>("pageFrame");
        emit pager->signalPageChanged(3);
        // The first search is the one made on entry and the second is the page click; choosing a
        // type and a kindergarten sends none to this path.
        QTRY_COMPARE(countTo(server, "/education/listKindergarten"), 2);
        // Index 2 in each combo gives typeId=2 and kid=1000002, the second kindergarten of that
        // type; the 3 is the page the pager signalled.
        QCOMPARE(formsTo(server, "/education/listKindergarten").last(),
                 (QStringList{"pageNum=3", "typeId=2", "kid=1000002"}));
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"), QList<QStringList>{{"typeId=2"}});
    }

    // The first type's reply held back until the second's has been applied:
    // the combo ends with the second type's kindergartens.
    void latestTypeWins()
    {
        InfoTab tab;
        tab.enter();
        QTRY_COMPARE(combo(tab, "cbType")->count(), 13);
        server.holdReplies("/education/getAllKindergartens", true);
        combo(tab, "cbType")->setCurrentIndex(1);  // 公办: 阳光, 星星
        // The first request must be in the server's hands before holding is switched off, or it
        // would be answered in the normal way and nothing would arrive late.
        QTRY_COMPARE(server.heldReplyCount("/education/getAllKindergartens"), 1);
        // This affects later requests only: the reply already held stays back until
        // releaseHeldReplies().
        server.holdReplies("/education/getAllKindergartens", false);
        combo(tab, "cbType")->setCurrentIndex(9);  // 乡镇园: 彩虹
        const QStringList second{"请选择幼儿园", "彩虹幼儿园"};
        QTRY_COMPARE(comboTexts(combo(tab, "cbKGarten")), second);
        QCOMPARE(server.releaseHeldReplies("/education/getAllKindergartens"), 1);
        // Wait for the log line before looking at the combo again. Compared straight after the
        // release, the combo would pass simply because the late reply had not arrived yet.
        QTRY_VERIFY(logged("reply to a replaced request dropped: http://" + server.address() + "/education/getAllKindergartens"));
        QCOMPARE(comboTexts(combo(tab, "cbKGarten")), second);
    }

    void placeholderAsksTypeZero()
    {
        InfoTab tab;
        tab.enter();
        QTRY_COMPARE(combo(tab, "cbType")->count(), 13);
        // Index 1 asks with typeId=1, and going back to the placeholder asks again with typeId=0
        // instead of just emptying the kindergarten combo.
        combo(tab, "cbType")->setCurrentIndex(1);
        combo(tab, "cbType")->setCurrentIndex(0);
        QTRY_COMPARE(countTo(server, "/education/getAllKindergartens"), 2);
        // Two pool threads: the order of arrival is free.
        auto forms = formsTo(server, "/education/getAllKindergartens");
        std::sort(forms.begin(), forms.end());
        QCOMPARE(forms, (QList<QStringList>{{"typeId=0"}, {"typeId=1"}}));
    }

    // "查看详情" pushes the kindergarten's page titled with its name, which
    // asks for its leaders at once; a class's button pushes the class page.
    void drillDown()
    {
        InfoTab tab;
        tab.enter();
        QTRY_COMPARE(table(tab)->rowCount(), 5);
        // mouseClick() delivers its events before it returns, so the pushed page can be looked up
        // on the next line without waiting.
        QTest::mouseClick(qobject_cast<QPushButton *>(table(tab)->cellWidget(0, 9)), Qt::LeftButton);
        auto *garten = tab.findChild<KInfoGartenFrame *>("gartenFrame");
        QVERIFY(garten);
        QCOMPARE(garten->title(), QStringLiteral("阳光幼儿园"));
        QTRY_COMPARE(formsTo(server, "/education/listKindergartenLeaders"),
                     (QList<QStringList>{{"pageNum=1", "kid=1000001"}}));

        garten->tabWidget()->switchToTab("classesFrame");
        auto *classes = garten->findChild<KSHARED::KTableWidget *>();
        // The value set above is only a start. The classes table is known by its shape, 5 columns
        // and 3 rows, and the search is repeated on each try until the reply has filled it.
        QTRY_VERIFY(classes = [&] {
            for (auto *t : garten->findChildren<KSHARED::KTableWidget *>())
                if (t->columnCount() == 5 && t->rowCount() == 3)
                    return t;
            // The cast makes both returns the same type, which a lambda without a declared return
            // type needs.
            return static_cast<KSHARED::KTableWidget *>(nullptr);
        }());
        QCOMPARE(classes->item(1, 1)->text(), QStringLiteral("中一班"));
        // Row 1 is the class checked just above; its button carries the id 302 that the teachers
        // request then sends as classId.
        QTest::mouseClick(qobject_cast<QPushButton *>(classes->cellWidget(1, 4)), Qt::LeftButton);
        auto *klass = tab.findChild<KSHARED::KProgressiveContentFrame *>("classFrame");
        QVERIFY(klass);
        QCOMPARE(klass->title(), QStringLiteral("中一班"));
        QTRY_COMPARE(formsTo(server, "/education/listKindergartenTeachers"),
                     (QList<QStringList>{{"pageNum=1", "kid=1000001", "classId=302"}}));

        // Coming back to the tab keeps the details on top and asks the types.
        const int before = server.requestCount();
        tab.enter();
        // One more request and not two: returning to the tab does not search the list again.
        QTRY_COMPARE(server.requestCount(), before + 1);
        QCOMPARE(server.requests().last().path, QByteArray("/education/getKindergartenTypes"));
        // The tab is never shown in this function, so isVisible() would be false for each child.
        // isVisibleTo() asks whether the page would be seen if the tab were.
        QVERIFY(klass->isVisibleTo(&tab));
    }

    // At the window's default size, with the program's style sheets, every
    // page of the tab shows its dates and phone numbers whole.
    void datesAndPhonesWhole_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tab");
        // The list needs no switch, so its tab name is empty and goes unused.
        QTest::newRow("kindergarten list") << "list" << "";
        QTest::newRow("leaders") << "garten" << "leaderFrame";
        QTest::newRow("teachers") << "garten" << "teacherFrame";
        QTest::newRow("class teachers") << "class" << "teachersFrame";
        QTest::newRow("class children") << "class" << "babiesFrame";
    }
    void datesAndPhonesWhole()
    {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_info_style.qss"});
        InfoTab infoTab;
        // Column widths follow from the window's size and the sheets' fonts, so both are settled
        // before anything is measured.
        infoTab.resize(vktest::defaultTabPageSize());
        infoTab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&infoTab));
        infoTab.enter();
        QTRY_COMPARE(table(infoTab)->rowCount(), 5);
        // Moves on with the steps below: first the list's table, then the detail page, and last
        // the table on the chosen tab.
        QWidget *shown = table(infoTab);
        if (page != "list") {
            QTest::mouseClick(qobject_cast<QPushButton *>(table(infoTab)->cellWidget(0, 9)), Qt::LeftButton);
            auto *garten = infoTab.findChild<KInfoGartenFrame *>("gartenFrame");
            QVERIFY(garten);
            shown = garten;
            // A class page is reached only through its kindergarten, so this case goes one step
            // deeper, by the button of the first class.
            if (page == "class") {
                garten->tabWidget()->switchToTab("classesFrame");
                KSHARED::KTableWidget *classes = nullptr;
                // The switch hides the leaders table, so the visible table with rows is the one
                // with the classes.
                QTRY_VERIFY((classes = shownTable(garten)) != nullptr);
                QTest::mouseClick(qobject_cast<QPushButton *>(classes->cellWidget(0, 4)), Qt::LeftButton);
                shown = infoTab.findChild<KInfoTabsPageFrame *>("classFrame");
                QVERIFY(shown);
            }
            static_cast<KInfoTabsPageFrame *>(shown)->tabWidget()->switchToTab(tab);
            KSHARED::KTableWidget *rows = nullptr;
            QTRY_VERIFY((rows = shownTable(shown)) != nullptr);
            shown = rows;
        }
        // On both paths shown points to a table by now, which this unchecked cast relies on.
        auto *t = static_cast<KSHARED::KTableWidget *>(shown);
        QTRY_VERIFY(requestsDone());
        // Without this, a table in which no date or phone column was recognised would pass the
        // next check with nothing examined.
        QVERIFY(!vktest::dateAndPhoneColumns(t).isEmpty());
        // Tried repeatedly, since the layout may still settle after the last reply. On failure the
        // message lists the cells that are cut.
        QTRY_VERIFY2(vktest::cutDatesAndPhones(t).isEmpty(), qPrintable(vktest::cutDatesAndPhones(t).join("; ")));
    }

    // The list export with both filters on their placeholders: saved into
    // Downloads under the server's name, kept there, and shown.
    void exportSavedIntoDownloads()
    {
        answers.byClass["KSHARED::KServicePwdDlg"] = [](QDialog *d) {
            d->findChild<QLineEdit *>()->setText("123456");
            return int(QDialog::Accepted);
        };
        // The answer below captures this by reference, so it must not run after the function
        // returns; the next init() clears the answers.
        QString proposed;
        answers.byClass["QFileDialog"] = [&](QDialog *d) {
            // Read before anything is chosen, so it is the path the export itself proposes.
            proposed = static_cast<QFileDialog *>(d)->selectedFiles().value(0);
            return int(QDialog::Accepted);
        };
        // The tab is not entered, so no search or types request comes before the export, and the
        // first recorded request is the export's own.
        InfoTab tab;
        tab.rootFrame()->slotButtonExport();
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString saved = QDir(downloads).filePath("kindergartens.xls");
        // Wait for the reveal before testing for the file, which must be on disk by then.
        QTRY_COMPARE(revealed, QStringList{saved});
        QCOMPARE(proposed, saved);
        QVERIFY(QFileInfo::exists(saved));
        // Unlike the search, the export sends filters that are not set, each as 0.
        QCOMPARE(server.requests().first().body, QByteArray("typeId=0&kid=0&pwd=123456"));
    }

    void refusedExportRevealsNothing()
    {
        answers.byClass["KSHARED::KServicePwdDlg"] = [](QDialog *d) {
            // The export above goes through with 123456; this password is one the server turns
            // down.
            d->findChild<QLineEdit *>()->setText("000000");
            return int(QDialog::Accepted);
        };
        InfoTab tab;
        tab.rootFrame()->slotButtonExport();
        QTRY_VERIFY(logged("下载失败"));
        QTRY_VERIFY(requestsDone());
        // Runs what is still queued for this thread, so a late reveal or save dialog would show up
        // before the two checks that there was none.
        QCoreApplication::processEvents();
        QVERIFY(revealed.isEmpty());
        QVERIFY(!answers.seen.contains("QFileDialog"));
    }

    void cancelledPasswordSendsNothing()
    {
        InfoTab tab;
        tab.rootFrame()->slotButtonExport();
        // init() has cleared the answers and none is set here, so the password dialog counts as
        // cancelled, yet it is still recorded as seen. The dialog runs within the slot, so no wait
        // is needed.
        QCOMPARE(answers.seen, QStringList{"KSHARED::KServicePwdDlg"});
        QVERIFY(logged("服务密码为空，或取消输入。"));
        // Any job the slot had started would be finished after this, which makes the count of 0
        // final.
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 0);
    }
};

QTEST_MAIN(TestInfoList)
#include "tst_infolist.moc"
