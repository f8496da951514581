// The module shell: the three tabs in order with their keys, the device
// list's requests sent when the item is built (and nothing else), the
// children's list sending on its tab's first selection only, and the
// drill-down pages opened fresh each time.
#include "attendtest.h"

#include "kattendancebabymonthlyframe.h"
#include "kattendancedetialbutton.h"
#include "kattendancebabylistframe.h"
#include "kattendancelistframe.h"
#include "kattendanceteacherlistframe.h"
#include "kattendancebabyframe.h"
#include "kattendanceequipmentframe.h"
#include "kattendanceteacherframe.h"
#include "kattendancetabmgrframe.h"
#include "kmodattendance/kattendancemodelitem.h"
#include "kmodattendance/modattendanceinit.h"

#include "kmodbase/ktabitem.h"
#include "kshared/kprogressiveframe.h"
#include "kshared/ktablewidget.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace MODATTENDANCE;

class TestAttendShell : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;
    QStringList revealed;
    ModalAnswers answers;

private slots:
    void initTestCase()
    {
        startAttendServer(server, &revealed);
        answers.install();
    }
    void init() { resetCase(server, answers, revealed); }
    void cleanupTestCase() { endAttendTest(); }

    void itemSendsOnlyTheDeviceRequests()
    {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        // One pool thread runs the jobs in the order the pages started them.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        KAttendanceModelItem item;
        QTRY_COMPARE(server.requestCount(), 2);
        QTRY_VERIFY(requestsDone());
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const auto requests = server.requests();
        QCOMPARE(requests[0].path, QByteArray("/education/getAllKindergartens"));
        QCOMPARE(requests[0].body, QByteArray());
        QCOMPARE(requests[1].path, QByteArray("/attend/listKindergarten"));
        QCOMPARE(requests[1].body, QByteArray("pageNum=1"));

        auto *mgr = qobject_cast<KAttendanceTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        QStringList titles;
        for (int i = 0; i < mgr->vLayout()->count(); ++i) {
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget()))
                titles << tab->text();
        }
        QCOMPARE(titles, (QStringList{"考勤设备", "教师考勤", "宝宝考勤"}));
        const auto pages = mgr->tabContentFrame();
        QCOMPARE(pages.keys().size(), 3);
        QVERIFY(qobject_cast<KAttendanceEquipmentFrame *>(pages.value("attendance#equipment")));
        QVERIFY(qobject_cast<KAttendanceTeacherFrame *>(pages.value("attendance#teacher")));
        auto *baby = qobject_cast<KAttendanceBabyFrame *>(pages.value("attendance#Baby"));
        QVERIFY(baby);
        QCOMPARE(baby->objectName(), QStringLiteral("attendance#Baby"));
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("attendance#equipment"));

        // The children's tab: its list asks on the first selection only.
        baby->enterFrame();
        QTRY_COMPARE(formsTo(server, "/attend/findBabyAttend").size(), 1);
        baby->enterFrame();
        auto *list = baby->findChild<KAttendanceBabyListFrame *>();
        auto *t = list->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE(t->rowCount(), 3);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/attend/findBabyAttend").size(), 1);
        QCOMPARE(formsTo(server, "/attend/listTeacherAttend").size(), 0);

        // A monthly report opens on top, asks its classes; going back
        // deletes it, and opening it again makes a new page.
        auto monthlyButton = [&] {
            return t->cellWidget(0, 5)->findChildren<KAttendanceDetialButton *>()[0];
        };
        monthlyButton()->click();
        auto *report = baby->findChild<KAttendanceBabyMonthlyFrame *>("babyMonthlyFrame");
        QVERIFY(report);
        QCOMPARE(report->title(), QStringLiteral("阳光幼儿园-月考勤报表"));
        QTRY_COMPARE(formsTo(server, "/education/getAllClassesByKid").size(), 1);
        QPointer<KAttendanceBabyMonthlyFrame> first(report);
        baby->stack()->findChild<QPushButton *>("buttonGoBack")->click();
        QTRY_VERIFY(first.isNull());
        monthlyButton()->click();
        QTRY_COMPARE(formsTo(server, "/education/getAllClassesByKid").size(), 2);
        QVERIFY(baby->findChild<KAttendanceBabyMonthlyFrame *>("babyMonthlyFrame"));
        for (auto *page : pages)
            delete page;
    }

    void sheetLoads()
    {
        KSHARED::KSingleton<ModAttendanceInit>::_instance().moduleInit();
        QVERIFY(qApp->styleSheet().contains("KAttendance_TextEdit"));
    }
};

QTEST_MAIN(TestAttendShell)
#include "tst_attendshell.moc"
