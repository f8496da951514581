// The camera cell: the 4:3 video box and the label under it, importance
// icons by level and record, signals that carry the record, and following
// the main window.
#include "fakefacade.h"

#include "kshared/kbasevideomaskframe.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"
#include "kshared/ksharedsignals.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

using namespace KSHARED;

// Qt Test runs the slots in the order they are declared, and the check on native siblings must
// stay ahead of those that create a cell.
class TestKVideoCellFrame : public QObject
{
    Q_OBJECT

    FakeFacade &fake = FakeFacade::instance();

    // A record id above 0 marks the camera as important; -1 stands for no record.
    static KVideo camera(int evrId, const QString &kindergarten = QStringLiteral("Sunny"))
    {
        KVideo v;
        v.url = QStringLiteral("qbmp://127.0.0.1:9/live/cam");
        v.channelNo = 2;
        v.channelName = QStringLiteral("Gate");
        v.kindergartenName = kindergarten;
        v.evrId = evrId;
        return v;
    }

private slots:
    void initTestCase()
    {
        SetPlayerFacade(FakeFacade::table());
        KSingleton<KSharedInit>::_instance();
        // Lets signal spies store a KVideo argument, which the signal test reads back from the
        // spy.
        qRegisterMetaType<KVideo>("KVideo");
    }

    // Before any cell exists, a widget that turns native (as a video
    // frame's ancestors do) leaves its siblings without windows of their
    // own: a native page that is shown keeps another page's picture.
    void nativeWidgetLeavesItsSiblingsAlienBeforeAnyCell()
    {
        QWidget top;
        QWidget page1(&top), page2(&top);
        top.resize(200, 100);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // Asking for winId() is what makes page1 native. By default Qt would then give its
        // siblings native windows too.
        QVERIFY(page1.winId() != 0);
        QVERIFY(page1.testAttribute(Qt::WA_NativeWindow));
        QVERIFY(!page2.testAttribute(Qt::WA_NativeWindow));
        // internalWinId() only reads the handle; winId() would create the very window that must
        // not exist.
        QCOMPARE(page2.internalWinId(), WId(0));
    }

    void videoBoxAndLabel_data()
    {
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<int>("labelY");
        // The box gets the cell's height less 30, and the label starts 9 below the box. For
        // 400x330 that is 300 high, 400 wide at 4:3, label at 309.
        QTest::newRow("exactly 4:3") << QSize(400, 330) << QRect(0, 0, 400, 300) << 309;
        // The height of 300 limits the width to 400, so the box is centred with (800 - 400) / 2 =
        // 200 on each side.
        QTest::newRow("wider than 4:3") << QSize(800, 330) << QRect(200, 0, 400, 300) << 309;
        // Here the width is the limit: 500 is available but 400 wide allows only 300, so the box
        // starts at (500 - 300) / 2 = 100 and the label at 100 + 300 + 9 = 409.
        QTest::newRow("taller than 4:3") << QSize(400, 530) << QRect(0, 100, 400, 300) << 409;
        // 30 less 30 leaves no height for a box; the label still gets its place at 9.
        QTest::newRow("no room below the label") << QSize(400, 30) << QRect() << 9;
    }
    void videoBoxAndLabel()
    {
        QFETCH(QSize, cell);
        QFETCH(QRect, box);
        QFETCH(int, labelY);
        KVideoCellFrame c(KBaseVideoFrame::NoShowIcon);
        c.show();
        // The first resize measures the label at its form height of 16; from
        // then on it is 20 high.
        c.resize(cell + QSize(1, 1));
        // Has to differ from the size before, since Qt sends no resize event for an unchanged
        // size.
        c.resize(cell);
        QCOMPARE(c.channelLabel()->height(), 20);
        QCOMPARE(c.getVedioRect().toRect(), box);
        // With an empty box only the label's place is checked, not the video frame's geometry.
        if (!box.isEmpty())
            QCOMPARE(c.videoFrame()->geometry(), box);
        QCOMPARE(c.channelLabel()->geometry(), QRect(0, labelY, cell.width(), 20));
    }

    // A channel name from the server is text, never markup.
    void channelNameIsPlainText()
    {
        KVideoCellFrame c(KBaseVideoFrame::NoShowIcon);
        KVideo v = camera(-1);
        v.channelName = QStringLiteral("<img width=2000>门口");
        c.setVideoInfo(v);
        QCOMPARE(c.channelLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(c.channelLabel()->text(), v.channelName);
        // Read as markup, the name would lay out an image 2000 wide.
        QVERIFY(c.channelLabel()->sizeHint().width() < 500);
        // Its tooltip shows it word for word too.
        const QString tip = c.channelLabel()->toolTip();
        // A tooltip has no text format of its own: Qt guesses from the text whether it is markup.
        // The check makes the same guess, so both a plain and an escaped tooltip pass if the user
        // would read the exact name.
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(Qt::mightBeRichText(tip) ? shown.toPlainText() : tip, v.channelName);
    }

    void importanceByLevelAndRecord()
    {
        KVideoCellFrame normal(KBaseVideoFrame::ShowNormal);
        // Covers both sides of the limit (0 is not important, 5 is) and ends with -1 to show that
        // the level also goes back on the same cell.
        for (int evr : {-1, 0, 5, -1}) {
            normal.setVideoInfo(camera(evr));
            const auto want = evr > 0 ? KBaseVideoFrame::InImportant : KBaseVideoFrame::UnImportant;
            QCOMPARE(normal.videoFrame()->getMonitorLevel(), want);
            // The cell is never shown, so isVisible() would be false in any case; isHidden() tells
            // whether the button itself was hidden.
            QVERIFY(!normal.videoFrame()->mask()->buttonImportentOp()->isHidden());
        }
        KVideoCellFrame none(KBaseVideoFrame::NoShowIcon);
        none.setVideoInfo(camera(5));
        QVERIFY(none.videoFrame()->mask()->buttonImportentOp()->isHidden());
        KVideoCellFrame listed(KBaseVideoFrame::ShowInImportant);
        listed.setVideoInfo(camera(-1));
        // A cell created for the important list keeps its level even for a camera without a
        // record.
        QCOMPARE(listed.videoFrame()->getMonitorLevel(), KBaseVideoFrame::ShowInImportant);
    }

    void signalsCarryTheRecord()
    {
        KVideoCellFrame c(KBaseVideoFrame::ShowNormal);
        c.setVideoInfo(camera(-1));
        QCOMPARE(c.channelLabel()->text(), QStringLiteral("Gate"));
        QSignalSpy max(&c, &KVideoCellFrame::signalMax);
        // The click on the maximise button is announced twice: by the cell with the record, and by
        // the shared signals object so that the main tab frame can hide.
        QSignalSpy tabHide(&KSingleton<KSharedSignals>::_instance(),
                           &KSharedSignals::signalMainTabFrameHide);
        QSignalSpy add(&c, &KVideoCellFrame::signalAddToImportentList);
        c.videoFrame()->mask()->buttonMax()->click();
        QCOMPARE(max.count(), 1);
        QCOMPARE(max[0][0].value<KVideo>().channelName, QStringLiteral("Gate"));
        QCOMPARE(tabHide.count(), 1);
        c.videoFrame()->mask()->buttonImportentOp()->click();
        QCOMPARE(add.count(), 1);
        // Without a kindergarten name nothing is sent.
        c.disconnectPlay();
        c.setVideoInfo(camera(-1, QString()));
        c.videoFrame()->mask()->buttonImportentOp()->click();
        // The count stays at 1 from the earlier click, so this click sent nothing.
        QCOMPARE(add.count(), 1);
    }

    void mainWindowMoveShowsPlayingCellsAgain()
    {
        QWidget host;
        host.resize(500, 400);
        auto *c = new KVideoCellFrame(KBaseVideoFrame::NoShowIcon, &host);
        c->setGeometry(0, 0, 400, 330);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        fake.take();
        c->setVideoInfo(camera(-1));
        const int id = c->videoFrame()->currentPlayerId();
        // Plays the part of the player and reports state 7, which makes the cell count as playing.
        // The state may change only after events are processed, so the next line waits for it.
        fake.callback(id, 0, 7, "");
        QTRY_COMPARE(c->videoFrame()->currentDataState(), 7);
        // Empties the log so that the calls taken below come from the move alone.
        fake.take();
        emit KSingleton<KSharedSignals>::_instance().signalMainFrameMoved();
        const auto calls = fake.take();
        QCOMPARE(FakeFacade::ops(calls), QStringList({QStringLiteral("show(%1)").arg(id)}));
        const QPoint p = c->videoFrame()->mapToGlobal(QPoint(0, 0));
        // The player is given screen coordinates, not those of the cell, which is why a move of
        // the main window calls for a new show.
        QCOMPARE(calls[0].rect.topLeft(), p);
        delete c;
        // Deleting a cell must first end the connection and then hide the picture. Only these two
        // calls are compared; later ones are left open.
        const QStringList gone = FakeFacade::ops(fake.take()).mid(0, 2);
        QCOMPARE(gone, QStringList({QStringLiteral("disconnect(%1)").arg(id),
                                    QStringLiteral("hide(%1)").arg(id)}));
    }

    void maskCanBeShow()
    {
        QWidget host;
        auto *c = new KVideoCellFrame(KBaseVideoFrame::NoShowIcon, &host);
        host.show();
        QApplication::setActiveWindow(&host);
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        c->setVideoInfo(camera(-1));
        // The mask may appear some time after the camera is set, so this waits, while the two
        // switches below must work at once.
        QTRY_VERIFY(c->videoFrame()->mask()->isVisible());
        c->setMaskCanBeShow(false);
        QVERIFY(!c->videoFrame()->mask()->isVisible());
        c->setMaskCanBeShow(true);
        QVERIFY(c->videoFrame()->mask()->isVisible());
    }
};

// Creates the QApplication that the cells and host windows need before the slots run.
QTEST_MAIN(TestKVideoCellFrame)
#include "test_kvideocellframe.moc"
