// The platform-standin program as the demo script runs it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

class TstPlatformStandin : public QObject
{
    Q_OBJECT
private slots:
    void servesSampleLogin();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

void TstPlatformStandin::servesSampleLogin()
{
    QProcess program;
    // Port 0 leaves the choice of a free port to the system, so the real port is known only from
    // the line the program prints.
    program.start(QStringLiteral(VKTEST_STANDIN_PROGRAM),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                   QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)});
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 5000);
    const QString address = QString::fromLatin1(program.readLine()).trimmed();
    QVERIFY2(QRegularExpression("^127\\.0\\.0\\.1:[1-9][0-9]*$").match(address).hasMatch(),
             qPrintable(address));

    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/login").arg(address)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The digest of the sample account's password "demo123".
    QNetworkReply* reply = nam.post(request, "username=demo&password=00017f4d2d918615769ab5760af15ead");
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    // The default of -99 keeps a missing or non-numeric status from reading as 0, which means
    // success.
    QCOMPARE(o.value("status").toInt(-99), 0);
    const QString token = o.value("result").toString();
    QVERIFY(!token.isEmpty());

    program.terminate();
    // The log is read after the process has ended, so lines written late are searched too.
    QVERIFY(program.waitForFinished(5000));
    // Its log names the request but never the form or the token.
    const QByteArray log = program.readAllStandardError();
    QVERIFY2(log.contains("POST /login"), log.constData());
    QVERIFY(!log.contains("00017f4d2d918615769ab5760af15ead"));
    QVERIFY(!log.contains(token.toLatin1()));
}

void TstPlatformStandin::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("port not a number") << QStringList{"--port", "http"} << 2;
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2;
    QTest::newRow("missing data folder")
        << QStringList{"--port", "0", "--data", "/nonexistent/sample"} << 1;
}

void TstPlatformStandin::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    QProcess program;
    program.start(QStringLiteral(VKTEST_STANDIN_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(5000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TstPlatformStandin)
#include "tst_platformstandin.moc"
