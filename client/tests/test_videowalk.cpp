// A user's walk through the camera cells of the real main window on a real
// X display without a window manager, with the real player facade: the live
// cameras stream from a stand-in QBMP server, the failing ones point at a
// port that closes every connection at once. What the user sees is read back
// from the X screen (the root window), not painted again from the widgets:
// a camera removed from the important-areas wall leaves its cell blank, full
// screen of a camera without video shows its whole page, and the cells of an
// 18-way split show the whole error picture.
#include "livestream.h"

#include "clientstartup.h"
#include "kclientmainframe.h"
#include "kwindowgeometry.h"

#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kmonitorsinglemaskframe.h"
#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
#include "kshared/kfun.h"
#include "kshared/kmapsettings.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktabbutton.h"
#include "kshared/kvideocellframe.h"

#include "clienttest.h"
#include "platformserver.h"
#include "windowwalk.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <thread>

#include <xcb/xcb.h>

using KSHARED::KBaseVideoFrame;
using KSHARED::KVideoCellFrame;
using vktest::matchingShare;
using vktest::PlatformServer;
using vktest::screenOf;

namespace {

const int kPageTimeoutMs = 30000;
// A stream's first picture, or its failure, on a busy machine.
const int kVideoTimeoutMs = 40000;

// The stream's test pattern, not the buffering or background picture Qt
// drew before (grey, white, a small red button): mostly vivid colours.
bool isPicture(const QImage &img)
{
    int samples = 0, vivid = 0;
    for (int y = 2; y < img.height() - 2; y += 4)
        for (int x = 2; x < img.width() - 2; x += 4) {
            const QColor c = img.pixelColor(x, y);
            const int hi = qMax(c.red(), qMax(c.green(), c.blue()));
            const int lo = qMin(c.red(), qMin(c.green(), c.blue()));
            ++samples;
            if (hi - lo > 100)
                ++vivid;
        }
    return samples > 0 && vivid * 2 > samples;
}

// Share of the pixels of two pictures (cut to their common size) that differ
// visibly.
double differentShare(const QImage &a, const QImage &b)
{
    const int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
    if (w <= 0 || h <= 0)
        return 1;
    qint64 differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 24 || qAbs(qGreen(p) - qGreen(q)) > 24
                || qAbs(qBlue(p) - qBlue(q)) > 24)
                ++differ;
        }
    return double(differ) / (qint64(w) * h);
}

// The red cross of the error picture: the box around its red pixels.
QRect redBox(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 128 && c.red() > 150 && c.green() < 110 && c.blue() < 110)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Near black: the background of a video without a picture in the single
// view.
bool isBlack(const QColor &c)
{
    return qMax(c.red(), qMax(c.green(), c.blue())) < 40;
}

// The four corners of a video (inside its border) are black; else says
// which colour one shows.
bool cornersBlack(const QImage &img, QString *why)
{
    const int inset = 8, side = 24;
    for (const QPoint corner : {QPoint(inset, inset), QPoint(img.width() - inset - side, inset),
                                QPoint(inset, img.height() - inset - side),
                                QPoint(img.width() - inset - side, img.height() - inset - side)})
        for (int y = corner.y(); y < corner.y() + side; y += 4)
            for (int x = corner.x(); x < corner.x() + side; x += 4)
                if (!isBlack(img.pixelColor(x, y))) {
                    *why = QStringLiteral("%1 at %2,%3, not black")
                               .arg(img.pixelColor(x, y).name())
                               .arg(x)
                               .arg(y);
                    return false;
                }
    return true;
}

// The live clip's test pattern shown whole in the picture, scaled to it:
// its black bar is the left eighth of a row near the bottom (away from the
// buttons over the video) and its white bar the right eighth; under the black bar the rainbow band runs from three
// quarters down to seven eighths, with black below it to the bottom.
// A picture drawn at another size or cut shows them elsewhere.
bool showsClipWhole(const QImage &img, QString *why)
{
    const int w = img.width(), h = img.height();
    if (w < 64 || h < 64) {
        *why = QStringLiteral("too small");
        return false;
    }
    const auto white = [](const QColor &c) {
        return qMin(c.red(), qMin(c.green(), c.blue())) > 200;
    };
    const int row = h * 95 / 100;
    int blackEnd = 0;
    while (blackEnd < w && isBlack(img.pixelColor(blackEnd, row)))
        ++blackEnd;
    int whiteStart = w;
    while (whiteStart > 0 && white(img.pixelColor(whiteStart - 1, row)))
        --whiteStart;
    const int column = blackEnd / 2;
    int bandStart = h / 2;
    while (bandStart < h && isBlack(img.pixelColor(column, bandStart)))
        ++bandStart;
    int bandEnd = bandStart;
    while (bandEnd < h && !isBlack(img.pixelColor(column, bandEnd)))
        ++bandEnd;
    int blackBelow = bandEnd;
    while (blackBelow < h && isBlack(img.pixelColor(column, blackBelow)))
        ++blackBelow;
    const int dx = qMax(3, w / 40), dy = qMax(3, h / 40);
    const bool whole = qAbs(blackEnd - w / 8) <= dx && qAbs(whiteStart - w * 7 / 8) <= dx
        && qAbs(bandStart - h * 3 / 4) <= dy && qAbs(bandEnd - h * 7 / 8) <= dy
        && blackBelow >= h - dy;
    if (!whole)
        *why = QStringLiteral("black bar to x %1 (not %2), white bar from x %3 (not %4), band "
                              "from y %5 to %6 (not %7 to %8), black below to y %9 (not %10)")
                   .arg(blackEnd)
                   .arg(w / 8)
                   .arg(whiteStart)
                   .arg(w * 7 / 8)
                   .arg(bandStart)
                   .arg(bandEnd)
                   .arg(h * 3 / 4)
                   .arg(h * 7 / 8)
                   .arg(blackBelow)
                   .arg(h);
    return whole;
}

// A player's report as the facade sends it: through the registered
// callback, from a thread of its own.
void report(int player, int state)
{
    std::thread([=] { KSHARED::PlayerEventProc(player, 0, state, nullptr); }).join();
}

// A camera server that closes every connection at once: its streams fail.
class ClosingServer : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket socket;
        socket.setSocketDescriptor(descriptor);
        socket.abort();
    }
};

} // namespace

class TestVideoWalk : public QObject, vktest::WindowWalk
{
    Q_OBJECT

    LiveStream stream;
    ClosingServer closing;
    PlatformServer server;
    vktest::ModalAnswers modals;
    KCLIENT::KClientMainFrame *window = nullptr;
    // The user's important cameras as the server keeps them.
    QJsonArray follows;
    int nextEvrId = 700;
    // The school-bus cameras, all without video.
    QJsonArray busCameras;

    // A tab of the page's own tab bar.
    void openPageTab(const QString &title)
    {
        QAbstractButton *found = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (auto *button : window->findChildren<KSHARED::KTabButton *>())
                    if (button->isVisible() && button->text() == title)
                        found = button;
                return found != nullptr;
            }(),
            kPageTimeoutMs);
        STEP(click(found));
    }
    // The shown wall's cells in the order of its keys: row by row.
    QList<KVideoCellFrame *> visibleCells()
    {
        QList<KVideoCellFrame *> cells;
        for (KVideoCellFrame *cell : window->findChildren<KVideoCellFrame *>())
            if (cell->isVisible())
                cells << cell;
        std::sort(cells.begin(), cells.end(), [](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapToGlobal(QPoint(0, 0)), pb = b->mapToGlobal(QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return cells;
    }
    // The wall shows `count` cells and the cameras of `names` in its first
    // ones; its cells then, in the order of their keys.
    QList<KVideoCellFrame *> wallShows(int count, const QStringList &names)
    {
        QList<KVideoCellFrame *> cells;
        (void)QTest::qWaitFor(
            [&] {
                cells = visibleCells();
                if (cells.size() != count)
                    return false;
                for (int i = 0; i < names.size(); ++i)
                    if (cells[i]->channelLabel()->text() != names[i])
                        return false;
                return true;
            },
            kPageTimeoutMs);
        QStringList shown;
        for (KVideoCellFrame *cell : cells)
            shown << cell->channelLabel()->text();
        const bool shows = cells.size() == count && shown.mid(0, names.size()) == names;
        [&] {
            QVERIFY2(shows, qPrintable(QStringLiteral("%1 cells show %2, not %3 cells showing %4")
                                           .arg(cells.size())
                                           .arg(shown.join(QLatin1Char(',')))
                                           .arg(count)
                                           .arg(names.join(QLatin1Char(',')))));
        }();
        return shows ? cells : QList<KVideoCellFrame *>();
    }
    // The cell shows its camera: a live picture on the screen, or the error
    // picture for a camera without video.
    void waitForCamera(KVideoCellFrame *cell, const QString &name, bool live)
    {
        QCOMPARE(cell->channelLabel()->text(), name);
        KBaseVideoFrame *f = cell->videoFrame();
        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, kVideoTimeoutMs);
            QVERIFY2(QTest::qWaitFor([&] { return isPicture(screenOf(f)); }, kVideoTimeoutMs),
                     qPrintable(name + QStringLiteral(" shows no live picture")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(f->showsErrorPicture() && f->warningLabel()->isVisible(),
                                     kVideoTimeoutMs);
        }
    }
    // A cell looks as a cell that never had a camera: the screen there is
    // the same as in `blank`, with nothing floating over it.
    bool looksBlank(KVideoCellFrame *cell, KVideoCellFrame *blank, double *diff)
    {
        *diff = differentShare(screenOf(cell->videoFrame()), screenOf(blank->videoFrame()));
        return *diff < 0.005 && !cell->videoFrame()->mask()->isVisible();
    }
    // What the engine does when it takes in a rectangle late: it sizes the
    // window it draws into to that rectangle, from its own connection to
    // the X server, behind the toolkit's back.
    static void engineSizesTheWindow(QWidget *widget, const QSize &size)
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        QVERIFY(c != nullptr && !xcb_connection_has_error(c));
        const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
        xcb_configure_window(c, static_cast<xcb_window_t>(widget->winId()),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        // A round trip: the server has done it; one on the toolkit's own
        // connection: the window's news has reached the toolkit, which
        // hands it on.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        QCursor::pos();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    QString liveAddress(int n) const
    {
        return QString::fromStdString(stream.address("cam" + std::to_string(n)));
    }
    QString failingAddress() const
    {
        QUrl address(liveAddress(99));
        address.setPort(closing.serverPort());
        return address.toString();
    }
    QJsonObject important(const QString &name, const QString &url)
    {
        return QJsonObject{{"kindergartenId", 1000001},
                           {"kindergartenName", QStringLiteral("阳光幼儿园")},
                           {"areaId", 101},
                           {"areaName", name},
                           {"channelNo", 1},
                           {"channelName", name},
                           {"deviceGuid", "DEV" + QString::number(nextEvrId)},
                           {"rtmpType", 2},
                           {"videoUrl", url},
                           {"evrId", nextEvrId++},
                           {"educationId", "E1"}};
    }
    // A page of cameras of the asked size, as the server cuts them; the
    // important list adds "count" for the page's counters.
    static QJsonObject pageOf(const QJsonArray &cameras, const PlatformServer::Request &request)
    {
        const int size = qMax(1, request.formValue(QStringLiteral("pageSize")).toInt());
        const int total = cameras.size();
        const int pages = qMax(1, (total + size - 1) / size);
        const int num = qBound(1, request.formValue(QStringLiteral("pageNum")).toInt(), pages);
        QJsonArray list;
        for (int i = (num - 1) * size; i < qMin(total, num * size); ++i)
            list.append(cameras.at(i));
        return QJsonObject{{"total", total},      {"pageNum", num},
                           {"pageSize", size},    {"pages", pages},
                           {"hasNextPage", num < pages}, {"list", list}};
    }
    PlatformServer::Reply followPage(const PlatformServer::Request &request) const
    {
        const QJsonObject result{
            {"pageInfo", pageOf(follows, request)},
            {"count", QJsonObject{{"kidNum", follows.isEmpty() ? 0 : 1}, {"total", follows.size()}}}};
        return PlatformServer::Reply::envelope(0, QJsonDocument(result).toJson(QJsonDocument::Compact));
    }
    PlatformServer::Reply removeFollow(const PlatformServer::Request &request)
    {
        const int evrId = request.formValue(QStringLiteral("evrId")).toInt();
        for (int i = 0; i < follows.size(); ++i)
            if (follows.at(i).toObject().value("evrId").toInt() == evrId) {
                follows.removeAt(i);
                return PlatformServer::Reply::envelope(0, "null");
            }
        return PlatformServer::Reply::envelope(-1, "null", QStringLiteral("没有这个关注"));
    }
    PlatformServer::Reply busPage(const PlatformServer::Request &request) const
    {
        const QJsonObject result{{"pageInfo", pageOf(busCameras, request)}};
        return PlatformServer::Reply::envelope(0, QJsonDocument(result).toJson(QJsonDocument::Compact));
    }

    // Full screen from a cell of the shown wall, by its maximise button.
    void maximiseCell(KVideoCellFrame *cell)
    {
        auto *page = child<QWidget>(QStringLiteral("pageFullScreen"));
        QTest::mouseMove(cell->videoFrame());
        KSHARED::KPushButton *max = cell->videoFrame()->mask()->buttonMax();
        QTRY_VERIFY_WITH_TIMEOUT(max->isVisible(), kPageTimeoutMs);
        STEP(click(max));
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible() && KSHARED::KMonitorSingleFrame::_instance().isVisible(),
                                 kPageTimeoutMs);
    }
    void quitFullScreen()
    {
        STEP(click(child<QPushButton>(QStringLiteral("quitFullScreenBtn"))));
        QTRY_VERIFY_WITH_TIMEOUT(!child<QWidget>(QStringLiteral("pageFullScreen"))->isVisible(),
                                 kPageTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        QVERIFY(stream.start(qgetenv("LIVE_CLIP").toStdString(), 640, 360, 25.0));
        QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
        // The style sheets of every module, as the program loads them; the
        // real player facade starts here.
        InitModules();
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        server.setHandler(QStringLiteral("/video/listFollowV2"),
                          [this](const PlatformServer::Request &r) { return followPage(r); });
        server.setHandler(QStringLiteral("/video/deleteFollow"),
                          [this](const PlatformServer::Request &r) { return removeFollow(r); });
        for (int n = 1; n <= 20; ++n)
            busCameras.append(QJsonObject{{"areaId", 200 + n},
                                          {"areaName", QStringLiteral("车头")},
                                          {"areaDescription", QStringLiteral("校车1号")},
                                          {"channelNo", n},
                                          {"channelName", QStringLiteral("车头 %1").arg(n)},
                                          {"deviceGuid", "12"},
                                          {"ip", "127.0.0.1"},
                                          {"port", QString::number(closing.serverPort())},
                                          {"rtmpType", 3}});
        server.setHandler(QStringLiteral("/busVideo/list"),
                          [this](const PlatformServer::Request &r) { return busPage(r); });
        modals.install();
        STEP(showMainWindow(window, server.address()));
    }

    void cleanupTestCase()
    {
        if (window) {
            QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
            delete window;
        }
        stream.stop();
    }

    // The user presses a camera's "−" on the important-areas wall: the
    // list comes again without it, and the cell it frees (the last one the
    // list filled) looks as a cell that never had a camera, whatever it
    // showed: no frozen picture, no error picture, no buttons. Reports that
    // the old players send late change nothing.
    void removedCameraLeavesItsCellBlank_data()
    {
        QTest::addColumn<QList<bool>>("live");
        QTest::addRow("a live camera removed, a live camera's cell freed") << QList<bool>{true, false, true};
        QTest::addRow("a camera without video removed, its cell freed") << QList<bool>{false, true, false};
    }

    void removedCameraLeavesItsCellBlank()
    {
        QFETCH(QList<bool>, live);
        follows = QJsonArray();
        QStringList names;
        for (int i = 0; i < live.size(); ++i) {
            names << QStringLiteral("重点 %1").arg(nextEvrId);
            follows.append(important(names.last(), live[i] ? liveAddress(i + 1) : failingAddress()));
        }
        STEP(openModule("monitor"));
        STEP(openTab(QStringLiteral("园区视频列表")));
        STEP(openPageTab(QStringLiteral("重点监控区域")));
        STEP(showWall());
        QList<KVideoCellFrame *> cells;
        STEP(cells = wallShows(8, names));
        for (int i = 0; i < live.size(); ++i)
            STEP(waitForCamera(cells[i], names[i], live[i]));
        KVideoCellFrame *unused = cells.last();
        QCOMPARE(unused->channelLabel()->text(), QString());
        keepScreen(QString::fromLatin1(QTest::currentDataTag()) + " before");

        // The first camera's "−", under the mouse as the user finds it.
        KVideoCellFrame *first = cells.first();
        KSHARED::KPushButton *remove = first->videoFrame()->mask()->buttonImportentOp();
        QTest::mouseMove(first->videoFrame());
        QTRY_VERIFY_WITH_TIMEOUT(remove->isVisible(), kPageTimeoutMs);
        const int removedPlayer = first->videoFrame()->currentPlayerId();
        KVideoCellFrame *freed = cells[live.size() - 1];
        const int freedPlayer = freed->videoFrame()->currentPlayerId();
        STEP(click(remove));
        names.removeFirst();
        live.removeFirst();
        // The same cells take the shorter list.
        QList<KVideoCellFrame *> now;
        STEP(now = wallShows(8, names));
        QCOMPARE(now, cells);
        for (int i = 0; i < live.size(); ++i)
            STEP(waitForCamera(cells[i], names[i], live[i]));
        QCOMPARE(freed->channelLabel()->text(), QString());

        // The engine lets go of the window on its own thread: give it time.
        auto expectBlank = [&](const QString &when) {
            double diff = 0;
            if (!QTest::qWaitFor([&] { return looksBlank(freed, unused, &diff); }, kVideoTimeoutMs)) {
                keepScreen(QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char(' ') + when);
                QFAIL(qPrintable(QStringLiteral("%1: the freed cell is not blank (%2 of it differs, "
                                                "error picture %3, buttons %4)")
                                     .arg(when)
                                     .arg(diff)
                                     .arg(freed->videoFrame()->warningLabel()->isVisible())
                                     .arg(freed->videoFrame()->mask()->isVisible())));
            }
        };
        QTest::mouseMove(freed->videoFrame());
        STEP(expectBlank(QStringLiteral("freed")));

        // Late reports of the players that are gone: failed, broken, video
        // arriving. A report of a playing cell comes after them, so once it
        // has arrived they have too.
        for (int player : {removedPlayer, freedPlayer}) {
            report(player, 3);
            report(player, 4);
            report(player, 7);
        }
        KVideoCellFrame *playing = cells[live.indexOf(true)];
        QSignalSpy later(playing->videoFrame(), &KBaseVideoFrame::signalDataState);
        report(playing->videoFrame()->currentPlayerId(), 7);
        QVERIFY(later.wait(kPageTimeoutMs));
        STEP(expectBlank(QStringLiteral("after late reports")));
        keepScreen(QString::fromLatin1(QTest::currentDataTag()) + " after");
    }

    // Full screen of one camera of the important-areas wall: the video
    // inside the single view is black around the error picture of a
    // camera without video, and a live picture fills the view whole,
    // scaled to it (the clip's bars and band where they are in the clip).
    void fullScreenShowsTheCameraWhole_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("maximised");
        QTest::addRow("a camera without video, on black") << false << true;
        QTest::addRow("a live camera, its picture whole") << true << true;
        QTest::addRow("a live camera from the window at its default size") << true << false;
        QTest::addRow("a live camera again, from the maximised window") << true << true;
        QTest::addRow("the next live camera, by the view's button") << true << false;
        QTest::addRow("the wall full screen, its live cell") << true << false;
    }

    void fullScreenShowsTheCameraWhole()
    {
        QFETCH(bool, live);
        QFETCH(bool, maximised);
        if (child<QWidget>(QStringLiteral("pageFullScreen"))->isVisible())
            STEP(quitFullScreen());
        window->slotShowWnd(maximised ? KCLIENT::WindowMaximized : KCLIENT::WindowNormal);
        follows = QJsonArray();
        const QString name = QStringLiteral("重点 %1").arg(nextEvrId);
        follows.append(important(name, live ? liveAddress(1) : failingAddress()));
        const bool stepNext = QByteArray(QTest::currentDataTag()).startsWith("the next");
        const QString second = QStringLiteral("重点 %1").arg(nextEvrId);
        if (stepNext)
            follows.append(important(second, liveAddress(2)));
        STEP(openModule("monitor"));
        STEP(openTab(QStringLiteral("园区视频列表")));
        STEP(openPageTab(QStringLiteral("重点监控区域")));
        STEP(showWall());
        QList<KVideoCellFrame *> cells;
        STEP(cells = wallShows(8, {name}));
        STEP(waitForCamera(cells[0], name, live));
        if (QByteArray(QTest::currentDataTag()).startsWith("the wall")) {
            QPushButton *full = nullptr;
            for (auto *b : window->findChildren<QPushButton *>())
                if (b->isVisible() && b->text() == QStringLiteral("全屏显示"))
                    full = b;
            STEP(click(full));
            QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>(QStringLiteral("pageFullScreen"))->isVisible(),
                                     kPageTimeoutMs);
            // The wall's cell that shows the camera now shows its picture
            // whole.
            auto cellWhole = [&](const QString &when) {
                KBaseVideoFrame *cellVideo = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        for (KVideoCellFrame *cell : visibleCells())
                            if (cell->channelLabel()->text() == name)
                                cellVideo = cell->videoFrame();
                        return cellVideo != nullptr;
                    }(),
                    kPageTimeoutMs);
                QString whyNot;
                const bool whole = QTest::qWaitFor(
                    [&] { return showsClipWhole(screenOf(cellVideo), &whyNot); }, kVideoTimeoutMs);
                keepScreen(QStringLiteral("wall ") + when);
                QVERIFY2(whole, qPrintable(QStringLiteral("%1, cell video %2x%3: %4")
                                               .arg(when)
                                               .arg(cellVideo->width())
                                               .arg(cellVideo->height())
                                               .arg(whyNot)));
            };
            STEP(cellWhole(QStringLiteral("full screen")));
            STEP(quitFullScreen());
            // Back in the page, at the cell's own size.
            STEP(cellWhole(QStringLiteral("back")));
            return;
        }
        STEP(maximiseCell(cells[0]));

        KSHARED::KMonitorSingleFrame &view = KSHARED::KMonitorSingleFrame::_instance();
        KBaseVideoFrame *video = view.videoFrame();
        QTRY_COMPARE_WITH_TIMEOUT(view.maskFrame()->channelNameLabel()->text(), name, kPageTimeoutMs);
        if (stepNext) {
            QTRY_COMPARE_WITH_TIMEOUT(video->currentDataState(), 7, kVideoTimeoutMs);
            STEP(click(view.maskFrame()->nextButton()));
            QTRY_COMPARE_WITH_TIMEOUT(view.maskFrame()->channelNameLabel()->text(), second,
                                      kPageTimeoutMs);
        }
        QString why;
        bool shows = false;
        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(video->currentDataState(), 7, kVideoTimeoutMs);
            shows = QTest::qWaitFor([&] { return showsClipWhole(screenOf(video), &why); },
                                    kVideoTimeoutMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(video->showsErrorPicture() && video->warningLabel()->isVisible(),
                                     kVideoTimeoutMs);
            shows = QTest::qWaitFor([&] { return cornersBlack(screenOf(video), &why); },
                                    kPageTimeoutMs);
        }
        keepScreen(QStringLiteral("full screen ") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(shows, qPrintable(QStringLiteral("video %1x%2: %3")
                                       .arg(video->width())
                                       .arg(video->height())
                                       .arg(why)));
        STEP(quitFullScreen());
    }

    // Full screen of a school-bus camera whose stream fails, again and
    // again, and stepping to the next and previous camera: each time the
    // page on the screen is the page the window paints, whole, with the
    // error picture in the middle of the video.
    void fullScreenOfACameraWithoutVideoIsWhole()
    {
        KSHARED::KMonitorSingleFrame &view = KSHARED::KMonitorSingleFrame::_instance();
        KBaseVideoFrame *video = view.videoFrame();
        auto *page = child<QWidget>(QStringLiteral("pageFullScreen"));
        auto *mask = view.maskFrame();
        QLabel *channel = mask->channelNameLabel();
        // What the page must show, checked on the screen: the page as the
        // window paints it (the view's buttons and name float above, a small
        // part), and the cross in the middle of the video.
        auto pageIsWhole = [&](double *share, QPoint *offCentre) {
            *share = matchingShare(window, page);
            // The video fills the view.
            const QRect cross = redBox(screenOf(&view));
            *offCentre = cross.isEmpty() ? QPoint(9999, 9999)
                                         : cross.center() - view.rect().center();
            return *share > 0.9 && qAbs(offCentre->x()) <= 2 && qAbs(offCentre->y()) <= 2;
        };
        auto checkCamera = [&](int n, const QString &step) {
            const QString name = QStringLiteral("车头 %1").arg(n);
            QTRY_COMPARE_WITH_TIMEOUT(channel->text(), name, kPageTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(video->showsErrorPicture() && video->warningLabel()->isVisible(),
                                     kVideoTimeoutMs);
            double share = 0;
            QPoint off;
            if (!QTest::qWaitFor([&] { return pageIsWhole(&share, &off); }, kPageTimeoutMs)) {
                keepScreen(QStringLiteral("full screen ") + step);
                QFAIL(qPrintable(QStringLiteral("%1, %2: %3 of the page on the screen, the cross "
                                                "%4,%5 off the middle")
                                     .arg(step, name)
                                     .arg(share)
                                     .arg(off.x())
                                     .arg(off.y())));
            }
        };
        auto maximise = [&](KVideoCellFrame *cell) { maximiseCell(cell); };
        auto quit = [&] { quitFullScreen(); };

        follows = QJsonArray();
        const QString campus = QStringLiteral("重点 %1").arg(nextEvrId);
        follows.append(important(campus, liveAddress(1)));
        QStringList buses;
        for (int n = 1; n <= 8; ++n)
            buses << QStringLiteral("车头 %1").arg(n);
        QList<KVideoCellFrame *> cells;
        // A live camera of the important wall full screen and back.
        auto liveFullScreen = [&] {
            STEP(openModule("monitor"));
            STEP(openTab(QStringLiteral("园区视频列表")));
            STEP(openPageTab(QStringLiteral("重点监控区域")));
            STEP(showWall());
            STEP(cells = wallShows(8, {campus}));
            STEP(waitForCamera(cells[0], campus, true));
            STEP(maximise(cells[0]));
            QTRY_COMPARE_WITH_TIMEOUT(channel->text(), campus, kPageTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(video->currentDataState(), 7, kVideoTimeoutMs);
            QVERIFY2(QTest::qWaitFor([&] { return isPicture(screenOf(video)); }, kVideoTimeoutMs),
                     "the live camera shows no picture full screen");
            STEP(quit());
        };
        for (int opening = 1; opening <= 7; ++opening) {
            const QString step = QStringLiteral("opening %1").arg(opening);
            // From a maximised window and from one at its default size.
            window->slotShowWnd(opening % 2 ? KCLIENT::WindowNormal : KCLIENT::WindowMaximized);
            // From the second time on a live camera full screen first, as a
            // user does who looks at the campus between the buses.
            if (opening > 1)
                STEP(liveFullScreen());
            STEP(openModule("schoolbus"));
            STEP(openTab(QStringLiteral("校车视频列表")));
            STEP(showWall());
            STEP(cells = wallShows(8, buses));
            const int n = (opening - 1) % 2 + 1;
            STEP(waitForCamera(cells[n - 1], buses[n - 1], false));
            STEP(maximise(cells[n - 1]));
            STEP(checkCamera(n, step));
            if (opening > 1 && opening % 2) {
                // The view still held the live camera when it showed again,
                // at the size of the window before full screen; the engine
                // took in that rectangle late, after the page went full
                // screen and just before the view let the camera go.
                STEP(engineSizesTheWindow(video, video->size() * 3 / 4));
                STEP(checkCamera(n, step + QStringLiteral(", the engine late")));
            }
            STEP(click(mask->nextButton()));
            STEP(checkCamera(n + 1, step + QStringLiteral(", next")));
            STEP(click(mask->nextButton()));
            STEP(checkCamera(n + 2, step + QStringLiteral(", next twice")));
            STEP(click(mask->prevButton()));
            STEP(checkCamera(n + 1, step + QStringLiteral(", back")));
            STEP(quit());
        }
    }

    // The school-bus wall split 18 ways at the window's default size: every
    // cell shows the whole error picture, scaled to fit its video.
    void eighteenCellsShowTheWholeErrorPicture()
    {
        if (child<QWidget>(QStringLiteral("pageFullScreen"))->isVisible())
            STEP(click(child<QPushButton>(QStringLiteral("quitFullScreenBtn"))));
        window->slotShowWnd(KCLIENT::WindowNormal);
        STEP(openModule("schoolbus"));
        STEP(openTab(QStringLiteral("校车视频列表")));
        auto *split = qobject_cast<QComboBox *>(visibleNamed(QStringLiteral("cbSplitScreenCount")));
        QVERIFY(split != nullptr);
        split->setCurrentIndex(split->findText(QStringLiteral("18")));
        STEP(showWall());
        QStringList names;
        for (int n = 1; n <= 18; ++n)
            names << QStringLiteral("车头 %1").arg(n);
        QList<KVideoCellFrame *> cells;
        STEP(cells = wallShows(18, names));
        for (int i = 0; i < cells.size(); ++i)
            STEP(waitForCamera(cells[i], names[i], false));
        keepScreen(QStringLiteral("eighteen"));

        // The cross of the picture at the size it fits in.
        const QImage picture(QStringLiteral(":/images/vedio_error.png"));
        QVERIFY(!picture.isNull());
        for (int i = 0; i < cells.size(); ++i) {
            KBaseVideoFrame *f = cells[i]->videoFrame();
            const int side = qMin(picture.height(), qMin(f->width(), f->height()) - 12);
            QVERIFY2(side > 8, qPrintable(QStringLiteral("a video of %1x%2").arg(f->width()).arg(f->height())));
            // In the middle of the video.
            const QRect expected =
                redBox(picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                    .translated((f->width() - side) / 2, (f->height() - side) / 2);
            QRect cross;
            const bool whole = QTest::qWaitFor(
                [&] {
                    cross = redBox(screenOf(f));
                    return qAbs(cross.left() - expected.left()) <= 2
                        && qAbs(cross.top() - expected.top()) <= 2
                        && qAbs(cross.right() - expected.right()) <= 2
                        && qAbs(cross.bottom() - expected.bottom()) <= 2;
                },
                kPageTimeoutMs);
            QVERIFY2(whole, qPrintable(QStringLiteral("cell %1 (video %2x%3): the cross is %4x%5 "
                                                      "at %6,%7, not %8x%9 at %10,%11")
                                           .arg(i + 1)
                                           .arg(f->width())
                                           .arg(f->height())
                                           .arg(cross.width())
                                           .arg(cross.height())
                                           .arg(cross.x())
                                           .arg(cross.y())
                                           .arg(expected.width())
                                           .arg(expected.height())
                                           .arg(expected.x())
                                           .arg(expected.y())));
        }
        window->slotShowWnd(KCLIENT::WindowMaximized);
    }
};

QTEST_MAIN(TestVideoWalk)
#include "test_videowalk.moc"
