// The module shell: the two tabs in order with their pages, the default tab,
// nothing sent before a page is entered, and the style sheet's dialog rules.
#include "infotest.h"

#include "kclassificationframe.h"
#include "kinfoframe.h"
#include "kinfotabmgrframe.h"
#include "kmodinfo/kinfomodelitem.h"
#include "kmodinfo/modinfoinit.h"

#include "kmodbase/ktabitem.h"
#include "kshared/kdialog.h"
#include "kshared/kpushbutton.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace KMODINFO;

// Both cases share one server. The first case expects a request count of exactly 0, so nothing
// that runs before it may send a request; Qt Test runs the slots in the order they are declared.
class TestInfoShell : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;
    QStringList revealed;

private slots:
    void initTestCase() { startInfoServer(server, &revealed); }
    // Waits for requests still under way, so that none is left when the server member is
    // destroyed.
    void cleanupTestCase() { QTRY_VERIFY(requestsDone()); }

    void tabsInOrderAndNothingSent()
    {
        KInfoModelItem item;
        auto *mgr = qobject_cast<KInfoTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        QStringList titles;
        for (int i = 0; i < mgr->vLayout()->count(); ++i) {
            // The layout may also hold spacers, whose widget() is null; the cast gives null for
            // those and they are passed over.
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget()))
                titles << tab->text();
        }
        QCOMPARE(titles, (QStringList{"幼儿园分类管理", "幼儿园信息查询"}));
        const auto pages = mgr->tabContentFrame();
        // value() gives a null pointer for an unknown key, so this checks the key and the page's
        // class at once.
        QVERIFY(qobject_cast<KClassificationFrame *>(pages.value("info#classification")));
        QVERIFY(qobject_cast<KInfoFrame *>(pages.value("info#infomation")));
        QCOMPARE(pages.value("info#infomation")->objectName(), QStringLiteral("info#infomation"));
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("info#classification"));
        // Knowing the default tab does not select it: the current name stays empty until
        // updateDefaultTab() is called.
        QVERIFY(mgr->currentTabName().isEmpty());
        mgr->updateDefaultTab();
        QCOMPARE(mgr->currentTabName(), QStringLiteral("info#classification"));

        // Pressing the second tab makes it current.
        auto *second = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(1)->widget());
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(mgr->currentTabName(), QStringLiteral("info#infomation"));

        // Gives work queued by the tab switches a chance to run before the count is taken;
        // otherwise a late request could be missed.
        QCoreApplication::processEvents();
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 0);
        // The test deletes the pages itself, while the item and its tab bar still exist.
        for (auto *page : pages)
            delete page;
    }

    void sheetStylesEveryDialogsSaveButton()
    {
        KSHARED::KSingleton<ModInfoInit>::_instance().moduleInit();
        QVERIFY(qApp->styleSheet().contains("KDialog_button_save"));
        KSHARED::KDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *save = new KSHARED::KPushButton(&dialog);
        save->setFlat(true);
        // Set before the dialog is shown: a style sheet rule that selects on a property is not
        // applied again by itself when the property changes later.
        save->setProperty("KDialog_button_save", true);
        save->setFixedSize(160, 30);
        layout->addWidget(save);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = save->grab().toImage();
        // The button has no text, so a pixel near its corner shows the background that the sheet's
        // rule paints.
        QCOMPARE(image.pixelColor(3, 3), QColor("#56B1FC"));
    }
};

QTEST_MAIN(TestInfoShell)
#include "tst_infoshell.moc"
