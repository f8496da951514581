// End to end on a real X display: the stand-in QBMP server streams a clip,
// a video cell of a small host window plays it through the real player
// facade, and a grab of the screen where the cell is shows the picture (not
// black, not the buffering picture), also after the cell was lent to a
// full-screen window and given back. The cell and the engine write their
// view events to a trace file; a failed check prints its last lines and
// what the X server holds for the cell's window.
#include "livestream.h"

#include "kshared/kbasevideomaskframe.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"
#include "kshared/ksharedsignals.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

#include <time.h>

#include <mutex>
#include <thread>
#include <vector>

#ifdef LIVECELL_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace KSHARED;

namespace {

// Bounds of the waits for a picture on the screen: generous, so a busy
// machine only makes the test slower.
constexpr int kPictureWaitMs = 20000;

struct PictureCheck
{
    int colours = 0;     // distinct colours on a sampling grid (coarse)
    double dark = 0.0;   // share of near-black samples
    double cellGrey = 0.0; // share of samples of the cell's own colour
};

PictureCheck inspect(const QImage &img)
{
    PictureCheck c;
    QSet<int> colours;
    int samples = 0, dark = 0, grey = 0;
    for (int y = 4; y < img.height() - 4; y += 6) {
        for (int x = 4; x < img.width() - 4; x += 6) {
            const QRgb p = img.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            colours.insert((r >> 5) << 6 | (g >> 5) << 3 | (b >> 5));
            if (r + g + b < 60)
                ++dark;
            if (qAbs(r - 0xD0) < 6 && qAbs(g - 0xD1) < 6 && qAbs(b - 0xDD) < 6)
                ++grey;
            ++samples;
        }
    }
    c.colours = colours.size();
    c.dark = samples ? double(dark) / samples : 1.0;
    c.cellGrey = samples ? double(grey) / samples : 1.0;
    return c;
}

// Mean difference of two pictures brought to 16 by 12, over their upper
// part: the test pattern's bars stay where they are, so the same picture at
// the same scale differs little, a cut-out or stretched one a lot. The
// lower part is left out: its colour band scrolls with time, so two grabs
// of the right picture taken apart (a busy machine grabs slowly) would
// differ there.
double difference(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return 255;
    const QImage sa = a.copy(0, 0, a.width(), a.height() * 7 / 10)
                          .scaled(16, 12)
                          .convertToFormat(QImage::Format_RGB32);
    const QImage sb = b.copy(0, 0, b.width(), b.height() * 7 / 10)
                          .scaled(16, 12)
                          .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = sa.pixel(x, y), q = sb.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return sum / (16 * 12 * 3);
}

// Mean difference of the lower parts of two pictures brought to 16 by 4:
// the test pattern's colour band there scrolls, so a live picture changes
// between two grabs taken apart and a still one does not.
double lowerDifference(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 0;
    const int top = a.height() * 7 / 10;
    const QImage sa = a.copy(0, top, a.width(), a.height() - top)
                          .scaled(16, 4)
                          .convertToFormat(QImage::Format_RGB32);
    const QImage sb = b.copy(0, top, b.width(), b.height() - top)
                          .scaled(16, 4)
                          .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = sa.pixel(x, y), q = sb.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return sum / (16 * 4 * 3);
}

// Waits until check() holds, calling it once per turn of the event loop and
// never again after it held: the checks below grab the screen and keep
// state, so a check that held must not be asked once more (a QTRY macro
// asks again after its loop, and a single unlucky grab then fails it).
template <typename F>
bool waitUntil(F check, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (check())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
}

// The cell's shows held back, as a busy render thread holds back the
// engine's first picture: the window keeps what Qt drew into it last.
struct HeldShows
{
    bool held = false;
    bool pending = false;
    int player = 0;
    void *window = nullptr;
    int rect[4] = {0, 0, 0, 0};
};
HeldShows g_shows;

int heldShow(int player, void *window, int left, int top, int right, int bottom)
{
    if (!g_shows.held)
        return miravant_player_show(player, window, left, top, right, bottom);
    g_shows.pending = true;
    g_shows.player = player;
    g_shows.window = window;
    g_shows.rect[0] = left;
    g_shows.rect[1] = top;
    g_shows.rect[2] = right;
    g_shows.rect[3] = bottom;
    return 0;
}

void releaseShows()
{
    g_shows.held = false;
    if (g_shows.pending)
        miravant_player_show(g_shows.player, g_shows.window, g_shows.rect[0], g_shows.rect[1],
                             g_shows.rect[2], g_shows.rect[3]);
    g_shows.pending = false;
}

// The player's report that video arrives held back too, so the buffering
// picture is surely on the screen first. The facade reports on its own
// thread.
struct HeldReports
{
    std::mutex lock;
    bool held = false;
    struct Report
    {
        int player, type, code;
    };
    std::vector<Report> pending;
};
HeldReports g_reports;
PlayerEventCallback g_cellCallback = nullptr;

void heldReport(int player, int type, int code, const char *json)
{
    // Under the lock, and queued behind a held report: the cell gets the
    // reports in the facade's order.
    std::lock_guard<std::mutex> g(g_reports.lock);
    if (g_reports.held && (!g_reports.pending.empty() || (type == 0 && code == 7))) {
        g_reports.pending.push_back({player, type, code});
        return;
    }
    g_cellCallback(player, type, code, json);
}

int heldRegister(PlayerEventCallback callback)
{
    g_cellCallback = callback;
    return miravant_player_register_callback(callback ? &heldReport : nullptr);
}

void releaseReports()
{
    std::lock_guard<std::mutex> g(g_reports.lock);
    g_reports.held = false;
    // From a thread of their own, as the facade reports: from the GUI
    // thread a report would reach the cell at once, ahead of earlier ones
    // still queued for it.
    std::thread([] {
        for (const auto &r : g_reports.pending)
            g_cellCallback(r.player, r.type, r.code, "");
    }).join();
    g_reports.pending.clear();
}

const KPlayerFacade kHoldingFacade = {
    &miravant_player_init,       &miravant_player_release,    &heldRegister,
    &miravant_player_connect,    &miravant_player_disconnect, &heldShow,
    &miravant_player_hide,
};

} // namespace

class TestLiveCell : public QObject
{
    Q_OBJECT

    LiveStream stream;
    QWidget *host = nullptr;
    QVBoxLayout *hostLayout = nullptr;
    KVideoCellFrame *cell = nullptr;
    int m_grabs = 0;
    QImage m_smallPicture;
    QString m_tracePath;

    // A line of the test's own in the trace, on the clock the cell and the
    // engine write with.
    void note(const QString &text)
    {
        QFile f(m_tracePath);
        if (m_tracePath.isEmpty() || !f.open(QIODevice::Append | QIODevice::Text))
            return;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        f.write(QStringLiteral("%1.%2 test %3\n")
                    .arg(qlonglong(ts.tv_sec))
                    .arg(ts.tv_nsec / 1000000, 3, 10, QLatin1Char('0'))
                    .arg(text)
                    .toUtf8());
    }

    // What the X server holds for the cell's video window and the windows
    // above it, beside what Qt thinks.
    QString describeWindows()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        const QPoint g = f->mapToGlobal(QPoint(0, 0));
        QString out = QStringLiteral("Qt: video window %1 at %2,%3 (screen %4,%5) %6x%7, "
                                     "visible %8\n")
                          .arg(f->winId(), 0, 16)
                          .arg(f->x())
                          .arg(f->y())
                          .arg(g.x())
                          .arg(g.y())
                          .arg(f->width())
                          .arg(f->height())
                          .arg(f->isVisible());
#ifdef LIVECELL_HAVE_XCB
        // A connection of its own: Qt's may still hold requests not sent.
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_window_t w = static_cast<xcb_window_t>(f->winId());
        for (int depth = 0; depth < 4 && w && c && !xcb_connection_has_error(c); ++depth) {
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            auto *geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            auto *t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            out += QStringLiteral("X: window %1 at %2,%3 %4x%5, map state %6, parent %7\n")
                       .arg(w, 0, 16)
                       .arg(geo ? geo->x : -1)
                       .arg(geo ? geo->y : -1)
                       .arg(geo ? geo->width : -1)
                       .arg(geo ? geo->height : -1)
                       .arg(a ? a->map_state : -1)
                       .arg(t ? t->parent : 0, 0, 16);
            w = t ? t->parent : 0;
            free(a);
            free(geo);
            free(t);
        }
        if (c)
            xcb_disconnect(c);
#endif
        return out;
    }

    // For a failed check: prints the last lines of the view trace and the
    // windows (line by line: a check's own message is cut at 1 kB), and
    // answers false, so a check reads QVERIFY2(held || printTrace(), what).
    bool printTrace()
    {
        QStringList lines;
        QFile f(m_tracePath);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int keep = 150;
        qInfo().noquote() << QStringLiteral("--- view trace, last %1 of %2 lines (%3):")
                                 .arg(qMin(keep, lines.size()))
                                 .arg(lines.size())
                                 .arg(m_tracePath);
        for (const QString &line : lines.mid(qMax(0, lines.size() - keep)))
            qInfo().noquote() << line;
        qInfo().noquote() << "--- windows:";
        for (const QString &line : describeWindows().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            qInfo().noquote() << line;
        return false;
    }

    // The reference for later checks: the stream's picture at the cell's
    // size. Only a live picture counts: its upper part stays while the
    // colour band of its lower part moves. A picture that is merely there
    // and steady is not enough: until the engine's first picture arrives
    // the window keeps the buffering picture Qt drew last, which has enough
    // colours to pass for a picture and never changes.
    bool takeReference(int ms, int maxGrabs)
    {
        QDeadlineTimer deadline(ms);
        QImage first;
        for (int grabs = 0; grabs < maxGrabs && !deadline.hasExpired(); ++grabs) {
            if (grabs > 0)
                QTest::qWait(50);
            const QImage now = grabVideo();
            if (!isPicture(inspect(now))) {
                first = QImage();
                continue;
            }
            if (first.isNull() || difference(now, first) >= 15) {
                first = now;
                continue;
            }
            if (lowerDifference(now, first) > 10) {
                m_smallPicture = now;
                note(QStringLiteral("reference taken after %1 grabs").arg(grabs + 1));
                return true;
            }
        }
        note(QStringLiteral("no reference in %1 ms or %2 grabs").arg(ms).arg(maxGrabs));
        return false;
    }

    QImage grabVideo()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        const QPoint p = f->mapToGlobal(QPoint(0, 0));
        // The root window holds what the player drew into the cell's window.
        const QImage img = QGuiApplication::primaryScreen()
                               ->grabWindow(0, p.x(), p.y(), f->width(), f->height())
                               .toImage();
        // For a look at what was on the screen when a check fails.
        const QString dir = qEnvironmentVariable("LIVE_GRAB_DIR");
        if (!dir.isEmpty())
            img.save(dir + QStringLiteral("/grab-%1.png").arg(++m_grabs));
        return img;
    }
    bool showsPicture(PictureCheck *last)
    {
        const QImage img = grabVideo();
        *last = inspect(img);
        return isPicture(*last);
    }
    static bool isPicture(const PictureCheck &c)
    {
        return c.colours >= 8 && c.dark < 0.5 && c.cellGrey < 0.2;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        QVERIFY(stream.start(qgetenv("LIVE_CLIP").toStdString(), 640, 360, 25.0));
        // The trace goes where the test's other files go; the cell and the
        // engine open it at their first line, after this.
        m_tracePath = qEnvironmentVariable("VK_VIEW_TRACE");
        if (m_tracePath.isEmpty()) {
            m_tracePath = QDir(qEnvironmentVariable("VK_TEST_ROOT", QDir::tempPath()))
                              .filePath(QStringLiteral("view-trace-%1.log")
                                            .arg(QCoreApplication::applicationPid()));
            qputenv("VK_VIEW_TRACE", QFile::encodeName(m_tracePath));
        }
        SetPlayerFacade(&kHoldingFacade);
        KSingleton<KSharedInit>::_instance().moduleInit();
        host = new QWidget;
        host->setStyleSheet(QStringLiteral("background:#203040;"));
        hostLayout = new QVBoxLayout(host);
        cell = new KVideoCellFrame(KBaseVideoFrame::UnImportant, host);
        hostLayout->addWidget(cell);
        host->setGeometry(100, 100, 500, 420);
        host->show();
        QApplication::setActiveWindow(host);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QTRY_VERIFY(QApplication::activeWindow() != nullptr);
    }

    // A check that failed with something held back lets it go, so the
    // next test function starts as usual.
    void cleanup()
    {
        releaseReports();
        releaseShows();
    }

    void cleanupTestCase()
    {
        delete host;
        stream.stop();
        miravant_player_release();
    }

    void cellShowsTheStream()
    {
        KVideo v;
        v.url = QString::fromStdString(stream.address());
        v.channelNo = 1;
        v.channelName = QStringLiteral("Gate");
        v.kindergartenName = QStringLiteral("Sunny");
        // A busy machine: the engine draws its first picture late. The
        // cell's shows are held back until the reference has been looked
        // for, so the window keeps the buffering picture meanwhile; the
        // report that video arrives is held until that picture is on the
        // screen.
        g_shows.held = true;
        {
            std::lock_guard<std::mutex> g(g_reports.lock);
            g_reports.held = true;
        }
        cell->setVideoInfo(v);
        KBaseVideoFrame *f = cell->videoFrame();
        QVERIFY(f->currentPlayerId() > 0);
        QVERIFY(f->warningLabel()->isVisible()); // buffering first
        // The spinner with the overlay's button passes for a picture (on
        // most of its turns; a very busy machine may not show it in time,
        // and the check below holds all the same).
        const bool buffering = waitUntil([&] { return isPicture(inspect(grabVideo())); },
                                         kPictureWaitMs / 4);
        note(buffering ? QStringLiteral("the buffering picture passes for a picture")
                       : QStringLiteral("no buffering picture seen"));
        releaseReports();
        QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, 20000);
        QVERIFY(!f->warningLabel()->isVisible());
        QVERIFY(f->mask()->isVisible());
        QVERIFY(!f->mask()->buttonImportentOp()->isHidden());
        QVERIFY(g_shows.pending);
        note(QStringLiteral("shows held back: the engine has drawn nothing"));
        const bool noReferenceYet = !takeReference(60000, 10);
        QVERIFY2(noReferenceYet || printTrace(), "a reference was taken before the engine drew");
        note(QStringLiteral("shows let through"));
        releaseShows();

        PictureCheck last;
        const bool shown = waitUntil([&] { return showsPicture(&last); }, kPictureWaitMs);
        QVERIFY2(shown || printTrace(), qPrintable(QStringLiteral("colours %1 dark %2 grey %3")
                                                       .arg(last.colours)
                                                       .arg(last.dark)
                                                       .arg(last.cellGrey)));
        // The reference for the checks after full screen and after the
        // host's thousand changes.
        const bool referenceTaken = takeReference(kPictureWaitMs, INT_MAX);
        QVERIFY2(referenceTaken || printTrace(), "no live picture to take as the reference");
    }

    void pictureComesBackAfterFullScreen()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        QVERIFY(f->currentDataState() == 7);
        // What the client shell does: lend the cell to its full-screen page,
        // tell the cells the window moved, then give it back.
        QWidget page;
        auto *pageLayout = new QHBoxLayout(&page);
        page.setGeometry(0, 0, 1000, 800);
        cell->hide();
        pageLayout->addWidget(cell);
        cell->show();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        emit KSingleton<KSharedSignals>::_instance().signalMainFrameMoved();
        PictureCheck last;
        const bool bigShown = waitUntil([&] { return showsPicture(&last); }, kPictureWaitMs);
        QVERIFY2(bigShown || printTrace(), qPrintable(QString::number(last.colours)));
        QVERIFY(f->width() > 600); // really the big one

        cell->hide();
        pageLayout->removeWidget(cell);
        cell->setParent(host);
        hostLayout->addWidget(cell);
        cell->show();
        page.hide();
        QApplication::setActiveWindow(host);
        emit KSingleton<KSharedSignals>::_instance().signalMainFrameMoved();
        const bool smallShown = waitUntil([&] { return showsPicture(&last); }, kPictureWaitMs);
        QVERIFY2(smallShown || printTrace(), qPrintable(QString::number(last.colours)));
        QVERIFY(f->width() < 500);
        QVERIFY2(!m_smallPicture.isNull(), "no reference picture from the first test");
        // At the cell's size again, not a part of the full-screen picture.
        double diff = 0;
        const bool atCellSize = waitUntil(
            [&] { return (diff = difference(grabVideo(), m_smallPicture)) < 30; }, kPictureWaitMs);
        QVERIFY2(atCellSize || printTrace(), qPrintable(QStringLiteral("difference %1").arg(diff)));
    }

    // A host that hides, shows and resizes the cell as fast as it can, far
    // faster than the player's render thread works: the cell ends with a
    // live picture at its own size, not a still one or none.
    void pictureMovesAfterAThousandHidesShowsAndResizes()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, 20000);
        const QSize size = cell->size();
        for (int i = 0; i < 1000; ++i) {
            cell->hide();
            cell->show();
            cell->resize(size.width() - 1 - i % 50, size.height() - 1 - i % 40);
        }
        cell->resize(size);
        QVERIFY(f->currentDataState() == 7);

        // The engine works through what the loop left it; then the picture
        // is the stream's at the cell's size, and it moves.
        constexpr int kCatchUpMs = 60000;
        QVERIFY2(!m_smallPicture.isNull(), "no reference picture from the first test");
        double diff = 0;
        QImage first;
        const bool caughtUp = waitUntil(
            [&] {
                first = grabVideo();
                return (diff = difference(first, m_smallPicture)) < 30;
            },
            kCatchUpMs);
        QVERIFY2(caughtUp || printTrace(), qPrintable(QStringLiteral("difference %1").arg(diff)));
        QVERIFY(isPicture(inspect(first)));
        double moved = 0;
        const bool moves = waitUntil(
            [&] { return (moved = lowerDifference(grabVideo(), first)) > 10; }, kPictureWaitMs);
        QVERIFY2(moves || printTrace(), qPrintable(QStringLiteral("moved %1").arg(moved)));
    }

    // The server goes away (closed or killed): the cell shows its error
    // picture on the screen, not the last picture frozen under the
    // player's view. Last, since the stream is gone afterwards.
    void errorPictureWhenTheStreamEnds()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, 20000);
        // The live picture, not one left over: the same check as the
        // reference's.
        const QImage reference = m_smallPicture;
        const bool liveTaken = takeReference(kPictureWaitMs, INT_MAX);
        QVERIFY2(liveTaken || printTrace(), "no live picture");
        const QImage live = m_smallPicture;
        m_smallPicture = reference;

        stream.stop();
        QTRY_VERIFY_WITH_TIMEOUT(f->currentDataState() >= 2 && f->currentDataState() <= 4, 20000);
        QVERIFY(f->warningLabel()->isVisible());
        // What Qt draws for the cell now: the error picture on the host's
        // ground (the overlay's small button aside).
        QImage expected(f->size(), QImage::Format_RGB32);
        expected.fill(QColor(0x20, 0x30, 0x40));
        f->render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(difference(expected, live) > 30);
        double diff = 0;
        const bool errorShown = waitUntil(
            [&] { return (diff = difference(grabVideo(), expected)) < 8; }, kPictureWaitMs);
        QVERIFY2(errorShown || printTrace(), qPrintable(QStringLiteral("difference %1").arg(diff)));
    }
};

QTEST_MAIN(TestLiveCell)
#include "test_livecell.moc"
