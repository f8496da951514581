// The POST and GET jobs against the stand-in platform server: what goes on
// the wire, token failures, network failures shown through the shared notice,
// the inactivity time-out, and what reaches the log.
#include "kshared/kfun.h"
#include "kshared/kformtext.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/krequestgetrannable.h"
#include "kshared/krequestpostrannable.h"
#include "kshared/krequesttimeout.h"
#include "kshared/ksharedinit.h"
#include "kshared/ksharedsignals.h"

#include "platformserver.h"

#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace KSHARED;
using vktest::PlatformServer;

namespace {

// Every message of the process, from any thread.
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(text);
    }
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, text);
}

QStringList capturedLog()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

void clearLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

struct Notice {
    int role;
    QString text;
};

// Result of one job, collected on the GUI thread.
struct Outcome {
    bool finished = false;
    QByteArray bytes;
    QList<int> errors;
};

} // namespace

class TestKRequestRannable : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;
    QList<Notice> m_notices;
    int m_tokenFailures = 0;

    QString url(const QString &path) const
    {
        return QStringLiteral("http://%1%2").arg(GetServerAddr(), path);
    }

    template <class Job>
    std::shared_ptr<Outcome> start(Job *job)
    {
        auto outcome = std::make_shared<Outcome>();
        connect(job, &Job::signalFinished, this, [outcome](const QByteArray &bytes) {
            outcome->bytes = bytes;
            outcome->finished = true;
        });
        connect(job, &Job::signalError, this,
                [outcome](QNetworkReply::NetworkError code) { outcome->errors.append(int(code)); });
        QThreadPool::globalInstance()->start(job);
        return outcome;
    }

    PlatformServer::Request lastRequest() const
    {
        const QList<PlatformServer::Request> all = m_server.requests();
        return all.isEmpty() ? PlatformServer::Request() : all.last();
    }

private slots:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(m_server.start());
        SetServerAddr(m_server.address());
        SetToken(QStringLiteral("tok-abc"));
        (void)KSharedInit::_instance();
        connect(&KSingleton<KSharedSignals>::_instance(), &KSharedSignals::signalTokenFailure, this,
                [this] { ++m_tokenFailures; });
        // Answers the shared notice so no test waits in its exec().
        SetModalAnswerer([this](QDialog *dialog) {
            const auto *icon = dialog->findChild<QLabel *>(QStringLiteral("labelIcon"));
            const auto *text = dialog->findChild<QLabel *>(QStringLiteral("labelMessage"));
            m_notices.append({icon ? icon->property("KMessageBox_role").toInt() : -1,
                              text ? text->text() : QString()});
            return std::optional<int>(1);
        });
    }

    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        SetModalAnswerer({});
        qInstallMessageHandler(g_previousHandler);
    }

    void init()
    {
        m_notices.clear();
        m_tokenFailures = 0;
        m_server.clearRequests();
        SetRequestTransferTimeout(kRequestTransferTimeoutMs);
    }

    void postSendsHeadersAndFormUnchanged()
    {
        m_server.setReply("/education/save",
                          PlatformServer::Reply::envelope(0, "{\"id\":7}", QStringLiteral("保存成功")));
        const QString form = FormText(KFormFields{{"name", QStringLiteral("a+b&c")},
                                                  {"city", QStringLiteral("北京")},
                                                  {"note", "x=1 y"}});
        auto outcome = start(new KRequestPostRannable(url("/education/save"), form));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);

        const PlatformServer::Request r = lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/education/save"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-abc"));
        QCOMPARE(r.header("app-type"), QByteArray("web"));
        QCOMPARE(r.header("web-type"), QByteArray("web-tondel"));
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded;charset=utf-8"));
        QCOMPARE(r.body, QByteArray("name=a%2Bb%26c&city=%E5%8C%97%E4%BA%AC&note=x%3D1%20y"));
        // What the server's form decoder makes of it.
        QCOMPARE(r.formValue("name"), QStringLiteral("a+b&c"));
        QCOMPARE(r.formValue("city"), QStringLiteral("北京"));
        QCOMPARE(r.formValue("note"), QStringLiteral("x=1 y"));

        QVERIFY(outcome->bytes.contains("\"status\":0"));
        QVERIFY(outcome->errors.isEmpty());
        QVERIFY(m_notices.isEmpty());
    }

    void tokenTakenAtConstruction()
    {
        m_server.setReply("/index/x", PlatformServer::Reply::envelope(0, "1"));
        auto *job = new KRequestPostRannable(url("/index/x"), QString());
        SetToken(QStringLiteral("later"));
        auto outcome = start(job);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        SetToken(QStringLiteral("tok-abc"));
        QCOMPARE(lastRequest().header("authorization"), QByteArray("Bearer tok-abc"));
    }

    void formTextSentAsGiven_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("already encoded is not encoded twice") << "v=%2B%26" << QByteArray("v=%2B%26");
        QTest::newRow("raw chinese becomes ?") << QStringLiteral("name=张三") << QByteArray("name=??");
        QTest::newRow("latin-1 as one byte") << QStringLiteral("n=caf\u00e9") << QByteArray("n=caf\xe9");
    }

    void formTextSentAsGiven()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, body);
        m_server.setReply("/index/echo", PlatformServer::Reply::envelope(0, QByteArray()));
        auto outcome = start(new KRequestPostRannable(url("/index/echo"), form));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        QCOMPARE(lastRequest().body, body);
    }

    void requestConstructorAddsOnlyContentType()
    {
        QNetworkRequest request(QUrl(url("/login")));
        const QString form = FormText(KFormFields{{"username", "nobody"}, {"password", Encry("x")}});
        auto outcome = start(new KRequestPostRannable(request, form));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        const PlatformServer::Request r = lastRequest();
        QVERIFY(!r.headers.contains("authorization"));
        QVERIFY(!r.headers.contains("app-type"));
        QVERIFY(!r.headers.contains("web-type"));
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void getSendsRequestAsBuilt()
    {
        m_server.setReply("/anon/active/validateUser", PlatformServer::Reply::envelope(0, "true"));
        QNetworkRequest request(QUrl(url("/anon/active/validateUser?phone=13800000000&name=%E5%BC%A0")));
        auto outcome = start(new KRequestGetRannable(request));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        const PlatformServer::Request r = lastRequest();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/anon/active/validateUser?phone=13800000000&name=%E5%BC%A0"));
        QVERIFY(!r.headers.contains("authorization"));
        QVERIFY(!r.headers.contains("web-type"));
        QVERIFY(outcome->bytes.contains("\"result\":true"));
    }

    void tokenFailureOncePerReply()
    {
        m_server.setReply("/video/listV2", PlatformServer::Reply::envelope(5, QByteArray(), "token失效"));
        m_server.setReply("/video/ok", PlatformServer::Reply::envelope(0, "[]"));
        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 3; ++i)
            outcomes.append(start(new KRequestPostRannable(url("/video/listV2"), "pageNum=1")));
        outcomes.append(start(new KRequestPostRannable(url("/video/ok"), "pageNum=1")));
        outcomes.append(start(new KRequestGetRannable(QNetworkRequest(QUrl(url("/video/listV2"))))));
        for (const auto &o : outcomes)
            QTRY_VERIFY_WITH_TIMEOUT(o->finished, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_tokenFailures, 4, 5000);
        // Nothing more arrives later.
        QCoreApplication::processEvents();
        QCOMPARE(m_tokenFailures, 4);
        QVERIFY(m_notices.isEmpty());
    }

    void networkFailureShowsNotice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("notFound");
        QTest::newRow("404 is server failure") << "/nowhere" << 404 << false << true;
        QTest::newRow("500 shows error text") << "/boom" << 500 << false << false;
        QTest::newRow("dropped connection shows error text") << "/drop" << 200 << true << false;
    }

    void networkFailureShowsNotice()
    {
        QFETCH(QString, path);
        QFETCH(int, httpStatus);
        QFETCH(bool, drop);
        QFETCH(bool, notFound);

        PlatformServer::Reply reply = PlatformServer::Reply::json("{\"status\":-1}", httpStatus);
        reply.drop = drop;
        m_server.setReply(path, reply);
        auto outcome = start(new KRequestPostRannable(url(path), "a=1"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, 5000);
        QCOMPARE(m_notices.first().role, 1);
        QVERIFY(!outcome->errors.isEmpty());
        if (notFound) {
            QCOMPARE(outcome->errors.first(), int(QNetworkReply::ContentNotFoundError));
            QCOMPARE(m_notices.first().text, QStringLiteral("服务端异常"));
        } else {
            QVERIFY(!m_notices.first().text.isEmpty());
            QVERIFY(m_notices.first().text != QStringLiteral("服务端异常"));
        }
    }

    void emptyServerAddressFailsAtOnce()
    {
        auto outcome = start(new KRequestPostRannable(QStringLiteral("http:///login"), "a=1"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        QVERIFY(outcome->bytes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, 5000);
        QVERIFY(!m_notices.first().text.isEmpty());
        QVERIFY(m_notices.first().text != QStringLiteral("服务端异常"));
    }

    void getShowsNoNotice()
    {
        m_server.setReply("/anon/missing", PlatformServer::Reply::json("{}", 404));
        auto outcome = start(new KRequestGetRannable(QNetworkRequest(QUrl(url("/anon/missing")))));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        QCoreApplication::processEvents();
        QVERIFY(m_notices.isEmpty());
    }

    void silentServerTimesOut()
    {
        SetRequestTransferTimeout(300);
        PlatformServer::Reply silent;
        silent.silent = true;
        m_server.setReply("/silent", silent);

        auto post = start(new KRequestPostRannable(url("/silent"), "a=1"));
        auto get = start(new KRequestGetRannable(QNetworkRequest(QUrl(url("/silent")))));
        QTRY_VERIFY_WITH_TIMEOUT(post->finished, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(get->finished, 10000);
        QVERIFY(post->bytes.isEmpty());
        QVERIFY(!post->errors.isEmpty());
        QVERIFY(!get->errors.isEmpty());
        // Only the POST tells the user: the server did not answer in time
        // (not the network layer's "operation cancelled").
        QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, 5000);
        QCOMPARE(m_notices.first().role, 1);
        QCOMPARE(m_notices.first().text, QStringLiteral("服务器没有及时响应，请稍后重试"));
    }

    void defaultTimeoutIsSixtySeconds()
    {
        QCOMPARE(kRequestTransferTimeoutMs, 60000);
        QCOMPARE(RequestTransferTimeout(), 60000);
    }

    void signInExchangeKeepsSecretsOutOfLog()
    {
        const QString token = QStringLiteral("tok-SECRET-31f9c0");
        m_server.setPasswordSalt(QString::fromLatin1(kPasswordSalt));
        m_server.addAccount(QStringLiteral("admin"), QStringLiteral("Admin@2024"), token);
        const QString digest = Encry(QStringLiteral("Admin@2024"));
        clearLog();

        QNetworkRequest request(QUrl(url("/login")));
        auto *login = new KRequestPostRannable(
            request, FormText(KFormFields{{"username", "admin"}, {"password", digest}}));
        login->setSensitive(true);
        auto outcome = start(login);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000);
        QVERIFY2(outcome->bytes.contains(token.toUtf8()), outcome->bytes.constData());

        // Every later request carries the token.
        SetToken(token);
        m_server.setReply("/index/getEducationInfo", PlatformServer::Reply::envelope(0, "{}"));
        auto next = start(new KRequestPostRannable(url("/index/getEducationInfo"), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(next->finished, 10000);
        QVERIFY(m_server.isAuthorized(lastRequest()));
        // A password change and a GET carrying a digest in its query.
        auto change = start(new KRequestPostRannable(
            url("/index/changePwd"),
            FormText(KFormFields{{"opassword", digest}, {"npassword", Encry("n3w")}})));
        auto reset = start(new KRequestGetRannable(
            QNetworkRequest(QUrl(url("/anon/findPwd/setPassword?phone=1&password=" + digest)))));
        // A camera list: its stream addresses carry their tokens and
        // credentials, in a plain reply (POST) and as raw text (GET).
        const QByteArray cameras = PlatformServer::Reply::envelope(
            0, "{\"pageInfo\":{\"list\":["
               "{\"streamUrl\":\"qbmp://127.0.0.1:7000/live/cam1?token=stk-CAM1-77&ch=1\"},"
               "{\"streamUrl\":\"qbmp://127.0.0.1:7000/live/cam2?ch=2&Token=stk-CAM2-88\"},"
               "{\"tkLiveUrl\":{\"url\":\"rtsp://cam:pw-CAM3-99@10.0.0.3/h264\"}},"
               "{\"tkLiveUrl\":{\"data\":{\"deviceId\":\"d1\",\"token\":\"stk-CLOUD-66\"}}}]}}").body;
        m_server.setReply("/video/listV2", PlatformServer::Reply::json(cameras));
        m_server.setReply("/raw/list", PlatformServer::Reply::json("see qbmp://h/live/a?token=stk-RAW-55"));
        auto list = start(new KRequestPostRannable(url("/video/listV2"), "pageNum=1"));
        auto raw = start(new KRequestGetRannable(QNetworkRequest(QUrl(url("/raw/list")))));
        QTRY_VERIFY_WITH_TIMEOUT(list->finished, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(raw->finished, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(change->finished, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(reset->finished, 10000);
        SetToken(QStringLiteral("tok-abc"));
        // The callers get the replies as the server sent them.
        QCOMPARE(list->bytes, cameras);
        QCOMPARE(raw->bytes, QByteArray("see qbmp://h/live/a?token=stk-RAW-55"));

        const QStringList log = capturedLog();
        QVERIFY(log.size() >= 6);
        for (const QString &line : log) {
            QVERIFY2(!line.contains(digest), qPrintable(line));
            QVERIFY2(!line.contains(Encry("n3w")), qPrintable(line));
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("stk-")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("pw-CAM3")), qPrintable(line));
        }
        const QString all = log.join('\n');
        QVERIFY(all.contains("post send"));
        QVERIFY(all.contains("password="));
        QVERIFY(all.contains("opassword=&npassword="));
        QVERIFY(all.contains("登录成功"));
        // The rest of each address stays readable.
        QVERIFY(all.contains("qbmp://127.0.0.1:7000/live/cam1?token=***&ch=1"));
        QVERIFY(all.contains("live/cam2?ch=2&Token=***"));
        QVERIFY(all.contains("rtsp://***@10.0.0.3/h264"));
        QVERIFY(all.contains("qbmp://h/live/a?token=***"));
    }

    void sequenceNumbersCountPostsOnly()
    {
        m_server.setReply("/seq", PlatformServer::Reply::envelope(0, QByteArray()));
        clearLog();
        auto first = start(new KRequestPostRannable(url("/seq"), "n=1"));
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, 10000);
        auto get = start(new KRequestGetRannable(QNetworkRequest(QUrl(url("/seq")))));
        QTRY_VERIFY_WITH_TIMEOUT(get->finished, 10000);
        auto second = start(new KRequestPostRannable(url("/seq"), "n=2"));
        QTRY_VERIFY_WITH_TIMEOUT(second->finished, 10000);

        QList<int> numbers;
        const QRegularExpression sent(QStringLiteral("^(\\d+) post send "));
        for (const QString &line : capturedLog()) {
            const QRegularExpressionMatch m = sent.match(line);
            if (m.hasMatch())
                numbers.append(m.captured(1).toInt());
        }
        QCOMPARE(numbers.size(), 2);
        QCOMPARE(numbers.at(1), numbers.at(0) + 1);
    }

    void parameterReadThroughSender()
    {
        m_server.setReply("/video/follow", PlatformServer::Reply::envelope(0, QByteArray()));
        auto *job = new KRequestPostRannable(url("/video/follow"), "id=3", QVariant(42));
        QVariant seen;
        bool done = false;
        Receiver receiver([&](QObject *sender) {
            auto *j = qobject_cast<KRequestPostRannable *>(sender);
            seen = j != nullptr ? j->parameter() : QVariant();
            done = true;
        });
        connect(job, &KRequestPostRannable::signalFinished, &receiver, &Receiver::slotFinished,
                Qt::BlockingQueuedConnection);
        QThreadPool::globalInstance()->start(job);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(seen, QVariant(42));
    }

public:
    class Receiver : public QObject
    {
    public:
        explicit Receiver(std::function<void(QObject *)> f)
            : m_f(std::move(f))
        {
        }
        void slotFinished(const QByteArray &) { m_f(sender()); }

    private:
        std::function<void(QObject *)> m_f;
    };
};

QTEST_MAIN(TestKRequestRannable)
#include "test_krequestrannable.moc"
