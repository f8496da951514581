// The school-bus camera wall: the camera list page's region chain and its
// camera requests, the wall container with its full-screen hand-over and its
// host pages, and the module shell.
#include "monitortest.h"

#include "kschoolbusallwt.h"
#include "kschoolbusframe.h"
#include "kschoolbuslocationframe.h"
#include "kschoolbustabmgrframe.h"
#include "kschoolbusvediosframe.h"
#include "kschoolbusvtab.h"

#include "kmodschoolbus/kschoolbuscenterwt.h"
#include "kmodschoolbus/kschoolbusmodelitem.h"
#include "kmodschoolbus/modschoolbusinit.h"

#include "kmodbase/ktabitem.h"
#include "kshared/kcombobox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace KMODSCHOOLBUS;
using KSHARED::KSingleton;
using vktest::PlatformServer;

namespace {

// Two cities and two counties make each region combo count 3, since its placeholder stays at index
// 0.
const QByteArray kCities =
    R"([{"code":"3301","parentCode":"33","name":"杭州市","level":2},)"
    R"({"code":"3302","parentCode":"33","name":"宁波市","level":2}])";
const QByteArray kCounties =
    R"([{"code":"330106","parentCode":"3301","name":"西湖区","level":3},)"
    R"({"code":"330102","parentCode":"3301","name":"上城区","level":3}])";
// The seven-digit id matters: a number written with six significant digits would go out as 1e+06,
// while openingBeforeKindergartens expects kid=1000000.
const QByteArray kAllGartens =
    R"([{"kindergartenId":1000000,"kindergartenName":"阳光幼儿园"},)"
    R"({"kindergartenId":12,"kindergartenName":"星星幼儿园"}])";
// Its name is in neither entry of kAllGartens, so the combo's texts alone tell which of the two
// replies filled it.
const QByteArray kCountyGartens = R"([{"kindergartenId":37,"kindergartenName":"彩虹幼儿园"}])";

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// One server object serves all test functions, and cleanup() puts its replies back after each. The
// wall singleton also lives on between functions: fullScreenRoundTrip leaves it without a parent,
// and moduleShell goes on with the same object.
class TestSchoolBusWall : public QObject
{
    Q_OBJECT

    PlatformServer server;

    // gartenDelayMs holds back just the kindergarten list, so a test can look at the page while
    // that list is still under way.
    void answerAll(int gartenDelayMs = 0)
    {
        server.setReply("/index/findCityByProvince", envelope(kCities));
        server.setReply("/index/findCountyByCity", envelope(kCounties));
        server.setHandler("/education/getAllKindergartens",
                          [gartenDelayMs](const PlatformServer::Request &r) {
                              // The county field alone picks the reply: empty gives both
                              // kindergartens, 330106 gives the one of kCountyGartens.
                              PlatformServer::Reply reply = envelope(
                                  r.formValue("county").isEmpty() ? kAllGartens : kCountyGartens);
                              reply.delayMs = gartenDelayMs;
                              return reply;
                          });
        server.setReply("/busVideo/list", envelope(R"({"pageInfo":{"pageNum":1,"pages":1,"list":[]}})"));
    }

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        answerAll();
    }
    void cleanup()
    {
        // Requests under way are waited for before the log is cleared; one arriving later would
        // count in the next test, where checks compare exact request counts.
        QTRY_VERIFY(requestsDone());
        // sureWithoutKindergartenWarns installs an answerer that holds a reference to a local
        // string. Dropping it here also covers a check that failed and returned early, after which
        // that string is gone.
        KSHARED::SetModalAnswerer(nullptr);
        server.clearRequests();
        answerAll();
        RecordingFacade::reset();
    }

    // Before the kindergarten list is in, the page shows 8 empty cells and
    // asks for no cameras; once it is in, the next show asks for page 1 of the
    // first kindergarten, its id sent whole.
    void openingBeforeKindergartens()
    {
        answerAll(300);
        KSchoolBusAllWt page;
        page.enterFrame();
        page.show();
        QCOMPARE(page.videosFrame()->videoFrames().size(), 8);
        QCOMPARE(page.videosFrame()->rows(), 2);
        QCOMPARE(page.videosFrame()->columns(), 4);
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        QCOMPARE(page.gartenCombo()->currentText(), QStringLiteral("阳光幼儿园"));
        // Filling the combo selects its first entry, yet that must not send a camera request by
        // itself, even though the page is visible; the hide and show below bring it.
        QVERIFY(formsTo(server, "/busVideo/list").isEmpty());

        page.hide();
        QVERIFY(page.videosFrame()->videoFrames().isEmpty());
        page.show();
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 1);
        QCOMPARE(formsTo(server, "/busVideo/list").at(0),
                 (QStringList{"pageNum=1", "kid=1000000", "pageSize=8"}));
        QCOMPARE(page.videosFrame()->videoFrames().size(), 8);
    }

    void regionFlow()
    {
        // Before enterFrame() the region combos hold just their placeholders and the kindergarten
        // combo nothing; the split combo starts at 8, index 3 of its entries.
        KSchoolBusAllWt page;
        QCOMPARE(comboTexts(page.cityCombo()), QStringList{"选择市"});
        QCOMPARE(comboTexts(page.countyCombo()), QStringList{"选择区县"});
        QCOMPARE(page.gartenCombo()->count(), 0);
        QCOMPARE(comboTexts(page.splitCombo()), (QStringList{"1", "2", "6", "8", "18"}));
        QCOMPARE(page.splitCombo()->currentText(), QStringLiteral("8"));
        page.enterFrame();
        QTRY_COMPARE(page.cityCombo()->count(), 3);
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        // One request whose form is empty: no county field is sent when none is chosen.
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"), (QList<QStringList>{{}}));

        // The placeholder city asks for nothing.
        page.cityCombo()->setCurrentIndex(0);
        server.clearRequests();
        // Index 1 is the first reply entry, 3301, behind the placeholder. The kindergarten combo
        // must be empty as soon as the call returns, so that none of the former region can be
        // picked while the replies are awaited.
        page.cityCombo()->setCurrentIndex(1);
        QCOMPARE(page.gartenCombo()->count(), 0);
        QTRY_COMPARE(page.countyCombo()->count(), 3);
        QCOMPARE(formsTo(server, "/index/findCountyByCity"), (QList<QStringList>{{"city=3301"}}));
        // The county reply asks for every kindergarten again (no county chosen).
        QTRY_COMPARE(formsTo(server, "/education/getAllKindergartens"), (QList<QStringList>{{}}));
        QTRY_COMPARE(comboTexts(page.gartenCombo()), (QStringList{"阳光幼儿园", "星星幼儿园"}));

        server.clearRequests();
        page.countyCombo()->setCurrentIndex(1);
        QTRY_COMPARE(comboTexts(page.gartenCombo()), QStringList{"彩虹幼儿园"});
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"),
                 (QList<QStringList>{{"county=330106"}}));

        // Back to the placeholder county: all kindergartens once more.
        page.countyCombo()->setCurrentIndex(0);
        QTRY_COMPARE(comboTexts(page.gartenCombo()), (QStringList{"阳光幼儿园", "星星幼儿园"}));
    }

    // Only the reply to the latest kindergarten request fills the combo; a
    // failed one leaves it empty.
    void kindergartenRepliesMatched()
    {
        // The replies are made to arrive in reverse: the request for all goes out first but is
        // answered after 400 ms, the county's second and at once. The late reply must then be
        // dropped, not put over the county's list.
        server.setHandler("/education/getAllKindergartens", [](const PlatformServer::Request &r) {
            const bool all = r.formValue("county").isEmpty();
            PlatformServer::Reply reply = envelope(all ? kAllGartens : kCountyGartens);
            reply.delayMs = all ? 400 : 0;
            return reply;
        });
        KSchoolBusAllWt page;
        page.enterFrame(); // all kindergartens, slow
        // No city has been chosen, so the county combo has just its placeholder; a county is added
        // by hand with its code as item data.
        page.countyCombo()->addItem(QStringLiteral("上城区"), QStringLiteral("330102"));
        page.countyCombo()->setCurrentIndex(1); // the county's, fast
        // Both requests must have ended: the combo shows the county's kindergarten well before the
        // slow reply, and a check made then would pass without testing anything. processEvents()
        // lets the page handle what has just arrived.
        QTRY_VERIFY(formsTo(server, "/education/getAllKindergartens").size() == 2 && requestsDone());
        QCoreApplication::processEvents();
        QCOMPARE(comboTexts(page.gartenCombo()), QStringList{"彩虹幼儿园"});

        // This takes the place of the delaying handler. The combo is already empty once the index
        // changes, so the check after the reply shows that the failure added nothing.
        server.setReply("/education/getAllKindergartens",
                        PlatformServer::Reply::envelope(-1, "null", QStringLiteral("失败")));
        page.countyCombo()->setCurrentIndex(0);
        QCOMPARE(page.gartenCombo()->count(), 0);
        QTRY_VERIFY(formsTo(server, "/education/getAllKindergartens").size() == 3 && requestsDone());
        QCoreApplication::processEvents();
        QCOMPARE(page.gartenCombo()->count(), 0);
    }

    void splitAndPager()
    {
        KSchoolBusAllWt page;
        page.enterFrame();
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        page.gartenCombo()->setCurrentIndex(1);
        page.show();
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 1);
        QCOMPARE(page.splitCombo()->currentIndex(), 3);
        // Index 4 is the entry 18, laid out as 3 rows of 6. The new size starts over at page 1 for
        // the same kindergarten, and pageSize follows the cell count.
        page.splitCombo()->setCurrentIndex(4);
        QCOMPARE(page.videosFrame()->videoFrames().size(), 18);
        QCOMPARE(page.videosFrame()->rows(), 3);
        QCOMPARE(page.videosFrame()->columns(), 6);
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 2);
        QCOMPARE(formsTo(server, "/busVideo/list").at(1),
                 (QStringList{"pageNum=1", "kid=12", "pageSize=18"}));
        // Emitted here in place of a click on the pager; just pageNum changes, and the 18 cells
        // stay.
        emit page.videosFrame()->signalPageChanged(2);
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 3);
        QCOMPARE(formsTo(server, "/busVideo/list").at(2),
                 (QStringList{"pageNum=2", "kid=12", "pageSize=18"}));
        QCOMPARE(page.videosFrame()->videoFrames().size(), 18);
    }

    void sureWithoutKindergartenWarns()
    {
        // enterFrame() has not run yet, so the kindergarten combo is empty at the first click.
        KSchoolBusAllWt page;
        QString warned;
        // Gathers the text of the dialog's labels, then answers 1, the value of QDialog::Accepted.
        KSHARED::SetModalAnswerer([&warned](QDialog *d) -> std::optional<int> {
            for (QLabel *l : d->findChildren<QLabel *>())
                warned += l->text();
            return 1;
        });
        page.sureButton()->click();
        QVERIFY(warned.contains(QStringLiteral("请选择幼儿园")));
        QCOMPARE(page.videosFrame()->videoFrames().size(), 8);

        page.enterFrame();
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        warned.clear();
        // The page is never shown in this test, so the one camera request comes from the button.
        page.sureButton()->click();
        QVERIFY(warned.isEmpty());
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 1);
    }

    // The container built on first use enters its camera list page once; the
    // tab page holds it; full screen and back ends with the wall in its page,
    // the button shown and page 1 asked for again.
    void fullScreenRoundTrip()
    {
        auto &wall = KSingleton<KSchoolBusCenterWt>::_instance();
        QCOMPARE(&wall, &KSchoolBusCenterWt::_instance());
        QCOMPARE(wall.property("KSchoolBusCenterWt").toBool(), true);
        QCOMPARE(wall.tabWidget()->getSelectedTabName(), QStringLiteral("schoolbus#allschoolbus"));
        QCOMPARE(wall.fullScreenButton()->text(), QStringLiteral("全屏显示"));
        QCOMPARE(wall.fullScreenButton()->objectName(), QStringLiteral("buttonFullScreen"));
        QTRY_COMPARE(wall.allWt()->gartenCombo()->count(), 2);

        // The constructor alone takes the wall as child; the cameras are asked for once the host
        // is shown.
        auto *host = new KSchoolBusFrame;
        QCOMPARE(host->property("KMonitorFrame").toBool(), true);
        QCOMPARE(wall.parentWidget(), host);
        host->show();
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 1);
        QCOMPARE(wall.allWt()->videosFrame()->videoFrames().size(), 8);

        auto *fullPage = new QWidget;
        auto *fullLayout = new QVBoxLayout(fullPage);
        // fullPage is the connection's context object, so the lambda with its layout pointer is
        // disconnected when fullPage is deleted further down. addWidget() is what gives the wall
        // its new parent.
        connect(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen, fullPage,
                [fullLayout](QWidget *w) { fullLayout->addWidget(w); w->show(); });
        fullPage->show();
        QSignalSpy asked(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen);
        wall.fullScreenButton()->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).value<QWidget *>(), &wall);
        QCOMPARE(wall.parentWidget(), fullPage);
        QVERIFY(wall.fullScreenButton()->isHidden());
        QVERIFY(host->layout()->indexOf(&wall) < 0);

        // The shell gives it back: out of its page, then the quit signal.
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        fullLayout->removeWidget(&wall);
        wall.hide();
        wall.setParent(nullptr);
        QVERIFY(wall.allWt()->videosFrame()->videoFrames().isEmpty());
        // The wall has no parent by now, so the way back to its host cannot come from the widget
        // tree.
        emit wall.signalQuitFullScreen();
        QCOMPARE(wall.parentWidget(), host);
        QVERIFY(wall.isVisible());
        QVERIFY(!wall.fullScreenButton()->isHidden());
        QCOMPARE(wall.allWt()->videosFrame()->videoFrames().size(), 8);
        QTRY_COMPARE(formsTo(server, "/busVideo/list").size(), 1);
        QCOMPARE(formsTo(server, "/busVideo/list").at(0).value(0), QStringLiteral("pageNum=1"));

        // A full-screen page that goes while it holds the wall leaves it alive.
        wall.fullScreenButton()->click();
        QCOMPARE(wall.parentWidget(), fullPage);
        // Qt deletes child widgets with their parent, so the wall has to be detached before
        // fullPage destroys its children; otherwise the reference used below would point to a dead
        // object.
        delete fullPage;
        QCOMPARE(wall.parentWidget(), nullptr);
        emit wall.signalQuitFullScreen();
        QCOMPARE(wall.parentWidget(), host);

        // The second host takes it and gives it back when it goes; so does
        // the first.
        auto *vtab = new KSchoolBusVTab;
        QCOMPARE(vtab->property("KSchoolBusFrame").toBool(), true);
        QCOMPARE(wall.parentWidget(), vtab);
        vtab->slotRemoveSchoolBusWts();
        vtab->slotShowSchoolBusWts();
        QCOMPARE(wall.parentWidget(), vtab);
        delete vtab;
        QCOMPARE(wall.parentWidget(), nullptr);
        // The first host does not take the wall back by itself when the second goes; this call is
        // needed.
        host->slotShowMonitorWts();
        QCOMPARE(wall.parentWidget(), host);
        delete host;
        QCOMPARE(wall.parentWidget(), nullptr);
        QVERIFY(wall.allWt()->videosFrame()->videoFrames().isEmpty());
    }

    void moduleShell()
    {
        auto &init = KSingleton<ModSchoolBusInit>::_instance();
        QCOMPARE(&init, &ModSchoolBusInit::_instance());
        // Emptied first so that rules set earlier do not count; after two moduleInit() calls the
        // wall's rule stands in the sheet twice.
        qApp->setStyleSheet(QString());
        init.moduleInit();
        init.moduleInit();
        QCOMPARE(qApp->styleSheet().count(QStringLiteral("QFrame[KSchoolBusCenterWt=true]")), 2);

        KSchoolBusModelItem item;
        auto *mgr = qobject_cast<KSchoolBusTabMgrFrame *>(item.tabMgrFrame());
        QVERIFY(mgr);
        const auto pages = mgr->tabContentFrame();
        // The keys come in another order than the tabs, whose titles below start with the video
        // list.
        QCOMPARE(pages.keys(), (QStringList{"schoolbus#location", "schoolbus#video_list"}));
        QCOMPARE(mgr->defaultTabName(), QStringLiteral("schoolbus#video_list"));
        QVERIFY(qobject_cast<KSchoolBusFrame *>(pages.value("schoolbus#video_list")));
        QVERIFY(qobject_cast<KSchoolBusLocationFrame *>(pages.value("schoolbus#location")));
        QCOMPARE(pages.value("schoolbus#location")->objectName(), QStringLiteral("schoolbus#location"));
        QStringList titles;
        for (int i = 0; i < mgr->vLayout()->count(); ++i) {
            // Layout items without a widget, such as spacers, give a null pointer here and are
            // skipped.
            if (auto *tab = qobject_cast<KMODBASE::KTabItem *>(mgr->vLayout()->itemAt(i)->widget()))
                titles << tab->text();
        }
        QCOMPARE(titles, (QStringList{"校车视频列表", "校车实时定位"}));
        QCOMPARE(KSingleton<KSchoolBusCenterWt>::_instance().parentWidget(),
                 pages.value("schoolbus#video_list"));
        // Building the pages sent nothing of the location page.
        QVERIFY(formsTo(server, "/busVideo/getPlatenumberByKid").isEmpty());
        for (auto *page : pages)
            delete page;
        QCOMPARE(KSingleton<KSchoolBusCenterWt>::_instance().parentWidget(), nullptr);
    }
};

int main(int argc, char *argv[])
{
    // The module's location page holds a web view.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Built after the attribute is set, because Qt needs context sharing chosen before the
    // application object exists.
    QApplication app(argc, argv);
    TestSchoolBusWall test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_schoolbuswall.moc"
