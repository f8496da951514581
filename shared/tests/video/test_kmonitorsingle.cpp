// The single-camera view against the stand-in platform server: the request
// of a page of one camera, the address rules of the camera readers, paging
// with its buttons, and replies that come too late.
#include "fakefacade.h"

#include "kmonitorsingledata.h"
#include "kmonitorsinglemaskframe.h"
#include "kshared/kbasevideoframe.h"
#include "kshared/kfun.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"
#include "platformserver.h"

#include <QLabel>
#include <QThreadPool>
#include <QtTest>

#include <cjson/cJSON.h>

using namespace KSHARED;
using vktest::PlatformServer;

namespace {

// The values go into the JSON as they are, so a quote or backslash in them would break the reply.
// With rtmpType 2 the reader takes a non-empty videoUrl unchanged, which lets a test recognise a
// camera by its address.
QByteArray camera(const QString &name, const QString &url)
{
    return QStringLiteral("{\"channelName\":\"%1\",\"rtmpType\":2,\"videoUrl\":\"%2\",\"channelNo\":1}")
        .arg(name, url)
        .toUtf8();
}

// Puts one camera object, as raw JSON, into the list of a successful reply. The hasNext flag is
// what the view's next button follows.
QByteArray page(int pageNum, bool hasNext, const QByteArray &cam)
{
    return QByteArray("{\"status\":0,\"message\":\"\",\"result\":{\"pageInfo\":{\"pageNum\":")
           + QByteArray::number(pageNum) + ",\"hasNextPage\":" + (hasNext ? "true" : "false")
           + ",\"list\":[" + cam + "]}}}";
}

} // namespace

// The tests share one server, one fake player and one view, so the view keeps its page from test
// to test. Each test that uses the view therefore starts with setItemInfo, then calls settle
// before it looks at the outcome.
class TestKMonitorSingle : public QObject
{
    Q_OBJECT

    PlatformServer server;
    FakeFacade &fake = FakeFacade::instance();
    KMonitorSingleFrame *view = nullptr;

    // Must run between a step and its checks, because replies are fetched on pool threads and
    // reach the view through the event loop.
    void settle()
    {
        // The stand-in answers on this thread: wait while serving it until
        // every job has posted its reply, then deliver what is queued.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCoreApplication::processEvents();
        // The second pass picks up what was queued while the first one delivered the replies.
        QCoreApplication::processEvents();
    }
    // A list of `count` cameras, page n holds camera "cam<n>".
    void serveList(int count, int slowPage = -1)
    {
        // The handler runs long after serveList has returned, so it captures count and slowPage by
        // value.
        server.setHandler(QStringLiteral("/video/listV2"),
                          [=](const PlatformServer::Request &r) {
                              PlatformServer::Reply reply;
                              const int n = r.formValue(QStringLiteral("pageNum")).toInt();
                              const QString name = QStringLiteral("cam%1").arg(n);
                              reply.body = page(n, n < count,
                                                camera(name, QStringLiteral("qbmp://h/live/") + name));
                              // The delay keeps this one page on its way while others are
                              // answered. The default of -1 matches none of the pages asked for
                              // here.
                              if (n == slowPage)
                                  reply.delayMs = 400;
                              return reply;
                          });
    }
    // Goes through the whole call log so that the latest connect wins, and gives an empty string
    // if there was none. It peeks and leaves the log in place for further checks by the same test.
    QString lastConnected()
    {
        QString out;
        for (const auto &c : fake.peek())
            if (c.op == QLatin1String("connect"))
                out = QString::fromLatin1(c.address);
        return out;
    }

private slots:
    void initTestCase()
    {
        // The fake player has to be in place before the view is created below, so that the view's
        // player calls are recorded and no real player is reached.
        SetPlayerFacade(FakeFacade::table());
        KSingleton<KSharedInit>::_instance();
        QVERIFY(server.start());
        // The server has an address to hand out only once it has started. The %1 in the tests'
        // request addresses stands for this host.
        SetServerAddr(server.address());
        view = &KSingleton<KMonitorSingleFrame>::_instance();
    }

    // Runs before each test function and each data row, so counts of requests and player calls
    // start from zero. The view itself is not reset.
    void init()
    {
        server.clearRequests();
        fake.take();
    }

    void requestFields_data()
    {
        QTest::addColumn<QString>("kid");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("with kindergarten")
            << QStringLiteral("12")
            << QStringList({"pageNum=7", "kid=12", "pageSize=1", "streamStyle=1"});
        // Without a kindergarten the kid field is left out altogether, not sent empty.
        QTest::newRow("without kindergarten")
            << QString() << QStringList({"pageNum=7", "pageSize=1", "streamStyle=1"});
    }
    void requestFields()
    {
        QFETCH(QString, kid);
        QFETCH(QStringList, fields);
        // Nine pages, so that page 7 exists and is not the last.
        serveList(9);
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 7, kid);
        settle();
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, QByteArray("/video/listV2"));
        QStringList got;
        // Rebuilds the form as name=value in the order received. The list comparison below then
        // fails on an extra field or a changed order, not only on a wrong value.
        for (const auto &item : requests[0].formItems())
            got << item.first + QLatin1Char('=') + item.second;
        QCOMPARE(got, fields);
        QCOMPARE(lastConnected(), QStringLiteral("qbmp://h/live/cam7"));
    }

    // Steps from the first to the last page of a list of two, so each button is seen both enabled
    // and disabled.
    void buttonsFollowThePage()
    {
        serveList(2);
        KMonitorSingleMaskFrame *mask = view->maskFrame();
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 1, QString());
        settle();
        QVERIFY(!mask->prevButton()->isEnabled());
        QVERIFY(mask->nextButton()->isEnabled());
        QCOMPARE(mask->channelNameLabel()->text(), QStringLiteral("cam1"));
        mask->nextButton()->click();
        settle();
        QVERIFY(mask->prevButton()->isEnabled());
        QVERIFY(!mask->nextButton()->isEnabled());
        QCOMPARE(view->data()->currentPage(), 2);
        QCOMPARE(lastConnected(), QStringLiteral("qbmp://h/live/cam2"));
        // The old camera's player goes when the next one connects.
        QVERIFY(FakeFacade::ops(fake.peek()).contains(QStringLiteral("disconnect(%1)")
                                                          .arg(fake.lastId - 1)));
    }

    // No event is processed between the two clicks, so the reply for page 4 cannot have arrived
    // when the second one comes. That click must be ignored, not queued: one request, and the view
    // ends on page 4, not 5.
    void twoQuickStepsMakeOneRequest()
    {
        serveList(9, 4);
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 3, QString());
        settle();
        // Forgets the request for page 3, so only those made by the clicks are counted.
        server.clearRequests();
        view->maskFrame()->nextButton()->click();
        view->maskFrame()->nextButton()->click();
        settle();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(view->data()->currentPage(), 4);
    }

    void previousOnTheFirstPageDoesNothing()
    {
        serveList(9);
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 1, QString());
        settle();
        server.clearRequests();
        // The button is disabled on page 1 and a click on it would do nothing. Emitting the signal
        // directly tests that the page limit also holds behind the button.
        emit view->signalPrev();
        settle();
        QCOMPARE(server.requests().size(), 0);
    }

    // A reply for a camera chosen before is dropped: the view shows the
    // camera chosen last even when the earlier reply comes later.
    void replyOfAnEarlierChoiceIsDropped()
    {
        // Page 3 is answered 400 ms late, so the reply for page 5, though asked for second, comes
        // first.
        serveList(9, 3);
        QSignalSpy shown(view->data(), &KMonitorSingleData::signalVideoShow);
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 3, QString());
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 5, QString());
        settle();
        QCOMPARE(server.requests().size(), 2);
        // Both requests went out, but only one reply may reach the view. A count of 2 would mean
        // that the late page 3 was shown as well.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(lastConnected(), QStringLiteral("qbmp://h/live/cam5"));
        QCOMPARE(view->data()->currentPage(), 5);
    }

    // The page number may move only when a step succeeds: a refused step from page 2 leaves 2, and
    // the next good one gives 3, not 4.
    void failedStepKeepsThePage()
    {
        serveList(9);
        view->setItemInfo(1, QStringLiteral("http://%1/video/listV2"), 2, QString());
        settle();
        PlatformServer::Reply refused;
        refused.body = "{\"status\":-1,\"message\":\"no\",\"debugMessage\":\"x\",\"result\":null}";
        server.setReply(QStringLiteral("/video/listV2"), refused);
        // Takes away the list handler set by serveList, so the step gets the refusal.
        server.setHandler(QStringLiteral("/video/listV2"), nullptr);
        server.setReply(QStringLiteral("/video/listV2"), refused);
        emit view->signalNext();
        settle();
        QCOMPARE(view->data()->currentPage(), 2);
        // A step still marked as pending would make the view ignore the next one, as with two
        // quick clicks.
        QVERIFY(!view->data()->isPending());
        serveList(9);
        emit view->signalNext();
        settle();
        QCOMPARE(view->data()->currentPage(), 3);
    }

    // With version 2 the address is not read from the reply but put together from ip, port, guid
    // and channel: "ab" is padded to 000000ab and channel 3 becomes 03.
    void versionTwoReadsAreaCameras()
    {
        server.setHandler(QStringLiteral("/video/listV2"), [](const PlatformServer::Request &) {
            PlatformServer::Reply r;
            r.body = page(1, false,
                          "{\"channelName\":\"bus\",\"ip\":\"127.0.0.1\",\"port\":\"1935\",\"deviceGuid\":\"ab\",\"channelNo\":3}");
            return r;
        });
        view->setItemInfo(2, QStringLiteral("http://%1/video/listV2"), 1, QString());
        settle();
        QCOMPARE(lastConnected(), QStringLiteral("rtmp://127.0.0.1:1935/live/000000ab03"));
    }

    void addressRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("url");
        QTest::newRow("1 with videoUrl") << QByteArray("{\"rtmpType\":1,\"videoUrl\":\"abc\"}")
                                         << QStringLiteral("velko://abc");
        // Type 1 does not fall back like the others: the result is the four-letter text "null",
        // not an empty string.
        QTest::newRow("1 without videoUrl is null even with streamUrl")
            << QByteArray("{\"rtmpType\":1,\"streamUrl\":\"rtsp://s\"}") << QStringLiteral("null");
        QTest::newRow("2 empty videoUrl falls back to streamUrl")
            << QByteArray("{\"rtmpType\":2,\"videoUrl\":\"\",\"streamUrl\":\"rtsp://s\"}")
            << QStringLiteral("rtsp://s");
        // An object is passed on as JSON text in cJSON's formatted layout, hence the line breaks
        // and tabs in the expected value.
        QTest::newRow("3 tkLiveUrl object")
            << QByteArray("{\"rtmpType\":3,\"tkLiveUrl\":{\"a\":1}}")
            << QStringLiteral("{\n\t\"a\":\t1\n}");
        QTest::newRow("4 without tkLiveUrl falls back")
            << QByteArray("{\"rtmpType\":4,\"streamUrl\":\"rtsp://s\"}") << QStringLiteral("rtsp://s");
        QTest::newRow("3 tkLiveUrl null falls back")
            << QByteArray("{\"rtmpType\":3,\"tkLiveUrl\":null,\"streamUrl\":\"rtsp://s\"}")
            << QStringLiteral("rtsp://s");
        QTest::newRow("4 tkLiveUrl empty text falls back")
            << QByteArray("{\"rtmpType\":4,\"tkLiveUrl\":\"\",\"streamUrl\":\"rtsp://s\"}")
            << QStringLiteral("rtsp://s");
        // A list is not printed the way an object is; it counts as no address, like null or empty
        // text.
        QTest::newRow("3 tkLiveUrl list falls back")
            << QByteArray("{\"rtmpType\":3,\"tkLiveUrl\":[1],\"streamUrl\":\"rtsp://s\"}")
            << QStringLiteral("rtsp://s");
        QTest::newRow("4 tkLiveUrl null without streamUrl is empty")
            << QByteArray("{\"rtmpType\":4,\"tkLiveUrl\":null}") << QString();
        // A type outside 1 to 4 ignores videoUrl even when it is present.
        QTest::newRow("9 gives streamUrl")
            << QByteArray("{\"rtmpType\":9,\"videoUrl\":\"v\",\"streamUrl\":\"rtsp://s\"}")
            << QStringLiteral("rtsp://s");
        QTest::newRow("missing type and streamUrl") << QByteArray("{\"videoUrl\":\"v\"}") << QString();
    }
    void addressRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, url);
        cJSON *item = cJSON_Parse(json.constData());
        QVERIFY(item);
        // QString treats null and empty as equal, so the rows that expect QString() accept either.
        QCOMPARE(KVideoItem::fromJson(item).url, url);
        // The reader leaves the parsed tree to its caller, which frees it here.
        cJSON_Delete(item);
    }

    // The guid is filled with zeros on the left to at least eight characters and the channel to at
    // least two digits. Longer values stay whole: A12 with channel 123 gives 00000A12123.
    void areaAddress_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("tail");
        QTest::newRow("short guid, one-digit channel")
            << QByteArray("{\"deviceGuid\":\"ab\",\"channelNo\":3}") << QStringLiteral("/live/000000ab03");
        QTest::newRow("nine-character guid is not cut")
            << QByteArray("{\"deviceGuid\":\"ABCDEFGHI\",\"channelNo\":3}")
            << QStringLiteral("/live/ABCDEFGHI03");
        QTest::newRow("three-digit channel")
            << QByteArray("{\"deviceGuid\":\"A12\",\"channelNo\":123}")
            << QStringLiteral("/live/00000A12123");
        // Only a port given as text is read. A number leaves the port empty, but the colon before
        // it stays.
        QTest::newRow("numeric port reads as empty")
            << QByteArray("{\"ip\":\"h\",\"port\":1935,\"deviceGuid\":\"A12\",\"channelNo\":3}")
            << QStringLiteral("rtmp://h:/live/00000A1203");
    }
    void areaAddress()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, tail);
        cJSON *item = cJSON_Parse(json.constData());
        const KAreaVideoItem v = KAreaVideoItem::fromJson(item);
        // Comparing only the end lets rows leave out ip and port; the row about the port spells
        // out the whole address.
        QVERIFY(v.url.endsWith(tail));
        QCOMPARE(v.url, v.rtmpUrl);
        // No row names a kindergarten, and -1 is the value for that.
        QCOMPARE(v.kindergartenId, -1);
        cJSON_Delete(item);
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestKMonitorSingle)
#include "test_kmonitorsingle.moc"
