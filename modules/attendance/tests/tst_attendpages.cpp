// The attendance pages against the stand-in server: the fields of every
// request in order (bodies compared), the day the list's report buttons
// pass on, the teachers' day table, the devices, the rules dialog, and how
// each export ends, without the service password in any log.
#include "attendtest.h"
#include "tablefit.h"

#include "kattendancebabydailyframe.h"
#include "kattendancebabyframe.h"
#include "kattendanceteacherframe.h"
#include "kattendancebabymonthlyframe.h"
#include "kattendancedetialbutton.h"
#include "kattendanceequipmentdetailframe.h"
#include "kattendanceequipmentlistframe.h"
#include "kattendancebabylistframe.h"
#include "kattendancelistframe.h"
#include "kattendanceteacherlistframe.h"
#include "kattendanceteacherdailyframe.h"
#include "kattendanceteachermonthlyframe.h"
#include "kattendanceteacherrulesdialog.h"

#include "kshared/kcombobox.h"
#include "kshared/kdateedit.h"
#include "kshared/kmessagebox.h"
#include "kshared/kpagewt.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktablewidget.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <memory>

using namespace MODATTENDANCE;
using vktest::PlatformServer;

namespace {

// Stands in the expected bodies for the date a list page sends when no date was picked. A data row
// cannot hold that day as a literal, so forms() puts the current date in its place just before
// comparing.
const char kToday[] = "<today>";

// One value for each row of forms_data(). They travel through the data column as plain int, which
// needs no metatype of its own, and forms() casts them back for its switch.
enum Op {
    BabyListFirst,
    BabyListKidPage,
    TeacherListKidPage,
    BabyDayPlaceholder,
    BabyDayClassPageBelowOne,
    BabyDayNoKid,
    TeacherDayFirst,
    TeacherDayClass,
    BabyMonthClass,
    TeacherMonthNoKid,
    TeacherMonthKid,
    BabyListExport,
    TeacherListExportKid,
    BabyDayExportClass,
    TeacherDayExportPlaceholder,
    BabyMonthExport,
    TeacherMonthExportNoKid,
};

// Looks through all descendants for an object name and gives null when there is none. The callers
// use the result at once, so a renamed widget stops the test there instead of failing a compare.
template <class W>
W *child(QWidget *page, const char *name)
{
    return page->findChild<W *>(QLatin1String(name));
}

KSHARED::KComboBox *combo(QWidget *page, const char *name)
{
    return child<KSHARED::KComboBox>(page, name);
}

KSHARED::KTableWidget *table(QWidget *page)
{
    return child<KSHARED::KTableWidget>(page, "tableWidget");
}

// A cell without an item counts as an empty text, so a column that holds only a button compares as
// "". The result has one entry per column, which means comparing it with a whole list also pins
// the number of columns.
QStringList rowTexts(KSHARED::KTableWidget *t, int row)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return texts;
}

// Must run before the export that opens the dialog. The number typed here is the one expected as
// pwd=123456 in the export bodies and the one that may not turn up in the log.
void acceptPassword(ModalAnswers &answers)
{
    answers.byClass["KSHARED::KServicePwdDlg"] = [](QDialog *d) {
        d->findChild<QLineEdit *>()->setText("123456");
        return int(QDialog::Accepted);
    };
}

// The teachers' or children's tab at the window's default size, shown and
// entered; empty when it was never exposed.
std::unique_ptr<KAttendanceTabFrame> enteredTab(bool teachers)
{
    std::unique_ptr<KAttendanceTabFrame> tab;
    if (teachers)
        tab.reset(new KAttendanceTeacherFrame);
    else
        tab.reset(new KAttendanceBabyFrame);
    tab->resize(vktest::defaultTabPageSize());
    tab->show();
    // Widths and visibility are measured on this tab later, so it has to be really on screen
    // before the page is entered and starts filling itself.
    if (!QTest::qWaitForWindowExposed(tab.get()))
        return nullptr;
    tab->enterFrame();
    return tab;
}

// The report (0 the monthly, 1 the daily) of the first kindergarten of an
// entered tab's list, opened, searched and answered; its table, or null
// when a step did not come.
KSHARED::KTableWidget *searchedReport(KAttendanceTabFrame *tab, int which)
{
    // The report's table has the same object name as the list's, and a search from the tab could
    // meet either. The list is therefore taken before a button opens a report.
    auto *list = tab->findChild<KSHARED::KTableWidget *>("tableWidget");
    if (!QTest::qWaitFor([list] { return list->rowCount() == 3; }))
        return nullptr;
    // Column 5 holds a cell widget with two buttons, the monthly one first, so the index picks the
    // report. The wait above comes first because row 0 has no buttons until the reply has filled
    // the table.
    list->cellWidget(0, 5)->findChildren<KAttendanceDetialButton *>()[which]->click();
    auto *report = tab->findChild<KAttendanceReportFrame *>();
    if (report == nullptr)
        return nullptr;
    // The children's day does not ask for its rows on entry, so the search is started here for
    // every report. The teachers' day has already asked once by then and simply asks again.
    report->slotButtonSearch();
    auto *table = report->findChild<KSHARED::KTableWidget *>("tableWidget");
    // Rows alone are not enough: they may come from the request sent on entry while the search is
    // still under way, and its reply would refill the table while the caller measures it.
    if (!QTest::qWaitFor([table] { return table->rowCount() > 0 && requestsDone(); }))
        return nullptr;
    return table;
}

} // namespace

// All cases share one server, one log capture and one set of dialog answers. A case drives a page
// through its slots, widgets or signals, then reads back what arrived at the server, which dialogs
// were seen and which files were revealed. Most of this happens in the event loop, hence the QTRY_
// checks.
class TestAttendPages : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // Files the exports reveal, in order. The helpers get its address in initTestCase(), so it has
    // to live as long as the test object; endings() expects exactly one entry per export.
    QStringList revealed;
    // Answers modal dialogs by class name, since nobody is there to close them. byClass holds the
    // handlers a case sets, and seen records the class names in the order the dialogs opened.
    ModalAnswers answers;

private slots:
    void initTestCase()
    {
        // The capture goes in before the server starts and before any page exists, so their
        // messages are already caught.
        LogCapture::install();
        startAttendServer(server, &revealed);
        answers.install();
    }
    // Qt Test runs this before every data row too, not just every function. The exact counts
    // below, such as one request or one revealed file, rely on starting from nothing each time.
    void init() { resetCase(server, answers, revealed); }
    void cleanupTestCase()
    {
        endAttendTest();
        // endings() checks the same after each of its rows; this is the last look, after all cases
        // and the teardown.
        QVERIFY(!LogCapture::contains("123456"));
    }

    // What each request carries, in order, and what it leaves out.
    void forms_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        // The first entry of the kindergarten box is a placeholder, and with it chosen the field
        // is left out altogether, not sent empty.
        QTest::newRow("children's list, placeholder: no kid")
            << int(BabyListFirst) << QByteArray("/attend/findBabyAttend") << QByteArray("pageNum=1&recordDate=<today>");
        // Here the date comes before the kid, while the daily pages send the kid first. The
        // compare is byte for byte, so a changed order fails as well as a changed value.
        QTest::newRow("children's list, pager with a kindergarten")
            << int(BabyListKidPage) << QByteArray("/attend/findBabyAttend")
            << QByteArray("pageNum=2&recordDate=<today>&kid=12");
        QTest::newRow("teachers' list, pager with a kindergarten")
            << int(TeacherListKidPage) << QByteArray("/attend/listTeacherAttend")
            << QByteArray("pageNum=2&recordDate=<today>&kid=12");
        QTest::newRow("children's day, class placeholder: no cid")
            << int(BabyDayPlaceholder) << QByteArray("/attend/findBabyAttendByDay")
            << QByteArray("pageNum=1&kid=1000001&recordDate=2026-03-04");
        // The page is asked for -3 and the body must still say pageNum=1.
        QTest::newRow("children's day, class, page below 1")
            << int(BabyDayClassPageBelowOne) << QByteArray("/attend/findBabyAttendByDay")
            << QByteArray("pageNum=1&kid=1000001&recordDate=2026-03-04&cid=302");
        // The pages differ on a kid of 0: the children's day sends it, the teachers' month leaves
        // it out when searching, and the teachers' month export sends it. The three rows keep
        // these differences from being evened out by accident.
        QTest::newRow("children's day, kid 0 still sent")
            << int(BabyDayNoKid) << QByteArray("/attend/findBabyAttendByDay")
            << QByteArray("pageNum=1&kid=0&recordDate=2026-03-04");
        // The teachers' day calls its date curdate, where the children's day and both lists say
        // recordDate.
        QTest::newRow("teachers' day, first entry") << int(TeacherDayFirst) << QByteArray("/attend/findTeacherAttendByDay")
                                                    << QByteArray("pageNum=1&kid=1000001&curdate=2026-03-04");
        QTest::newRow("teachers' day, class") << int(TeacherDayClass) << QByteArray("/attend/findTeacherAttendByDay")
                                              << QByteArray("pageNum=3&kid=1000001&curdate=2026-03-04&cid=303");
        QTest::newRow("children's month, class") << int(BabyMonthClass) << QByteArray("/attend/findBabyAttendByMonth")
                                                 << QByteArray("pageNum=1&kid=1000001&month=2026-03&cid=302");
        QTest::newRow("teachers' month, kid 0 left out")
            << int(TeacherMonthNoKid) << QByteArray("/attend/findTeacherAttendMonth") << QByteArray("pageNum=1&month=2026-03");
        QTest::newRow("teachers' month, kid last") << int(TeacherMonthKid) << QByteArray("/attend/findTeacherAttendMonth")
                                                   << QByteArray("pageNum=1&month=2026-03&kid=12");
        // Exports put the password first and carry no pageNum; the filters that follow are those
        // of the matching search.
        QTest::newRow("children's list export") << int(BabyListExport) << QByteArray("/attend/exportFindBabyAttend")
                                                << QByteArray("pwd=123456&recordDate=<today>");
        QTest::newRow("teachers' list export, kindergarten")
            << int(TeacherListExportKid) << QByteArray("/attend/exportListTeacherAttend")
            << QByteArray("pwd=123456&recordDate=<today>&kid=12");
        QTest::newRow("children's day export, class")
            << int(BabyDayExportClass) << QByteArray("/attend/exportFindBabyAttendByDay")
            << QByteArray("pwd=123456&kid=1000001&recordDate=2026-03-04&cid=302");
        QTest::newRow("teachers' day export, placeholder")
            << int(TeacherDayExportPlaceholder) << QByteArray("/attend/exportFindTeacherAttendByDay")
            << QByteArray("pwd=123456&kid=1000001&curdate=2026-03-04");
        QTest::newRow("children's month export") << int(BabyMonthExport) << QByteArray("/attend/exportFindBabyAttendByMonth")
                                                 << QByteArray("pwd=123456&kid=1000001&month=2026-03");
        QTest::newRow("teachers' month export, kid always")
            << int(TeacherMonthExportNoKid) << QByteArray("/attend/exportFindTeacherAttendMonth")
            << QByteArray("pwd=123456&month=2026-03&kid=0");
    }
    // Brings one page to the state its row describes, lets it send, and compares the last body
    // that reached the row's path. Earlier requests to the same path, such as the one sent on
    // entry, are not compared.
    void forms()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        body.replace(kToday, QDate::currentDate().toString("yyyy-MM-dd").toLatin1());
        // Set for every row, though only the export rows open the password dialog.
        acceptPassword(answers);
        // The pages have different types and are made inside the cases, so this keeps whichever
        // was built alive until the replies are in and the checks are done.
        std::unique_ptr<QWidget> owner;
        // Four entries are the placeholder and three classes. The box fills from a reply, and an
        // index set before that would have no entry to choose. Index 2 gives cid=302 and index 3
        // gives cid=303.
        auto pickClass = [](QWidget *page, int index) {
            QTRY_COMPARE(combo(page, "cbGartenClass")->count(), 4);
            combo(page, "cbGartenClass")->setCurrentIndex(index);
        };
        // The kindergarten box fills from a reply too: the placeholder and three kindergartens.
        auto pickGarten = [](QWidget *page) {
            QTRY_COMPARE(combo(page, "cbGarten")->count(), 4);
            combo(page, "cbGarten")->setCurrentIndex(2); // 星星幼儿园, 12
        };
        switch (Op(op)) {
        case BabyListFirst:
        case BabyListKidPage:
        case BabyListExport: {
            auto *page = new KAttendanceBabyListFrame;
            owner.reset(page);
            page->enterFrame();
            // BabyListFirst does nothing more here, because entering the page already sends the
            // request it checks.
            if (op == BabyListKidPage) {
                pickGarten(page);
                // Emitting the pager's own signal stands for a click on page 2, and so also tests
                // that the page is connected to it.
                emit child<KSHARED::KPageWt>(page, "pageFrame")->signalPageChanged(2);
            } else if (op == BabyListExport) {
                page->slotButtonExport();
            }
            break;
        }
        case TeacherListKidPage:
        case TeacherListExportKid: {
            auto *page = new KAttendanceTeacherListFrame;
            owner.reset(page);
            page->enterFrame();
            pickGarten(page);
            if (op == TeacherListKidPage)
                emit child<KSHARED::KPageWt>(page, "pageFrame")->signalPageChanged(2);
            else
                page->slotButtonExport();
            break;
        }
        case BabyDayPlaceholder:
        case BabyDayClassPageBelowOne:
        case BabyDayNoKid:
        case BabyDayExportClass: {
            auto *page = new KAttendanceBabyDailyFrame;
            owner.reset(page);
            // setData() comes before enterFrame() because entering already uses the kid for the
            // class list. The daily pages take a full day as text, the monthly ones only year and
            // month.
            page->setData(op == BabyDayNoKid ? 0 : 1000001, "t", "2026-03-04");
            page->enterFrame();
            if (op == BabyDayClassPageBelowOne || op == BabyDayExportClass)
                pickClass(page, 2);
            // The two rows without a class press the search button, as this page sends no search
            // on entry. The other two pick the class first, so that the cid is there when the
            // request is built.
            if (op == BabyDayClassPageBelowOne)
                page->slotPageChanged(-3);
            else if (op == BabyDayExportClass)
                page->slotButtonExport();
            else
                QTest::mouseClick(child<QPushButton>(page, "buttonSearch"), Qt::LeftButton);
            break;
        }
        case TeacherDayFirst:
        case TeacherDayClass:
        case TeacherDayExportPlaceholder: {
            auto *page = new KAttendanceTeacherDailyFrame;
            owner.reset(page);
            page->setData(1000001, "t", "2026-03-04");
            page->enterFrame();
            // TeacherDayFirst has no branch: unlike the children's day, this page asks for its
            // rows when entered.
            if (op == TeacherDayClass) {
                pickClass(page, 3);
                page->slotPageChanged(3);
            } else if (op == TeacherDayExportPlaceholder) {
                page->slotButtonExport();
            }
            break;
        }
        case BabyMonthClass:
        case BabyMonthExport: {
            auto *page = new KAttendanceBabyMonthlyFrame;
            owner.reset(page);
            page->setData(1000001, "t", "2026-03");
            page->enterFrame();
            if (op == BabyMonthClass) {
                pickClass(page, 2);
                page->slotButtonSearch();
            } else {
                page->slotButtonExport();
            }
            break;
        }
        case TeacherMonthNoKid:
        case TeacherMonthKid:
        case TeacherMonthExportNoKid: {
            auto *page = new KAttendanceTeacherMonthlyFrame;
            owner.reset(page);
            page->setData(op == TeacherMonthKid ? 12 : 0, "t", "2026-03");
            // The export runs without the page having been entered, so month and kid can come only
            // from setData().
            if (op == TeacherMonthExportNoKid)
                page->slotButtonExport();
            else
                page->enterFrame();
            break;
        }
        }
        // A body may already be there from the page's entry, so the first one is not proof enough.
        // For TeacherDayClass the entry sends pageNum=1 and only then follows pageNum=3 with
        // cid=303; waiting until all requests are done makes last() the second.
        QTRY_VERIFY(!bodiesTo(server, path).isEmpty());
        QTRY_VERIFY(requestsDone());
        QCOMPARE(bodiesTo(server, path).last(), body);
        // The log still shows the fields after the password, so keeping the password out of it did
        // not drop the whole form.
        if (op == TeacherMonthExportNoKid)
            QVERIFY(LogCapture::contains("month=2026-03&kid=0"));
    }

    // The report buttons carry the day of the last search; the pager
    // searches with the date as it stands now.
    void searchDate()
    {
        KAttendanceBabyListFrame page;
        QSignalSpy monthly(&page, &KAttendanceListFrame::signalMonthly);
        QSignalSpy daily(&page, &KAttendanceListFrame::signalDaily);
        auto *date = child<KSHARED::KDateEdit>(&page, "dateEdit");
        // Set before entering, so the first search runs for 31 January. The later date is the very
        // next day but in another month, which makes a mix-up visible in the monthly text too:
        // 2026-01 against 2026-02.
        date->setDate(QDate(2026, 1, 31));
        page.enterFrame();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        // Changes the field without searching. The rows on screen still belong to 31 January, and
        // their buttons must say so.
        date->setDate(QDate(2026, 2, 1));
        auto buttons = table(&page)->cellWidget(1, 5)->findChildren<KAttendanceDetialButton *>();
        QCOMPARE(buttons.size(), 2);
        buttons[0]->click();
        buttons[1]->click();
        QCOMPARE(monthly.size(), 1);
        // The signals carry the kid, the kindergarten's name with the report's name added, and the
        // period as text, cut to the month for the monthly report.
        QCOMPARE(monthly[0], (QVariantList{12, QString("星星幼儿园-月考勤报表"), QString("2026-01")}));
        QCOMPARE(daily[0], (QVariantList{12, QString("星星幼儿园-日考勤报表"), QString("2026-01-31")}));

        emit child<KSHARED::KPageWt>(&page, "pageFrame")->signalPageChanged(2);
        QTRY_COMPARE(bodiesTo(server, "/attend/findBabyAttend").size(), 2);
        // The pager took 1 February from the field, and no kid because the kindergarten box was
        // left alone. From here on this is the day of the last search.
        QCOMPARE(bodiesTo(server, "/attend/findBabyAttend").last(), QByteArray("pageNum=2&recordDate=2026-02-01"));
        QCOMPARE(page.searchDate(), QDate(2026, 2, 1));
        // Page 2 of the sample: the rate sent as a number shows as sent.
        QTRY_COMPARE(rowTexts(table(&page), 0).mid(0, 5), (QStringList{"1", "小树苗幼儿园", "25", "20", "0.8"}));
        // The buttons are fetched anew because page 2 has refilled the table; those found earlier
        // belonged to the old rows.
        table(&page)->cellWidget(1, 5)->findChildren<KAttendanceDetialButton *>()[1]->click();
        QCOMPARE(daily[1], (QVariantList{1000003, QString("蓝天幼儿园-日考勤报表"), QString("2026-02-01")}));
    }

    // A failed list reply empties the table and keeps the pager.
    void failedListKeepsPager()
    {
        KAttendanceTeacherListFrame page;
        page.enterFrame();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        QCOMPARE(table(&page)->horizontalHeader()->sectionSize(0), 50);
        auto *pager = child<KSHARED::KPageWt>(&page, "pageFrame");
        // The page itself is never shown, so isVisible() would be false whatever the pager does;
        // isVisibleTo() asks whether it would appear along with the page.
        QTRY_VERIFY(pager->isVisibleTo(&page));
        server.setReply("/attend/listTeacherAttend",
                        PlatformServer::Reply::envelope(-1, "null", "列表失败", "list refused"));
        page.slotButtonSearch();
        QTRY_COMPARE(table(&page)->rowCount(), 0);
        QVERIFY(LogCapture::contains("列表失败"));
        QCOMPARE(pager->currentPage(), 1);
        QVERIFY(pager->isVisibleTo(&page));
        // The server is shared by all cases, so the refusal set above is replaced by the sample
        // replies again.
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }

    // The sample day: rule texts and first and last punches.
    void teachersDay()
    {
        KAttendanceTeacherDailyFrame page;
        page.setData(1000001, "阳光幼儿园-日考勤报表", "2026-03-04");
        page.enterFrame();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        // The rows cover the three shapes of the rule column: two ranges for a day split by a
        // break, one range for an undivided day, and a bare "~" when neither start nor end is
        // known.
        QCOMPARE(rowTexts(table(&page), 0),
                 (QStringList{"王丽", "08:00~11:30 14:00~17:30", "07:55:00", "17:40:00", "正常出勤", ""}));
        QCOMPARE(rowTexts(table(&page), 1), (QStringList{"张敏", "08:00~17:30", "9:05", "10:15", "迟到和早退", ""}));
        QCOMPARE(rowTexts(table(&page), 2), (QStringList{"刘洋", "~", "", "", "旷工", ""}));
        // The teachers' rows carry no id behind the name, whereas the children's day keeps one
        // there.
        QVERIFY(table(&page)->item(0, 0)->data(Qt::UserRole).toString().isEmpty());
        QCOMPARE(table(&page)->horizontalHeader()->sectionSize(2), 160);
        QCOMPARE(table(&page)->horizontalHeader()->sectionSize(5), 90);
        // The class list is asked beside the day's list; its request may still
        // be on its way when the day's rows are in.
        QTRY_VERIFY(requestsDone());
        QCOMPARE(bodiesTo(server, "/education/getAllClassesByKid"), QList<QByteArray>{"kid=1000001"});
    }

    void childrensDayWithoutStatus()
    {
        KAttendanceBabyDailyFrame page;
        page.setData(1000001, "t", "2026-03-04");
        page.enterFrame();
        QTRY_COMPARE(combo(&page, "cbGartenClass")->count(), 4);
        // The one request is the class list, which the wait above has seen answered.
        QCOMPARE(server.requestCount(), 1); // no search before "查询"
        page.slotButtonSearch();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        QCOMPARE(rowTexts(table(&page), 2), (QStringList{"陈乐乐", "", "", "", ""}));
        // The first cell keeps the child's id under Qt::UserRole, next to the name it shows.
        QCOMPARE(table(&page)->item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("b-0003"));
    }

    void rulesDialog()
    {
        QString text;
        int blocks = 0;
        // The dialog is read while it is open, within the handler, and the results are copied out.
        // The handler writes to locals of this case, so it must not be called after the case has
        // ended.
        answers.byClass["MODATTENDANCE::KAttendanceTeacherRulesDialog"] = [&](QDialog *d) {
            auto *edit = d->findChild<QTextEdit *>("textEdit");
            text = edit->toPlainText();
            blocks = edit->document()->blockCount();
            return int(QDialog::Rejected);
        };
        KAttendanceTeacherMonthlyFrame page;
        // The click returns only when the dialog has been answered, so the checks below need no
        // waiting.
        QTest::mouseClick(child<QPushButton>(&page, "buttonRules"), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{"MODATTENDANCE::KAttendanceTeacherRulesDialog"});
        QCOMPARE(blocks, 26);
        for (const char *part : {"考勤规则：", "应出勤天数：", "其它异常天数：", "一天规定打两次卡的考勤状态规则",
                                 "（假设规定上班时间是A，规定下班时间是B，A和B之间的时间中间点是mid）：",
                                 "迟到和早退：", "一天规定打四次卡的考勤状态规则",
                                 "（假设规定上午上班时间为A，上午下班时间为B，下午上班时间为C，下午下班时间为D，B和C之间的时间中间点为mid）：",
                                 "其它异常："})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        // A second dialog, built directly and never opened, serves for the checks on the widgets
        // themselves.
        KAttendanceTeacherRulesDialog dialog;
        QVERIFY(dialog.findChild<QTextEdit *>("textEdit")->isReadOnly());
        QCOMPARE(dialog.findChild<QTextEdit *>("textEdit")->property("KAttendance_TextEdit").toBool(), true);
        QVERIFY(dialog.findChild<QLabel *>());
    }

    void devices()
    {
        KAttendanceEquipmentListFrame page;
        QSignalSpy detail(&page, &KAttendanceEquipmentListFrame::signalDetailGarten);
        page.enterFrame();
        QTRY_COMPARE(table(&page)->rowCount(), 3);
        // The last text is empty because that column holds the detail button, which is pressed
        // further down through cellWidget(0, 3).
        QCOMPARE(rowTexts(table(&page), 0), (QStringList{"1", "阳光幼儿园", "有", ""}));
        QCOMPARE(rowTexts(table(&page), 1), (QStringList{"2", "星星幼儿园", "无", ""}));
        QCOMPARE(rowTexts(table(&page), 2), (QStringList{"3", "彩虹幼儿园", "有", ""}));
        QCOMPARE(bodiesTo(server, "/attend/listKindergarten"), QList<QByteArray>{"pageNum=1"});

        // The pager takes the filter chosen now, without "查询".
        QTRY_COMPARE(combo(&page, "cbGarten")->count(), 4);
        combo(&page, "cbGarten")->setCurrentIndex(2); // 星星幼儿园, 12
        emit child<KSHARED::KPageWt>(&page, "pageFrame")->signalPageChanged(2);
        QTRY_COMPARE(bodiesTo(server, "/attend/listKindergarten").size(), 2);
        QCOMPARE(bodiesTo(server, "/attend/listKindergarten").last(), QByteArray("pageNum=2&kid=12"));

        // The server answers for the kindergarten asked.
        QTRY_COMPARE(table(&page)->rowCount(), 1);
        QCOMPARE(rowTexts(table(&page), 0).value(1), QStringLiteral("星星幼儿园"));
        qobject_cast<QPushButton *>(table(&page)->cellWidget(0, 3))->click();
        QCOMPARE(detail.size(), 1);
        QCOMPARE(detail[0], (QVariantList{12, QString("星星幼儿园")}));

        KAttendanceEquipmentDetailFrame devicesPage;
        devicesPage.setData(12, "星星幼儿园");
        devicesPage.enterFrame();
        QTRY_COMPARE(table(&devicesPage)->rowCount(), 2);
        QCOMPARE(rowTexts(table(&devicesPage), 1), (QStringList{"2", "KQ-2019-0002", "教学楼考勤机", "刷卡"}));
        QCOMPARE(bodiesTo(server, "/attend/listKindergartenDevice"), QList<QByteArray>{"pageNum=1&kid=12"});
        QCOMPARE(devicesPage.title(), QStringLiteral("星星幼儿园"));
    }

    // Lists reveal, then tell where the file is; daily pages offer to save
    // elsewhere; monthly pages only reveal.
    void endings_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("file");
        // The dialogs in the order they must open. The list is compared whole, so an extra dialog
        // fails a row just as a missing one does.
        const QStringList notice{"KSHARED::KServicePwdDlg", "KSHARED::KMessageBox"};
        const QStringList saveAs{"KSHARED::KServicePwdDlg", "QFileDialog"};
        const QStringList none{"KSHARED::KServicePwdDlg"};
        QTest::newRow("children's list") << 0 << notice << "baby_attend.xls";
        QTest::newRow("teachers' list") << 1 << notice << "teacher_attend.xls";
        QTest::newRow("children's day") << 2 << saveAs << "baby_attend_day.xls";
        QTest::newRow("teachers' day") << 3 << saveAs << "teacher_attend_day.xls";
        QTest::newRow("children's month") << 4 << none << "baby_attend_month.xls";
        QTest::newRow("teachers' month") << 5 << none << "teacher_attend_month.xls";
    }
    // Exports from pages that were neither given data nor entered, since only what happens after
    // the download matters here.
    void endings()
    {
        QFETCH(int, page);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, file);
        acceptPassword(answers);
        QString notice;
        // Stays -1 if the notice never opens. The handler notes how many files were revealed while
        // the notice is up, so 1 proves that the reveal came first.
        int revealedBeforeNotice = -1;
        answers.byClass["KSHARED::KMessageBox"] = [&](QDialog *d) {
            notice = d->findChild<QLabel *>("labelMessage")->text();
            revealedBeforeNotice = revealed.size();
            return 1;
        };
        std::unique_ptr<QWidget> owner;
        switch (page) {
        case 0: { auto *p = new KAttendanceBabyListFrame; owner.reset(p); p->slotButtonExport(); break; }
        case 1: { auto *p = new KAttendanceTeacherListFrame; owner.reset(p); p->slotButtonExport(); break; }
        case 2: { auto *p = new KAttendanceBabyDailyFrame; owner.reset(p); p->slotButtonExport(); break; }
        case 3: { auto *p = new KAttendanceTeacherDailyFrame; owner.reset(p); p->slotButtonExport(); break; }
        case 4: { auto *p = new KAttendanceBabyMonthlyFrame; owner.reset(p); p->slotButtonExport(); break; }
        default: { auto *p = new KAttendanceTeacherMonthlyFrame; owner.reset(p); p->slotButtonExport(); break; }
        }
        QTRY_COMPARE(revealed.size(), 1);
        QTRY_VERIFY(requestsDone());
        // Gives queued calls one more turn, so that a dialog opened after the reveal is in the
        // list before it is compared.
        QCoreApplication::processEvents();
        // An earlier export of the same file leaves it there: "name(1).xls".
        QVERIFY2(QFileInfo(revealed.first()).fileName().startsWith(QFileInfo(file).completeBaseName()),
                 qPrintable(revealed.first()));
        QCOMPARE(answers.seen, dialogs);
        if (dialogs.contains("KSHARED::KMessageBox")) {
            QCOMPARE(notice, QStringLiteral("请在C盘“下载”文件夹中查看导出的表格"));
            QCOMPARE(revealedBeforeNotice, 1);
        }
        QVERIFY(!LogCapture::contains("123456"));
    }

    void cancelledPasswordSendsNothing()
    {
        // No password handler is set here, so the dialog counts as cancelled. The page logs that
        // and stops before anything is sent, not even a request without pwd.
        KAttendanceBabyDailyFrame page;
        page.slotButtonExport();
        QCOMPARE(answers.seen, QStringList{"KSHARED::KServicePwdDlg"});
        QVERIFY(LogCapture::contains("服务密码为空，或取消输入。"));
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 0);
    }

    // At the window's default size, with the program's style sheets, the
    // daily reports opened from the lists show their times whole.
    void datesAndPhonesWhole_data()
    {
        QTest::addColumn<bool>("teachers");
        QTest::newRow("teachers' day") << true;
        QTest::newRow("children's day") << false;
    }
    void datesAndPhonesWhole()
    {
        QFETCH(bool, teachers);
        // Declared before the tab so that the styles are in force when its widgets are built, and
        // are taken away only after the tab is destroyed.
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_attendance_style.qss"});
        const std::unique_ptr<KAttendanceTabFrame> tab = enteredTab(teachers);
        QVERIFY(tab);
        KSHARED::KTableWidget *t = searchedReport(tab.get(), 1);
        QVERIFY(t);
        QCOMPARE(t->rowCount(), 3);
        // Without this the next check would pass on a table where no date or phone column was
        // recognised at all.
        QVERIFY(!vktest::dateAndPhoneColumns(t).isEmpty());
        QTRY_VERIFY2(vktest::cutDatesAndPhones(t).isEmpty(), qPrintable(vktest::cutDatesAndPhones(t).join("; ")));
    }

    // At the window's default size, with the program's style sheets, the
    // monthly reports opened from the lists draw every header whole (the
    // teachers' counters "实际出勤天数" and "正常出勤天数" among them), never
    // cut at its start.
    void monthHeadersDrawnWhole_data()
    {
        QTest::addColumn<bool>("teachers");
        QTest::newRow("teachers' month") << true;
        QTest::newRow("children's month") << false;
    }
    void monthHeadersDrawnWhole()
    {
        QFETCH(bool, teachers);
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_attendance_style.qss"});
        const std::unique_ptr<KAttendanceTabFrame> tab = enteredTab(teachers);
        QVERIFY(tab);
        KSHARED::KTableWidget *t = searchedReport(tab.get(), 0);
        QVERIFY(t);
        QHeaderView *header = t->horizontalHeader();
        // Retried because the column widths may still be settling when the rows arrive. On failure
        // the message lists the headers that are still cut.
        QTRY_VERIFY2(vktest::cutHeaderTexts(header, true).isEmpty(),
                     qPrintable(vktest::cutHeaderTexts(header, true).join("; ")));
        // The headers must not get their room by making the table wider than its view, which would
        // show as a horizontal scroll range.
        QVERIFY(t->horizontalScrollBar()->maximum() == 0);
        // The room did not come from the names.
        for (int r = 0; r < t->rowCount(); ++r)
            QVERIFY2(vktest::cellShownWhole(t, r, 0), qPrintable(t->item(r, 0)->text()));
    }

    // With the program's style sheets, the date field of every list and
    // report shows its whole date (the field is widened when the date in
    // its format is wider than the page's width for it).
    void dateFieldsShowTheirDate_data()
    {
        QTest::addColumn<bool>("teachers");
        QTest::addColumn<int>("report"); // -1 the list, 0 the monthly, 1 the daily report
        QTest::newRow("children's list") << false << -1;
        QTest::newRow("teachers' list") << true << -1;
        QTest::newRow("children's month") << false << 0;
        QTest::newRow("teachers' month") << true << 0;
        QTest::newRow("children's day") << false << 1;
        QTest::newRow("teachers' day") << true << 1;
    }
    void dateFieldsShowTheirDate()
    {
        QFETCH(bool, teachers);
        QFETCH(int, report);
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_attendance_style.qss"});
        const std::unique_ptr<KAttendanceTabFrame> tab = enteredTab(teachers);
        QVERIFY(tab);
        // Taken before a report is opened, as in searchedReport(), because both have a table of
        // this name.
        auto *list = tab->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE(list->rowCount(), 3);
        // The date field is searched within the list's own page, since the reports have a
        // "dateEdit" as well.
        QWidget *page = list->parentWidget();
        if (report >= 0) {
            list->cellWidget(0, 5)->findChildren<KAttendanceDetialButton *>()[report]->click();
            page = tab->findChild<KAttendanceReportFrame *>();
            QVERIFY(page);
        }
        auto *edit = page->findChild<QDateEdit *>("dateEdit");
        QVERIFY(edit);
        // The field's width means something only once the page has been laid out and shown.
        QTRY_VERIFY(edit->isVisible());
        // The line edit inside the date field draws the text; the field itself is wider by its
        // frame and button.
        auto *field = edit->findChild<QLineEdit *>();
        QVERIFY(field);
        // A line edit keeps two pixels on each side of its text.
        const qreal room = field->width() - 4;
        // A line edit 100 px wide leaves 96 for the text, so a date of 96 px still passes and one
        // of 97 does not.
        QVERIFY2(QFontMetricsF(field->font()).horizontalAdvance(field->text()) <= room,
                 qPrintable(QStringLiteral("%1 in %2 px").arg(field->text()).arg(room)));
        // Lets the open replies come in while the tab still exists, so that none is left over for
        // the next row.
        QTRY_VERIFY(requestsDone());
    }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the test class is declared in this source and not in a header.
QTEST_MAIN(TestAttendPages)
#include "tst_attendpages.moc"
