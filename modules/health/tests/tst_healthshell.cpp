// The module shell: five tabs in order with their pages and keys, the web
// tabs' "type", the archives page's kindergarten request as the only one
// sent while building, the default tab, and the style sheet's export
// button. No web page is loaded.
#include "healthtest.h"

#include "khealthfileframe.h"
#include "khealthrecordframe.h"
#include "khealthtabmgrframe.h"
#include "kmodhealth/khealthmodelitem.h"
#include "kmodhealth/modhealthinit.h"

#include "kmodbase/kmodmgrsignals.h"
#include "kmodbase/ktabitem.h"
#include "kmodbase/kwebviewextendframe.h"
#include "kshared/kpushbutton.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace KMODHEALTH;

// Builds the module's model item against a local server, then checks the tabs, the pages mapped to
// them by key, the requests sent and the effect of selecting a tab. A second slot runs the
// module's initialisation and reads one pixel of a shown button to see that the style sheet
// applies. The server's record is not reset between slots, so the request counts rely on the tab
// slot running first, in declaration order.
class TestHealthShell : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;

private slots:
    void initTestCase() { startHealthServer(server, &revealed, nullptr); }
    void cleanupTestCase() { endHealthTest(); }

    void tabsPagesAndFirstRequest()
    {
        KHealthModelItem item;
        auto *mgr = qobject_cast<KHealthTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        QStringList titles;
        QStringList keys;
        QList<KMODBASE::KTabItem *> tabs;
        // Layout entries that are not tabs are passed over: widget() is null for a spacer, and
        // qobject_cast accepts null. Titles, keys and tabs therefore share one index, in layout
        // order.
        for (int i = 0; i < mgr->vLayout()->count(); ++i) {
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget())) {
                titles << tab->text();
                keys << tab->getRoleData();
                tabs << tab;
            }
        }
        QCOMPARE(titles, (QStringList{"全日观察记录", "宝宝健康档案", "体温测量记录", "消毒卫生记录", "无感测温记录"}));
        QCOMPARE(keys, (QStringList{"health#ObservationRecords", "health#BabyFile", "health#bodyTemMeasure",
                                    "health#disinfectHygiene", "health#HotViewDetail"}));

        const auto pages = mgr->tabContentFrame();
        QCOMPARE(pages.size(), 5);
        QVERIFY(qobject_cast<KHealthRecordFrame *>(pages.value("health#ObservationRecords")));
        QVERIFY(qobject_cast<KHealthFileFrame *>(pages.value("health#BabyFile")));
        const QMap<QString, int> types{{"health#bodyTemMeasure", 1}, {"health#disinfectHygiene", 2},
                                       {"health#HotViewDetail", 5}};
        for (const QString &key : keys) {
            QCOMPARE(pages.value(key)->objectName(), key);
            // Without a parent no other widget deletes the page, which is why the slot deletes
            // them all at its end.
            QCOMPARE(pages.value(key)->parent(), nullptr);
            if (types.contains(key)) {
                QVERIFY(qobject_cast<KMODBASE::KWebViewExtendFrame *>(pages.value(key)));
                QCOMPARE(pages.value(key)->property("type").toInt(), types.value(key));
            } else {
                // Checked with isValid(), since toInt() gives 0 for an absent property as well as
                // for a real 0.
                QVERIFY(!pages.value(key)->property("type").isValid());
            }
        }

        // Building sent the archives page's kindergarten request and nothing
        // else; its reply fills the page's filter, after which nothing more
        // can be on its way.
        auto *archives = pages.value("health#BabyFile");
        // Four entries are the placeholder and three kindergartens, so the reply has been applied
        // by then.
        QTRY_COMPARE(archives->findChild<QComboBox *>("cbGarten")->count(), 4);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/education/getAllKindergartens"));

        // Building only names the default tab; nothing is current until updateDefaultTab() is
        // called.
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("health#ObservationRecords"));
        QVERIFY(mgr->currentTabName().isEmpty());
        // The spy has to exist before the call, as it records only what is emitted after its
        // construction.
        QSignalSpy hub(&KMODBASE::KModMgrSignals::_instance(), &KMODBASE::KModMgrSignals::signalTabSelectedChanged);
        mgr->updateDefaultTab();
        QCOMPARE(mgr->currentTabName(), QStringLiteral("health#ObservationRecords"));
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.last().at(0).toString(), QStringLiteral("health#ObservationRecords"));

        // Pressing a tab makes it current.
        QTest::mouseClick(tabs.at(3), Qt::LeftButton);
        QCOMPARE(mgr->currentTabName(), QStringLiteral("health#disinfectHygiene"));
        QVERIFY(tabs.at(3)->isSelectedTab());
        // Selection is exclusive: the first tab, made current by updateDefaultTab() above, must
        // give it up.
        QVERIFY(!tabs.at(0)->isSelectedTab());
        QCOMPARE(server.requestCount(), 1);
        for (auto *page : pages)
            delete page;
    }

    void sheetStylesExportButton()
    {
        KSHARED::KSingleton<ModHealthInit>::_instance().moduleInit();
        QVERIFY(qApp->styleSheet().contains("export_button"));
        QWidget top;
        auto *layout = new QVBoxLayout(&top);
        auto *button = new KSHARED::KPushButton(&top);
        button->setFlat(true);
        // Set before the button is first shown, because property selectors are matched when a
        // widget is polished; a later change would not restyle it by itself.
        button->setProperty("export_button", true);
        button->setFixedSize(180, 28);
        layout->addWidget(button);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // The button has no text and a fixed size, so a point three pixels in from the corner
        // shows the sheet's background colour.
        QCOMPARE(button->grab().toImage().pixelColor(3, 3), QColor("#56B1FC"));
    }
};

QTEST_MAIN(TestHealthShell)
#include "tst_healthshell.moc"
