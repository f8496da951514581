// The video grid: split counts and cell geometry, the list request's
// fields, filling cells from a reply, late replies, the counts, follow and
// unfollow, and the maximise request toward the shell.
#include "monitortest.h"

#include "kmodmonitor/kmonitorsignals.h"
#include "kmonitorvediosframe.h"

#include "kshared/kpagewt.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace KMODMONITOR;

// JSON written with single quotes, so the test data reads without escapes.
static QByteArray J(const char *text)
{
    QByteArray b(text);
    // Every single quote is replaced, so the text itself can't contain an apostrophe.
    b.replace('\'', '"');
    return b;
}
using KSHARED::KBaseVideoFrame;
using vktest::PlatformServer;

namespace {

// Builds the result part of a list reply. The count is the number of entries really written, while
// total, pageNum and pages are just reported, so a test can claim 40 cameras and send 5. Entry i
// gets channel number i, name "cam i" and guid "Gi".
QByteArray cameraList(int count, int total, int pageNum, int pages, const QString &prefix,
                      const QByteArray &countObject = QByteArray())
{
    QByteArray list;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            list += ',';
        list += QString::fromUtf8(J("{'kindergartenId':12,'kindergartenName':'K','areaId':3,"
                               "'channelNo':%1,'channelName':'cam %1','deviceGuid':'G%1',"
                               "'rtmpType':2,'videoUrl':'%2%1','evrId':-1}"))
                    .arg(QString::number(i), prefix)
                    .toUtf8();
    }
    // The entries are appended after the numbers have been filled in, so arg() never looks at the
    // camera addresses.
    const QByteArray page = QString::fromUtf8(J("{'total':%1,'pageNum':%2,'pages':%3,'list':["))
                                .arg(total)
                                .arg(pageNum)
                                .arg(pages)
                                .toUtf8()
                            + list + "]}";
    // Without a count object the key is left out altogether. When present it stands beside
    // pageInfo, not inside it.
    if (countObject.isEmpty())
        return J("{'pageInfo':") + page + "}";
    return J("{'pageInfo':") + page + J(",'count':") + countObject + "}";
}

} // namespace

// The functions share one server. init() clears the recorded requests and the player records but
// sets no replies, so a function that depends on a certain reply sets it itself.
class TestMonitorGrid : public QObject
{
    Q_OBJECT

    PlatformServer server;

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        // Queued connections and QSignalSpy look argument types up at run time, so the type has to
        // be registered before the first test uses it.
        qRegisterMetaType<KVideo>("KVideo");
        // Every route answers, so no request ends in a network error notice.
        for (const char *path : {"/video/listV2", "/video/listFollowV2", "/video/kitchenListV2",
                                 "/video/addFollow", "/video/deleteFollow"})
            server.setReply(path, envelope("null"));
    }
    void cleanup()
    {
        // Requests must have ended before the next init() clears the records; a late one would
        // otherwise be counted in the following test.
        QTRY_VERIFY(requestsDone());
    }
    void init()
    {
        server.clearRequests();
        RecordingFacade::reset();
    }

    // A count outside the known splits falls back to the largest grid: asking for 4 gives 3 x 6,
    // that is 18 cells.
    void splitLayout_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("offered");
        QTest::newRow("1") << 1 << 1 << 1 << true;
        QTest::newRow("2") << 2 << 1 << 2 << true;
        QTest::newRow("6") << 6 << 2 << 3 << true;
        QTest::newRow("8") << 8 << 2 << 4 << true;
        QTest::newRow("18") << 18 << 3 << 6 << true;
        QTest::newRow("4 is not offered: 3 x 6") << 4 << 3 << 6 << false;
    }
    void splitLayout()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(int, columns);
        KMonitorVediosFrame grid;
        grid.createVideoFrame(count);
        QCOMPARE(grid.rows(), rows);
        QCOMPARE(grid.columns(), columns);
        // Cells are keyed from 1. The size together with the first and last key proves that the
        // numbers run from 1 to rows * columns without a hole.
        QCOMPARE(grid.videoFrames().size(), rows * columns);
        QCOMPARE(grid.videoFrames().firstKey(), 1);
        QCOMPARE(grid.videoFrames().lastKey(), rows * columns);
    }

    // Eight cells make 2 rows of 4 with gaps of 10. In 1000 x 600 a cell is (1000 - 30) / 4 = 242
    // wide, rounded down, and (600 - 10) / 2 = 295 high. Cell 4 starts at 3 * 252 = 756; cell 7 is
    // the third of the second row, at 2 * 252 = 504 and 295 + 10 = 305.
    void cellGeometry()
    {
        KMonitorVediosFrame grid;
        grid.createVideoFrame(8);
        grid.cellsFrame()->resize(1000, 600);
        // A widget that is not shown gets no resize event yet, so the layout is asked for by hand.
        emit grid.signalUpdateVideoSize();
        const auto cells = grid.videoFrames();
        QCOMPARE(cells.value(1)->geometry(), QRect(0, 0, 242, 295));
        QCOMPARE(cells.value(4)->geometry(), QRect(756, 0, 242, 295));
        QCOMPARE(cells.value(7)->geometry(), QRect(504, 305, 242, 295));

        // Resizing the shown grid lays the cells out again, streams untouched.
        grid.show();
        grid.resize(700, 500);
        // The resize is handled through events, so the position is polled. The expected value is
        // one cell width plus one gap, computed from the width the frame has at that moment.
        QTRY_COMPARE(cells.value(2)->x(),
                     (grid.cellsFrame()->width() - 3 * 10) / 4 + 10);
        QCOMPARE(cells.size(), 8);
    }

    // The forms are compared as whole lists, so the order of the fields counts as much as their
    // values. The %1 in each address is the place of the server address.
    void requestFields_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QStringList>("form");
        QTest::newRow("all cameras") << "http://%1/video/listV2" << "8" << QVariantMap()
                                     << QStringList{"pageNum=2", "kid=1000000", "pageSize=8"};
        QTest::newRow("important cameras")
            << "http://%1/video/listFollowV2" << "18" << QVariantMap()
            << QStringList{"pageNum=2", "kid=1000000", "pageSize=18"};
        QTest::newRow("kitchen cameras carry streamStyle last")
            << "http://%1/video/kitchenListV2" << "8" << QVariantMap{{"streamStyle", "1"}}
            << QStringList{"pageNum=2", "kid=1000000", "pageSize=8", "streamStyle=1"};
        QTest::newRow("no page size, no field")
            << "http://%1/video/listV2" << "" << QVariantMap()
            << QStringList{"pageNum=2", "kid=1000000"};
        // The replacement does not keep the old position: kid=1000000 disappears from second place
        // and kid=5 is added at the end, after pageSize.
        QTest::newRow("an extra field replaces one of the same key")
            << "http://%1/video/listV2" << "8" << QVariantMap{{"kid", "5"}}
            << QStringList{"pageNum=2", "pageSize=8", "kid=5"};
        // A QRect held in a QVariant has no conversion to a string, which makes it a value that
        // can't be sent as a form field.
        QTest::newRow("an extra field that is no text is left out")
            << "http://%1/video/listV2" << "8"
            << QVariantMap{{"bad", QVariant::fromValue(QRect(1, 2, 3, 4))}}
            << QStringList{"pageNum=2", "kid=1000000", "pageSize=8"};
    }
    void requestFields()
    {
        QFETCH(QString, url);
        QFETCH(QString, pageSize);
        QFETCH(QVariantMap, extra);
        KMonitorVediosFrame grid;
        grid.setRequestUrl(url);
        grid.requestVideo(QStringLiteral("1000000"), 2, pageSize, extra);
        const QByteArray path = url.mid(9).toUtf8(); // after "http://%1"
        // The request goes out asynchronously, so its arrival is awaited before the form is read.
        QTRY_COMPARE(formsTo(server, path).size(), 1);
        QTEST(formsTo(server, path).first(), "form");
    }

    // The first call leaves kid 7, page 3 and size 6 behind. The second, with an empty kid, must
    // neither send nor overwrite them, so the getters still have to give the first call's values.
    void emptyKidSendsNothing()
    {
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/listV2"));
        grid.requestVideo(QStringLiteral("7"), 3, QStringLiteral("6"));
        grid.requestVideo(QString(), 1, QStringLiteral("8"));
        QCOMPARE(grid.kid(), QStringLiteral("7"));
        QCOMPARE(grid.pageNum(), 3);
        QCOMPARE(grid.pageSize(), QStringLiteral("6"));
        QTRY_COMPARE(server.requestCount(), 1);
    }

    void replyFillsCells()
    {
        server.setReply("/video/listV2", envelope(cameraList(20, 40, 1, 3, "qbmp://h/c")));
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/listV2"));
        grid.createVideoFrame(18);
        // The watch has to start before the request, because the lines it counts are logged while
        // the reply is being handled.
        LogCounter::watch(QStringLiteral("no cell for camera"));
        grid.requestVideo(QStringLiteral("12"), 1, QStringLiteral("18"));
        QTRY_COMPARE(RecordingFacade::live().size(), 18);
        // A null handler puts Qt's default message handling back, so messages from later steps are
        // not counted.
        qInstallMessageHandler(nullptr);
        // Entries 19 and 20 have no cell.
        QCOMPARE(LogCounter::count().loadRelaxed(), 2);
        // Entries go to cells in list order, so cell 18 must hold the 18th address.
        QCOMPARE(grid.videoFrames().value(18)->vedioInfor().url, QStringLiteral("qbmp://h/c18"));
        QCOMPARE(grid.pageWt()->currentPage(), 1);

        // Fewer entries than cells: the rest stay empty, nothing of the
        // earlier page plays on.
        server.setReply("/video/listV2", envelope(cameraList(5, 40, 3, 3, "qbmp://h/d")));
        grid.requestVideo(QStringLiteral("12"), 3, QStringLiteral("18"));
        // Going from 18 live players to 5 shows that the earlier page's streams have ended,
        // including those in the 13 cells that get no new camera.
        QTRY_COMPARE(RecordingFacade::live().size(), 5);
        QCOMPARE(RecordingFacade::liveUrls().first(), QStringLiteral("qbmp://h/d1"));
        QCOMPARE(grid.pageWt()->currentPage(), 3);
    }

    // Three ways to fail: text that can't be parsed, a good status with nothing to show, and an
    // error status carrying a message.
    void failedRepliesKeepCells_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("not JSON") << QByteArray("oops");
        QTest::newRow("status 0 without result") << QByteArray(J("{'status':0}"));
        QTest::newRow("negative status") << QByteArray(J("{'status':-2,'message':'m'}"));
    }
    void failedRepliesKeepCells()
    {
        QFETCH(QByteArray, reply);
        KMonitorVediosFrame grid;
        grid.createVideoFrame(8);
        KVideoItem a;
        a.url = QStringLiteral("qbmp://h/kept-a");
        a.channelName = QStringLiteral("cam a");
        // Copied and then changed, so the two items differ in address and channel name only.
        KVideoItem b = a;
        b.url = QStringLiteral("qbmp://h/kept-b");
        b.channelName = QStringLiteral("cam b");
        grid.setVideoItems({a, b});
        QCOMPARE(RecordingFacade::liveUrls(), (QStringList{"qbmp://h/kept-a", "qbmp://h/kept-b"}));
        // Equal addresses alone would not reveal a player that was stopped and started again on
        // the same stream. An unchanged number of connects does.
        const int connects = RecordingFacade::connected().size();

        // The reply is handed straight to the slot without a server, so its effect can be checked
        // as soon as the call returns.
        grid.slotVedioListRequestBack(reply);
        // The same players play on, none was replaced, the labels stay.
        QCOMPARE(RecordingFacade::liveUrls(), (QStringList{"qbmp://h/kept-a", "qbmp://h/kept-b"}));
        QCOMPARE(RecordingFacade::connected().size(), connects);
        const auto cells = grid.videoFrames();
        QCOMPARE(cells.value(1)->channelLabel()->text(), QStringLiteral("cam a"));
        QCOMPARE(cells.value(2)->channelLabel()->text(), QStringLiteral("cam b"));
        QCOMPARE(cells.value(3)->channelLabel()->text(), QString());
    }

    // A slow reply for a page the user has left never fills the newer
    // page's cells.
    void lateReplyIsDropped()
    {
        server.setHandler("/video/listV2", [](const PlatformServer::Request &r) {
            auto reply = envelope(cameraList(2, 4, r.formValue("pageNum").toInt(), 2,
                                             "qbmp://h/p" + r.formValue("pageNum") + "-"));
            // Only page 1 is held back, so its reply comes in after that of page 2 although it was
            // asked for first.
            if (r.formValue("pageNum") == QLatin1String("1"))
                reply.delayMs = 300;
            return reply;
        });
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/listV2"));
        LogCounter::watch(QStringLiteral("reply to a replaced request dropped: http://127.0.0.1"));
        grid.createVideoFrame(2);
        grid.requestVideo(QStringLiteral("12"), 1, QStringLiteral("2"));
        grid.createVideoFrame(2);
        grid.requestVideo(QStringLiteral("12"), 2, QStringLiteral("2"));
        // The log line proves that the slow reply has arrived and been turned away. Checking the
        // cells before that could pass simply because the reply was still on its way.
        QTRY_COMPARE(LogCounter::count().loadRelaxed(), 1);
        qInstallMessageHandler(nullptr);
        QCOMPARE(RecordingFacade::liveUrls(),
                 (QStringList{"qbmp://h/p2-1", "qbmp://h/p2-2"}));
        // Replaces the delaying handler, so later tests get a plain answer on this route again.
        server.setReply("/video/listV2", envelope("null"));
    }

    void counts_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("emitted");
        // The fields of the count object keep their order, and the total of 12 from pageInfo is
        // added behind them.
        QTest::newRow("count object gets the page total last")
            << QByteArray("{\"pageInfo\":{\"total\":12,\"pageNum\":1,\"pages\":2,\"list\":[]},"
                          "\"count\":{\"kidNum\":3,\"videoNum\":12}}")
            << QStringList{J("{'kidNum':3,'videoNum':12,'total':12}")};
        // Here total and list sit directly in the result. Nothing may be emitted, since the total
        // is taken from pageInfo.
        QTest::newRow("no pageInfo: no counts even with a count object")
            << QByteArray(J("{'total':1,'pageNum':1,'pages':1,'list':[],'count':{'kidNum':1}}"))
            << QStringList();
    }
    void counts()
    {
        QFETCH(QByteArray, result);
        KMonitorVediosFrame grid;
        QStringList emitted;
        // The slot is called directly below, so whatever it emits is already in the list when the
        // call returns.
        connect(&grid, &KMonitorVediosFrame::signalCountComming,
                [&emitted](const QString &c) { emitted << c; });
        grid.slotVedioListRequestBack(J("{'status':0,'result':") + result + "}");
        QTEST(emitted, "emitted");
    }

    void follow()
    {
        server.setReply("/video/addFollow", envelope("null"));
        KMonitorVediosFrame grid;
        grid.createVideoFrame(2);
        KVideoItem a;
        a.url = QStringLiteral("qbmp://h/a");
        a.kindergartenId = 12;
        a.deviceGuid = QStringLiteral("G1");
        a.areaId = 17;
        a.channelNo = 305;
        a.kindergartenName = QStringLiteral("K");
        // Both cameras share kindergarten, guid, area and channel and differ in address only. That
        // only cell 1 may change level afterwards shows that the address decides which cell is
        // meant.
        KVideoItem b = a;
        b.url = QStringLiteral("qbmp://h/b");
        grid.setVideoItems({a, b});
        const auto cells = grid.videoFrames();
        QCOMPARE(cells.value(1)->videoFrame()->getMonitorLevel(), KBaseVideoFrame::UnImportant);

        grid.slotItemAddToImportentList(a);
        // The level is polled because it changes after the call, once the request has been
        // answered.
        QTRY_COMPARE(cells.value(1)->videoFrame()->getMonitorLevel(), KBaseVideoFrame::InImportant);
        QCOMPARE(cells.value(2)->videoFrame()->getMonitorLevel(), KBaseVideoFrame::UnImportant);
        QCOMPARE(formsTo(server, "/video/addFollow").value(0),
                 (QStringList{"kid=12", "deviceGuid=G1", "areaId=17", "channelNo=305"}));

        // Without an address nothing is sent: the removal asked for next
        // does go out, and once it has come and every job has ended a stray
        // follow would have been recorded too.
        QTRY_VERIFY(requestsDone());
        // Cleared only after the first follow has finished, so the count below covers the next two
        // calls alone.
        server.clearRequests();
        KVideo none = a;
        none.url.clear();
        grid.slotItemAddToImportentList(none);
        grid.slotItemShowRemoveFromImportentList(a);
        QTRY_VERIFY(server.requestCount() >= 1);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(formsTo(server, "/video/addFollow").size(), 0);
    }

    // After a removal the grid asks for its list again with the same kid, page and page size, but
    // without the extra fields of the first request. The first form therefore ends in
    // streamStyle=1 and the second must not contain it.
    void unfollowReloadsWithoutExtra()
    {
        server.setReply("/video/deleteFollow", envelope("null"));
        server.setReply("/video/kitchenListV2", envelope(cameraList(1, 1, 1, 1, "qbmp://h/k")));
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/kitchenListV2"));
        grid.createVideoFrame(8);
        grid.requestVideo(QStringLiteral("12"), 2, QStringLiteral("8"), {{"streamStyle", "1"}});
        // The removal is expected to need evrId alone, so no other field is set.
        KVideo v;
        v.evrId = 44;
        grid.slotItemShowRemoveFromImportentList(v);
        QTRY_COMPARE(formsTo(server, "/video/kitchenListV2").size(), 2);
        QCOMPARE(formsTo(server, "/video/deleteFollow").value(0), QStringList{"evrId=44"});
        // The two list requests travel on their own connections, so either
        // may be recorded first.
        const auto lists = formsTo(server, "/video/kitchenListV2");
        QVERIFY(lists.contains(QStringList{"pageNum=2", "kid=12", "pageSize=8", "streamStyle=1"}));
        QVERIFY(lists.contains(QStringList{"pageNum=2", "kid=12", "pageSize=8"}));
    }

    // The demo's sample data: a full page of 18 cameras on the stand-in
    // QBMP server, and a kindergarten whose id needs seven digits.
    void sampleData()
    {
        PlatformServer sample;
        QVERIFY(sample.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(sample.start());
        // The server address is global to the program. It points at the local server for this test
        // and has to be set back at the end, or later tests would ask a server that is gone.
        KSHARED::SetServerAddr(sample.address());
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/listV2"));
        grid.createVideoFrame(18);
        grid.requestVideo(QStringLiteral("1000001"), 1, QStringLiteral("18"));
        QTRY_COMPARE(RecordingFacade::live().size(), 18);
        for (const QString &url : RecordingFacade::liveUrls())
            QVERIFY2(url.startsWith(QLatin1String("qbmp://127.0.0.1:")), qPrintable(url));
        // The grid itself is never shown, so isVisible() would be false in any case. isHidden()
        // tells whether the page bar was hidden explicitly.
        QCOMPARE(grid.pageWt()->isHidden(), false);
        // The local server is destroyed when the function returns, so its requests have to end
        // first.
        QTRY_VERIFY(requestsDone());
        KSHARED::SetServerAddr(server.address());
    }

    void maximiseReachesShell()
    {
        KMonitorVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/video/listFollowV2"));
        grid.createVideoFrame(8);
        grid.requestVideo(QStringLiteral("1000000"), 2, QStringLiteral("8"));
        // The request leaves through a shared signal object and not through the grid, so that is
        // where the spy listens.
        QSignalSpy spy(&KSHARED::KSingleton<KMonitorSignals>::_instance(),
                       &KMonitorSignals::signalSingleVideoShowMax);
        // Invoked by name on cell 3, so that the request starts in a cell as it would for a user.
        QVERIFY(QMetaObject::invokeMethod(grid.videoFrames().value(3), "slotMax"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toInt(), 1);
        QCOMPARE(spy[0][1].toString(), QStringLiteral("http://%1/video/listFollowV2"));
        // The number counts through the whole list and not just the page: the 8 cameras of page 1
        // come before cell 3 of page 2.
        QCOMPARE(spy[0][2].toInt(), 11); // (2 - 1) * 8 + 3
        QCOMPARE(spy[0][3].toString(), QStringLiteral("1000000"));

        // Called by anything but one of its cells, it does nothing.
        grid.slotItemShowMax(KVideo());
        QCOMPARE(spy.size(), 1);
    }
};

QTEST_MAIN(TestMonitorGrid)
#include "tst_monitorgrid.moc"
