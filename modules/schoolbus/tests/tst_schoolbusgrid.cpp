// The bus camera grid: cell geometry per split, the maximise index toward the
// module's hub, the stream address of a bus camera, list replies (with and
// without "list", stale ones) and the hub itself.
#include "monitortest.h"

#include "kschoolbusvediosframe.h"

#include "kmodschoolbus/kschoolbussignals.h"

#include "kshared/kpagewt.h"
#include "kshared/kvideocellframe.h"

#include <cJSON.h>

#include <QLabel>
#include <QtTest>

#include <memory>

using namespace KMODSCHOOLBUS;
using vktest::PlatformServer;

namespace {

// Splices the page text in unquoted as the value of "result", so it has to be valid JSON itself.
// Status 0 marks the reply as a success.
QByteArray listReply(const QByteArray &page)
{
    return "{\"status\":0,\"result\":" + page + ",\"message\":\"\",\"debugMessage\":\"\"}";
}

// The first arg call fills %1 with the channel, the second fills both places of %2 with the
// device. camera(12, 1) therefore has the name "c12", the device id "12" as text and the channel 1
// as a number.
QByteArray camera(int device, int channel)
{
    return QStringLiteral("{\"areaId\":1,\"channelNo\":%1,\"channelName\":\"c%2\","
                          "\"deviceGuid\":\"%2\",\"ip\":\"10.0.0.5\",\"port\":\"1935\"}")
        .arg(channel)
        .arg(device)
        .toUtf8();
}

// Finds the pager's record count by the start of its label text, as in "共有30条". Without such a
// label the result is a null string, so a comparison fails with a readable message.
QString recordsText(KSHARED::KPageWt *pager)
{
    for (QLabel *label : pager->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("共有")))
            return label->text();
    return QString();
}

} // namespace

// Takes the hub's signal through a pointer-to-member slot.
class HubReceiver : public QObject
{
    Q_OBJECT
public:
    // One entry per emission, with the arguments in signal order, so a single list comparison
    // checks all four values and the number of emissions.
    QList<QVariantList> received;
public slots:
    void take(int version, const QString &url, int index, const QString &kid)
    {
        received.append({version, url, index, kid});
    }
};

class TestSchoolBusGrid : public QObject
{
    Q_OBJECT

    PlatformServer server;

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
    }
    void cleanup()
    {
        // Waiting comes first: a request still running could otherwise be recorded after the
        // clearing and be counted by the next test, which shares this server.
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        RecordingFacade::reset();
    }

    // The expected rectangles follow from a gap of 10 between cells and sizes rounded down. With 3
    // rows of 6 on 1000 x 600 a cell is (1000 - 50) / 6 = 158 wide and (600 - 20) / 3 = 193 high,
    // so the last one starts at 5 * 168 = 840 and 2 * 203 = 406. Eight cells make 2 rows of 4: 242
    // x 295, the last at 3 * 252 = 756 and 305.
    void geometry_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QRect>("last");
        QTest::newRow("18 on 1000 x 600") << 18 << 18 << QRect(840, 406, 158, 193);
        QTest::newRow("8") << 8 << 8 << QRect(756, 305, 242, 295);
        QTest::newRow("1") << 1 << 1 << QRect(0, 0, 1000, 600);
        QTest::newRow("unknown count lays out 3 x 6") << 5 << 18 << QRect(840, 406, 158, 193);
    }
    void geometry()
    {
        QFETCH(int, split);
        KSchoolBusVediosFrame grid;
        // The size is set before the cells are made, because their geometry is read straight after
        // createVideoFrame, without showing the grid.
        grid.cellsFrame()->resize(1000, 600);
        grid.createVideoFrame(split);
        QTEST(grid.videoFrames().size(), "cells");
        QTEST(grid.videoFrames().last()->geometry(), "last");
        // Keys run row by row from 1.
        QCOMPARE(grid.videoFrames().firstKey(), 1);
        // With six columns, key 6 ends the first row at x = 840 and key 7 starts the second one at
        // y = 193 + 10 = 203.
        if (split == 18) {
            QCOMPARE(grid.videoFrames().value(7)->geometry(), QRect(0, 203, 158, 193));
            QCOMPARE(grid.videoFrames().value(6)->geometry().x(), 840);
        }
        // A resize of the content frame lays the cells out again.
        grid.cellsFrame()->resize(500, 300);
        QCoreApplication::sendPostedEvents();
        // The direct call uses the new size whether or not a resize event has been delivered. Six
        // columns on 500 are 75 wide, so the last cell starts at 425 and its right() is 425 + 75 -
        // 1 = 499, just inside the frame.
        grid.layoutVideoFrames();
        QVERIFY(grid.videoFrames().last()->geometry().right() < 500);
    }

    void maximiseEmitsIndexOfWholeList()
    {
        server.setReply("/busVideo/list", envelope(R"({"pageInfo":{"list":[]}})"));
        KSchoolBusVediosFrame grid;
        // The %1 is a place for the server address. The grid keeps the text as given, and the
        // hub's signal below carries it with the %1 still in it.
        grid.setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
        grid.createVideoFrame(8);
        // The call itself stores the page, the kindergarten and the page size. The index below is
        // worked out from them, so the test need not wait for the reply.
        grid.requestVideo(QStringLiteral("12"), 3, QStringLiteral("8"));
        HubReceiver receiver;
        connect(&KSHARED::KSingleton<KSchoolBusSignals>::_instance(),
                &KSchoolBusSignals::signalSingleVideoShowMax, &receiver, &HubReceiver::take);
        // Emitting the cell's signal stands for the user's maximise request. An empty KVideo is
        // enough, since the position comes from the cell's key and not from the item.
        emit grid.videoFrames().value(5)->signalMax(KVideo());
        QCOMPARE(receiver.received.size(), 1);
        // Two full pages of 8 come before page 3, so the cell with key 5 is number (3 - 1) * 8 + 5
        // = 21 of the whole list, counted from 1.
        QCOMPARE(receiver.received.at(0),
                 (QVariantList{2, QStringLiteral("http://%1/busVideo/list"), 21,
                               QStringLiteral("12")}));
    }

    void hubIsOneObject()
    {
        KSchoolBusSignals &a = KSHARED::KSingleton<KSchoolBusSignals>::_instance();
        KSchoolBusSignals &b = KSchoolBusSignals::_instance();
        QCOMPARE(&a, &b);
        // A parent would delete the hub along with itself and leave the singleton's users with a
        // dead object.
        QCOMPARE(a.parent(), nullptr);
        HubReceiver receiver;
        connect(&a, &KSchoolBusSignals::signalSingleVideoShowMax, &receiver, &HubReceiver::take);
        // Connected through one reference and emitted through the other: the receiver hears it
        // only if both name the same object.
        emit b.signalSingleVideoShowMax(2, QStringLiteral("u"), 7, QStringLiteral("1000000"));
        QCOMPARE(receiver.received.value(0),
                 (QVariantList{2, QStringLiteral("u"), 7, QStringLiteral("1000000")}));
    }

    // The stream name is the device id filled with zeros on the left to 8 characters, followed by
    // the channel in two digits: device "12" and channel 1 give 00000012 and 01.
    void address_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("url");
        QTest::newRow("device 12 channel 1")
            << QByteArray(R"({"deviceGuid":"12","channelNo":1,"ip":"10.0.0.5","port":"1935"})")
            << "rtmp://10.0.0.5:1935/live/0000001201";
        // Eight is a minimum width: the ten characters of this device id are kept whole, and a
        // channel of two digits gets no zero.
        QTest::newRow("channel of two digits and a long device")
            << QByteArray(R"({"deviceGuid":"ABCDEFGHIJ","channelNo":12,"ip":"h","port":"1"})")
            << "rtmp://h:1/live/ABCDEFGHIJ12";
        // The fraction is cut off and not rounded: 3.9 becomes channel 03.
        QTest::newRow("channel as a fraction")
            << QByteArray(R"({"deviceGuid":"7","channelNo":3.9,"ip":"a","port":"2"})")
            << "rtmp://a:2/live/0000000703";
        QTest::newRow("missing keys still build one") << QByteArray("{}")
                                                      << "rtmp://:/live/0000000000";
        // Reply texts may hold %1 or %2 themselves. If the address were filled in one argument at
        // a time, a later argument would replace the marks inside an earlier text; here both have
        // to come through unchanged.
        QTest::newRow("a % in a text stays as it is")
            << QByteArray(R"({"deviceGuid":"%1","channelNo":1,"ip":"%2","port":"1935"})")
            << "rtmp://%2:1935/live/000000%101";
    }
    void address()
    {
        QFETCH(QByteArray, entry);
        // The check macros return from the function on failure, so the parsed tree is held by an
        // owner that frees it on that path too.
        std::unique_ptr<cJSON, void (*)(cJSON *)> json(cJSON_Parse(entry.constData()), cJSON_Delete);
        const KAreaVideoItem item = KAreaVideoItem::fromJson(json.get());
        QTEST(item.url, "url");
        QCOMPARE(item.rtmpUrl, item.url);
    }

    // A page reply plays its cameras in order; a reply without "list" stops
    // them all and still sets the pager.
    void replyFillsAndClears()
    {
        // The paging fields sit in "pageInfo" here, with "count" beside it. Only two cameras are
        // given for eight cells, so six cells stay without a stream.
        server.setReply("/busVideo/list",
                        PlatformServer::Reply::json(listReply(
                            "{\"count\":{\"all\":3},\"pageInfo\":{\"total\":30,\"pageNum\":2,"
                            "\"pages\":4,\"list\":[" + camera(12, 1) + "," + camera(13, 2)
                            + "]}}")));
        KSchoolBusVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
        grid.createVideoFrame(8);
        // The spy has to exist before the request, or it could miss the signal sent when the reply
        // is applied.
        QSignalSpy counts(&grid, &KSchoolBusVediosFrame::signalCountComming);
        grid.requestVideo(QStringLiteral("12"), 2, QStringLiteral("8"));
        QTRY_COMPARE(RecordingFacade::liveUrls().size(), 2);
        // The order matters as well: the first camera of the list connects first, so the cells are
        // filled in key order.
        QCOMPARE(RecordingFacade::connected(),
                 (QStringList{"rtmp://10.0.0.5:1935/live/0000001201",
                              "rtmp://10.0.0.5:1935/live/0000001302"}));
        QCOMPARE(counts.size(), 1);
        // The "count" object is handed on as compact JSON text and not as separate numbers.
        QCOMPARE(counts.at(0).at(0).toString(), QStringLiteral("{\"all\":3}"));
        QCOMPARE(grid.pageWt()->currentPage(), 2);
        QCOMPARE(recordsText(grid.pageWt()), QStringLiteral("共有30条"));
        QCOMPARE(formsTo(server, "/busVideo/list"),
                 (QList<QStringList>{{"pageNum=2", "kid=12", "pageSize=8"}}));

        // This time the paging fields are directly in the result, without "pageInfo". The pager
        // has to read both shapes.
        server.setReply("/busVideo/list", envelope(R"({"total":5,"pageNum":1,"pages":1})"));
        grid.requestVideo(QStringLiteral("12"), 1, QStringLiteral("8"));
        QTRY_VERIFY(RecordingFacade::liveUrls().isEmpty());
        QCOMPARE(grid.pageWt()->currentPage(), 1);
        QCOMPARE(recordsText(grid.pageWt()), QStringLiteral("共有5条"));
        // Losing the cameras stops the streams but keeps the cells, so the next page can fill them
        // without a rebuild.
        QCOMPARE(grid.videoFrames().size(), 8);
    }

    // Failed replies change nothing.
    void failedReplyKeepsCells()
    {
        server.setReply("/busVideo/list",
                        PlatformServer::Reply::json(listReply(
                            "{\"total\":1,\"pageNum\":1,\"pages\":1,\"list\":[" + camera(12, 1)
                            + "]}")));
        KSchoolBusVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
        grid.createVideoFrame(2);
        grid.requestVideo(QStringLiteral("12"), 1, QString());
        QTRY_COMPARE(RecordingFacade::liveUrls().size(), 1);
        // An empty page size is left out of the form altogether; the field is not sent without a
        // value.
        QCOMPARE(formsTo(server, "/busVideo/list").value(0), (QStringList{"pageNum=1", "kid=12"}));
        // Three ways to fail: a status other than 0 with a message, text that is not JSON, and a
        // success status without a result.
        for (const QByteArray &bad : {QByteArray(R"({"status":-3,"message":"m"})"),
                                      QByteArray("<html>"), QByteArray(R"({"status":0})")}) {
            server.setReply("/busVideo/list", PlatformServer::Reply::json(bad));
            // The count is taken before the request, because requestsDone alone could already be
            // true before the new request has started.
            const int before = server.requestCount();
            grid.requestVideo(QStringLiteral("12"), 1, QString());
            QTRY_VERIFY(server.requestCount() > before && requestsDone());
            // Runs what the reply may have queued for this thread. The test expects no change, so
            // without this step it could pass before the failed reply had been handled.
            QCoreApplication::processEvents();
            QCOMPARE(RecordingFacade::liveUrls().size(), 1);
            QCOMPARE(grid.pageWt()->currentPage(), 1);
        }
    }

    void emptyKidSendsNothing()
    {
        KSchoolBusVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
        server.setReply("/busVideo/list", envelope(R"({"list":[]})"));
        grid.requestVideo(QStringLiteral("12"), 4, QStringLiteral("6"));
        // The empty kindergarten id stops the call before anything is stored, so page 4, "12" and
        // "6" remain instead of page 9 and "18".
        grid.requestVideo(QString(), 9, QStringLiteral("18"));
        QCOMPARE(grid.pageNum(), 4);
        QCOMPARE(grid.kid(), QStringLiteral("12"));
        QCOMPARE(grid.pageSize(), QStringLiteral("6"));
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/busVideo/list").size(), 1);
    }

    // The reply to an earlier request, or one sent before the cells were
    // rebuilt, never fills the cells.
    void staleReplyDropped()
    {
        server.setHandler("/busVideo/list", [](const PlatformServer::Request &r) {
            // Page 1 answers with device 1 after 400 ms and page 2 with device 2 at once, so the
            // replies arrive in the reverse order of their requests.
            const bool first = r.formValue("pageNum") == "1";
            PlatformServer::Reply reply = PlatformServer::Reply::json(listReply(
                "{\"total\":2,\"pageNum\":" + r.formValue("pageNum").toUtf8()
                + ",\"pages\":2,\"list\":[" + camera(first ? 1 : 2, 1) + "]}"));
            reply.delayMs = first ? 400 : 0;
            return reply;
        });
        KSchoolBusVediosFrame grid;
        grid.setRequestUrl(QStringLiteral("http://%1/busVideo/list"));
        grid.createVideoFrame(1);
        grid.requestVideo(QStringLiteral("12"), 1, QStringLiteral("1"));
        grid.requestVideo(QStringLiteral("12"), 2, QStringLiteral("1"));
        // Both replies are in once the pool is idle.
        QTRY_VERIFY(formsTo(server, "/busVideo/list").size() == 2 && requestsDone());
        QTRY_COMPARE(grid.pageWt()->currentPage(), 2);
        QCoreApplication::processEvents();
        // Only device 2 may ever have connected. A page 1 reply that got through would add a
        // stream ending in 0000000101.
        QCOMPARE(RecordingFacade::connected(),
                 (QStringList{"rtmp://10.0.0.5:1935/live/0000000201"}));
        // Checked again after the events have run, since the late reply for page 1 would set the
        // pager back to 1.
        QCOMPARE(grid.pageWt()->currentPage(), 2);

        // Forgets the streams of the first half, so that the final check covers only the request
        // sent before the rebuild.
        RecordingFacade::reset();
        grid.requestVideo(QStringLiteral("12"), 1, QStringLiteral("1"));
        // The reply for page 1 takes 400 ms, so the cells are rebuilt while it is still on its
        // way. The new cell must stay empty although no newer request was made.
        grid.createVideoFrame(1);
        QTRY_VERIFY(formsTo(server, "/busVideo/list").size() == 3 && requestsDone());
        QCoreApplication::processEvents();
        QVERIFY(RecordingFacade::connected().isEmpty());
        // The other tests use the same server, so the delaying handler is taken away again.
        server.setHandler("/busVideo/list", nullptr);
    }
};

QTEST_MAIN(TestSchoolBusGrid)
#include "tst_schoolbusgrid.moc"
