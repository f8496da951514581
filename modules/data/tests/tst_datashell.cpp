// The module shell: four tabs in order with their pages and web types, the
// default tab, nothing sent when the item is built, the web tabs asking for
// their own type, the one initialisation object and its style sheet.
#include "datatest.h"

#include "kdatagartenframe.h"
#include "kdatahealthframe.h"
#include "kdatatabmgrframe.h"
#include "kmoddata/kdatamodelitem.h"
#include "kmoddata/moddatainit.h"

#include "kmodbase/ktabitem.h"
#include "kmodbase/kwebviewextendframe.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace KMODDATA;

class TestDataShell : public QObject
{
    Q_OBJECT

    DataTestRig rig;
    vktest::PlatformServer &server = rig.server;
    vktest::ModalAnswers &dialogs = rig.dialogs;

private slots:
    void initTestCase() { rig.start(); }
    void init() { rig.reset(); }
    void cleanupTestCase() { rig.finish(); }

    void fourTabsInOrderAndNothingSent()
    {
        KDataModelItem item;
        auto *mgr = qobject_cast<KDataTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        QStringList titles;
        for (int i = 0; i < mgr->vLayout()->count(); ++i)
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget()))
                titles << tab->text();
        QCOMPARE(titles, (QStringList{"幼儿园统计", "健康统计", "体温测量统计", "消毒统计"}));
        const auto pages = mgr->tabContentFrame();
        QCOMPARE(pages.size(), 4);
        QVERIFY(qobject_cast<KDataGartenFrame *>(pages.value("data#garten")));
        QVERIFY(qobject_cast<KDataHealthFrame *>(pages.value("data#health")));
        QVERIFY(qobject_cast<KMODBASE::KWebViewExtendFrame *>(pages.value("data#thermoStatis")));
        QVERIFY(qobject_cast<KMODBASE::KWebViewExtendFrame *>(pages.value("data#disinfectStatis")));
        for (auto it = pages.begin(); it != pages.end(); ++it)
            QCOMPARE(it.value()->objectName(), it.key());
        QCOMPARE(pages.value("data#thermoStatis")->property("type"), QVariant(3));
        QCOMPARE(pages.value("data#disinfectStatis")->property("type"), QVariant(4));
        QVERIFY(!pages.value("data#garten")->property("type").isValid());
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("data#garten"));
        QVERIFY(mgr->currentTabName().isEmpty());
        mgr->updateDefaultTab();
        QCOMPARE(mgr->currentTabName(), QStringLiteral("data#garten"));

        QCoreApplication::processEvents();
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 0);

        // The web tabs ask for their own page; a refusal loads nothing.
        server.setReply("/index/getWebUrl",
                        vktest::PlatformServer::Reply::envelope(-1, "null", QStringLiteral("无此页面")));
        pages.value("data#thermoStatis")->enterFrame();
        QTRY_COMPARE(dialogs.seen.size(), 1);
        pages.value("data#disinfectStatis")->enterFrame();
        QTRY_COMPARE(dialogs.seen.size(), 2);
        QCOMPARE(formsTo(server, "/index/getWebUrl"), (QList<QStringList>{{"type=3"}, {"type=4"}}));
        for (const char *key : {"data#thermoStatis", "data#disinfectStatis"})
            QVERIFY(qobject_cast<KMODBASE::KWebViewExtendFrame *>(pages.value(key))->pageAddress().isEmpty());
        // The shell owns the pages and the bar; here the test does.
        for (auto *page : pages)
            delete page;
        delete mgr;
    }

    void oneInitObjectAndItsSheet()
    {
        const QString before = qApp->styleSheet();
        ModDataInit &first = KSHARED::KSingleton<ModDataInit>::_instance();
        QCOMPARE(&KSHARED::KSingleton<ModDataInit>::_instance(), &first);
        QCOMPARE(qApp->styleSheet(), before);
        first.moduleInit();
        QCOMPARE(qApp->styleSheet().count("KDataHealthExportButton"), 1);

        // The export button is painted white on blue by the sheet.
        KDataGartenFrame page;
        page.resize(900, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *button = page.findChild<QPushButton *>("buttonExport");
        QCOMPARE(button->grab().toImage().pixelColor(3, 3), QColor("#56B1FC"));
    }
};

int main(int argc, char *argv[])
{
    // Web engine views need the shared GL context before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDataShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datashell.moc"
