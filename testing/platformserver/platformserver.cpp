/*
 * Serves HTTP/1.x on the loopback address from a table of handlers keyed by path. Bytes collect in
 * a buffer for each connection, whole requests are cut off its front, recorded and passed to their
 * handler, and the reply is sent, delayed, held back or withheld. Sign-in, account activation and
 * password recovery share the accounts, tokens and flows, which m_mutex guards together with the
 * routes and the request record; the connection table has no lock and belongs to the server's own
 * thread. Sample files fill the routes first, and some of these are then wrapped by handlers that
 * keep state.
 */
#include "platformserver.h"

#include "samplecameras.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

namespace vktest {

const char* const kDefaultPasswordSalt = "Hb6nXe3u";

namespace {

// A refused request's body is read and thrown away for at most this long, so
// the client gets to read the refusal instead of a reset connection.
constexpr int kDiscardGraceMs = 5000;
constexpr qint64 kMaxSampleFileSize = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // A status without an entry still gets a phrase, so a test may send an unusual code and the
    // status line stays complete.
    default: return "Status";
    }
}

// Used for both the method and the header names. An empty text fails, and so does a blank: "Host :
// x" gives the name "host " and the request is refused.
bool isToken(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    for (char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (u <= 32 || u >= 127 || ch == '(' || ch == ')' || ch == '<' || ch == '>' || ch == '@'
            || ch == ',' || ch == ';' || ch == ':' || ch == '\\' || ch == '"' || ch == '/'
            || ch == '[' || ch == ']' || ch == '?' || ch == '=' || ch == '{' || ch == '}')
            return false;
    }
    return true;
}

// Content-Length: digits only, no sign, bounded so it cannot overflow.
bool parseLength(const QByteArray& text, qint64* out)
{
    const QByteArray t = text.trimmed();
    // At most 15 digits, so the largest value is 999999999999999. That leaves ample room in a
    // qint64 when processBuffer() adds the size of the head.
    if (t.isEmpty() || t.size() > 15)
        return false;
    for (char ch : t)
        if (ch < '0' || ch > '9')
            return false;
    *out = t.toLongLong();
    return true;
}

QString normalisePath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QString newToken()
{
    // The 16 bytes are filled as four 32-bit words and become 32 hex digits. The size must stay a
    // multiple of 4, or the last bytes would remain uninitialised.
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    return QString::fromLatin1(raw.toHex());
}

// The paged routes that answer a page past their last as a real server does
// (the other sample routes answer their rows for any page).
bool answersPastLastPage(const QString& path)
{
    return path == QLatin1String("/health/healthArchives") || path == QLatin1String("/health/recordList");
}

// A paged sample reply asked for a page past its last: a real server answers
// the figures with an empty list, and so does the stand-in, whatever rows the
// route holds. Empty when the reply is no paged list or the page exists.
QByteArray pastLastPage(const QByteArray& body, const QString& asked)
{
    bool ok = false;
    const int page = asked.toInt(&ok);
    // Page 1 always exists, even for an empty list, and a missing or non-numeric page is no
    // question about a later one.
    if (!ok || page < 2)
        return QByteArray();
    QJsonObject root = QJsonDocument::fromJson(body).object();
    QJsonObject result = root.value(QLatin1String("result")).toObject();
    // The paging figures stand either in result.pageInfo or in result itself; the changed list has
    // to go back to the place it came from.
    const bool inner = result.value(QLatin1String("pageInfo")).isObject();
    QJsonObject list = inner ? result.value(QLatin1String("pageInfo")).toObject() : result;
    const int pages = list.value(QLatin1String("pages")).toInt(0);
    // With "pages" 3, page 3 returns empty here and the caller keeps its body, while page 4 gets
    // an empty list and "pageNum" 4. A reply without "pages" counts as 0 and is left alone.
    if (pages < 1 || page <= pages || !list.value(QLatin1String("list")).isArray())
        return QByteArray();
    list.insert(QLatin1String("list"), QJsonArray());
    list.insert(QLatin1String("pageNum"), page);
    // Qt's JSON objects are values, so the change in list reaches the reply only when each level
    // is inserted again, from the inside out.
    if (inner)
        result.insert(QLatin1String("pageInfo"), list);
    else
        result = list;
    root.insert(QLatin1String("result"), result);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

}  // namespace

// The salt stands before the password, and the result is 32 lowercase hex digits. Handlers
// therefore lower-case a digest from a form before they compare it with a stored one.
QString passwordDigest(const QString& salt, const QString& password)
{
    // toLatin1() turns every character outside Latin-1 into "?", as the
    // client does.
    const QByteArray bytes = (salt + password).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// ---------------------------------------------------------------------------
// Request / Reply helpers

QList<QPair<QString, QString>> PlatformServer::Request::formItems() const
{
    // GET and HEAD carry their fields in the query of the target. Other methods are read from the
    // body as form data, whatever Content-Type they name.
    QByteArray source = body;
    if (method == "GET" || method == "HEAD") {
        const int q = target.indexOf('?');
        source = q >= 0 ? target.mid(q + 1) : QByteArray();
    }
    QList<QPair<QString, QString>> items;
    for (const QByteArray& part : source.split('&')) {
        if (part.isEmpty())
            continue;
        // A part without "=" is a key with an empty value. Order and repeated keys are kept, which
        // the saveListVideo handler relies on.
        const int eq = part.indexOf('=');
        QByteArray key = eq >= 0 ? part.left(eq) : part;
        QByteArray value = eq >= 0 ? part.mid(eq + 1) : QByteArray();
        // The plus signs must go before the percent decoding, or an encoded plus would turn into a
        // blank as well: "a+b%2Bc" has to give "a b+c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append(qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                               QString::fromUtf8(QByteArray::fromPercentEncoding(value))));
    }
    return items;
}

QString PlatformServer::Request::formValue(const QString& key) const
{
    // The first item of that name wins, so "a=1&a=2" gives "1". A missing key gives a null string,
    // which isEmpty() does not tell from an empty value.
    for (const auto& item : formItems())
        if (item.first == key)
            return item.second;
    return QString();
}

PlatformServer::Reply PlatformServer::Reply::json(const QByteArray& body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json;charset=UTF-8"));
    return r;
}

PlatformServer::Reply PlatformServer::Reply::envelope(int status, const QByteArray& resultJson,
                                                      const QString& message,
                                                      const QString& debugMessage)
{
    // This status is a member of the JSON body. The HTTP status remains the default of json(), so
    // a refused login is still a successful HTTP exchange.
    QJsonObject o;
    o.insert(QStringLiteral("status"), status);
    QJsonValue result = QJsonValue::Null;
    if (!resultJson.isEmpty()) {
        // Wrapped in an array so a bare string or number parses too.
        const QJsonDocument d = QJsonDocument::fromJson('[' + resultJson + ']');
        // Text that does not parse, or that holds more than one value such as "1,2", leaves the
        // result null.
        if (d.isArray() && d.array().size() == 1)
            result = d.array().at(0);
    }
    o.insert(QStringLiteral("result"), result);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("debugMessage"), debugMessage);
    return json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// ---------------------------------------------------------------------------
// Connections

struct PlatformServer::Held {
    // A held reply can outlive its client, and the guarded pointer then turns null, which
    // releaseHeldReplies() checks before it looks up the connection.
    QPointer<QTcpSocket> socket;
    QString path;
    Reply reply;
    // Worked out from the request's version and headers, which are no longer at hand when the
    // reply is released.
    bool keepAlive = true;
};

// The state of one accepted socket, owned through m_connections and deleted either by the
// disconnected handler or by stop(). Requests are answered strictly one after the other, so
// replies leave in the order the requests came; busy, silent and closing each stop processBuffer()
// from taking the next one.
struct PlatformServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool busy = false;        // a delayed reply is pending; later requests wait
    bool silent = false;      // never answer again
    bool closing = false;     // the last reply said Connection: close
    qint64 discardLeft = 0;   // refused body bytes still to throw away
    // processBuffer() parses the same head again whenever more of the body arrives; this flag
    // keeps the interim answer from being sent each time.
    bool continueSent = false;
};

PlatformServer::PlatformServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_salt(QString::fromLatin1(kDefaultPasswordSalt))
    , m_smsCode(QString::fromLatin1(kDefaultSmsCode))
{
    connect(m_server, &QTcpServer::newConnection, this, &PlatformServer::onNewConnection);
    installLogin();
    installWizard();
}

PlatformServer::~PlatformServer()
{
    // Closes the connections first; replies still held after that have nowhere to go and are only
    // freed.
    stop();
    qDeleteAll(m_held);
}

bool PlatformServer::start(quint16 port)
{
    // A second call changes nothing and succeeds, even when it names another port.
    if (m_server->isListening())
        return true;
    // Port 0 lets the system choose a free port, which port() and address() then report.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning() << "platform stand-in: cannot listen on 127.0.0.1 port" << port << ":"
                   << m_server->errorString();
        return false;
    }
    return true;
}

void PlatformServer::stop()
{
    m_server->close();
    // The table is emptied before any socket is touched. dispatch() and the delayed replies look
    // their connection up there again, and a missing entry tells them that the Connection object
    // must not be used any more.
    const auto connections = m_connections;
    m_connections.clear();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        QTcpSocket* s = it.key();
        // Without this, abort() would run the disconnected handler of this server in the middle of
        // the teardown.
        s->disconnect(this);
        s->abort();
        // stop() may run inside this socket's own readyRead (a receiver of
        // requestReceived); deleting it there would pull the socket out from
        // under its signal.
        s->deleteLater();
        delete it.value();
    }
}

quint16 PlatformServer::port() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

QString PlatformServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QList<PlatformServer::Request> PlatformServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int PlatformServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

void PlatformServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

void PlatformServer::setReply(const QString& path, const Reply& reply)
{
    // The lambda keeps its own copy, so the caller may change or drop its Reply afterwards.
    setHandler(path, [reply](const Request&) { return reply; });
}

void PlatformServer::setHandler(const QString& path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // An empty handler takes the route away, and dispatch() then answers 404 for that path.
    if (handler)
        m_routes.insert(normalisePath(path), std::move(handler));
    else
        m_routes.remove(normalisePath(path));
}

void PlatformServer::holdReplies(const QString& path, bool hold)
{
    // Lifting the hold only lets later requests through. Replies already held stay in m_held until
    // releaseHeldReplies() is called for their path.
    QMutexLocker lock(&m_mutex);
    if (hold)
        m_heldPaths.insert(normalisePath(path));
    else
        m_heldPaths.remove(normalisePath(path));
}

int PlatformServer::heldReplyCount(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Held* h : m_held)
        n += h->path == normalisePath(path) ? 1 : 0;
    return n;
}

int PlatformServer::releaseHeldReplies(const QString& path)
{
    // The due replies are moved out under the lock and sent after it is released, because
    // processBuffer() can reach dispatch(), which locks m_mutex itself.
    QList<Held*> due;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if ((*it)->path == normalisePath(path)) {
                due.append(*it);
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Held* h : due) {
        Connection* conn = h->socket ? m_connections.value(h->socket) : nullptr;
        if (conn) {
            // Cleared before processBuffer(), which does nothing for a busy connection. A request
            // that waited behind this reply is now handled; if its path is still held, its reply
            // goes into m_held and waits for the next release.
            conn->busy = false;
            sendReply(conn, h->reply, h->keepAlive);
            processBuffer(conn);
        }
        delete h;
    }
    // Counts the replies taken out of the hold, including those whose client had already gone and
    // which were never written.
    return due.size();
}

void PlatformServer::setMaxRequestSize(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_maxRequestSize = bytes;
}

qint64 PlatformServer::maxRequestSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxRequestSize;
}

PlatformServer::Handler PlatformServer::lookup(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the handler runs without the lock and may call back into the server. An
    // unknown path gives an empty Handler, which callers test.
    return m_routes.value(QString::fromUtf8(path));
}

void PlatformServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* c = new Connection;
        c->socket = socket;
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Deleted later: this may run inside our own write or abort call.
            if (Connection* gone = m_connections.take(socket)) {
                // processBuffer() tests this pointer in its loop, so a request loop that is still
                // running further up the stack ends here. The zero timer puts off the delete until
                // control is back in the event loop.
                gone->socket = nullptr;
                QTimer::singleShot(0, [gone] { delete gone; });
            }
            socket->deleteLater();
        });
    }
}

void PlatformServer::onReadyRead(QTcpSocket* socket)
{
    Connection* c = m_connections.value(socket);
    if (!c)
        return;
    const QByteArray data = socket->readAll();
    if (c->silent || c->closing) {
        // Nothing more will be answered here; read so the peer is not stalled.
        if (c->discardLeft > 0) {
            // Once the refused body has come in completely the connection closes at once, without
            // waiting for the timer started in refuse().
            c->discardLeft -= data.size();
            if (c->discardLeft <= 0)
                socket->disconnectFromHost();
        }
        return;
    }
    c->buffer.append(data);
    // Pipelined requests queue up behind a delayed reply; bound that queue.
    if (c->busy && c->buffer.size() > maxRequestSize() + kMaxHeadSize) {
        qWarning() << "platform stand-in: too much pipelined data, closing the connection";
        socket->abort();
        return;
    }
    processBuffer(c);
}

// Ends a connection over a request that cannot be taken. It writes its own answer without
// sendReply(), and the request is neither recorded nor signalled. Setting closing makes
// onReadyRead() throw away whatever still comes. discardBytes is the part of the body not yet
// received; with 0 or less the socket closes as soon as the text is written.
void PlatformServer::refuse(Connection* c, int status, const QByteArray& text, qint64 discardBytes)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: text/plain;charset=UTF-8\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += text;
    c->buffer.clear();
    c->closing = true;
    c->discardLeft = discardBytes;
    c->socket->write(out);
    if (discardBytes <= 0) {
        c->socket->disconnectFromHost();
        return;
    }
    // The client may still be sending the refused body; keep reading it for a
    // while so it sees the refusal rather than a reset.
    QPointer<QTcpSocket> s = c->socket;
    // The socket is also the timer's context, so the call is dropped if the socket is destroyed
    // before the grace time ends.
    QTimer::singleShot(kDiscardGraceMs, s, [s] {
        if (s)
            s->disconnectFromHost();
    });
}

// Cuts complete requests off the front of the buffer, in order, until one is incomplete or the
// connection may not go on. Nothing is removed before the whole request is there, so each call
// starts again at the first byte of a head. The loop condition is tested anew after each request,
// since dispatch() may have made the connection busy, silent or closing.
void PlatformServer::processBuffer(Connection* c)
{
    while (c->socket && !c->busy && !c->silent && !c->closing && !c->buffer.isEmpty()) {
        const int headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (c->buffer.size() > kMaxHeadSize)
                refuse(c, 431, "request head too large\n", 0);
            return;
        }
        // The check above sees only a head whose end has not arrived. One large read can bring an
        // overlong head together with its blank line, and that case is caught here.
        if (headEnd > kMaxHeadSize) {
            refuse(c, 431, "request head too large\n", 0);
            return;
        }

        // Splitting at the line feed and chopping the carriage return lets single lines end in a
        // bare line feed, although the head as a whole must end in two full CRLF pairs.
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        Request request;
        {
            QByteArray first = lines.value(0);
            if (first.endsWith('\r'))
                first.chop(1);
            const QList<QByteArray> parts = first.split(' ');
            // Exactly three parts are wanted, so a doubled blank gives an empty fourth part and a
            // 400.
            if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()
                || !(parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0")) {
                refuse(c, 400, "bad request line\n", 0);
                return;
            }
            request.method = parts[0];
            request.target = parts[1];
            request.version = parts[2];
        }
        bool badHeader = false;
        for (int i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const int colon = line.indexOf(':');
            // A line that starts with a blank would continue the header before it; such folded
            // headers are refused, as is an empty name, where the colon stands at 0.
            if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
                badHeader = true;
                break;
            }
            const QByteArray name = line.left(colon).toLower();
            if (!isToken(name)) {
                badHeader = true;
                break;
            }
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Repeated headers are joined: "Accept: a" and "Accept: b" become "a, b".
            // Content-Length is the exception. The same value twice is kept once, and two
            // different values are refused, because the end of the body would be uncertain.
            if (request.headers.contains(name)) {
                if (name == "content-length" && request.headers.value(name) != value) {
                    badHeader = true;
                    break;
                }
                if (name != "content-length")
                    request.headers[name] += ", " + value;
            } else {
                request.headers.insert(name, value);
            }
        }
        if (badHeader) {
            refuse(c, 400, "bad header\n", 0);
            return;
        }
        // The end of a body is found by Content-Length alone, so a request with any transfer
        // coding cannot be cut correctly.
        if (request.headers.contains("transfer-encoding")) {
            refuse(c, 501, "chunked bodies are not supported\n", 0);
            return;
        }
        qint64 length = 0;
        if (request.headers.contains("content-length")
            && !parseLength(request.headers.value("content-length"), &length)) {
            refuse(c, 400, "bad Content-Length\n", 0);
            return;
        }
        // headEnd is where the blank line's four bytes begin. A head of 200 bytes and a body of 50
        // make 254, and the size limit covers both parts together.
        const qint64 total = headEnd + 4 + length;
        if (total > maxRequestSize()) {
            // The last argument is what the client has still to send. With headEnd 200, a length
            // of 5000 and 1204 bytes buffered, 1000 bytes of the body are here and 4000 remain to
            // be discarded.
            refuse(c, 413, "request too large\n", length - (c->buffer.size() - headEnd - 4));
            return;
        }
        if (c->buffer.size() < total) {
            // A client that sent this header may wait for the go-ahead before it sends the body.
            // It gets it only after the size check has passed, so an oversized body is refused
            // before it is asked for.
            if (!c->continueSent && request.header("expect").toLower() == "100-continue") {
                c->continueSent = true;
                c->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        c->continueSent = false;

        request.body = c->buffer.mid(headEnd + 4, int(length));
        // Exactly one request is removed; what follows it is the start of the next pipelined one.
        c->buffer.remove(0, int(total));

        QByteArray target = request.target;
        // An absolute-form target (as sent to a proxy) routes by its path.
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const int slash = target.indexOf('/', target.indexOf("//") + 2);
            target = slash >= 0 ? target.mid(slash) : QByteArray("/");
        }
        const int q = target.indexOf('?');
        request.path = q >= 0 ? target.left(q) : target;
        const int hash = request.path.indexOf('#');
        if (hash >= 0)
            request.path.truncate(hash);

        // HTTP/1.1 keeps the connection open unless told to close it, while HTTP/1.0 closes it
        // unless asked to keep it.
        const QByteArray connection = request.header("connection").toLower();
        const bool keepAlive = request.version == "HTTP/1.1" ? !connection.contains("close")
                                                             : connection.contains("keep-alive");
        // After false the Connection may already be deleted, so the loop must return without
        // testing its condition again.
        if (!dispatch(c, std::move(request), keepAlive))
            return;
    }
}

// Takes one request from the record to its reply. It is recorded before the signal goes out, so a
// receiver finds it as the last of requests(). False means that the connection vanished while a
// receiver or the handler ran, and the caller must not touch c; true says nothing about whether a
// reply has been written yet.
bool PlatformServer::dispatch(Connection* c, Request&& request, bool keepAlive)
{
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
    }
    // A receiver or a handler may call stop() or abort the socket, so the socket is watched here
    // and looked up again after each call that leaves this class.
    QPointer<QTcpSocket> socket = c->socket;
    emit requestReceived();
    if (!socket || !m_connections.contains(socket))
        return false;  // a receiver closed things down; c may be gone

    // Looked up after the signal, so a directly connected receiver can still install or change the
    // route for this very request.
    const Handler handler = lookup(request.path);
    Reply reply;
    if (handler) {
        reply = handler(request);
    } else {
        reply.status = 404;
        reply.body = "not found: " + request.path + '\n';
        reply.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain;charset=UTF-8"));
    }
    // The handler may have closed things down just as a receiver may.
    if (!socket || !m_connections.contains(socket))
        return false;

    {
        QMutexLocker lock(&m_mutex);
        // The hold is tested after the handler has run, so its effects, such as a changed
        // password, are already in place while the client still waits. It also comes before the
        // delay: a released reply goes out at once, without its delayMs.
        if (m_heldPaths.contains(QString::fromUtf8(request.path))) {
            c->busy = true;
            m_held.append(new Held{socket, QString::fromUtf8(request.path), reply, keepAlive});
            return true;
        }
    }
    // The connection stays open but gets no answer, now or for later requests, so the client has
    // to run into its own timeout.
    if (reply.silent) {
        c->silent = true;
        c->buffer.clear();
        return true;
    }
    if (reply.delayMs > 0) {
        c->busy = true;
        // The connection is looked up afresh when the timer fires, because stop() or a disconnect
        // may have removed it meanwhile. busy has to be cleared before processBuffer(), or
        // requests that queued up during the delay would stay in the buffer.
        QTimer::singleShot(reply.delayMs, socket, [this, socket, reply, keepAlive] {
            Connection* conn = socket ? m_connections.value(socket) : nullptr;
            if (!conn)
                return;
            conn->busy = false;
            sendReply(conn, reply, keepAlive);
            processBuffer(conn);
        });
        return true;
    }
    sendReply(c, reply, keepAlive);
    return true;
}

void PlatformServer::sendReply(Connection* c, const Reply& reply, bool keepAlive)
{
    // The client sees the connection break without a single byte of this reply.
    if (reply.drop) {
        c->closing = true;
        c->socket->abort();
        return;
    }
    // A Content-Type or Content-Length among the reply's own headers replaces the default. A
    // length set there is sent as it is, even if it differs from the body, so a test can produce a
    // cut-off reply.
    bool hasType = false;
    bool hasLength = false;
    for (const auto& h : reply.headers) {
        const QByteArray name = h.first.toLower();
        hasType = hasType || name == "content-type";
        hasLength = hasLength || name == "content-length";
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                     + reasonPhrase(reply.status) + "\r\n";
    if (!hasType)
        out += "Content-Type: application/json;charset=UTF-8\r\n";
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    c->socket->write(out);
    // disconnectFromHost() closes only after the pending bytes are written. closing is set first
    // so that requests still in the buffer are not answered after the last reply.
    if (!keepAlive) {
        c->closing = true;
        c->socket->disconnectFromHost();
    }
}

// ---------------------------------------------------------------------------
// Sign-in

void PlatformServer::setPasswordSalt(const QString& salt)
{
    // Digests already stored are not made again, so accounts added before this call no longer
    // match their passwords. Set the salt first, then add the accounts.
    QMutexLocker lock(&m_mutex);
    m_salt = salt;
}

void PlatformServer::addAccount(const QString& user, const QString& password, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    // Adding a known user again replaces the whole entry, so phone and activation go back to the
    // defaults of Account and have to be set after this call.
    Account account;
    account.digest = passwordDigest(m_salt, password);
    account.token = token;
    m_accounts.insert(user, account);
}

void PlatformServer::setAccountPhone(const QString& user, const QString& phone)
{
    QMutexLocker lock(&m_mutex);
    // An unknown user is passed over silently, so the account has to be added first.
    const auto it = m_accounts.find(user);
    if (it != m_accounts.end())
        it->phone = phone;
}

void PlatformServer::setAccountActivated(const QString& user, bool activated)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_accounts.find(user);
    if (it != m_accounts.end())
        it->activated = activated;
}

void PlatformServer::setSmsCode(const QString& code)
{
    QMutexLocker lock(&m_mutex);
    m_smsCode = code;
}

QString PlatformServer::smsCode() const
{
    QMutexLocker lock(&m_mutex);
    return m_smsCode;
}

bool PlatformServer::checkPassword(const QString& user, const QString& password) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_accounts.constFind(user);
    return it != m_accounts.constEnd() && it->digest == passwordDigest(m_salt, password);
}

bool PlatformServer::isAuthorized(const Request& request) const
{
    const QByteArray value = request.header("authorization");
    if (!value.startsWith("Bearer "))
        return false;
    // 7 is the length of "Bearer " with its blank. Only tokens handed out by a login count: a
    // fixed token from addAccount() is not accepted before that user has signed in once.
    const QString token = QString::fromLatin1(value.mid(7));
    QMutexLocker lock(&m_mutex);
    return !token.isEmpty() && m_issuedTokens.contains(token);
}

void PlatformServer::installLogin()
{
    setHandler(QStringLiteral("/login"), [this](const Request& r) { return handleLogin(r); });
}

PlatformServer::Reply PlatformServer::handleLogin(const Request& request)
{
    if (request.method != "POST") {
        Reply r;
        r.status = 405;
        r.headers.append(QPair<QByteArray, QByteArray>("Allow", "POST"));
        r.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain;charset=UTF-8"));
        r.body = "POST only\n";
        return r;
    }
    const QString user = request.formValue(QStringLiteral("username"));
    // The form carries the digest, not the password, and it may come in capital letters.
    const QString digest = request.formValue(QStringLiteral("password")).toLower();
    if (user.isEmpty() || digest.isEmpty())
        return Reply::envelope(-1, QByteArray(), QStringLiteral("用户名或密码不能为空"),
                               QStringLiteral("username or password missing"));

    QString token;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_accounts.constFind(user);
        // Same answer for an unknown user and a wrong password.
        if (it == m_accounts.constEnd() || it->digest != digest)
            return Reply::envelope(-1, QByteArray(), QStringLiteral("用户名或密码错误"),
                                   QStringLiteral("login refused"));
        // Tested after the digest, so only a caller with the right password learns that the
        // account is not activated.
        if (!it->activated)
            return Reply::envelope(-1, QByteArray(), QStringLiteral("用户未激活"),
                                   QStringLiteral("account not activated"));
        // A fixed token is the same at each login, which lets a test know it beforehand. Without
        // one, each login gets a new token and earlier ones remain accepted.
        token = it->token.isEmpty() ? newToken() : it->token;
        m_issuedTokens.insert(token);
        // Lets the handler for a password change find the account that belongs to a token.
        m_tokenUsers.insert(token, user);
    }
    const QByteArray result = QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact);
    return Reply::envelope(0, result.mid(1, result.size() - 2), QStringLiteral("登录成功"));
}

// ---------------------------------------------------------------------------
// Activation and recovery

namespace {

// Gives the text as a JSON string with quotes and escapes. The document is built around a
// one-element array, and as the compact form adds no blanks, dropping one character at each end of
// ["abc"] leaves "abc".
QByteArray jsonString(const QString& text)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// What a refused new password gets: a real server takes 6 to 20 characters.
const char kPasswordLengthRefusal[] = "密码长度应为6-20位";
// What a change naming a wrong old password gets.
const char kOldPasswordRefusal[] = "原密码错误";

// Capital letters fail, so the callers lower-case the text first.
bool isDigest(const QString& text)
{
    if (text.size() != 32)
        return false;
    for (const QChar ch : text)
        if (!((ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
              || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))))
            return false;
    return true;
}

}  // namespace

void PlatformServer::installWizard()
{
    // Two families with four steps each make eight routes, from /anon/active/validateUser to
    // /anon/findPwd/setPassword. One function serves them all, and each lambda carries its own
    // family and step.
    const QStringList steps{QStringLiteral("validateUser"), QStringLiteral("sendSms"),
                            QStringLiteral("validateSms"), QStringLiteral("setPassword")};
    for (const QString& family : {QStringLiteral("active"), QStringLiteral("findPwd")})
        for (const QString& step : steps)
            setHandler(QStringLiteral("/anon/%1/%2").arg(family, step),
                       [this, family, step](const Request& r) { return handleWizard(family, step, r); });
}

PlatformServer::Reply PlatformServer::handleWizard(const QString& family, const QString& step,
                                                   const Request& request)
{
    if (request.method != "GET") {
        Reply r;
        r.status = 405;
        r.headers.append(QPair<QByteArray, QByteArray>("Allow", "GET"));
        r.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain;charset=UTF-8"));
        r.body = "GET only\n";
        return r;
    }
    // The opcode chosen by the client ties the four requests together. validateUser opens a flow
    // under it, sendSms and validateSms each set a flag in it, and setPassword needs the second
    // flag and then removes the flow. A step out of order is refused and leaves the flow as it
    // was, so the client can go on from there.
    const bool activation = family == QLatin1String("active");
    const QString opcode = request.formValue(QStringLiteral("opcode"));
    if (opcode.isEmpty())
        return Reply::envelope(-1, jsonString(QStringLiteral("缺少操作码")),
                               QStringLiteral("缺少操作码"), QStringLiteral("opcode missing"));

    // Held to the end of the function, because the iterators into the accounts and flows must stay
    // valid. That is why m_smsCode is read directly below and not through smsCode(), which would
    // lock again.
    QMutexLocker lock(&m_mutex);
    if (step == QLatin1String("validateUser")) {
        const QString user = request.formValue(QStringLiteral("username"));
        const auto it = m_accounts.constFind(user);
        if (user.isEmpty() || it == m_accounts.constEnd())
            return Reply::envelope(-1, QByteArray(), QStringLiteral("用户不存在"),
                                   QStringLiteral("unknown user"));
        if (activation && it->activated)
            return Reply::envelope(-1, QByteArray(), QStringLiteral("该用户已激活"),
                                   QStringLiteral("already activated"));
        // The two families exclude each other: activation wants an account that is not yet active,
        // recovery one that is.
        if (!activation && !it->activated)
            return Reply::envelope(-1, QByteArray(), QStringLiteral("该用户未激活"),
                                   QStringLiteral("not activated"));
        // Before a new opcode is added, the oldest flows are dropped until the number is below
        // kMaxOpenFlows. A known opcode keeps its place in the order and is not listed twice.
        if (!m_flows.contains(opcode)) {
            while (m_flowOrder.size() >= kMaxOpenFlows)
                m_flows.remove(m_flowOrder.takeFirst());
            m_flowOrder.append(opcode);
        }
        // A fresh flow, also for a known opcode: naming the user again clears both flags, so a
        // code checked for one user cannot serve for another.
        Flow flow;
        flow.family = family;
        flow.user = user;
        m_flows.insert(opcode, flow);
        return Reply::envelope(0, it->phone.isEmpty() ? QByteArray() : jsonString(it->phone));
    }

    const auto flow = m_flows.find(opcode);
    // An opcode opened for activation does not work in the recovery routes, nor the other way
    // round.
    if (flow == m_flows.end() || flow->family != family)
        return Reply::envelope(-1, jsonString(QStringLiteral("请先验证用户名")),
                               QStringLiteral("请先验证用户名"), QStringLiteral("unknown flow"));
    const auto account = m_accounts.find(flow->user);
    if (account == m_accounts.end())
        return Reply::envelope(-1, QByteArray(), QStringLiteral("用户不存在"),
                               QStringLiteral("account gone"));

    if (step == QLatin1String("sendSms")) {
        if (activation) {
            const QString phone = request.formValue(QStringLiteral("phone"));
            // An account without a recorded phone accepts any number that is not empty. Recovery
            // ignores the form's phone and asks only that the account has one.
            if (phone.isEmpty() || (!account->phone.isEmpty() && phone != account->phone))
                return Reply::envelope(-1, QByteArray(), QStringLiteral("手机号与账号不符"),
                                       QStringLiteral("phone mismatch"));
        } else if (account->phone.isEmpty()) {
            return Reply::envelope(-1, QByteArray(), QStringLiteral("未绑定手机号"),
                                   QStringLiteral("no phone"));
        }
        // No message goes out; the flag only lets validateSms continue, and the code expected
        // there is m_smsCode.
        flow->smsSent = true;
        return Reply::envelope(0, QByteArray(), QStringLiteral("验证码已发送"));
    }
    if (step == QLatin1String("validateSms")) {
        if (!flow->smsSent)
            return Reply::envelope(-1, jsonString(QStringLiteral("请先获取验证码")),
                                   QStringLiteral("请先获取验证码"), QStringLiteral("no sms sent"));
        if (request.formValue(QStringLiteral("smscode")) != m_smsCode)
            return Reply::envelope(-1, jsonString(QStringLiteral("验证码错误")),
                                   QStringLiteral("验证码错误"), QStringLiteral("wrong sms code"));
        flow->smsChecked = true;
        return Reply::envelope(0, QByteArray());
    }
    // setPassword
    if (!flow->smsChecked)
        return Reply::envelope(-1, QByteArray(), QStringLiteral("请先验证短信验证码"),
                               QStringLiteral("sms not checked"));
    const QString digest = request.formValue(QStringLiteral("password")).toLower();
    if (!isDigest(digest))
        return Reply::envelope(-1, QByteArray(), QStringLiteral("密码格式错误"),
                               QStringLiteral("password is not a digest"));
    // A digest does not show how long the password was. The empty password is the one case that
    // can be recognised, by comparing with the digest of the salt alone.
    if (digest == passwordDigest(m_salt, QString()))
        return Reply::envelope(-1, QByteArray(), QString::fromUtf8(kPasswordLengthRefusal),
                               QStringLiteral("password length"));
    // Stored as received, since it already has the form that addAccount() would compute, and
    // handleLogin() compares it directly.
    account->digest = digest;
    if (activation)
        account->activated = true;
    // The opcode is used up by the change. Both containers must lose it, since m_flowOrder decides
    // what is dropped when the limit is reached.
    m_flows.erase(flow);
    m_flowOrder.removeOne(opcode);
    return Reply::envelope(0, QByteArray(), QStringLiteral("设置成功"));
}

// ---------------------------------------------------------------------------
// Sample data

bool PlatformServer::loadSampleData(const QString& dir)
{
    // The built-in routes are put back first, so a route in a sample file with the same path can
    // still replace them.
    installLogin();
    installWizard();
    const QDir d(dir);
    if (!d.exists()) {
        qWarning() << "platform stand-in: no sample data folder" << dir;
        return false;
    }
    bool ok = true;
    // The order by name matters: between equally specific replies for a path the later file wins,
    // and a later account replaces an earlier one of the same name.
    const QStringList files = d.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // loadFile() stands before "&& ok", so the remaining files are still loaded after one has
    // failed and each of them can report its own problem.
    for (const QString& name : files)
        ok = loadFile(d.filePath(name)) && ok;
    // These three build on the routes from the files and wrap or replace them, so they have to run
    // after all files are loaded.
    installSampleCameras();
    installSampleBusCameras();
    installPasswordRules();
    return ok;
}

void PlatformServer::installSampleBusCameras()
{
    // The sample holds the school-bus cameras as pages of one size ("when"
    // routes by "pageNum"); the server keeps them as one list and cuts the
    // pages the request asks for, of the size it asks for.
    const QString key = QStringLiteral("/busVideo/list");
    QList<QPair<QMap<QString, QString>, Reply>> routes;
    {
        QMutexLocker lock(&m_mutex);
        routes = m_sampleRoutes.value(key);
    }
    // Sorted by page number, so the pages join in the right order however the files list them.
    // Pages of 10 and 4 cameras become one list of 14.
    QMap<int, QJsonArray> pages;
    QJsonObject replyTemplate;
    QString defaultSize;
    for (const auto& route : qAsConst(routes)) {
        const QMap<QString, QString>& when = route.first;
        // Only replies that depend on nothing or on the page number alone are parts of the plain
        // list.
        if (when.size() > 1 || (when.size() == 1 && !when.contains(QStringLiteral("pageNum"))))
            continue;
        // A reply without a condition counts as page 1.
        const int pageNum = when.value(QStringLiteral("pageNum"), QStringLiteral("1")).toInt();
        const QJsonObject reply = QJsonDocument::fromJson(route.second.body).object();
        const QJsonObject info =
            reply.value(QLatin1String("result")).toObject().value(QLatin1String("pageInfo")).toObject();
        if (pageNum < 1 || !info.value(QLatin1String("list")).isArray())
            continue;
        pages.insert(pageNum, info.value(QLatin1String("list")).toArray());
        // The reply of page 1 is preferred as the frame for the pages made later, and its size
        // serves requests that name none. Without a page 1 the first usable reply stays.
        if (replyTemplate.isEmpty() || pageNum == 1) {
            replyTemplate = reply;
            defaultSize = QString::number(info.value(QLatin1String("pageSize")).toInt());
        }
    }
    if (pages.isEmpty())
        return;
    QJsonArray cameras;
    for (const QJsonArray& list : qAsConst(pages))
        for (const QJsonValue& camera : list)
            cameras.append(camera);
    setHandler(key, [replyTemplate, cameras, defaultSize](const Request& r) {
        QString size = r.formValue(QStringLiteral("pageSize"));
        if (size.isEmpty())
            size = defaultSize;
        // The bus cameras name no kindergarten: every one is listed.
        return Reply::json(SampleCameras::page(replyTemplate, cameras, r.formValue(QStringLiteral("pageNum")), size,
                                               QString()));
    });
}

namespace {

// A list entry's member as the text a form would carry: whole numbers
// without a fraction, texts as they are.
QString memberText(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON numbers are doubles here: 3 gives "3", as a form would send it, and 2.5 gives
        // "2.5".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    // Anything but a text, such as true or null, gives an empty string and so matches no wanted
    // value.
    return value.toString();
}

// Whether a form value asks for a filter: "", "0" and negative numbers
// stand for "all".
bool filterWanted(const QString& value)
{
    if (value.isEmpty())
        return false;
    bool number = false;
    // "0" and "-1" switch the filter off, "12" switches it on, and so does a text such as "abc"
    // that is no number.
    const qint64 n = value.toLongLong(&number);
    return !number || n > 0;
}

QJsonArray filteredList(const QJsonArray& list, const QList<QPair<QString, QString>>& wanted)
{
    // An entry must match all wanted values. One that lacks the member is dropped, because a
    // wanted value is never empty.
    QJsonArray kept;
    for (const QJsonValue& v : list) {
        const QJsonObject entry = v.toObject();
        bool match = true;
        for (const auto& w : wanted)
            match = match && memberText(entry.value(w.first)) == w.second;
        if (match)
            kept.append(v);
    }
    return kept;
}

// A paged object with its list filtered and its figures counted again.
QJsonObject filteredPage(QJsonObject page, const QString& member,
                         const QList<QPair<QString, QString>>& wanted)
{
    const QJsonArray kept = filteredList(page.value(member).toArray(), wanted);
    page.insert(member, kept);
    // Only figures that the reply already had are changed. All matches are served as one page: if
    // 3 of 14 entries match, "total" becomes 3 and "pages" 1.
    if (page.contains(QLatin1String("total")))
        page.insert(QLatin1String("total"), kept.size());
    if (page.contains(QLatin1String("pages")))
        page.insert(QLatin1String("pages"), kept.isEmpty() ? 0 : 1);
    return page;
}

}  // namespace

QByteArray PlatformServer::filteredBody(const QByteArray& body,
                                        const QList<QPair<QString, QString>>& filters,
                                        const QMap<QString, QString>& form)
{
    // A filter pairs a form field with the member of the entries it is compared to; from here on
    // only the member and the wanted value are needed.
    QList<QPair<QString, QString>> wanted;  // member, value
    for (const auto& f : filters)
        if (filterWanted(form.value(f.first)))
            wanted.append(qMakePair(f.second, form.value(f.first)));
    QJsonObject reply = QJsonDocument::fromJson(body).object();
    // Returned byte for byte, without being written anew, when no filter applies or the body is no
    // JSON object.
    if (wanted.isEmpty() || reply.isEmpty())
        return body;
    const QJsonValue result = reply.value(QLatin1String("result"));
    // The entries may be the result itself or lie in its "list", its "buses" or the "list" of its
    // "pageInfo".
    if (result.isArray()) {
        reply.insert(QLatin1String("result"), filteredList(result.toArray(), wanted));
    } else if (result.isObject()) {
        QJsonObject r = result.toObject();
        if (r.value(QLatin1String("list")).isArray())
            r = filteredPage(r, QStringLiteral("list"), wanted);
        if (r.value(QLatin1String("buses")).isArray())
            r = filteredPage(r, QStringLiteral("buses"), wanted);
        if (r.value(QLatin1String("pageInfo")).isObject())
            r.insert(QLatin1String("pageInfo"),
                     filteredPage(r.value(QLatin1String("pageInfo")).toObject(), QStringLiteral("list"), wanted));
        reply.insert(QLatin1String("result"), r);
    } else {
        return body;
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Gives callers the present handler of a path, for instance to wrap it in another. Unlike lookup()
// it also takes a path without the leading slash; an unknown path gives an empty Handler.
PlatformServer::Handler PlatformServer::handler(const QString& path) const
{
    return lookup(normalisePath(path).toUtf8());
}

void PlatformServer::installSampleRoute(const QString& path, const QMap<QString, QString>& when,
                                        const Reply& reply)
{
    const QString key = normalisePath(path);
    {
        QMutexLocker lock(&m_mutex);
        auto& routes = m_sampleRoutes[key];
        // A new reply without conditions replaces the earlier one, while conditional replies add
        // up. The loop runs backwards because removing an entry moves those behind it.
        if (when.isEmpty()) {
            for (int i = routes.size() - 1; i >= 0; --i)
                if (routes[i].first.isEmpty())
                    routes.removeAt(i);
        }
        routes.append(qMakePair(when, reply));
    }
    // Outside the locked block, because setHandler() locks m_mutex itself. One handler serves all
    // replies of the path and chooses among them for each request.
    setHandler(key, [this, key](const Request& request) { return sampleReply(key, request); });
}

// Chooses the reply whose conditions all hold for the form, then adapts its body in a fixed order:
// form values are filled in, the entries are filtered, and last a page past the end is emptied. It
// works on copies, so the stored sample stays unchanged for the next request.
PlatformServer::Reply PlatformServer::sampleReply(const QString& path, const Request& request) const
{
    QMap<QString, QString> form;
    // Of a repeated field the last value stays, unlike in formValue().
    for (const auto& item : request.formItems())
        form.insert(item.first, item.second);
    QMutexLocker lock(&m_mutex);
    const auto routes = m_sampleRoutes.value(path);
    int best = -1;
    for (int i = 0; i < routes.size(); ++i) {
        const auto& when = routes[i].first;
        bool match = true;
        for (auto it = when.begin(); it != when.end() && match; ++it)
            match = form.contains(it.key()) && form.value(it.key()) == it.value();
        // The reply with the most conditions wins, and of equals the later one. Given replies for
        // nothing, for kid=3 and for kid=3 with pageNum=2, the form kid=3&pageNum=2 gets the
        // third, kid=3 the second and kid=5 the first.
        if (match && (best < 0 || when.size() >= routes[best].first.size()))
            best = i;
    }
    if (best >= 0) {
        Reply reply = routes[best].second;
        // A fill pairs a marker in the body with a form field. The marker stands inside a JSON
        // string, so the value is escaped but loses its quotes: two characters go at each end of
        // the one-element array, a bracket and a quote.
        for (const auto& fill : reply.fills) {
            // The value as a JSON string without its quotes.
            const QByteArray quoted =
                QJsonDocument(QJsonArray{form.value(fill.second)}).toJson(QJsonDocument::Compact);
            reply.body.replace(fill.first, quoted.mid(2, quoted.size() - 4));
        }
        if (!reply.filters.isEmpty())
            reply.body = filteredBody(reply.body, reply.filters, form);
        // Runs after the filter because filtering sets "pages" to 1: page 2 of a filtered list is
        // then past the end and comes back empty.
        const QByteArray past = answersPastLastPage(path)
            ? pastLastPage(reply.body, form.value(QStringLiteral("pageNum")))
            : QByteArray();
        if (!past.isEmpty())
            reply.body = past;
        return reply;
    }
    Reply missing;
    missing.status = 404;
    missing.body = "no sample answer for this form: " + path.toUtf8() + '\n';
    return missing;
}

void PlatformServer::installSampleCameras()
{
    // The fixed sample replies are the data; the handlers serve them the way
    // a server would.
    auto body = [this](const char* path) {
        // An empty request meets no condition, so this fetches the body of the reply that has
        // none.
        const Handler h = lookup(path);
        return h ? h(Request()).body : QByteArray();
    };
    // The handlers share this one object, so a camera followed through addFollow shows up in the
    // lists served afterwards. Their copies of the pointer keep it alive.
    auto cameras = std::make_shared<SampleCameras>();
    cameras->load(body("/video/listV2"), body("/video/listFollowV2"), body("/video/kitchenListV2"));
    // Without the full list the fixed replies stay as they were loaded.
    if (!cameras->hasAll())
        return;
    m_cameras = cameras;
    // A list route: pages of the kept list, unless the sample data holds a
    // reply of its own for the request's form (a "when" route).
    using Pager = QByteArray (SampleCameras::*)(const QString&, const QString&, const QString&);
    auto pagedList = [this, &body, cameras](const char* path, Pager pager) {
        const QString key = QString::fromLatin1(path);
        const QByteArray plain = body(path);
        setHandler(key, [this, key, plain, cameras, pager](const Request& r) {
            // The sample handler is asked first. A body other than the plain one means that a more
            // specific reply matched or that the form changed it, and that answer goes out
            // unpaged.
            const Reply sample = sampleReply(key, r);
            if (sample.body != plain)
                return sample;
            return Reply::json(((*cameras).*pager)(r.formValue(QStringLiteral("pageNum")),
                                                   r.formValue(QStringLiteral("pageSize")),
                                                   r.formValue(QStringLiteral("kid"))));
        });
    };
    pagedList("/video/listV2", &SampleCameras::allPage);
    if (cameras->hasFollows())
        pagedList("/video/listFollowV2", &SampleCameras::followPage);
    if (cameras->hasKitchen())
        pagedList("/video/kitchenListV2", &SampleCameras::kitchenPage);
    if (lookup("/video/getEducationVideoTree"))
        setHandler(QStringLiteral("/video/getEducationVideoTree"),
                   [cameras](const Request&) { return Reply::json(cameras->tree()); });
    // Following names a camera by "deviceGuid", unfollowing by "evrId", so the two handlers read
    // different fields.
    setHandler(QStringLiteral("/video/addFollow"), [cameras](const Request& r) {
        if (!cameras->follow(r.formValue(QStringLiteral("deviceGuid"))))
            return Reply::envelope(-1, QByteArray(), QStringLiteral("摄像头不存在"),
                                   QStringLiteral("unknown camera"));
        return Reply::envelope(0, "null");
    });
    setHandler(QStringLiteral("/video/deleteFollow"), [cameras](const Request& r) {
        if (!cameras->unfollow(r.formValue(QStringLiteral("evrId"))))
            return Reply::envelope(-1, QByteArray(), QStringLiteral("未关注该摄像头"),
                                   QStringLiteral("unknown evrId"));
        return Reply::envelope(0, "null");
    });
    setHandler(QStringLiteral("/video/saveListVideo"), [cameras](const Request& r) {
        // The field comes once for each camera, so all items are walked; formValue() would return
        // just the first.
        QStringList keys;
        for (const auto& item : r.formItems())
            if (item.first == QLatin1String("kidAreaChannel"))
                keys.append(item.second);
        cameras->saveImportant(keys);
        return Reply::envelope(0, "null");
    });
}

void PlatformServer::installPasswordRules()
{
    const QString path = QStringLiteral("/index/changePwd");
    // Fetched before the route is replaced, so the new handler can still give the sample's answer
    // after its own checks. Without a sample for the path no route is made.
    const Handler sample = lookup(path.toUtf8());
    if (sample) {
        // The old password must be the signed-in account's; the new one comes
        // as its digest, so only the empty one can be told. A change is kept
        // until the server stops.
        setHandler(path, [this, sample](const Request& r) {
            const QString oldDigest = r.formValue(QStringLiteral("opassword")).toLower();
            const QString digest = r.formValue(QStringLiteral("npassword")).toLower();
            const QByteArray bearer = r.header("authorization");
            const QString token = bearer.startsWith("Bearer ") ? QString::fromLatin1(bearer.mid(7)) : QString();
            QMutexLocker lock(&m_mutex);
            const QString user = m_tokenUsers.value(token);
            const auto account = m_accounts.find(user);
            // The token leads to the account, so one that no login issued is turned away before
            // any password is compared.
            if (token.isEmpty() || account == m_accounts.end())
                return Reply::envelope(5, QByteArray(), QStringLiteral("登录已失效，请重新登录"),
                                       QStringLiteral("unknown token"));
            if (oldDigest != account->digest)
                return Reply::envelope(-1, QByteArray(), QString::fromUtf8(kOldPasswordRefusal),
                                       QStringLiteral("old password wrong"));
            if (!isDigest(digest) || digest == passwordDigest(m_salt, QString()))
                return Reply::envelope(-1, QByteArray(), QString::fromUtf8(kPasswordLengthRefusal),
                                       QStringLiteral("password length"));
            account->digest = digest;
            // Must come before the sample handler runs, because sampleReply() locks m_mutex
            // itself.
            lock.unlock();
            return sample(r);
        });
    }
    const QString servicePath = QStringLiteral("/index/changeSPwd");
    const Handler serviceSample = lookup(servicePath.toUtf8());
    if (serviceSample) {
        // This password is compared as it came, without a digest, and a success stores nothing, so
        // the same old password is expected the next time.
        setHandler(servicePath, [serviceSample](const Request& r) {
            if (r.formValue(QStringLiteral("opassword")) != QLatin1String(kSampleServicePassword))
                return Reply::envelope(-1, QByteArray(), QString::fromUtf8(kOldPasswordRefusal),
                                       QStringLiteral("old service password wrong"));
            return serviceSample(r);
        });
    }
}

// Loads one JSON object that may hold accounts, an SMS code, a list of routes, or a single route
// at its top level. Entries are put in place as they are read, so those before a faulty one stay
// although the result is false.
bool PlatformServer::loadFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSampleFileSize) {
        qWarning() << "platform stand-in: cannot read" << file;
        return false;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (!doc.isObject()) {
        qWarning() << "platform stand-in:" << file << "is not a JSON object:" << err.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    bool known = false;

    if (root.contains(QLatin1String("accounts"))) {
        known = true;
        // Must come before the accounts, since addAccount() uses the salt for their digests.
        if (root.contains(QLatin1String("salt")))
            setPasswordSalt(root.value(QLatin1String("salt")).toString());
        for (const QJsonValue& v : root.value(QLatin1String("accounts")).toArray()) {
            const QJsonObject a = v.toObject();
            const QString user = a.value(QLatin1String("username")).toString();
            if (user.isEmpty() || !a.value(QLatin1String("password")).isString()) {
                qWarning() << "platform stand-in:" << file << "has an account without username or password";
                return false;
            }
            addAccount(user, a.value(QLatin1String("password")).toString(),
                       a.value(QLatin1String("token")).toString());
            setAccountPhone(user, a.value(QLatin1String("phone")).toString());
            // An account that does not say otherwise counts as activated.
            setAccountActivated(user, a.value(QLatin1String("activated")).toBool(true));
        }
    }
    if (root.contains(QLatin1String("smsCode"))) {
        known = true;
        setSmsCode(root.value(QLatin1String("smsCode")).toString());
    }

    QJsonArray routes = root.value(QLatin1String("routes")).toArray();
    // A file with a "path" of its own is one route and goes through the same loop as the listed
    // ones.
    if (root.contains(QLatin1String("path")))
        routes.append(root);
    for (const QJsonValue& v : routes) {
        known = true;
        const QJsonObject o = v.toObject();
        const QString path = o.value(QLatin1String("path")).toString();
        if (path.isEmpty()) {
            qWarning() << "platform stand-in:" << file << "has a route without a path";
            return false;
        }
        Reply reply;
        reply.status = o.value(QLatin1String("httpStatus")).toInt(200);
        reply.delayMs = o.value(QLatin1String("delayMs")).toInt(0);
        if (o.contains(QLatin1String("file"))) {
            // A file of the sample folder served as it is (stub scripts).
            const QString name = o.value(QLatin1String("file")).toString();
            // The name is taken relative to the folder of the JSON file. Absolute names and names
            // containing ".." are refused, so that served files come from that folder or below.
            QFile served(QFileInfo(file).dir().filePath(name));
            if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1String(".."))
                || !served.open(QIODevice::ReadOnly) || served.size() > kMaxSampleFileSize) {
                qWarning() << "platform stand-in:" << file << "names an unreadable file" << name;
                return false;
            }
            // No type is set for a file, so sendReply() calls it JSON unless the route's "headers"
            // name another.
            reply.body = served.readAll();
        } else if (o.contains(QLatin1String("body"))) {
            reply.body = o.value(QLatin1String("body")).toString().toUtf8();
            reply.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain;charset=UTF-8"));
        } else {
            const QJsonValue value = o.value(QLatin1String("reply"));
            // Wrapped in an array so that a bare text or number can be written too; the brackets
            // are cut off again.
            const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            reply.body = wrapped.mid(1, wrapped.size() - 2);
        }
        const QJsonObject headers = o.value(QLatin1String("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            reply.headers.append(QPair<QByteArray, QByteArray>(it.key().toLatin1(), it.value().toString().toLatin1()));
        const QJsonObject filters = o.value(QLatin1String("filter")).toObject();
        // The key is the form field and the value the member of the entries; a pair with an empty
        // side is left out.
        for (auto it = filters.begin(); it != filters.end(); ++it)
            if (!it.key().isEmpty() && !it.value().toString().isEmpty())
                reply.filters.append(qMakePair(it.key(), it.value().toString()));
        const QJsonObject fills = o.value(QLatin1String("fill")).toObject();
        for (auto it = fills.begin(); it != fills.end(); ++it)
            if (!it.key().isEmpty())
                reply.fills.append(qMakePair(it.key().toUtf8(), it.value().toString()));
        QMap<QString, QString> when;
        const QJsonObject conditions = o.value(QLatin1String("when")).toObject();
        // A condition may be written as a number: 2 becomes "2", the text a form would carry.
        for (auto it = conditions.begin(); it != conditions.end(); ++it)
            when.insert(it.key(), it.value().toVariant().toString());
        installSampleRoute(path, when, reply);
    }

    // An empty "routes" list counts as nothing, and so does a salt without accounts, so a file
    // with a misspelt member is reported.
    if (!known) {
        qWarning() << "platform stand-in:" << file << "holds neither accounts nor routes";
        return false;
    }
    return true;
}

}  // namespace vktest
