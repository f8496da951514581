// A user's walk through the real main window on a real X display without a
// window manager, page after page, each checked on the screen itself (the X
// root window read back, not the widgets painted again): a web tab shows its
// web page, not the widget page shown before it; the bus location page shows
// its own title, filters and button, not the page of another module that
// held a map before it; the bus maps highlight only the chosen bus after a
// refresh.
#include "clientstartup.h"
#include "kclientmainframe.h"
#include "kwindowgeometry.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/ktabitem.h"
#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kshared/kfun.h"
#include "kshared/kmapsettings.h"
#include "kshared/kplayerfacade.h"

#include "clienttest.h"
#include "mapstub.h"
#include "platformserver.h"
#include "windowwalk.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <atomic>

using vktest::matchingShare;
using vktest::PlatformServer;
using vktest::screenOf;

#define CLICK(widget) STEP(click(widget))
#define OPEN_MODULE(key) STEP(openModule(key))
#define OPEN_TAB(title) STEP(openTab(title))

namespace {

// The web engine starts slowly on a busy machine.
const int kWebTimeoutMs = 90000;
const int kPageTimeoutMs = 30000;

// Every player call succeeds and each camera reports pictures arriving, so
// the cells give the player their windows as in a real session.
std::atomic<int> g_lastPlayer{0};
const KSHARED::KPlayerFacade kPlayingFacade = {
    [] { return 0; },
    [] {},
    [](PlayerEventCallback) { return 1; },
    [](const char *, int, int) {
        const int id = ++g_lastPlayer;
        QMetaObject::invokeMethod(
            qApp, [id] { KSHARED::PlayerEventProc(id, 0, 7, nullptr); }, Qt::QueuedConnection);
        return id;
    },
    [](int) { return 0; },
    [](int, void *, int, int, int, int) { return 0; },
    [](int) { return 0; },
};

// The web tabs' page: one colour no widget page uses, edge to edge.
const QColor kWebColour(0xC0, 0x10, 0xB0);
const char kWebPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>walk</title><style>html,body{margin:0;height:100%;"
    "background:#C010B0}</style></head><body></body></html>";

// Share of the pixels of an image that are (nearly) the colour.
double shareOf(const QImage &image, const QColor &colour)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return 0;
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qRed(line[x]) - r) < 8 && qAbs(qGreen(line[x]) - g) < 8
                && qAbs(qBlue(line[x]) - b) < 8)
                ++hits;
    }
    return double(hits) / (qint64(image.width()) * image.height());
}

// The lettered markers on the map that do not show the plain style, as
// "label:style".
QStringList highlightedMarkers(QWebEnginePage *page)
{
    return vktest::evaluate(
               page, QStringLiteral(
                         "Array.from(document.querySelectorAll('#container [data-icon-style]'))"
                         ".filter(e => e.isConnected && e.getAttribute('data-icon-style') !== 'red')"
                         ".map(e => e.textContent + ':' + e.getAttribute('data-icon-style'))"))
        .toStringList();
}

// A click as the user makes it on the element a script finds in the page,
// in the middle of it.
void clickInPage(QWebEngineView *view, const QString &element)
{
    const QVariantList centre =
        vktest::evaluate(view->page(),
                         QStringLiteral("(function () { const e = %1;"
                                        " if (!e) return [];"
                                        " const r = e.getBoundingClientRect();"
                                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                             .arg(element))
            .toList();
    QVERIFY2(centre.size() == 2, qPrintable(element));
    QWidget *surface = view->focusProxy();
    QVERIFY(surface != nullptr);
    const QPoint at(qRound(centre.at(0).toDouble()), qRound(centre.at(1).toDouble()));
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestPageWalk : public QObject, vktest::WindowWalk
{
    Q_OBJECT

    PlatformServer server;
    vktest::ModalAnswers modals;
    KCLIENT::KClientMainFrame *window = nullptr;

    QWidget *visibleOf(const char *className)
    {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->inherits(className) && w->isVisible())
                return w;
        return nullptr;
    }
    QWidget *currentTabPage()
    {
        return child<QStackedWidget>(QStringLiteral("tabContantStackedWidget"))->currentWidget();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        KSHARED::SetPlayerFacade(&kPlayingFacade);
        // The style sheets of every module, as the program loads them.
        InitModules();
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        server.setReply(QStringLiteral("/index/getWebUrl"),
                        PlatformServer::Reply::envelope(
                            0, QByteArray("\"http://") + server.address().toLatin1() + "/walk/page\""));
        PlatformServer::Reply page = PlatformServer::Reply::json(kWebPage);
        page.headers = {{"Content-Type", "text/html;charset=UTF-8"}};
        server.setReply(QStringLiteral("/walk/page"), page);
        modals.install();
        STEP(showMainWindow(window, server.address()));
    }

    // The camera wall plays: its cells hand their windows to the player.
    void liveWall()
    {
        OPEN_MODULE("monitor");
        OPEN_TAB(QStringLiteral("园区视频列表"));
        STEP(showWall());
        QTRY_VERIFY_WITH_TIMEOUT(g_lastPlayer > 0, kPageTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleOf("KSHARED::KBaseVideoFrame")
                                     && visibleOf("KSHARED::KBaseVideoFrame")->internalWinId(),
                                 kPageTimeoutMs);
        keepScreen(QStringLiteral("wall"));
    }

    void cleanupTestCase()
    {
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        delete window;
    }

    // The monitor's bus map first, then the school bus's location page for
    // the first time: the page shows its own title, filters and buttons.
    void locationPageAfterTheMonitorsMap()
    {
        OPEN_MODULE("monitor");
        OPEN_TAB(QStringLiteral("校车监管"));
        CLICK(child<QPushButton>(QStringLiteral("buttonPositioning")));
        QWidget *current = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((current = visibleOf("KMODMONITOR::KSBSuperviseCurrentFrame")),
                                 kPageTimeoutMs);
        auto *monitorWeb = current->findChild<QWebEngineView *>();
        QTRY_COMPARE_WITH_TIMEOUT(monitorWeb->url(), QUrl("qrc:/file/current.jsp"), kWebTimeoutMs);
        keepScreen(QStringLiteral("monitor-map"));

        OPEN_MODULE("schoolbus");
        OPEN_TAB(QStringLiteral("校车实时定位"));
        QWidget *page = currentTabPage();
        QCOMPARE(page->objectName(), QStringLiteral("schoolbus#location"));
        auto *web = page->findChild<QWebEngineView *>();
        QTRY_COMPARE_WITH_TIMEOUT(web->url(), QUrl("qrc:/file/current.html"), kWebTimeoutMs);
        for (const char *name : {"labelTitleLocation", "cbGarten", "cbBus", "buttonSearch",
                                 "buttonAlarmRecord", "buttonRefresh"}) {
            QWidget *part = page->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(part != nullptr, name);
            QTRY_VERIFY_WITH_TIMEOUT(part->isVisible(), kPageTimeoutMs);
            if (!QTest::qWaitFor([&] { return matchingShare(window, part) > 0.9; }, kPageTimeoutMs)) {
                keepScreen(QStringLiteral("location"));
                QFAIL(qPrintable(QStringLiteral("%1 is not on the screen (%2 of it shown)")
                                     .arg(QLatin1String(name))
                                     .arg(matchingShare(window, part))));
            }
        }
        keepScreen(QStringLiteral("location"));
    }

    // A map page re-renders with the markers of its last rendering: after
    // a bus was chosen and the map refreshed, and another one chosen and
    // refreshed again, only the bus the page selects shows highlighted.
    void busMapsHighlightOneMarker_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("monitor, current bus positions") << "monitor";
        QTest::newRow("school bus, bus location") << "schoolbus";
    }

    void busMapsHighlightOneMarker()
    {
        QFETCH(QString, module);
        const bool monitor = module == QLatin1String("monitor");
        QWidget *page = nullptr;
        if (monitor) {
            OPEN_MODULE("monitor");
            OPEN_TAB(QStringLiteral("校车监管"));
            // Back to the bus list when an earlier step left a page open.
            while (QWidget *back = visibleNamed(QStringLiteral("buttonGoBack")))
                CLICK(back);
            CLICK(child<QPushButton>(QStringLiteral("buttonPositioning")));
            QTRY_VERIFY_WITH_TIMEOUT((page = visibleOf("KMODMONITOR::KSBSuperviseCurrentFrame")),
                                     kPageTimeoutMs);
        } else {
            OPEN_MODULE("schoolbus");
            OPEN_TAB(QStringLiteral("校车实时定位"));
            page = currentTabPage();
            if (!page->findChild<QWidget *>(QStringLiteral("pageLocation"))->isVisible())
                CLICK(page->findChild<QPushButton *>(QStringLiteral("buttonToLocation")));
            auto *gartens = page->findChild<QComboBox *>(QStringLiteral("cbGarten"));
            QTRY_VERIFY_WITH_TIMEOUT(gartens->findText(QStringLiteral("阳光幼儿园")) >= 0, kPageTimeoutMs);
            gartens->setCurrentIndex(gartens->findText(QStringLiteral("阳光幼儿园")));
        }
        auto *web = page->findChild<QWebEngineView *>();
        QVERIFY(web != nullptr);
        QWebEnginePage *map = web->page();
        QTRY_VERIFY_WITH_TIMEOUT(vktest::evaluate(map, QStringLiteral("!!window.markerList")).toBool(),
                                 kWebTimeoutMs);
        QPushButton *refresh = page->findChild<QPushButton *>(QStringLiteral("buttonRefresh"));
        QVERIFY(refresh != nullptr);
        // Every answer is rendered twice, at once and a second later; a
        // step waits for both, as the second selects the first bus again.
        int renders = vktest::callsOf(map, QStringLiteral("render")).size();
        auto refreshMap = [&] {
            CLICK(refresh);
            renders += 2;
            QTRY_VERIFY_WITH_TIMEOUT(vktest::callsOf(map, QStringLiteral("render")).size() >= renders,
                                     kWebTimeoutMs);
        };
        if (monitor) {
            // The page asks once it has loaded.
            renders = 2;
            QTRY_VERIFY_WITH_TIMEOUT(vktest::callsOf(map, QStringLiteral("render")).size() >= renders,
                                     kWebTimeoutMs);
        } else {
            STEP(refreshMap());
        }
        auto pick = [&](int index) {
            // The monitor's page lists the buses beside the map; the school
            // bus's shows the map alone, so its marker is chosen.
            if (monitor) {
                STEP(clickInPage(web, QStringLiteral("document.querySelectorAll('#myList li')[%1]").arg(index)));
            } else {
                // The map's surface takes no synthetic button press here
                // (the pointer's hover reaches it): the marker gets the
                // click in the page.
                vktest::evaluate(map, QStringLiteral("Array.from(document.querySelectorAll("
                                                     "'#container [data-icon-style]')).find(e => "
                                                     "e.textContent === '%1').click()")
                                          .arg(QChar('A' + index)));
            }
            QTRY_COMPARE_WITH_TIMEOUT(
                vktest::evaluate(map, QStringLiteral("markerList.getSelectedDataIndex()")).toInt(), index,
                kWebTimeoutMs);
        };
        const QList<int> picks = monitor ? QList<int>{2, 1} : QList<int>{1, 1};
        for (int index : picks) {
            STEP(pick(index));
            QCOMPARE(highlightedMarkers(map), QStringList{QString(QChar('A' + index)) + ":purple"});
            STEP(refreshMap());
        }
        keepScreen(QStringLiteral("markers-") + module);
        QCOMPARE(vktest::evaluate(map, QStringLiteral("markerList.getSelectedDataIndex()")).toInt(), 0);
        QCOMPARE(highlightedMarkers(map), QStringList{QStringLiteral("A:purple")});
    }

    // The school bus's alarm records left open, then a web tab of another
    // module: the tab shows its web page.
    void webTabAfterTheAlarmRecords_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("tab");
        QTest::addRow("health, body temperatures") << "health" << QStringLiteral("体温测量记录");
        QTest::addRow("statistics, body temperatures") << "data" << QStringLiteral("体温测量统计");
    }

    void webTabAfterTheAlarmRecords()
    {
        QFETCH(QString, module);
        QFETCH(QString, tab);
        OPEN_MODULE("schoolbus");
        OPEN_TAB(QStringLiteral("校车实时定位"));
        QWidget *alarmPage = child<QWidget>(QStringLiteral("pageAlarmRecord"));
        if (!alarmPage->isVisible()) {
            CLICK(child<QPushButton>(QStringLiteral("buttonAlarmRecord")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(alarmPage->isVisible(), kPageTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(matchingShare(window, alarmPage) > 0.9, kPageTimeoutMs);
        keepScreen(QStringLiteral("alarms-") + module);

        OPEN_MODULE(module.toLatin1().constData());
        OPEN_TAB(tab);
        auto *web = currentTabPage()->findChild<QWebEngineView *>();
        QVERIFY(web != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("walk"), kWebTimeoutMs);
        // Once loaded, the page is on the screen within moments; a picture
        // of another page there stays for good.
        if (!QTest::qWaitFor([&] { return shareOf(screenOf(web), kWebColour) > 0.9; },
                             kPageTimeoutMs)) {
            keepScreen(QStringLiteral("web-") + module);
            QFAIL(qPrintable(QStringLiteral("the web page is not on the screen (%1 of it shown)")
                                 .arg(shareOf(screenOf(web), kWebColour))));
        }
        keepScreen(QStringLiteral("web-") + module);
    }
};

QTEST_MAIN(TestPageWalk)
#include "test_pagewalk.moc"
