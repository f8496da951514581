// The export job against the stand-in platform server: file naming in the
// Downloads folder (repeat counters, the default name, hostile names kept
// inside the folder), refusals and failures reported through
// signalDownloadFail, files never overwritten, and the log without "pwd".
#include "kshared/kfun.h"
#include "kshared/kformtext.h"
#include "kshared/krequestdownloadrunnable.h"
#include "kshared/krequesttimeout.h"
#include "kshared/ksharedsignals.h"

#include "platformserver.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace KSHARED;
using vktest::PlatformServer;

namespace {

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

struct Outcome {
    bool saved = false;
    QString path;
};

const char kPrefix[] = "attachment; filename=";

PlatformServer::Reply fileReply(const QByteArray &bytes, const QByteArray &serverName, bool withHeader = true)
{
    PlatformServer::Reply reply;
    reply.body = bytes;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/vnd.ms-excel")));
    if (withHeader)
        reply.headers.append(qMakePair(QByteArray("Content-disposition"), QByteArray(QByteArray(kPrefix) + serverName)));
    return reply;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestKRequestDownloadRunnable : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;
    QStringList m_fails;
    int m_tokenFailures = 0;

    QString downloads() const { return KRequestDownloadRunnable::downloadFolder(); }

    QString url(const QString &path) const { return QStringLiteral("http://%1%2").arg(m_server.address(), path); }

    std::shared_ptr<Outcome> start(const QString &form = QString(), const QString &fileName = QString())
    {
        auto outcome = std::make_shared<Outcome>();
        auto *job = new KRequestDownloadRunnable(url("/education/export"), form, fileName);
        connect(job, &KRequestDownloadRunnable::signalExportBack, this, [outcome](const QString &path) {
            outcome->path = path;
            outcome->saved = true;
        });
        QThreadPool::globalInstance()->start(job);
        return outcome;
    }

    // Runs one export to its end: saved, or refused with one failure report.
    std::shared_ptr<Outcome> run(const QString &form = QString(), const QString &fileName = QString())
    {
        const int failsBefore = m_fails.size();
        auto outcome = start(form, fileName);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->saved || m_fails.size() > failsBefore, 10000); }();
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
        return outcome;
    }

    QStringList downloadedFiles() const
    {
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(m_server.start());
        SetToken(QStringLiteral("tok-exp"));
        auto &hub = KSingleton<KSharedSignals>::_instance();
        connect(&hub, &KSharedSignals::signalDownloadFail, this, [this](const QString &m) { m_fails << m; });
        connect(&hub, &KSharedSignals::signalTokenFailure, this, [this] { ++m_tokenFailures; });
        // The test environment gives every test its own Downloads folder.
        QVERIFY(downloads().startsWith(qEnvironmentVariable("HOME")));
    }

    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        qInstallMessageHandler(g_previousHandler);
    }

    void init()
    {
        m_fails.clear();
        m_tokenFailures = 0;
        m_server.clearRequests();
        QDir(downloads()).removeRecursively();
        QVERIFY(QDir().mkpath(downloads()));
        SetRequestTransferTimeout(kRequestTransferTimeoutMs);
    }

    void sendsTwoHeadersAndTheForm()
    {
        m_server.setReply("/education/export", fileReply("xls-bytes", "a.xls"));
        const QString form = FormText(KFormFields{{"name", QStringLiteral("小班")}, {"pwd", "123456"}});
        auto outcome = run(form);
        QVERIFY(outcome->saved);
        const PlatformServer::Request r = m_server.requests().last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-exp"));
        QCOMPARE(r.header("app-type"), QByteArray("web"));
        QVERIFY(r.header("web-type").isEmpty());
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.formValue("pwd"), QStringLiteral("123456"));
        QCOMPARE(r.formValue("name"), QStringLiteral("小班"));
    }

    // The log names the export's address only, never its form.
    void logHoldsOnlyTheAddress()
    {
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        m_server.setReply("/education/export", fileReply("xls", "a.xls"));
        run(FormText(KFormFields{{"pwd", "s3cr3t-pw"}, {"id", "9"}}));
        QMutexLocker lock(&g_logMutex);
        QVERIFY(!g_log.join('\n').contains("s3cr3t-pw"));
        QVERIFY(!g_log.join('\n').contains("pwd="));
        QVERIFY(!g_log.join('\n').contains("id=9"));
        bool posted = false;
        for (const QString &line : qAsConst(g_log))
            posted = posted || (line.contains(" post ") && line.contains("/education/export"));
        QVERIFY(posted);
    }

    void repeatedExportsCount_data()
    {
        QTest::addColumn<QByteArray>("serverName");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("saved");   // names of successive exports
        QTest::newRow("three exports of one name")
            << QByteArray("报表.xls") << QStringList() << QStringList{"报表.xls", "报表(1).xls", "报表(2).xls"};
        QTest::newRow("counter goes before the first dot")
            << QByteArray("报表.2024.xls") << QStringList{"报表.2024.xls"} << QStringList{"报表(1).2024.xls"};
        QTest::newRow("name without a dot")
            << QByteArray("report") << QStringList{"report"} << QStringList{"report(1)"};
        QTest::newRow("gap in the numbers is filled")
            << QByteArray("a.xls") << QStringList{"a.xls", "a(2).xls"} << QStringList{"a(1).xls", "a(3).xls"};
    }
    void repeatedExportsCount()
    {
        QFETCH(QByteArray, serverName);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, saved);
        for (const QString &name : existing) {
            QFile f(QDir(downloads()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        m_server.setReply("/education/export", fileReply("new", serverName));
        for (const QString &name : saved) {
            auto outcome = run();
            QVERIFY(outcome->saved);
            QCOMPARE(outcome->path, QDir(downloads()).absoluteFilePath(name));
            QCOMPARE(readFile(outcome->path), QByteArray("new"));
        }
        // Nothing that was there is overwritten.
        for (const QString &name : existing)
            QCOMPARE(readFile(QDir(downloads()).filePath(name)), QByteArray("old"));
        QVERIFY(m_fails.isEmpty());
    }

    // Whatever the server names, the file lands directly in Downloads.
    void serverNamesStayInDownloads_data()
    {
        QTest::addColumn<QByteArray>("serverName");
        QTest::addColumn<bool>("withHeader");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no header") << QByteArray() << false << "导出文件.xls";
        QTest::newRow("empty name") << QByteArray() << true << "导出文件.xls";
        QTest::newRow("header shorter than the prefix") << QByteArray("x") << false << "导出文件.xls";
        QTest::newRow("climbing out") << QByteArray("../../x") << true << "x";
        QTest::newRow("absolute path") << QByteArray("/etc/x") << true << "x";
        QTest::newRow("windows separators") << QByteArray("..\\..\\evil.xls") << true << "evil.xls";
        QTest::newRow("parent folder only") << QByteArray("..") << true << "导出文件.xls";
        QTest::newRow("folder only") << QByteArray("sub/") << true << "导出文件.xls";
        QTest::newRow("name like a resource path") << QByteArray(":x.xls") << true << ":x.xls";
        QTest::newRow("quotes and escapes stay") << QByteArray("\"a%20b.xls\"") << true << "\"a%20b.xls\"";
    }
    void serverNamesStayInDownloads()
    {
        QFETCH(QByteArray, serverName);
        QFETCH(bool, withHeader);
        QFETCH(QString, saved);
        PlatformServer::Reply reply = fileReply("data", serverName, withHeader);
        if (QTest::currentDataTag() == QByteArray("header shorter than the prefix"))
            reply.headers.append(qMakePair(QByteArray("Content-disposition"), QByteArray("attach")));
        m_server.setReply("/education/export", reply);
        auto outcome = run();
        QVERIFY(outcome->saved);
        QCOMPARE(outcome->path, QDir(downloads()).absolutePath() + QLatin1Char('/') + saved);
        QCOMPARE(downloadedFiles(), QStringList{saved});
        QVERIFY(!QFile::exists(QDir(downloads()).absoluteFilePath("../../x")));
    }

    void callerNameWins()
    {
        m_server.setReply("/education/export", fileReply("data", "server.xls"));
        auto outcome = run(QString(), QStringLiteral("幼儿名单.xls"));
        QCOMPARE(outcome->path, QDir(downloads()).absoluteFilePath("幼儿名单.xls"));
    }

    void missingDownloadsFolderIsCreated()
    {
        QVERIFY(QDir(downloads()).removeRecursively());
        m_server.setReply("/education/export", fileReply("data", "a.xls"));
        auto outcome = run();
        QVERIFY(outcome->saved);
        QCOMPARE(readFile(QDir(downloads()).filePath("a.xls")), QByteArray("data"));
    }

    void envelopeWithStatusZeroIsTheFile()
    {
        const QByteArray body = "{\"status\":0,\"result\":null}";
        m_server.setReply("/education/export", fileReply(body, "r.json"));
        auto outcome = run();
        QVERIFY(outcome->saved);
        QCOMPARE(readFile(outcome->path), body);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tokenFailures");
        QTest::newRow("refused with a message")
            << QByteArray("{\"status\":-1,\"message\":\"服务密码错误\"}") << 200 << "服务密码错误" << 0;
        QTest::newRow("refused without a message") << QByteArray("{\"status\":-3}") << 200 << "" << 0;
        QTest::newRow("object without a status") << QByteArray("{\"x\":1}") << 200 << "" << 0;
        QTest::newRow("token failure") << QByteArray("{\"status\":5,\"message\":\"登录失效\"}") << 200 << "登录失效" << 1;
        QTest::newRow("refusal with an error status")
            << QByteArray("{\"status\":-1,\"message\":\"无权导出\"}") << 403 << "无权导出" << 0;
    }
    void refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);
        QFETCH(int, tokenFailures);
        PlatformServer::Reply reply = fileReply(body, "a.xls");
        reply.status = httpStatus;
        m_server.setReply("/education/export", reply);
        auto outcome = run();
        QVERIFY(!outcome->saved);
        QCOMPARE(m_fails, QStringList{message});
        QCOMPARE(m_tokenFailures, tokenFailures);
        QVERIFY(downloadedFiles().isEmpty());
    }

    // The demo's fixed export routes: one file, one refusal.
    void sampleExportRoutes()
    {
        PlatformServer demo;
        QVERIFY(demo.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(demo.start());
        const QString base = QStringLiteral("http://%1").arg(demo.address());

        auto file = std::make_shared<Outcome>();
        auto *job = new KRequestDownloadRunnable(base + "/education/export/listKindergartenExcel",
                                                 QStringLiteral("typeId=0&kid=0&pwd=123456"), QString());
        connect(job, &KRequestDownloadRunnable::signalExportBack, this, [file](const QString &path) {
            file->path = path;
            file->saved = true;
        });
        QThreadPool::globalInstance()->start(job);
        QTRY_VERIFY_WITH_TIMEOUT(file->saved, 10000);
        QCOMPARE(file->path, QDir(downloads()).absoluteFilePath("kindergartens.xls"));
        QVERIFY(readFile(file->path).startsWith(QStringLiteral("幼儿园名称").toUtf8()));

        QThreadPool::globalInstance()->start(new KRequestDownloadRunnable(
            base + "/statistics/downKindergartenInfoExcel", QStringLiteral("pwd=000000"), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(m_fails, QStringList{QStringLiteral("服务密码错误")}, 10000);
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty reply") << "empty";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("server error page") << "http500";
        QTest::newRow("no answer before the time-out") << "silent";
        QTest::newRow("downloads folder cannot be made") << "blocked";
    }
    void failuresAreReported()
    {
        QFETCH(QString, kind);
        PlatformServer::Reply reply = fileReply("data", "a.xls");
        if (kind == "empty") {
            reply.body.clear();
        } else if (kind == "drop") {
            reply.drop = true;
        } else if (kind == "http500") {
            reply.status = 500;
            reply.body = "<html>Internal error</html>";
        } else if (kind == "silent") {
            reply.silent = true;
            SetRequestTransferTimeout(300);
        } else if (kind == "blocked") {
            QVERIFY(QDir(downloads()).removeRecursively());
            QFile blocker(downloads());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        m_server.setReply("/education/export", reply);
        auto outcome = run();
        QVERIFY(!outcome->saved);
        QCOMPARE(m_fails.size(), 1);
        QVERIFY(!m_fails.first().isEmpty());
        if (kind != "blocked")
            QVERIFY(downloadedFiles().isEmpty());
        else
            QVERIFY(QFileInfo(downloads()).isFile());
    }
};

QTEST_MAIN(TestKRequestDownloadRunnable)
#include "test_krequestdownloadrunnable.moc"
