// The kindergarten and class pages: one request per tab on its first entry,
// the sex, classes and parents cells, and the two exports' forms.
#include "infotest.h"
#include "tablefit.h"

#include "kinfoclassframe.h"
#include "kinfogartenframe.h"
#include "kinfogartenleadersframe.h"
#include "kinfogartenteachersframe.h"
#include "kinfoclassbabiesframe.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"
#include "kshared/ktabwidget.h"

#include <QLineEdit>

using namespace KMODINFO;
using vktest::PlatformServer;

namespace {

// The table of a tab page of a detail page.
template <class Tab>
KSHARED::KTableWidget *tabTable(KInfoTabsPageFrame &page)
{
    // The tab's class tells it from the page's other tabs, each of which has a table of its own.
    return page.findChild<Tab *>()->table();
}

// Needs an item in every row of the column: an empty cell must hold an item with empty text, not
// lack one.
QStringList column(KSHARED::KTableWidget *table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, col)->text();
    return texts;
}

} // namespace

// The functions share one server. init() waits for the previous function's jobs and clears the
// recorded requests, so each count below starts from zero; a function that replaces a reply
// reloads the sample data at its end.
class TestInfoDetails : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // The reveal hook writes here through a pointer, so the list must outlive it;
    // cleanupTestCase() takes the hook out first.
    QStringList revealed;
    ModalAnswers answers;

private slots:
    void initTestCase()
    {
        startInfoServer(server, &revealed);
        answers.install();
    }
    void init() { resetInfoCase(server, answers, revealed); }
    void cleanupTestCase() { endInfoTest(); }

    void eachTabRequestsOnce()
    {
        // Building the page is enough to ask for the leaders; the first tab needs no switch and no
        // show.
        KInfoGartenFrame page(12, QStringLiteral("星星幼儿园"));
        QTRY_COMPARE(server.requestCount(), 1);
        QCOMPARE(formsTo(server, "/education/listKindergartenLeaders"),
                 (QList<QStringList>{{"pageNum=1", "kid=12"}}));
        page.tabWidget()->switchToTab("teacherFrame");
        page.tabWidget()->switchToTab("classesFrame");
        page.tabWidget()->switchToTab("leaderFrame");
        page.tabWidget()->switchToTab("teacherFrame");
        page.tabWidget()->switchToTab("classesFrame");
        // Leaders, teachers and classes make three, although the teachers and classes tabs are
        // entered twice and the leaders tab is returned to.
        QTRY_COMPARE(server.requestCount(), 3);
        // A later request that must come: a stray one would be there too.
        emit page.findChildren<KSHARED::KPageWt *>().first()->signalPageChanged(2);
        // The first pager found is the leaders tab's, so the fourth request is page 2 of the
        // leaders, while teachers and classes stay at one request each.
        QTRY_COMPARE(server.requestCount(), 4);
        QCOMPARE(formsTo(server, "/education/listKindergartenTeachers"),
                 (QList<QStringList>{{"pageNum=1", "kid=12"}}));
        QCOMPARE(formsTo(server, "/education/listKindergartenClasses"),
                 (QList<QStringList>{{"pageNum=1", "kid=12"}}));
        QCOMPARE(countTo(server, "/education/listKindergartenLeaders"), 2);
        QCOMPARE(formsTo(server, "/education/listKindergartenLeaders").last(),
                 (QStringList{"pageNum=2", "kid=12"}));
    }

    void sexAndClassesCells()
    {
        // The four rows take the sex through M, F, an empty string and a missing field.
        server.setReply("/education/listKindergartenLeaders", envelope(R"({"total":4,"pageNum":1,"pages":1,"list":[
            {"leaderName":"a","sex":"M","phone":"1"},{"leaderName":"b","sex":"F"},
            {"leaderName":"c","sex":""},{"leaderName":"d"}]})"));
        KInfoGartenFrame page(1000001, QStringLiteral("阳光幼儿园"));
        KSHARED::KTableWidget *leaders = tabTable<KInfoGartenLeadersFrame>(page);
        QTRY_COMPARE(leaders->rowCount(), 4);
        // The reply carries no row numbers, so the 1 to 4 in the first column are counted by the
        // page.
        QCOMPARE(column(leaders, 0), (QStringList{"1", "2", "3", "4"}));
        // An empty or missing sex says nothing: its cell stays empty.
        QCOMPARE(column(leaders, 2), (QStringList{"男", "女", "", ""}));

        page.tabWidget()->switchToTab("teacherFrame");
        KSHARED::KTableWidget *teachers = tabTable<KInfoGartenTeachersFrame>(page);
        QTRY_COMPARE(teachers->rowCount(), 5);
        // The sample's last two teachers: two classes, then none.
        QCOMPARE(teachers->item(3, 3)->text(), QStringLiteral("大一班,中一班"));
        QCOMPARE(teachers->item(3, 2)->text(), QStringLiteral("男"));
        QCOMPARE(teachers->item(4, 3)->text(), QString());
        QCOMPARE(teachers->item(4, 2)->text(), QString());
        // Reloads the sample so that the leaders reply set above does not stay for the functions
        // that follow.
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }

    // The class page asks for its teachers at once; its children tab shows
    // three parents cut to two in the cell, the cut marked, whole in the
    // tooltip.
    void classPageChildren()
    {
        KInfoClassFrame page(1000001, 301, QStringLiteral("大一班"));
        QCOMPARE(page.title(), QStringLiteral("大一班"));
        QTRY_COMPARE(server.requestCount(), 1);
        // The path is the one the kindergarten page uses for its teachers; classId, sent after
        // kid, narrows it to the class. The comparison covers the order of the fields too.
        QCOMPARE(formsTo(server, "/education/listKindergartenTeachers"),
                 (QList<QStringList>{{"pageNum=1", "kid=1000001", "classId=301"}}));
        page.tabWidget()->switchToTab("babiesFrame");
        KSHARED::KTableWidget *babies = tabTable<KInfoClassBabiesFrame>(page);
        QTRY_COMPARE(babies->rowCount(), 3);
        QCOMPARE(formsTo(server, "/education/listKindergartenBabys"),
                 (QList<QStringList>{{"pageNum=1", "kid=1000001", "classId=301"}}));
        // The mark follows the second parent on the same line, so the cell keeps to two lines. A
        // child with one parent, as in the next row, gets no mark.
        QCOMPARE(babies->item(0, 5)->text(), QStringLiteral("爸爸13900001111\n妈妈13900002222…"));
        QCOMPARE(babies->item(0, 5)->toolTip(),
                 QStringLiteral("爸爸13900001111\n妈妈13900002222\n奶奶13900003333"));
        QCOMPARE(babies->item(1, 5)->text(), QStringLiteral("妈妈13900004444"));
        // The height is the same whether a row shows two parents or one.
        for (int r = 0; r < babies->rowCount(); ++r)
            QCOMPARE(babies->rowHeight(r), 50);
        // The third child has an empty sex and no age: both cells stay empty.
        QCOMPARE(column(babies, 2), (QStringList{"男", "女", ""}));
        QCOMPARE(column(babies, 3), (QStringList{"5", "4", ""}));
    }

    // Laid out as the program lays it out, every child's row holds the lines
    // its cells show, and a parents text cut short says so.
    void childrenRowsFitTheirLines()
    {
        // Fonts and padding from the sheets decide what fits, so they are in force before the page
        // is built.
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_info_style.qss"});
        KInfoClassFrame page(1000001, 301, QStringLiteral("大一班"));
        page.resize(vktest::defaultTabPageSize());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.tabWidget()->switchToTab("babiesFrame");
        KSHARED::KTableWidget *babies = tabTable<KInfoClassBabiesFrame>(page);
        QTRY_COMPARE(babies->rowCount(), 3);
        QTRY_VERIFY(requestsDone());
        // Makes sure that row 0 really has a third parent its cell leaves out, so the check below
        // has a shortened text to judge.
        QCOMPARE(babies->item(0, 5)->toolTip(),
                 QStringLiteral("爸爸13900001111\n妈妈13900002222\n奶奶13900003333"));
        const QStringList bad = vktest::unfitOrUnmarkedCells(babies);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    }

    void exportForms_data()
    {
        QTest::addColumn<bool>("classPage");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("file");
        // The password is 12+34. Its plus must travel as %2B, because a bare plus in a form body
        // is read as a space.
        QTest::newRow("kindergarten") << false << QByteArray("/education/export/kindergartenDetailExcel")
                                      << QByteArray("kid=12&pwd=12%2B34") << "kindergarten_detail.xls";
        QTest::newRow("class") << true << QByteArray("/education/export/babyExcel")
                               << QByteArray("kid=12&cid=311&pwd=12%2B34") << "class_babies.xls";
    }
    void exportForms()
    {
        QFETCH(bool, classPage);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, file);
        // The sample server's file only for its password; this one has "+".
        PlatformServer::Reply sheet;
        sheet.body = "sheet";
        sheet.headers.append(qMakePair(QByteArray("Content-disposition"), "attachment; filename=" + file.toLatin1()));
        // The form is decoded before the comparison, so a plus sent unencoded would not match and
        // would bring the refusal instead of the sheet.
        server.setHandler(QString::fromLatin1(path), [sheet](const PlatformServer::Request &r) {
            return r.formValue("pwd") == QLatin1String("12+34") ? sheet
                                                                : PlatformServer::Reply::envelope(-1, "null", "refused");
        });
        answers.byClass["KSHARED::KServicePwdDlg"] = [](QDialog *d) {
            d->findChild<QLineEdit *>()->setText("12+34");
            return int(QDialog::Accepted);
        };
        // Even with the save dialog rejected, one file must be revealed below under the name the
        // server gave.
        answers.byClass["QFileDialog"] = [](QDialog *) { return int(QDialog::Rejected); };
        // Holds either page through the common base and keeps it alive until the reply has come;
        // slotExport() is called through the concrete type.
        std::unique_ptr<KInfoTabsPageFrame> page;
        if (classPage) {
            auto *p = new KInfoClassFrame(12, 311, QStringLiteral("大班"));
            page.reset(p);
            p->slotExport();
        } else {
            auto *p = new KInfoGartenFrame(12, QStringLiteral("星星幼儿园"));
            page.reset(p);
            p->slotExport();
        }
        // The reveal follows the server's answer, so once it is seen the export request has been
        // recorded.
        QTRY_COMPARE(revealed.size(), 1);
        QCOMPARE(QFileInfo(revealed.first()).fileName(), file);
        // The page's own list request may be recorded as well, so the export is picked out by its
        // path. The raw body is compared because parsed fields would hide the encoding.
        QByteArray sent;
        for (const auto &r : server.requests())
            if (r.path == path)
                sent = r.body;
        QCOMPARE(sent, body);
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }
};

QTEST_MAIN(TestInfoDetails)
#include "tst_infodetails.moc"
