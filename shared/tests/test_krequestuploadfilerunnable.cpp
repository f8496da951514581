// The upload job against the stand-in platform server and its object
// storage: the object key, what the storage receives, success and failure
// endings, token replies, missing settings, time-outs, the once-only set-up
// and what reaches the log.
#include "kshared/kfun.h"
#include "kshared/krequesttimeout.h"
#include "kshared/krequestuploadfilerunnable.h"

#include "platformserver.h"
#include "storagestandin.h"

#include <qiniu/qiniu.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using namespace KSHARED;
using vktest::PlatformServer;
using vktest::StorageStandIn;

namespace {

// Runs real upload jobs on the global thread pool and compares what the server recorded with the
// signals each job emitted. A test writes storage.ini in the working directory, may replace one
// route's reply, calls start() and spins the event loop until its Outcome is done. One server
// serves the whole run, so init() resets routes, request list, settings, clock and time-out
// between tests. Declaration order matters: the set-up test needs an init count of 0, and the
// secrets check reads the log and requests gathered by the tests before it.
QMutex g_logMutex;
// Filled for the whole run and never cleared, so a contains() check also sees messages from
// earlier tests.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // Messages arrive from pool threads as well as the test's thread. The inner scope ends the
        // lock before the previous handler writes its output.
        QMutexLocker lock(&g_logMutex);
        g_log.append(text);
    }
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, text);
}

QString capturedLog()
{
    QMutexLocker lock(&g_logMutex);
    return g_log.join(QLatin1Char('\n'));
}

// Slots fill this in on the test's thread, where the tests also poll it, so it needs no lock. On
// failure success stays false and args holds the path alone.
struct Outcome {
    bool done = false;
    bool success = false;
    QStringList args;
};

const char kAccessKey[] = "AK_abcdefghijklmnopqrstuvwxyz0123456789-_";
const char kSecretKey[] = "SK_9876543210zyxwvutsrqponmlkjihgfedcb-_";

} // namespace

// Lets a Reply travel through a test data column and QFETCH. The macro has to stand at global
// scope.
Q_DECLARE_METATYPE(PlatformServer::Reply)

class TestKRequestUploadFileRunnable : public QObject
{
    Q_OBJECT

private:
    // Declared before m_storage, which is built on it; members are destroyed in reverse order, so
    // the server outlives the storage.
    PlatformServer m_server;
    std::unique_ptr<StorageStandIn> m_storage;
    QTemporaryDir m_files;
    // Requests of the finished tests, moved here by init() before it empties the server's own
    // list.
    QList<PlatformServer::Request> m_allRequests;

    void writeSettings(bool withHost, bool withKeys)
    {
        // QSettings would merge new values into an existing file, so without this removal a host
        // or key from an earlier test would survive a call that leaves it out.
        QFile::remove(QStringLiteral("storage.ini"));
        QSettings ini(QStringLiteral("storage.ini"), QSettings::IniFormat);
        if (withHost)
            ini.setValue(QStringLiteral("uploadHost"), m_storage->uploadUrl());
        if (withKeys) {
            ini.setValue(QStringLiteral("accessKey"), QString::fromLatin1(kAccessKey));
            ini.setValue(QStringLiteral("secretKey"), QString::fromLatin1(kSecretKey));
        }
        ini.sync();
    }

    // Creates missing folders first, so a path such as "a/report.xls" works. The QFile closes on
    // return, which flushes the bytes before a job opens the file. A failed write aborts the whole
    // run.
    QString makeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Signals are connected before the job is queued, or a fast job could finish unheard. With
    // this object as context, signals emitted on a pool thread are queued to the test's thread.
    // The slots hold their own reference to the Outcome, so a late signal stays harmless after a
    // test has given up waiting. The pool may delete the job after its run, so the pointer is not
    // used again.
    std::shared_ptr<Outcome> start(const QString &path)
    {
        auto outcome = std::make_shared<Outcome>();
        auto *job = new KRequestUploadFileRunnable(path);
        connect(job, &KRequestUploadFileRunnable::signalUploadSuccess, this,
                [outcome](const QString &p, const QString &key, const QString &hash) {
                    outcome->args = QStringList({p, key, hash});
                    outcome->success = true;
                    outcome->done = true;
                });
        connect(job, &KRequestUploadFileRunnable::signalUploadFailure, this, [outcome](const QString &p) {
            outcome->args = QStringList(p);
            outcome->done = true;
        });
        QThreadPool::globalInstance()->start(job);
        return outcome;
    }

    int requestsTo(const QByteArray &path) const
    {
        int n = 0;
        // The comparison binds tighter than +=, so each request with exactly this path adds 1.
        for (const auto &r : m_server.requests())
            n += r.path == path;
        return n;
    }

    // Undoes replies set by a single test. For example, missingHostFailsWithoutRequest() needs a
    // working token route right after tokenReplies() has made it drop connections.
    void restoreRoutes()
    {
        m_storage = std::make_unique<StorageStandIn>(m_server);
    }

private slots:
    void initTestCase()
    {
        // Installed before the server starts, so its messages are captured too.
        g_previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(m_files.isValid());
        QVERIFY(m_server.start());
        SetServerAddr(m_server.address());
        restoreRoutes();
    }

    // Runs before each test function and each data row, so request counts start from zero every
    // time.
    void init()
    {
        restoreRoutes();
        // Must come before clearRequests(), or the secrets check would lose these requests.
        m_allRequests += m_server.requests();
        m_server.clearRequests();
        writeSettings(true, false);
        // An empty function takes away the fixed time that an earlier test may have set.
        KRequestUploadFileRunnable::setClock({});
        SetRequestTransferTimeout(kRequestTransferTimeoutMs);
    }

    // First, while no job exists yet: jobs made on several threads at once
    // set the storage layer up once.
    void setUpOnceFromManyThreads()
    {
        QCOMPARE(Qiniu_Global_InitCount(), 0);
        std::vector<std::thread> threads;
        // Sized in advance so that each thread writes only its own slot, which needs no lock. The
        // index is captured by value because the loop goes on changing it.
        std::vector<KRequestUploadFileRunnable *> jobs(16, nullptr);
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&jobs, i] { jobs[size_t(i)] = new KRequestUploadFileRunnable(QStringLiteral("x")); });
        for (auto &t : threads)
            t.join();
        // These jobs never went to the pool, so the test has to free them.
        for (auto *job : jobs)
            delete job;
        QCOMPARE(Qiniu_Global_InitCount(), 1);
    }

    void storesUnderDatedKey()
    {
        KRequestUploadFileRunnable::setClock([] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); });
        // 300008 bytes, including one above 0x7F and line breaks, so any text conversion or
        // truncation on the way would show in the comparison below.
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300000, 'p');
        const QString path = makeFile(QStringLiteral("data/照片.jpg"), bytes);
        auto outcome = start(path);
        // The wait runs the event loop, without which the queued signals would never reach the
        // Outcome.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);

        // 2024-03-03 14:05:09 becomes 20240303140509, zero-padded. Only the file name follows; the
        // "data" folder is dropped.
        const QString key = QStringLiteral("/upload/velkoControlPlatform/20240303140509/照片.jpg");
        const auto uploads = m_storage->uploads();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].key, key);
        QCOMPARE(uploads[0].token, m_storage->uploadToken());
        QCOMPARE(uploads[0].file, bytes);
        QCOMPARE(uploads[0].fileName, QStringLiteral("照片.jpg"));
        QVERIFY(outcome->success);
        QCOMPARE(outcome->args,
                 QStringList({path, key, QString::fromLatin1(StorageStandIn::hashOf(bytes))}));

        // The token request is anonymous, with an empty body.
        const auto all = m_server.requests();
        QCOMPARE(all.first().path, QByteArray("/anon/qiniu/ajaxGetToken"));
        QVERIFY(all.first().header("authorization").isEmpty());
        QVERIFY(all.first().body.isEmpty());
    }

    // The key holds neither the folder nor anything finer than a second, so a/report.xls and
    // b/report.xls end up under one key and both uploads still succeed.
    void sameSecondSameNameSameKey()
    {
        KRequestUploadFileRunnable::setClock([] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); });
        auto a = start(makeFile(QStringLiteral("a/report.xls"), "first"));
        auto b = start(makeFile(QStringLiteral("b/report.xls"), "second"));
        QTRY_VERIFY_WITH_TIMEOUT(a->done && b->done, 30000);
        QVERIFY(a->success && b->success);
        QCOMPARE(a->args[1], QStringLiteral("/upload/velkoControlPlatform/20250102030405/report.xls"));
        QCOMPARE(b->args[1], a->args[1]);
    }

    void refusedUploadLogsTheResponse()
    {
        PlatformServer::Reply refusal = PlatformServer::Reply::json("{\"error\":\"expired token\"}", 403);
        refusal.headers.append(qMakePair(QByteArray("X-Reqid"), QByteArray("req-7")));
        // Only the upload route is replaced, so the job still gets its token first. The failure
        // signal carries just the path, which leaves the log as the place to find the reason,
        // headers and body.
        m_server.setReply(QStringLiteral("/upload"), refusal);
        const QString path = makeFile(QStringLiteral("refused.txt"), "abc");
        auto outcome = start(path);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(!outcome->success);
        QCOMPARE(outcome->args, QStringList{path});
        const QString log = capturedLog();
        QVERIFY(log.contains(QStringLiteral("error code: 403, message: expired token")));
        QVERIFY(log.contains(QStringLiteral("X-Reqid: req-7")));
        QVERIFY(log.contains(QStringLiteral("response body:\n{\"error\":\"expired token\"}")));
    }

    void tokenReplies_data()
    {
        QTest::addColumn<PlatformServer::Reply>("reply");
        QTest::addColumn<QStringList>("logged");
        // Status 0 alone is not enough: a result that is a number must still end in failure.
        QTest::newRow("status 0, number as result")
            << PlatformServer::Reply::envelope(0, "12345") << QStringList();
        QTest::newRow("negative status")
            << PlatformServer::Reply::envelope(-3, "null", QStringLiteral("存储不可用"), QStringLiteral("bucket gone"))
            << QStringList({QStringLiteral("存储不可用"), QStringLiteral("bucket gone")});
        QTest::newRow("not JSON") << PlatformServer::Reply::json("<html>busy</html>") << QStringList();
        QTest::newRow("HTTP 500") << PlatformServer::Reply::json("{}", 500) << QStringList();
        PlatformServer::Reply dropped;
        dropped.drop = true;
        QTest::newRow("connection dropped") << dropped << QStringList();
    }

    void tokenReplies()
    {
        QFETCH(PlatformServer::Reply, reply);
        QFETCH(QStringList, logged);
        m_server.setReply(QStringLiteral("/anon/qiniu/ajaxGetToken"), reply);
        const QString path = makeFile(QStringLiteral("token.txt"), "abc");
        auto outcome = start(path);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(!outcome->success);
        QCOMPARE(outcome->args, QStringList{path});
        // Without a usable token the job must stop before it contacts the storage.
        QCOMPARE(requestsTo("/upload"), 0);
        for (const QString &text : logged)
            QVERIFY2(capturedLog().contains(text), qPrintable(text));
    }

    void missingHostFailsWithoutRequest()
    {
        // Replaces the settings init() wrote, which do include a host.
        writeSettings(false, true);
        auto outcome = start(makeFile(QStringLiteral("nohost.txt"), "abc"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(!outcome->success);
        QVERIFY(capturedLog().contains(QStringLiteral("\"uploadHost\" is not set")));
        // A later job that does reach the server proves none was sent before.
        writeSettings(true, true);
        // Succeeds only because the job sees the rewritten storage.ini, so settings must not be
        // cached from the failed job.
        auto later = start(makeFile(QStringLiteral("keys.txt"), "with keys"));
        QTRY_VERIFY_WITH_TIMEOUT(later->done, 30000);
        QVERIFY(later->success);
        QCOMPARE(requestsTo("/anon/qiniu/ajaxGetToken"), 1);
        QCOMPARE(requestsTo("/upload"), 1);
    }

    void missingFileFails()
    {
        auto outcome = start(m_files.filePath(QStringLiteral("not-there.bin")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(!outcome->success);
        QCOMPARE(requestsTo("/upload"), 0);
    }

    void silentServerTimesOut_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("token request") << QStringLiteral("/anon/qiniu/ajaxGetToken");
        QTest::newRow("upload") << QStringLiteral("/upload");
    }

    void silentServerTimesOut()
    {
        QFETCH(QString, route);
        // Set before the job starts; init() puts the normal limit back. The 60000 ms wait is far
        // longer, so the job has to end through its own time-out.
        SetRequestTransferTimeout(300);
        PlatformServer::Reply silent;
        silent.silent = true;
        m_server.setReply(route, silent);
        auto outcome = start(makeFile(QStringLiteral("silent.txt"), "abc"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60000);
        QVERIFY(!outcome->success);
    }

    // Last: nothing any test did put the token or a key into the log, and
    // the keys never left the process.
    void noSecretInLogOrRequests()
    {
        const QString log = capturedLog();
        // An empty log would let the checks below pass without proving anything.
        QVERIFY(!log.isEmpty());
        QVERIFY(!log.contains(m_storage->uploadToken()));
        QVERIFY(!log.contains(QLatin1String(kAccessKey)));
        QVERIFY(!log.contains(QLatin1String(kSecretKey)));
        // init() has already moved the previous test's requests here, so the list is complete by
        // now.
        QVERIFY(!m_allRequests.isEmpty());
        for (const auto &r : m_allRequests) {
            QVERIFY(!r.body.contains(kAccessKey) && !r.body.contains(kSecretKey));
            for (const auto &value : r.headers)
                QVERIFY(!value.contains(kAccessKey) && !value.contains(kSecretKey));
        }
    }
};


// Gives the tests a core application with an event loop but no need for a display.
QTEST_GUILESS_MAIN(TestKRequestUploadFileRunnable)
#include "test_krequestuploadfilerunnable.moc"
