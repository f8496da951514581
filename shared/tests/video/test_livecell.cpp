// End to end on a real X display: the stand-in QBMP server streams a clip,
// a video cell of a small host window plays it through the real player
// facade, and a grab of the screen where the cell is shows the picture (not
// black, not the buffering picture), also after the cell was lent to a
// full-screen window and given back.
#include "livestream.h"

#include "kshared/kbasevideomaskframe.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"
#include "kshared/ksharedsignals.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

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
        cell->setVideoInfo(v);
        KBaseVideoFrame *f = cell->videoFrame();
        QVERIFY(f->currentPlayerId() > 0);
        QVERIFY(f->warningLabel()->isVisible()); // buffering first
        QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, 20000);
        QVERIFY(!f->warningLabel()->isVisible());
        QVERIFY(f->mask()->isVisible());
        QVERIFY(!f->mask()->buttonImportentOp()->isHidden());
        PictureCheck last;
        QTRY_VERIFY2_WITH_TIMEOUT(showsPicture(&last),
                                  qPrintable(QStringLiteral("colours %1 dark %2 grey %3")
                                                 .arg(last.colours)
                                                 .arg(last.dark)
                                                 .arg(last.cellGrey)),
                                  kPictureWaitMs);
        // The reference for after full screen: a picture that has settled
        // (two grabs in a row alike, both the stream's picture), not the
        // first one drawn. A busy machine may leave the window empty for a
        // while when the engine makes its view again at the cell's final
        // size; two empty grabs are alike too, and would make an empty
        // reference that the picture later never matches.
        QImage previous = grabVideo();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const QImage now = grabVideo();
                                     const bool steady = isPicture(inspect(now))
                                                         && isPicture(inspect(previous))
                                                         && difference(now, previous) < 15;
                                     previous = now;
                                     return steady;
                                 })(),
                                 kPictureWaitMs);
        m_smallPicture = previous;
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
        QTRY_VERIFY2_WITH_TIMEOUT(showsPicture(&last), qPrintable(QString::number(last.colours)),
                                  kPictureWaitMs);
        QVERIFY(f->width() > 600); // really the big one

        cell->hide();
        pageLayout->removeWidget(cell);
        cell->setParent(host);
        hostLayout->addWidget(cell);
        cell->show();
        page.hide();
        QApplication::setActiveWindow(host);
        emit KSingleton<KSharedSignals>::_instance().signalMainFrameMoved();
        QTRY_VERIFY2_WITH_TIMEOUT(showsPicture(&last), qPrintable(QString::number(last.colours)),
                                  kPictureWaitMs);
        QVERIFY(f->width() < 500);
        QVERIFY2(!m_smallPicture.isNull(), "no reference picture from the first test");
        // At the cell's size again, not a part of the full-screen picture.
        double diff = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((diff = difference(grabVideo(), m_smallPicture)) < 30,
                                  qPrintable(QString::number(diff)), kPictureWaitMs);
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
        double diff = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((diff = difference(grabVideo(), m_smallPicture)) < 30,
                                  qPrintable(QString::number(diff)), kCatchUpMs);
        const QImage first = grabVideo();
        QVERIFY(isPicture(inspect(first)));
        double moved = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((moved = lowerDifference(grabVideo(), first)) > 10,
                                  qPrintable(QString::number(moved)), kPictureWaitMs);
    }

    // The server goes away (closed or killed): the cell shows its error
    // picture on the screen, not the last picture frozen under the
    // player's view. Last, since the stream is gone afterwards.
    void errorPictureWhenTheStreamEnds()
    {
        KBaseVideoFrame *f = cell->videoFrame();
        QTRY_COMPARE_WITH_TIMEOUT(f->currentDataState(), 7, 20000);
        PictureCheck last;
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(&last), kPictureWaitMs);
        const QImage live = grabVideo();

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
        QTRY_VERIFY2_WITH_TIMEOUT((diff = difference(grabVideo(), expected)) < 8,
                                  qPrintable(QString::number(diff)), kPictureWaitMs);
    }
};

QTEST_MAIN(TestLiveCell)
#include "test_livecell.moc"
