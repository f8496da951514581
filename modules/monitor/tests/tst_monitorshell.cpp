// The module shell: tab keys and pages, the wall containers with their
// tabs, the full-screen road, containers outliving their holders, and the
// style sheet.
#include "monitortest.h"

#include "kbrightkitchenstoveframe.h"
#include "kmodmonitor/kbrightkitchenstovecenterwt.h"
#include "kmodmonitor/kmonitorcenterwt.h"
#include "kmodmonitor/kmonitormodelitem.h"
#include "kmodmonitor/modmonitorinit.h"
#include "kmonitorframe.h"
#include "kmonitortabmgrframe.h"

#include "kmodbase/ktabitem.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtTest>

using namespace KMODMONITOR;
using KSHARED::KSingleton;

// The two walls are single objects for the whole process, so they outlive each test together with
// their state. Qt Test runs the slots in declaration order; a test must not expect a freshly built
// wall.
class TestMonitorShell : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;

private slots:
    // Every list is answered empty, so the walls run without regions, kindergartens or cameras.
    void initTestCase()
    {
        startMonitorTest(server);
        for (const char *path : {"/index/findCityByProvince", "/education/getAllKindergartens",
                                 "/video/listV2", "/video/listFollowV2", "/video/kitchenListV2"})
            server.setReply(path, envelope("[]"));
    }
    // Requests still running must end before the server member is destroyed.
    void cleanupTestCase()
    {
        QTRY_VERIFY(requestsDone());
    }

    // Compares the pages by key and the tabs by their place in the bar: the keys are expected in
    // alphabetical order, the titles in layout order.
    void tabs()
    {
        KMonitorModelItem item;
        auto *mgr = qobject_cast<KMonitorTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        const auto pages = mgr->tabContentFrame();
        QCOMPARE(pages.keys(), (QStringList{"monitor#birght_kitchen_stove",
                                            "monitor#schoolbus_supervise", "monitor#video_list"}));
        QVERIFY(qobject_cast<KMonitorFrame *>(pages.value("monitor#video_list")));
        QVERIFY(qobject_cast<KBrightKitchenStoveFrame *>(pages.value("monitor#birght_kitchen_stove")));
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("monitor#video_list"));
        QStringList titles;
        for (int i = 0; i < mgr->vLayout()->count(); ++i) {
            // A spacer in the layout has no widget; the cast then yields null and the entry is
            // skipped.
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget()))
                titles << tab->text();
        }
        QCOMPARE(titles, (QStringList{"园区视频列表", "校车监管", "明厨亮灶"}));

        // The host pages hold the walls.
        QCOMPARE(KSingleton<KMonitorCenterWt>::_instance().parentWidget(),
                 pages.value("monitor#video_list"));
        QCOMPARE(KSingleton<KBrightKitchenStoveCenterWt>::_instance().parentWidget(),
                 pages.value("monitor#birght_kitchen_stove"));
        // `pages` is a local copy, so the loop does not depend on what the manager does as its
        // pages go. Qt deletes children with their parent, so a wall that stayed in its page would
        // be destroyed here.
        for (auto *page : pages)
            delete page;
        // Both walls survive their host pages.
        QCOMPARE(KSingleton<KMonitorCenterWt>::_instance().parentWidget(), nullptr);
        QCOMPARE(KSingleton<KBrightKitchenStoveCenterWt>::_instance().parentWidget(), nullptr);
    }

    void containers()
    {
        auto &campus = KSingleton<KMonitorCenterWt>::_instance();
        // The kitchen wall's property below is "KBrightKitchenStoveWt", without the "Center" of
        // its class name.
        QCOMPARE(campus.property("KMonitorCenterWt").toBool(), true);
        QCOMPARE(campus.tabWidget()->getSelectedTabName(), QStringLiteral("monitor#allmonitor"));
        QCOMPARE(campus.fullScreenButton()->text(), QStringLiteral("全屏显示"));
        auto &kitchen = KSingleton<KBrightKitchenStoveCenterWt>::_instance();
        QCOMPARE(kitchen.property("KBrightKitchenStoveWt").toBool(), true);
        QCOMPARE(kitchen.tabWidget()->getSelectedTabName(), QStringLiteral("monitor#allmonitor"));
        // The first tab was entered: its region requests went out.
        QTRY_VERIFY(server.requestCount() >= 2);
    }

    // Follows the campus wall from its host page to a full-screen page and back, twice; the second
    // time the full-screen page is destroyed while holding it. The kitchen wall is there to show
    // that only the wall whose button was clicked moves.
    void fullScreenRoad()
    {
        KMonitorFrame host;
        auto &wall = KSingleton<KMonitorCenterWt>::_instance();
        auto &kitchen = KSingleton<KBrightKitchenStoveCenterWt>::_instance();
        KBrightKitchenStoveFrame kitchenHost;
        host.show();
        QCOMPARE(wall.parentWidget(), &host);

        // The shell's full-screen page takes the wall.
        auto *fullPage = new QWidget;
        // `fullPage` is also the context of the connection, so the lambda is disconnected when the
        // page is deleted and cannot run with a dangling pointer.
        connect(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen, fullPage,
                [fullPage](QWidget *w) { w->setParent(fullPage); w->show(); });
        QSignalSpy spy(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen);
        wall.fullScreenButton()->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].value<QWidget *>(), &wall);
        QCOMPARE(wall.parentWidget(), fullPage);
        // isHidden() looks at the button's own state. isVisible() would also depend on its
        // parents, and `fullPage` itself is never shown.
        QVERIFY(wall.fullScreenButton()->isHidden());
        // The kitchen wall stays in its tab.
        QCOMPARE(kitchen.parentWidget(), &kitchenHost);

        emit wall.signalQuitFullScreen();
        QCOMPARE(wall.parentWidget(), &host);
        QVERIFY(!wall.fullScreenButton()->isHidden());

        // Destroying the full-screen page while it holds the wall leaves the
        // wall alive.
        wall.fullScreenButton()->click();
        QCOMPARE(wall.parentWidget(), fullPage);
        delete fullPage;
        QCOMPARE(wall.parentWidget(), nullptr);
        QVERIFY(wall.tabWidget());
        // The way back must still lead to the host page, although the last holder no longer
        // exists.
        emit wall.signalQuitFullScreen();
        QCOMPARE(wall.parentWidget(), &host);
    }

    void styleSheet()
    {
        KSingleton<ModMonitorInit>::_instance().moduleInit();
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("KMonitorAreaDialog_tree_widget")));
        // In a Qt style sheet "--" stands for the "::" of a namespace, so this is the selector for
        // the kitchen wall's class.
        QVERIFY(sheet.contains(QStringLiteral("KMODMONITOR--KBrightKitchenStoveCenterWt")));
        // A pixmap is null when its resource is not linked in or cannot be decoded; the path is
        // passed along so that a failure names the image.
        for (const char *image :
             {":/images/btn_fullscreen.png", ":/images/treeitem_check_checked.png",
              ":/images/treeitem_check_unchecked.png", ":/images/treeitem_check_partically.png",
              ":/images/treeitem_closed.png", ":/images/treeitem_opened.png",
              ":/images/stylesheet-vline.png", ":/images/stylesheet-branch-more.png",
              ":/images/stylesheet-branch-end.png"})
            QVERIFY2(!QPixmap(QLatin1String(image)).isNull(), image);
    }
};

QTEST_MAIN(TestMonitorShell)
#include "tst_monitorshell.moc"
