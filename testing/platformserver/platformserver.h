#pragma once

// A small HTTP/1.1 server standing in for the platform server. Tests run it
// in-process on 127.0.0.1 with a free port; the platform-standin program runs
// it with the sample data for the demo.
//
// Every request is recorded (method, full target with its query, lower-case
// headers, raw body) and answered from a route table keyed by path. A route
// is either a fixed Reply or a handler; a Reply can be delayed, can close the
// connection without an answer (drop) or can never be answered (silent).
// Everything runs on the thread that owns the server object; the recorded
// requests and the route table are guarded so a test may read them from
// another thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace vktest {

class SampleCameras;

// The server's password digest: MD5 of salt + password as Latin-1 (a
// character outside Latin-1 counts as "?"), 32 lower-case hex digits. The
// client computes the same digest before it signs in.
QString passwordDigest(const QString& salt, const QString& password);

// The salt the platform's stored digests were made with.
extern const char* const kDefaultPasswordSalt;

class PlatformServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;   // as sent, query included
        QByteArray path;     // target without the query
        QByteArray version;  // "HTTP/1.1"
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        // The body (or, for a GET, the query) read as an urlencoded form:
        // "+" is a space, %XX a byte, texts decoded as UTF-8.
        QList<QPair<QString, QString>> formItems() const;
        QString formValue(const QString& key) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        // Extra headers; a Content-Type or Content-Length given here replaces
        // the default one.
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // Close the connection without answering. Note that Qt's network
        // manager may send the request again when a reused
        // connection is dropped, so a test may see it recorded twice.
        bool drop = false;
        bool silent = false;  // accept, never answer
        // Sample routes only: each placeholder in the body is replaced, per
        // request, by the named form field's text escaped for a JSON string
        // (empty when the form lacks it), so a reply can echo what was asked.
        QList<QPair<QByteArray, QString>> fills;
        // Sample routes only: (form field, member) pairs. When the request
        // carries the field with a value (not empty, and not a number of 0
        // or less, which the client sends for "all"), only the entries whose
        // member has that value stay in the reply's list: "result" itself,
        // or its "list", "pageInfo.list" or "buses", with "total" and
        // "pages" counted again.
        QList<QPair<QString, QString>> filters;

        static Reply json(const QByteArray& body, int status = 200);
        // The platform's reply envelope {"status","result","message","debugMessage"}.
        static Reply envelope(int status, const QByteArray& resultJson,
                              const QString& message = QString(),
                              const QString& debugMessage = QString());
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit PlatformServer(QObject* parent = nullptr);
    ~PlatformServer() override;

    // Listens on 127.0.0.1; 0 picks a free port.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString address() const;  // "127.0.0.1:port"

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();

    // Routes by path without the query; a path without a leading "/" gets one.
    // A null handler removes the route.
    void setReply(const QString& path, const Reply& reply);
    void setHandler(const QString& path, Handler handler);
    // The route of a path as it is now (null when there is none), for a
    // test that wraps it.
    Handler handler(const QString& path) const;

    // Replies to a path are kept back while it is held: the request is
    // recorded and its reply made, but nothing is sent (and later requests
    // on that connection wait) until releaseHeldReplies sends them, oldest
    // first. Lets a test make a reply arrive after a later one.
    void holdReplies(const QString& path, bool hold);
    int releaseHeldReplies(const QString& path);
    int heldReplyCount(const QString& path) const;

    // Requests larger than this (head plus body) are refused with 413.
    void setMaxRequestSize(qint64 bytes);
    qint64 maxRequestSize() const;

    // Sign-in data: accounts known to "/login". The stored digest is made
    // with the current salt.
    void setPasswordSalt(const QString& salt);
    void addAccount(const QString& user, const QString& password, const QString& token = QString());
    // True when the request carries "Authorization: Bearer <token>" with a
    // token that "/login" has handed out.
    bool isAuthorized(const Request& request) const;

    // Activation and recovery by SMS code, the GET routes
    // "/anon/active/<step>" and "/anon/findPwd/<step>" with the steps
    // validateUser (opcode, username), sendSms (activation: phone, opcode;
    // recovery: opcode), validateSms (smscode, opcode) and setPassword
    // (password as its digest, opcode). The steps of one flow share its
    // "opcode" and must come in this order; a refused validateSms carries its
    // text in "result". An account that is not activated cannot sign in
    // until an activation flow has set its password; recovery needs an
    // activated account with a phone number.
    void setAccountPhone(const QString& user, const QString& phone);
    void setAccountActivated(const QString& user, bool activated);
    // The code every SMS "sends"; kDefaultSmsCode unless changed.
    void setSmsCode(const QString& code);
    QString smsCode() const;
    // Whether the account's stored digest is that of the password.
    bool checkPassword(const QString& user, const QString& password) const;

    // Reads every *.json file of dir (in name order) and installs "/login"
    // and the activation and recovery routes.
    // A file is one JSON object holding any of:
    //   "salt": text, "smsCode": text,
    //   "accounts": [{"username", "password" (plain; stored as its digest),
    //           "token" (optional fixed token), "phone" (optional),
    //           "activated" (optional, true when missing)}]
    //   "routes": [route...], or the fields of one route at the top level
    // where a route is {"path", "reply" (any JSON, sent compact), "body"
    // (plain text) or "file" (a file beside the JSON file, sent as it is),
    // "httpStatus" (200), "headers" {name: value}, "delayMs",
    // "when" {form field: text}, "fill" {placeholder: form field},
    // "filter" {form field: member of a list entry}}. Routes of one path with a "when" answer
    // the requests whose form holds all those fields with those values (the
    // one naming the most fields wins, then the one loaded last); the route
    // without "when" answers the rest (404 when there is none).
    // False, with a warning naming the file, when a folder or file cannot be
    // read or a file has neither form; the other files are still loaded.
    bool loadSampleData(const QString& dir);

    static constexpr qint64 kDefaultMaxRequestSize = 4 * 1024 * 1024;
    static constexpr const char* kDefaultSmsCode = "246810";
    // The service password the sample exports ask for; a service password
    // change must name it as the old one (and does not change it).
    static constexpr const char* kSampleServicePassword = "123456";
    // Open activation or recovery flows kept at most; the oldest go first.
    static constexpr int kMaxOpenFlows = 256;
    static constexpr int kMaxHeadSize = 64 * 1024;

signals:
    // Emitted after a request has been recorded, before it is answered.
    void requestReceived();

private:
    struct Connection;
    struct Account {
        QString digest;
        QString token;
        QString phone;
        bool activated = true;
    };
    // One activation or recovery flow, keyed by its "opcode".
    struct Flow {
        QString family;  // "active" or "findPwd"
        QString user;
        bool smsSent = false;
        bool smsChecked = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffer(Connection* c);
    bool dispatch(Connection* c, Request&& request, bool keepAlive);
    void sendReply(Connection* c, const Reply& reply, bool keepAlive);
    void refuse(Connection* c, int status, const QByteArray& text, qint64 discardBytes);
    void installLogin();
    Reply handleLogin(const Request& request);
    void installWizard();
    Reply handleWizard(const QString& family, const QString& step, const Request& request);
    bool loadFile(const QString& file);
    // After the sample files: camera lists that page and remember the
    // important list, and password changes that check the old password
    // and judge the new one by its length.
    void installSampleCameras();
    void installSampleBusCameras();
    void installPasswordRules();
    Handler lookup(const QByteArray& path) const;
    void installSampleRoute(const QString& path, const QMap<QString, QString>& when, const Reply& reply);
    Reply sampleReply(const QString& path, const Request& request) const;
    static QByteArray filteredBody(const QByteArray& body, const QList<QPair<QString, QString>>& filters,
                                   const QMap<QString, QString>& form);

    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection*> m_connections;

    mutable QMutex m_mutex;  // guards what follows
    QList<Request> m_requests;
    QHash<QString, Handler> m_routes;
    QString m_salt;
    QHash<QString, Account> m_accounts;
    QSet<QString> m_issuedTokens;
    QHash<QString, QString> m_tokenUsers;  // token -> user it was issued to
    QString m_smsCode;
    QHash<QString, Flow> m_flows;
    QList<QString> m_flowOrder;  // opcodes, oldest first
    qint64 m_maxRequestSize = kDefaultMaxRequestSize;
    std::shared_ptr<SampleCameras> m_cameras;
    // Sample routes of a path: (form conditions, reply), in load order; the
    // one without conditions is the path's default.
    QHash<QString, QList<QPair<QMap<QString, QString>, Reply>>> m_sampleRoutes;
    QSet<QString> m_heldPaths;
    struct Held;
    QList<Held*> m_held;
};

}  // namespace vktest
