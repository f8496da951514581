/*
 * Exercises an HTTP server that runs in the test process, over real loopback connections. Each
 * test starts with a fresh server and a fresh QNetworkAccessManager, scripts replies per path,
 * sends requests and compares both the answers and what the server recorded. Ordinary requests go
 * through the network manager; tests that care about exact bytes or connection state use a raw
 * socket client. Client and server share one thread, so each wait has to spin the event loop: a
 * blocking socket call would stall the server too. Routes, handlers and limits must be set before
 * the request that relies on them is sent.
 */
#include "platformserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vktest::PlatformServer;

namespace {

// Upper bound for a single wait, in milliseconds. The waits return as soon as their condition
// holds, so a passing test does not spend this time.
constexpr int kWaitMs = 5000;

// A client that speaks raw bytes, so tests control exactly what goes on the
// wire (pipelining, split writes, bad heads) and see exactly what comes back.
// It is event driven: the server runs on the same thread.
class RawClient
{
public:
    // One parsed response. A header that occurs twice keeps only its last value, because the
    // parser inserts into a plain map.
    struct Response {
        int status = 0;
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };

    // Starts connecting and returns at once; the connection is only established once the event
    // loop runs. Incoming bytes are appended to received and never removed, so the buffer holds
    // the whole history of the connection.
    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Spins the event loop until the socket is connected, so the server on this thread can go on
    // working. Returns false when the time runs out.
    bool waitConnected()
    {
        return QTest::qWaitFor(
            [this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    // Connects first if needed, so a test may call this right after construction. QVERIFY2 returns
    // from this method only: on failure the bytes are not sent and the failure is recorded, but
    // the calling test runs on to its next check.
    void send(const QByteArray& bytes)
    {
        if (socket.state() != QAbstractSocket::ConnectedState)
            QVERIFY2(waitConnected(), "no connection to the stand-in server");
        socket.write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop. The
        // single-byte test depends on this to keep its writes apart.
        socket.flush();
    }
    // A connection attempt that failed also ends in this state. A test that takes true as proof of
    // a close by the server should therefore first see the connection up or a response received.
    bool closedByPeer() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    // Complete responses received so far.
    QList<Response> responses() const
    {
        // Parses the whole buffer again on each call, working on a copy. The count therefore grows
        // over the life of the connection: after a second exchange the caller waits for 2, not for
        // 1.
        QList<Response> out;
        QByteArray rest = received;
        for (;;) {
            const int end = rest.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            // Splitting at the line feed leaves a carriage return at the end of each line;
            // trimmed() removes it from the header lines below.
            const QList<QByteArray> lines = rest.left(end).split('\n');
            Response r;
            // For "HTTP/1.1 200 OK" the second word gives 200. The value() calls return empty
            // items when a word is missing, so a garbled status line yields status 0 instead of an
            // out-of-range access.
            r.status = lines.value(0).split(' ').value(1).toInt();
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                r.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
            }
            // A response without a Content-Length counts as having an empty body, as toInt() on an
            // empty value gives 0.
            const int length = r.headers.value("content-length").toInt();
            // Stops at a body that is still arriving. With "HTTP/1.1 200 OK", "Content-Length: 3"
            // and the body "hit", end is 34, the body starts at 38 and the response is complete at
            // 41 bytes; with 40 bytes received it is not reported yet.
            if (rest.size() < end + 4 + length)
                break;
            r.body = rest.mid(end + 4, length);
            // Drops exactly this response, so the next pass starts at the status line of the one
            // pipelined behind it.
            rest.remove(0, end + 4 + length);
            out.append(r);
        }
        return out;
    }

    QTcpSocket socket;
    QByteArray received;
};

// Builds a request without a body. Text in extra must consist of whole header lines that each end
// in "\r\n", because the blank line that closes the head follows directly.
QByteArray get(const QByteArray& target, const QByteArray& extra = QByteArray())
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Content-Length is taken from the body, so the result can be joined with further requests in one
// write and still be split correctly.
QByteArray post(const QByteArray& target, const QByteArray& body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Fills in status and body and leaves the other fields at their defaults; tests set delay or
// headers on the returned copy.
PlatformServer::Reply textReply(const QByteArray& body, int status = 200)
{
    PlatformServer::Reply r;
    r.status = status;
    r.body = body;
    return r;
}

// Text that is not JSON, or not an object at its root, gives an empty object. Callers read numbers
// with a default such as -99 so that a missing field cannot pass for a real status.
QJsonObject parseObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once per row, with init() before and cleanup() after
// each run. No server state carries over from one row to the next.
class TstPlatformServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsOnFreePort();
    void routesByPath_data();
    void routesByPath();
    void handlerSeesRequestAndOverridesReply();
    void recordsRequestFromNetworkManager();
    void recordsRawHeadersInLowerCase();
    void formItemsDecodeUrlencodedText();
    void scriptedStatusBodyAndHeaders_data();
    void scriptedStatusBodyAndHeaders();
    void delayedReplyArrivesLater();
    void delayedReplyKeepsPipelinedOrder();
    void droppedConnectionGetsNoAnswer();
    void silentRouteNeverAnswers();
    void keepAliveServesTwoRequestsOnOneConnection();
    void pipelinedRequestsInOneWrite();
    void requestSplitIntoSingleBytes();
    void connectionCloseIsHonoured_data();
    void connectionCloseIsHonoured();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void oversizedRequestHeadIsRefused();
    void oversizedBodyFromNetworkManagerGets413();
    void stopInsideRequestSignalIsSafe();
    void passwordDigestMatchesGoldenValues_data();
    void passwordDigestMatchesGoldenValues();
    void login_data();
    void login();
    void loginTokenAuthorizesLaterRequests();
    void loginRefusesGet();
    void loadsRoutesFromFiles();
    void rejectsBadSampleFiles_data();
    void rejectsBadSampleFiles();

private:
    QNetworkReply* sendPost(const QString& path, const QByteArray& body,
                            const QList<QPair<QByteArray, QByteArray>>& headers = {});
    QNetworkReply* sendGet(const QString& pathAndQuery);
    bool finish(QNetworkReply* reply);

    // Declared before the manager, so it is destroyed after it, in the same order that cleanup()
    // uses.
    std::unique_ptr<PlatformServer> m_server;
    // Parent of the replies that sendPost() and sendGet() return. Tests do not delete those
    // replies; they go away with the manager.
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

// Starts on a port the server picks itself. If start() fails, Qt Test records the failure and does
// not run the test function.
void TstPlatformServer::init()
{
    m_server = std::make_unique<PlatformServer>();
    QVERIFY(m_server->start());
    m_nam = std::make_unique<QNetworkAccessManager>();
}

void TstPlatformServer::cleanup()
{
    // The client side goes first, with its open connections and unfinished replies, while the
    // server they talk to still exists.
    m_nam.reset();
    m_server.reset();
}

// Sends a form post. The path may carry a query, since it is pasted into the URL as it stands.
// Returns before anything is sent: the request only moves once the caller spins the event loop,
// usually through finish().
QNetworkReply* TstPlatformServer::sendPost(const QString& path, const QByteArray& body,
                                           const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // Both values go into one arg() call, so percent escapes in the path, such as "%9B", are not
    // scanned as place markers.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_server->address(), path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Applied after the default content type, so a caller can replace that header too.
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    return m_nam->post(request, body);
}

QNetworkReply* TstPlatformServer::sendGet(const QString& pathAndQuery)
{
    return m_nam->get(
        QNetworkRequest(QUrl(QStringLiteral("http://%1%2").arg(m_server->address(), pathAndQuery))));
}

// Waits until the reply is done, whether it succeeded or failed; true says nothing about the
// outcome, so callers check error() or the status themselves. False means the time ran out.
bool TstPlatformServer::finish(QNetworkReply* reply)
{
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs);
}

void TstPlatformServer::startsOnFreePort()
{
    QVERIFY(m_server->port() != 0);
    QCOMPARE(m_server->address(), QStringLiteral("127.0.0.1:%1").arg(m_server->port()));

    // A second server on the same port must fail, not steal it.
    PlatformServer other;
    // The expected warning has to be announced before the call that prints it. The test also fails
    // if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot listen"));
    QVERIFY(!other.start(m_server->port()));
}

void TstPlatformServer::routesByPath_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The body column matters only for rows with status 200; for 404 rows the test just asks for
    // some text.
    QTest::newRow("exact path") << "/index/getWebUrl" << QByteArray("/index/getWebUrl") << 200
                                << QByteArray("hit");
    QTest::newRow("query is not part of the path")
        << "/index/getWebUrl" << QByteArray("/index/getWebUrl?a=1&b=2") << 200 << QByteArray("hit");
    // Registration adds the missing slash, so both spellings name the same route.
    QTest::newRow("route given without a leading slash")
        << "index/getWebUrl" << QByteArray("/index/getWebUrl") << 200 << QByteArray("hit");
    QTest::newRow("longer path is another route")
        << "/index" << QByteArray("/index/getWebUrl") << 404 << QByteArray();
    QTest::newRow("shorter path is another route")
        << "/index/getWebUrl" << QByteArray("/index") << 404 << QByteArray();
    QTest::newRow("case matters") << "/index/getWebUrl" << QByteArray("/index/getweburl") << 404
                                  << QByteArray();
    // The request line may carry a whole URL, as clients send it to a proxy. Only the part after
    // the host, without the query, selects the route.
    QTest::newRow("absolute-form target") << "/video/listV2"
                                          << QByteArray("http://127.0.0.1/video/listV2?x=1")
                                          << 200 << QByteArray("hit");
}

void TstPlatformServer::routesByPath()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_server->setReply(route, textReply("hit"));
    RawClient client(m_server->port());
    client.send(get(target));
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    const auto r = client.responses().first();
    QCOMPARE(r.status, status);
    if (status == 404)
        QVERIFY(!r.body.isEmpty());  // a small text says what was missing
    else
        QCOMPARE(r.body, body);
    // The request is recorded whether or not a route matched, so the 404 rows count 1 as well.
    QCOMPARE(m_server->requestCount(), 1);
}

// A handler wins over a fixed reply on the same path, and its result is built from the request at
// hand.
void TstPlatformServer::handlerSeesRequestAndOverridesReply()
{
    m_server->setReply(QStringLiteral("/echo"), textReply("fixed"));
    m_server->setHandler(QStringLiteral("/echo"), [](const PlatformServer::Request& r) {
        return PlatformServer::Reply::json("{\"got\":\"" + r.body + "\"}");
    });
    QNetworkReply* reply = sendPost(QStringLiteral("/echo"), "abc");
    QVERIFY(finish(reply));
    QCOMPARE(reply->readAll(), QByteArray("{\"got\":\"abc\"}"));
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json;charset=UTF-8"));

    // A null handler removes the route.
    m_server->setHandler(QStringLiteral("/echo"), nullptr);
    // The 404 shows that the fixed reply set at the start is gone as well; it does not come back
    // once the handler is removed.
    reply = sendPost(QStringLiteral("/echo"), "abc");
    QVERIFY(finish(reply));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void TstPlatformServer::recordsRequestFromNetworkManager()
{
    // The spy must exist before the request is sent, or the signal could pass uncounted.
    QSignalSpy received(m_server.get(), &PlatformServer::requestReceived);
    m_server->setReply(QStringLiteral("/attend/list"), PlatformServer::Reply::envelope(0, "[]"));
    // Raw body: "+" and "%2B" must arrive untouched, as must the Chinese bytes.
    const QByteArray body = "name=a+b&plus=%2B&cn=" + QByteArray("幼儿园") + "&x=1";
    QNetworkReply* reply =
        sendPost(QStringLiteral("/attend/list?pageNum=2&kw=%E5%9B%AD"), body,
                 {{"Authorization", "Bearer t0k"}, {"App-Type", "web"}, {"Web-Type", "web-tondel"}});
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received.count(), 1);

    const auto all = m_server->requests();
    QCOMPARE(all.size(), 1);
    const PlatformServer::Request& r = all.first();
    QCOMPARE(r.method, QByteArray("POST"));
    // The target keeps its query and percent escapes exactly as sent, while path is the same text
    // cut at the question mark.
    QCOMPARE(r.target, QByteArray("/attend/list?pageNum=2&kw=%E5%9B%AD"));
    QCOMPARE(r.path, QByteArray("/attend/list"));
    QCOMPARE(r.body, body);
    QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer t0k"));
    QCOMPARE(r.headers.value("app-type"), QByteArray("web"));
    QCOMPARE(r.headers.value("web-type"), QByteArray("web-tondel"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(body.size()));
    // header() finds the entry under any letter case, although the map itself is keyed in lower
    // case.
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

    m_server->clearRequests();
    QCOMPARE(m_server->requestCount(), 0);
}

// No route is set, so the answer is a 404. That is enough here: its arrival proves the request was
// parsed and recorded.
void TstPlatformServer::recordsRawHeadersInLowerCase()
{
    RawClient client(m_server->port());
    client.send("DELETE /x?q=%20 HTTP/1.1\r\nHOST: h\r\nX-MiXeD-Case:   padded value  \r\n"
                "X-Twice: 1\r\nx-twice: 2\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    const auto r = m_server->requests().first();
    QCOMPARE(r.method, QByteArray("DELETE"));
    QCOMPARE(r.target, QByteArray("/x?q=%20"));
    QCOMPARE(r.path, QByteArray("/x"));
    QCOMPARE(r.version, QByteArray("HTTP/1.1"));
    QCOMPARE(r.headers.keys(), (QList<QByteArray>{"host", "x-mixed-case", "x-twice"}));
    QCOMPARE(r.headers.value("x-mixed-case"), QByteArray("padded value"));
    // Two headers whose names differ only in case share one entry, with the values joined by a
    // comma and a space in the order they arrived.
    QCOMPARE(r.headers.value("x-twice"), QByteArray("1, 2"));
    QVERIFY(r.body.isEmpty());
}

// Works on request objects filled in by hand, so nothing is sent to the server.
void TstPlatformServer::formItemsDecodeUrlencodedText()
{
    PlatformServer::Request r;
    r.method = "POST";
    // The text must be split at "&" and "=" before escapes are decoded: "b=%2B%26%3D" is one item
    // with the value "+&=", but decoded first it would fall apart at the ampersand. A name without
    // "=" gets an empty value, "=empty" gets an empty name, and both stay in the list in their
    // original place.
    r.body = "a=x+y&b=%2B%26%3D&c=%E5%9B%AD&flag&=empty&d=";
    const QList<QPair<QString, QString>> expected = {
        {"a", "x y"}, {"b", "+&="}, {"c", QStringLiteral("园")}, {"flag", ""}, {"", "empty"}, {"d", ""}};
    QCOMPARE(r.formItems(), expected);
    QCOMPARE(r.formValue(QStringLiteral("b")), QStringLiteral("+&="));

    // A GET reads its form from the query.
    PlatformServer::Request g;
    g.method = "GET";
    g.target = "/anon/active/sendSms?phone=138&code=a%2Bb";
    g.body = "ignored=1";
    QCOMPARE(g.formValue(QStringLiteral("code")), QStringLiteral("a+b"));
    QVERIFY(g.formValue(QStringLiteral("ignored")).isEmpty());
}

void TstPlatformServer::scriptedStatusBodyAndHeaders_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    // The error column is the value QNetworkReply derives from the HTTP status. The 403 and 200
    // rows with empty bodies check that an answer without content still completes.
    QTest::newRow("200 envelope") << 200 << QByteArray("{\"status\":0}") << QNetworkReply::NoError;
    QTest::newRow("404 maps to content not found")
        << 404 << QByteArray("nope") << QNetworkReply::ContentNotFoundError;
    QTest::newRow("500 maps to internal server error")
        << 500 << QByteArray("boom") << QNetworkReply::InternalServerError;
    QTest::newRow("403 maps to access denied")
        << 403 << QByteArray("") << QNetworkReply::ContentAccessDenied;
    QTest::newRow("200 empty body") << 200 << QByteArray() << QNetworkReply::NoError;
}

void TstPlatformServer::scriptedStatusBodyAndHeaders()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, error);

    PlatformServer::Reply scripted = textReply(body, status);
    // The scripted type has to arrive as the only value. If a second Content-Type were sent along,
    // the network manager would join the two and the comparison below would fail.
    scripted.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/x-test")));
    scripted.headers.append(qMakePair(QByteArray("X-Trace"), QByteArray("42")));
    m_server->setReply(QStringLiteral("/s"), scripted);

    QNetworkReply* reply = sendPost(QStringLiteral("/s"), "k=v");
    QVERIFY(finish(reply));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->error(), error);
    // The body stays readable on an error status, so client code can show the server's text for a
    // 404 or 500.
    QCOMPARE(reply->readAll(), body);
    QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("text/x-test"));
    QCOMPARE(reply->rawHeader("X-Trace"), QByteArray("42"));
}

void TstPlatformServer::delayedReplyArrivesLater()
{
    PlatformServer::Reply slow = textReply("late");
    slow.delayMs = 300;
    m_server->setReply(QStringLiteral("/slow"), slow);
    QSignalSpy received(m_server.get(), &PlatformServer::requestReceived);

    QNetworkReply* reply = sendGet(QStringLiteral("/slow"));
    // The signal comes when the request has been read, not when it is answered, which leaves a
    // window of 300 ms for the check that follows.
    QVERIFY(received.wait(kWaitMs));
    // The request is in, the answer is not: nothing was written yet.
    QVERIFY(!reply->isFinished());
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("late"));
}

// The second route has no delay, yet its answer must wait behind the first. A client matches
// pipelined answers to requests by order alone, so overtaking would hand "second" to the request
// for "/slow".
void TstPlatformServer::delayedReplyKeepsPipelinedOrder()
{
    PlatformServer::Reply slow = textReply("first");
    slow.delayMs = 200;
    m_server->setReply(QStringLiteral("/slow"), slow);
    m_server->setReply(QStringLiteral("/fast"), textReply("second"));

    RawClient client(m_server->port());
    client.send(get("/slow") + get("/fast"));
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 2, kWaitMs);
    QCOMPARE(client.responses().at(0).body, QByteArray("first"));
    QCOMPARE(client.responses().at(1).body, QByteArray("second"));
}

void TstPlatformServer::droppedConnectionGetsNoAnswer()
{
    PlatformServer::Reply drop;
    drop.drop = true;
    m_server->setReply(QStringLiteral("/drop"), drop);

    RawClient client(m_server->port());
    // Without this wait, a connection that never came up would look the same as one closed by the
    // server.
    QVERIFY(client.waitConnected());
    client.send(get("/drop"));
    QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), kWaitMs);
    QVERIFY(client.received.isEmpty());
    // The request is recorded even though it gets no answer.
    QCOMPARE(m_server->requestCount(), 1);

    // The network manager sees the failure as an error, not as a reply.
    QNetworkReply* reply = sendPost(QStringLiteral("/drop"), "a=1");
    QVERIFY(finish(reply));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
}

void TstPlatformServer::silentRouteNeverAnswers()
{
    PlatformServer::Reply silent;
    silent.silent = true;
    m_server->setReply(QStringLiteral("/silent"), silent);
    m_server->setReply(QStringLiteral("/fast"), textReply("fast"));

    // A client with a transfer time-out gives up; the server never answered.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/silent").arg(m_server->address())));
    request.setTransferTimeout(300);
    QNetworkReply* reply = m_nam->get(request);
    // The request finishes because the manager aborts it after 300 ms, well inside the limit of
    // finish().
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    // A request pipelined behind the silent one is not answered either, but
    // the connection stays open and the server keeps serving others.
    RawClient client(m_server->port());
    client.send(get("/silent") + get("/fast"));
    // The count is 1 from the manager's request and reaches 2 with the raw client's "/silent". The
    // test asks for at least 2 because the "/fast" request behind it may or may not be recorded by
    // then.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount() >= 2, kWaitMs);
    RawClient other(m_server->port());
    other.send(get("/fast"));
    // The full exchange on a second connection also gives a wrong answer on the first one time to
    // show up before the next check.
    QTRY_COMPARE_WITH_TIMEOUT(other.responses().size(), 1, kWaitMs);
    QVERIFY(client.received.isEmpty());
    QVERIFY(!client.closedByPeer());
}

void TstPlatformServer::keepAliveServesTwoRequestsOnOneConnection()
{
    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    m_server->setReply(QStringLiteral("/b"), textReply("B"));

    RawClient client(m_server->port());
    client.send(post("/a", "one=1"));
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    QCOMPARE(client.responses().at(0).headers.value("connection"), QByteArray("keep-alive"));
    // The connection must still be open here, as the second request is sent on the same socket.
    QVERIFY(!client.closedByPeer());

    client.send(post("/b", "two=2"));
    // Waits for 2 because the first response is still in the client's buffer.
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 2, kWaitMs);
    QCOMPARE(client.responses().at(0).body, QByteArray("A"));
    QCOMPARE(client.responses().at(1).body, QByteArray("B"));
    const auto all = m_server->requests();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).body, QByteArray("one=1"));
    QCOMPARE(all.at(1).body, QByteArray("two=2"));
}

void TstPlatformServer::pipelinedRequestsInOneWrite()
{
    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    RawClient client(m_server->port());
    // Nothing but the declared length separates a body from the next request: the bytes read
    // "x=1GET /a?y=2", and Content-Length 3 ends the body before the G. The last request has no
    // route, but its body must be read and recorded all the same.
    client.send(post("/a", "x=1") + get("/a?y=2") + post("/missing", "z"));
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 3, kWaitMs);
    QCOMPARE(client.responses().at(0).status, 200);
    QCOMPARE(client.responses().at(1).status, 200);
    QCOMPARE(client.responses().at(2).status, 404);
    const auto all = m_server->requests();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(0).body, QByteArray("x=1"));
    QCOMPARE(all.at(1).target, QByteArray("/a?y=2"));
    QCOMPARE(all.at(2).body, QByteArray("z"));
}

// The request must be put together across any split, including inside the request line, between
// "\r" and "\n" and inside the body.
void TstPlatformServer::requestSplitIntoSingleBytes()
{
    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    RawClient client(m_server->port());
    QVERIFY(client.waitConnected());
    const QByteArray bytes = post("/a", "k=v&w=x");
    for (char ch : bytes) {
        // Checked before each byte, the last one included, so a server that acts on an incomplete
        // request is caught. Here the body is 7 bytes long and the request may count only after
        // the seventh.
        QCOMPARE(m_server->requestCount(), 0);
        client.send(QByteArray(1, ch));
        // Loopback delivers a written byte at once; let the server see it.
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    QCOMPARE(m_server->requests().first().body, QByteArray("k=v&w=x"));
}

void TstPlatformServer::connectionCloseIsHonoured_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("closes");

    // HTTP/1.1 keeps a connection open unless told otherwise, and HTTP/1.0 closes it unless told
    // otherwise. The rows cover each default and the header that reverses it; "Close" with a
    // capital shows that the value is compared without regard to case.
    QTest::newRow("1.1 default keeps") << QByteArray("GET /a HTTP/1.1\r\n\r\n") << false;
    QTest::newRow("1.1 Connection: close")
        << QByteArray("GET /a HTTP/1.1\r\nConnection: Close\r\n\r\n") << true;
    QTest::newRow("1.0 default closes") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("1.0 keep-alive keeps")
        << QByteArray("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << false;
}

void TstPlatformServer::connectionCloseIsHonoured()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);

    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    RawClient client(m_server->port());
    client.send(request);
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    QCOMPARE(client.responses().first().headers.value("connection"),
             closes ? QByteArray("close") : QByteArray("keep-alive"));
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), kWaitMs);
    } else {
        // An open socket alone would not prove much, so a second request has to be answered on it.
        client.send(get("/a"));
        QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 2, kWaitMs);
    }
}

void TstPlatformServer::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("request line with two words") << QByteArray("GET /a\r\n\r\n") << 400;
    QTest::newRow("unknown protocol") << QByteArray("GET /a FTP/1.0\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET /a HTTP/1.1\r\nbroken\r\n\r\n") << 400;
    QTest::newRow("negative length")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    // The whole value must be a number; a parser that stops at the first letter would read 12 and
    // wait for a body.
    QTest::newRow("length with letters")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n") << 400;
    // The value does not fit a 64-bit integer. It must be refused, not wrapped to some small
    // length.
    QTest::newRow("huge length does not overflow")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n") << 400;
    // With the lengths 1 and 2 the body could be "a" or "ab", so there is no telling where the
    // next request starts.
    QTest::newRow("two different lengths")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
    // Answered with 501 instead of 400: the request is well formed, but the server does not take
    // this transfer coding.
    QTest::newRow("chunked body")
        << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n")
        << 501;
}

void TstPlatformServer::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    RawClient client(m_server->port());
    client.send(request);
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    QCOMPARE(client.responses().first().status, status);
    // After a framing error the start of the next request is unknown, so the connection cannot be
    // used again.
    QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), kWaitMs);
    // Refused requests are not recorded, unlike requests that merely have no route.
    QCOMPARE(m_server->requestCount(), 0);
}

void TstPlatformServer::oversizedRequestHeadIsRefused()
{
    // A declared body over the limit is refused before it is read.
    {
        RawClient client(m_server->port());
        // The limit covers head and body together. A declared length equal to the limit is already
        // too much, because the head comes on top. The client sends no body, so the answer can
        // only come from the declared length.
        client.send("POST /a HTTP/1.1\r\nContent-Length: "
                    + QByteArray::number(PlatformServer::kDefaultMaxRequestSize) + "\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
        QCOMPARE(client.responses().first().status, 413);
        QCOMPARE(client.responses().first().headers.value("connection"), QByteArray("close"));
    }
    // A head that never ends is cut off at its bound.
    {
        RawClient client(m_server->port());
        // The filler alone is as long as the bound and no blank line follows, so the server has to
        // answer without ever seeing the end of the head.
        client.send("GET /a HTTP/1.1\r\nX-Long: " + QByteArray(PlatformServer::kMaxHeadSize, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
        QCOMPARE(client.responses().first().status, 431);
        QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), kWaitMs);
    }
    QCOMPARE(m_server->requestCount(), 0);

    // Exactly at the limit is still accepted; one byte more is not.
    m_server->setMaxRequestSize(1000);
    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    // The head that post() builds for "/a" with a three-digit length takes 58 bytes: 18 for the
    // request line, 17 for Host, 19 for Content-Length with its digits, and 4 for the line end and
    // blank line. With a body of 942 bytes the total is exactly 1000.
    const QByteArray atLimit = post("/a", QByteArray(1000 - 58, 'b'));
    QCOMPARE(atLimit.size(), 1000);
    RawClient client(m_server->port());
    client.send(atLimit);
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 1, kWaitMs);
    QCOMPARE(client.responses().first().status, 200);
    // 943 still has three digits, so the head stays at 58 bytes and the total is 1001. The same
    // connection is used again, since the accepted request left it open.
    client.send(post("/a", QByteArray(1000 - 58 + 1, 'b')));
    QTRY_COMPARE_WITH_TIMEOUT(client.responses().size(), 2, kWaitMs);
    QCOMPARE(client.responses().at(1).status, 413);
    QCOMPARE(m_server->requestCount(), 1);
}

void TstPlatformServer::oversizedBodyFromNetworkManagerGets413()
{
    // The client is still sending when it is refused; it must read the 413,
    // not a reset connection.
    m_server->setMaxRequestSize(64 * 1024);
    m_server->setReply(QStringLiteral("/upload"), textReply("ok"));
    // The body is 16 times the limit, so much of it is still on its way when the server refuses.
    // Closing a socket with unread data makes TCP send a reset, which can cost the client an
    // answer that was already sent.
    QNetworkReply* reply = sendPost(QStringLiteral("/upload"), QByteArray(1024 * 1024, 'u'));
    QVERIFY(finish(reply));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
    QCOMPARE(m_server->requestCount(), 0);
}

void TstPlatformServer::stopInsideRequestSignalIsSafe()
{
    // A test that shuts the server down from its signal, with more requests
    // already buffered on the connection, must not crash it.
    m_server->setReply(QStringLiteral("/a"), textReply("A"));
    // The slot runs inside the server's own processing of the first request. When it returns, the
    // server must notice that it was stopped and leave the other two buffered requests alone.
    connect(m_server.get(), &PlatformServer::requestReceived, m_server.get(),
            [this] { m_server->stop(); });
    RawClient client(m_server->port());
    client.send(get("/a") + get("/a") + get("/a"));
    QTRY_VERIFY_WITH_TIMEOUT(client.closedByPeer(), kWaitMs);
    // The first request is recorded before the signal, and the record outlives stop(). It gets no
    // answer, and the port reads 0 once the server is down.
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(client.responses().isEmpty());
    QCOMPARE(m_server->port(), quint16(0));
}

void TstPlatformServer::passwordDigestMatchesGoldenValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");

    // md5 of the salt followed by the password bytes, computed by hand with md5sum.
    QTest::newRow("sample account") << "demo123" << "0079c049e4174724ba35eae9bcbbdd34";
    QTest::newRow("empty password is the salt alone") << "" << "4df6a3ce577662ebfa61cf365f57b06a";
    QTest::newRow("non-Latin-1 characters hash as ?")
        << QStringLiteral("ab中文") << "480140079b9784e1bb1318b5ed03c615";
    QTest::newRow("same length, same Latin-1 part")
        << QStringLiteral("ab园所") << "480140079b9784e1bb1318b5ed03c615";
}

void TstPlatformServer::passwordDigestMatchesGoldenValues()
{
    QFETCH(QString, password);
    QFETCH(QString, digest);
    QCOMPARE(vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt), password),
             digest);
}

void TstPlatformServer::login_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // The digest of "demo123" from the golden values above. The rows rely on the sample folder
    // holding an account "demo" with that password and the default salt.
    const QByteArray right = "0079c049e4174724ba35eae9bcbbdd34";
    QTest::newRow("right password") << "username=demo&password=" + right << 0
                                    << QStringLiteral("登录成功");
    QTest::newRow("digest in upper case") << "username=demo&password=" + right.toUpper() << 0
                                          << QStringLiteral("登录成功");
    // This is a well-formed digest, the one of the empty password, so the row tests the comparison
    // and not the format. An unknown user gets the same message as a wrong password.
    QTest::newRow("wrong password") << QByteArray("username=demo&password=4df6a3ce577662ebfa61cf365f57b06a")
                                    << -1 << QStringLiteral("用户名或密码错误");
    QTest::newRow("plain password instead of digest")
        << QByteArray("username=demo&password=demo123") << -1 << QStringLiteral("用户名或密码错误");
    QTest::newRow("unknown user") << "username=nobody&password=" + right << -1
                                  << QStringLiteral("用户名或密码错误");
    QTest::newRow("user name differs in case") << "username=Demo&password=" + right << -1
                                               << QStringLiteral("用户名或密码错误");
    // A missing field has its own message, different from the one for a wrong value.
    QTest::newRow("no password") << QByteArray("username=demo") << -1
                                 << QStringLiteral("用户名或密码不能为空");
    QTest::newRow("empty body") << QByteArray() << -1 << QStringLiteral("用户名或密码不能为空");
}

void TstPlatformServer::login()
{
    QFETCH(QByteArray, form);
    QFETCH(int, status);
    QFETCH(QString, message);

    QVERIFY(m_server->loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    QNetworkReply* reply = sendPost(QStringLiteral("/login"), form);
    QVERIFY(finish(reply));
    // A refused login is still an HTTP 200; the outcome is only in the status field of the JSON
    // object.
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QJsonObject o = parseObject(reply->readAll());
    // The default -99 keeps a missing status apart from both 0 and -1.
    QCOMPARE(o.value("status").toInt(-99), status);
    QCOMPARE(o.value("message").toString(), message);
    QVERIFY(o.value("debugMessage").isString());
    if (status == 0) {
        QVERIFY(o.value("result").isString());
        // A successful login returns a token of 32 characters. On failure, result may be absent or
        // null, but not a string.
        QCOMPARE(o.value("result").toString().size(), 32);
    } else {
        QVERIFY(!o.value("result").isString());
    }
}

void TstPlatformServer::loginTokenAuthorizesLaterRequests()
{
    // No sample data is loaded: adding an account is enough for "/login" to answer. The password
    // holds "+", "&", a space and a Chinese character, which do not disturb the form because only
    // the hexadecimal digest is sent.
    m_server->addAccount(QStringLiteral("teacher"), QStringLiteral("p+w&d 园"));
    // The check runs for each request, so the same route answers 5 before the login and 0 after
    // it.
    m_server->setHandler(QStringLiteral("/index/getWebUrl"), [this](const PlatformServer::Request& r) {
        return m_server->isAuthorized(r) ? PlatformServer::Reply::envelope(0, "\"http://x\"")
                                         : PlatformServer::Reply::envelope(5, QByteArray());
    });
    // Returns the envelope status for a given token, or -99 if the request times out or the answer
    // has no status.
    auto callIndex = [this](const QByteArray& bearer) {
        QNetworkReply* reply = sendPost(QStringLiteral("/index/getWebUrl"), "",
                                        {{"Authorization", "Bearer " + bearer}});
        return finish(reply) ? parseObject(reply->readAll()).value("status").toInt(-99) : -99;
    };
    QCOMPARE(callIndex(""), 5);

    const QString digest =
        vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt), QStringLiteral("p+w&d 园"));
    QNetworkReply* reply = sendPost(QStringLiteral("/login"), "username=teacher&password=" + digest.toLatin1());
    QVERIFY(finish(reply));
    const QJsonObject o = parseObject(reply->readAll());
    QCOMPARE(o.value("status").toInt(-99), 0);
    const QByteArray token = o.value("result").toString().toLatin1();

    QCOMPARE(callIndex(token), 0);
    // The token must match as a whole; the right token with text in front of it is refused.
    QCOMPARE(callIndex("not-" + token), 5);
}

// No account exists in this test, so the 405 can only depend on the method.
void TstPlatformServer::loginRefusesGet()
{
    QNetworkReply* reply = sendGet(QStringLiteral("/login?username=demo&password=x"));
    QVERIFY(finish(reply));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
}

void TstPlatformServer::loadsRoutesFromFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file is closed when the lambda returns, so its text is on disk before loading starts. A
    // failed QVERIFY in here leaves only the lambda, not the test.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The folder covers the accepted shapes: an accounts file with its own salt, a file with a
    // list of routes, and a file that is itself one route. A route gives its content either as
    // "reply", which is sent as JSON, or as "body", which is sent as plain text.
    write("accounts.json", R"({"salt":"s4lt","accounts":[{"username":"u","password":"p","token":"fixed-token"}]})");
    write("index.json", R"({"routes":[
        {"path":"/index/getEducationInfo","reply":{"status":0,"result":{"name":"园"}}},
        {"path":"index/listUpgradeInfo","httpStatus":500,"body":"down","headers":{"X-Why":"test"}}]})");
    write("single.json", R"({"path":"/anon/qiniu/ajaxGetToken","reply":{"status":0,"result":"up"}})");
    // If this file were read, loading would fail, as it does for text that is not JSON.
    write("notes.txt", "not json, not read");
    QVERIFY(m_server->loadSampleData(dir.path()));

    QNetworkReply* reply = sendPost(QStringLiteral("/index/getEducationInfo"), "");
    QVERIFY(finish(reply));
    QCOMPARE(parseObject(reply->readAll()).value("result").toObject().value("name").toString(),
             QStringLiteral("园"));

    reply = sendPost(QStringLiteral("/index/listUpgradeInfo"), "");
    QVERIFY(finish(reply));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    QCOMPARE(reply->readAll(), QByteArray("down"));
    QCOMPARE(reply->rawHeader("X-Why"), QByteArray("test"));

    reply = sendPost(QStringLiteral("/anon/qiniu/ajaxGetToken"), "");
    QVERIFY(finish(reply));
    QCOMPARE(parseObject(reply->readAll()).value("result").toString(), QStringLiteral("up"));

    // The file's own salt and fixed token.
    reply = sendPost(QStringLiteral("/login"),
                     "username=u&password=" + vktest::passwordDigest("s4lt", "p").toLatin1());
    // The digest was made with the salt from the file, so the login succeeds only if that salt
    // replaced the default one. The token is the one in the file, not a generated one.
    QVERIFY(finish(reply));
    QCOMPARE(parseObject(reply->readAll()).value("result").toString(), QStringLiteral("fixed-token"));
}

void TstPlatformServer::rejectsBadSampleFiles_data()
{
    QTest::addColumn<QByteArray>("text");

    // Each row is the text of one bad file. The last three are valid JSON and fail on their
    // content: no known key, a route without a path, an account without a password.
    QTest::newRow("not JSON") << QByteArray("{oops");
    QTest::newRow("array at the root") << QByteArray("[1,2]");
    QTest::newRow("neither accounts nor routes") << QByteArray(R"({"hello":1})");
    QTest::newRow("route without a path") << QByteArray(R"({"routes":[{"reply":{}}]})");
    QTest::newRow("account without password") << QByteArray(R"({"accounts":[{"username":"x"}]})");
}

// One bad file makes loadSampleData() return false, but it does not stop the other files from
// being loaded. The result says whether everything was read, not whether anything was.
void TstPlatformServer::rejectsBadSampleFiles()
{
    QFETCH(QByteArray, text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile bad(dir.filePath("bad.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(text);
    // Closing writes out the buffered text; otherwise the loader could find an empty file.
    bad.close();
    QFile good(dir.filePath("good.json"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(R"({"path":"/ok","reply":{"status":0}})");
    good.close();

    // The warning must name the bad file, so that a broken sample can be found from the test log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bad\\.json"));
    QVERIFY(!m_server->loadSampleData(dir.path()));
    // The good file is still served.
    QNetworkReply* reply = sendPost(QStringLiteral("/ok"), "");
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no sample data folder"));
    QVERIFY(!m_server->loadSampleData(dir.filePath("missing")));
}

// Needs only a QCoreApplication, so the tests run without a display. The include below brings in
// the moc output, which is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TstPlatformServer)
#include "tst_platformserver.moc"
