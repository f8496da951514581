// End to end on a real X display: the all-cameras wall asks the stand-in
// platform server for a kindergarten's cameras, whose addresses point at
// the stand-in QBMP server, and every cell shows the streamed picture.
#include "livestream.h"

#include "kmonitorallframe.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kfun.h"
#include "kshared/kplayerfacade.h"
#include "kshared/ksharedinit.h"
#include "kshared/kvideocellframe.h"
#include "platformserver.h"

#include <QApplication>
#include <QScreen>
#include <QSet>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

using namespace KMODMONITOR;
using KSHARED::KSingleton;
using vktest::PlatformServer;

namespace {

// A picture, not a plain, black or buffering frame: many colours on a grid.
int colours(const QImage &img)
{
    QSet<int> seen;
    // A border of 4 pixels is skipped and every sixth pixel is read in both directions. An image
    // with a side of 8 pixels or less yields no sample and so returns 0.
    for (int y = 4; y < img.height() - 4; y += 6)
        for (int x = 4; x < img.width() - 4; x += 6) {
            const QRgb p = img.pixel(x, y);
            // Only the top three bits of each channel are kept, so slight shades mostly fall
            // together and at most 512 values exist. Red 200, green 100, blue 50 become 6, 3 and
            // 1, packed as 384 + 24 + 1 = 409.
            seen.insert((qRed(p) >> 5) << 6 | (qGreen(p) >> 5) << 3 | (qBlue(p) >> 5));
        }
    return seen.size();
}

QImage grab(QWidget *w)
{
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    // Window 0 is the whole screen, hence the global coordinates. Reading the screen shows what is
    // really displayed, including anything drawn outside Qt's own painting, but also a window that
    // covers the widget.
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), w->width(), w->height())
        .toImage();
}

} // namespace

class TestMonitorLive : public QObject
{
    Q_OBJECT

    static constexpr int kCameras = 6;
    LiveStream stream;
    PlatformServer server;

private slots:
    void initTestCase()
    {
        // A failure here in initTestCase makes QtTest skip the test functions.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        QVERIFY(stream.start(qgetenv("LIVE_CLIP").toStdString(), 640, 360, 25.0));
        KSingleton<KSHARED::KSharedInit>::_instance().moduleInit();
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        server.setReply("/index/findCityByProvince", PlatformServer::Reply::envelope(0, "[]"));
        server.setReply("/education/getAllKindergartens",
                        PlatformServer::Reply::envelope(
                            0, "[{\"kindergartenId\":1000000,\"kindergartenName\":\"Sunny\"}]"));
        QByteArray list;
        for (int i = 1; i <= kCameras; ++i) {
            // The first marker is the comma, left empty for the first entry. Each camera gets an
            // address of its own, cam1 to cam6.
            list += QStringLiteral("%1{\"kindergartenId\":1000000,\"kindergartenName\":\"Sunny\","
                                   "\"channelNo\":1,\"channelName\":\"cam %2\",\"rtmpType\":2,"
                                   "\"videoUrl\":\"%3\",\"evrId\":-1}")
                        .arg(i > 1 ? QStringLiteral(",") : QString(), QString::number(i),
                             QString::fromStdString(stream.address("cam" + std::to_string(i))))
                        .toUtf8();
        }
        // The list is captured by value because the handler is called long after this function has
        // returned.
        server.setHandler("/video/listV2", [list](const PlatformServer::Request &r) {
            if (r.formValue("kid") != QLatin1String("1000000"))
                return PlatformServer::Reply::envelope(-1, "null", "unknown kindergarten");
            // The total is written out as 6 and has to change together with kCameras.
            return PlatformServer::Reply::envelope(
                0, "{\"total\":6,\"pageNum\":1,\"pages\":1,\"list\":[" + list + "]}");
        });
    }

    void cleanupTestCase()
    {
        // Jobs still in the pool get up to five seconds to end before the stream and then the
        // player library are taken down.
        QThreadPool::globalInstance()->waitForDone(5000);
        stream.stop();
        miravant_player_release();
    }

    void wallShowsPictures()
    {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background:#203040;"));
        auto *layout = new QVBoxLayout(&host);
        auto *page = new KMonitorAllFrame(&host);
        layout->addWidget(page);
        // Hidden explicitly, so that showing the host does not show the page too. The kindergarten
        // has arrived and the split is chosen before the page first appears.
        page->hide();
        page->enterFrame();
        QTRY_COMPARE(page->gartenCombo()->count(), 1);
        // Six cells for six cameras, so no cell stays without a stream.
        page->splitCombo()->setCurrentText(QStringLiteral("6"));
        host.setGeometry(50, 50, 900, 560);
        host.show();
        page->show();
        QApplication::setActiveWindow(&host);
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        const auto cells = page->videosFrame()->videoFrames();
        QCOMPARE(cells.size(), kCameras);
        for (auto *cell : cells)
            QTRY_COMPARE_WITH_TIMEOUT(cell->videoFrame()->currentDataState(), 7, 20000);
        // The state alone does not prove that a picture is on the screen, so the pixels are read
        // until at least 8 colours appear. The variable stands outside the macro so that the
        // failure text can give the last number seen.
        for (auto *cell : cells) {
            int seen = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((seen = colours(grab(cell->videoFrame()))) >= 8,
                                      qPrintable(cell->vedioInfor().channelName + ": "
                                                 + QString::number(seen) + " colours"),
                                      10000);
        }
        // Hidden, the wall lets its streams go.
        page->hide();
        // Checked without waiting: the cells must be gone by the time hide() returns.
        QCOMPARE(page->videosFrame()->videoFrames().size(), 0);
    }
};

QTEST_MAIN(TestMonitorLive)
#include "tst_monitorlive.moc"
