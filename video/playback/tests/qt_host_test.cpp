// The engine drawing into a native Qt widget, as the client's video cells
// host it (under Xvfb).
#include <QtTest>
#include <QWidget>

#include <atomic>

#include "QBSDKP/qbsdkp.h"
#include "testutil.h"

namespace {
// Atomic because the engine reports from its render thread while the test waits on its own.
std::atomic<int> g_bitmaps{0};
void onState(int, int type) {
  if (type == QBSP_STATE_BITMAP_READY) ++g_bitmaps;
}
}  // namespace

class QtHostTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QBSP_InitSDK());
    QBSP_SetCallBack(nullptr, &onState);
  }
  void cleanupTestCase() { QBSP_ReleaseSDK(); }

  void solidStreamInNativeWidgetFollowsResize() {
    QWidget cell;
    // Gives the cell a window of its own, whose id the engine can draw into.
    cell.setAttribute(Qt::WA_NativeWindow);
    cell.resize(320, 240);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));

    const int player = QBSP_CreatePlayer();
    QVERIFY(player >= 0);
    // 50 fps is 20 ms a frame, the same pace as the feed timer.
    auto h = testutil::header(1, 320, 240, 50, 1);
    QVERIFY(QBSP_OpenStream(player, h.data(), 96));
    QbspRect r{0, 0, 320, 240};
    const int view = QBSP_CreateVideoPreview(
        player, reinterpret_cast<void*>(static_cast<uintptr_t>(cell.winId())), &r, true);
    QCOMPARE(view, 0);

    auto aus = annexb::accessUnits(annexb::readFile(testutil::fixture("red_320x240.h264")), false);
    QVERIFY(!aus.empty());
    size_t next = 0;
    // Frames arrive every 20 ms from a timer, like a stream client's.
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
      // The clip loops, while next goes on rising as the time stamp.
      const auto& au = aus[next % aus.size()];
      QBSP_WriteToStreamOneFrame(player, testutil::isKey(au, false) ? 1 : 2, au.data(),
                                 static_cast<int>(au.size()), next, next);
      ++next;
    });
    feed.start(20);

    std::vector<uint8_t> buf(320 * 240 * 4);
    // The count is taken before the request, so a quick answer is not missed. qWaitFor keeps the
    // event loop running, and with it the feed timer.
    auto readBack = [&] {
      const int before = g_bitmaps;
      std::fill(buf.begin(), buf.end(), 0);
      QBSP_GetBitmap(player, view, buf.data());
      return QTest::qWaitFor([&] { return g_bitmaps > before; }, 10000);
    };
    auto pixel = [&](int x, int y) {
      // Rows are 320 pixels of 4 bytes, whatever the window's size: (160, 120) is at byte 154240.
      const size_t o = (static_cast<size_t>(y) * 320 + x) * 4;
      return QColor(buf[o], buf[o + 1], buf[o + 2]);
    };
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto grey = [](QColor c) { return c.red() == 33 && c.green() == 33 && c.blue() == 33; };

    QVERIFY(readBack());
    QVERIFY(red(pixel(160, 120)));
    QVERIFY(red(pixel(2, 2)));

    // The cell grows taller; with the ratio kept the picture is centred.
    cell.resize(320, 400);
    QTRY_COMPARE(cell.height(), 400);
    QbspRect tall{0, 0, 320, 400};
    QVERIFY(QBSP_SetViewPreview(player, view, &tall, true));
    QVERIFY(QBSP_SetViewRatioPreview(player, view, true));
    bool letterboxed = false;
    // At 320 x 240 inside 320 x 400 the picture starts at row (400 - 240) / 2 = 80, so row 40 is
    // background and row 200 picture. Early read-backs may still show the old geometry, hence the
    // repeats.
    for (int i = 0; i < 200 && !letterboxed; ++i) {
      QVERIFY(readBack());
      letterboxed = grey(pixel(160, 40)) && red(pixel(160, 200));
    }
    QVERIFY(letterboxed);

    // The timer writes to the player, so it stops before the player is released.
    feed.stop();
    QVERIFY(QBSP_ReleaseVideoPreview(player, view));
    QVERIFY(QBSP_ReleasePlayer(player));
  }
};

QTEST_MAIN(QtHostTest)
#include "qt_host_test.moc"
