// The client's log handler: record format, daily file name, deletion of the
// file three months old, a missing folder, re-entry and two threads at once.
#include "clientlog.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>

namespace {

// A missing file gives an empty array, so the checks on the text fail instead of reading nothing
// as success. The file is opened without text mode, which keeps the \r\n after each record
// visible.
QByteArray readToday()
{
    QFile file(ClientLogFilePath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

// The message handler, the hook and the log folder are shared by the whole process, and the log
// path is relative to the working directory. Tests therefore depend on init and cleanup for a
// known state.
class TestClientLog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a test that finds today's file knows it
    // was written during that test.
    void init()
    {
        QDir(QLatin1String(kClientLogFolder)).removeRecursively();
    }

    void cleanup()
    {
        // Also reached after a failed check, which returns early from the test. nullptr brings
        // back Qt's default handler; clearing the hook matters because the re-entry test's hook
        // refers to a local variable.
        qInstallMessageHandler(nullptr);
        SetClientLogWrittenHook({});
    }

    void record_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        // The expected text is the time, the level word, file, function and line, then the message
        // on a line of its own. Hours, minutes and seconds are padded to two digits and
        // milliseconds to three.
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("main.cpp") << QByteArray("int main()")
                               << 12 << "hello"
                               << "09:05:03.007 Debug file:main.cpp int main() line:12\nhello\n";
        // The separators stay when the level word is empty, which leaves two spaces before
        // "file:".
        QTest::newRow("information has an empty level word")
            << int(QtInfoMsg) << QByteArray("a.cpp") << QByteArray("void f()") << 3 << "x"
            << "09:05:03.007  file:a.cpp void f() line:3\nx\n";
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("w.cpp") << QByteArray("g") << 1
                                 << "w" << "09:05:03.007 Warning file:w.cpp g line:1\nw\n";
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("c.cpp") << QByteArray("h") << 2
                                  << "c" << "09:05:03.007 Critical file:c.cpp h line:2\nc\n";
        QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("f.cpp") << QByteArray("k") << 4 << "f"
                               << "09:05:03.007 Fatal file:f.cpp k line:4\nf\n";
        QTest::newRow("no context gives empty fields and line 0")
            << int(QtDebugMsg) << QByteArray() << QByteArray() << 0 << "bare"
            << "09:05:03.007 Debug file:  line:0\nbare\n";
        // Guards against filling the record with chained arg() calls, where a %1 inside the
        // message would be taken for a place to fill.
        QTest::newRow("placeholders in the message stay")
            << int(QtDebugMsg) << QByteArray("p.cpp") << QByteArray("q") << 5 << "100% %1 %2"
            << "09:05:03.007 Debug file:p.cpp q line:5\n100% %1 %2\n";
    }

    void record()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, function);
        QFETCH(int, line);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // The context stores bare pointers, so the two byte arrays must outlive it. Empty columns
        // become null pointers, which is what Qt passes when a message has no source information.
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line,
                                         function.isEmpty() ? nullptr : function.constData(), nullptr);
        // The expected records end with a single \n; the \r\n seen in the file tests is not part
        // of this function's result.
        QCOMPARE(ClientLogRecord(QtMsgType(type), context, message, QTime(9, 5, 3, 7)), expected);
    }

    void fileName()
    {
        QCOMPARE(ClientLogFilePath(QDate(2026, 5, 30)), QStringLiteral("velkoDSQPClient_log/2026-05-30.log"));
        QCOMPARE(ClientLogFilePath(QDate(2027, 1, 2)), QStringLiteral("velkoDSQPClient_log/2027-01-02.log"));
    }

    void expiry_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expiry");
        // The rows fit adding one day first and then going back three months, with the day cut to
        // the month's length: 30 May becomes 31 May, then 28 February.
        QTest::newRow("tomorrow 31 May: last day of February") << QDate(2026, 5, 30) << QDate(2026, 2, 28);
        QTest::newRow("leap year February") << QDate(2024, 5, 30) << QDate(2024, 2, 29);
        // Shows that the order matters: 28 February plus a day is 1 March, three months back is 1
        // December. Going back first would give 28 November and then 29 November.
        QTest::newRow("tomorrow 1 March: 1 December before") << QDate(2026, 2, 28) << QDate(2025, 12, 1);
        QTest::newRow("plain day") << QDate(2026, 7, 15) << QDate(2026, 4, 16);
        // The added day crosses into the next year: 1 January 2027 less three months is 1 October
        // 2026.
        QTest::newRow("year end") << QDate(2026, 12, 31) << QDate(2026, 10, 1);
    }

    void expiry()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expiry);
        QCOMPARE(ClientLogExpiryDate(today), expiry);
    }

    // One message: its record lands in today's file (the folder made again
    // when missing), the file of the expiry day goes, older files stay.
    void handlerWritesAndDeletes()
    {
        const QDate today = QDate::currentDate();
        QVERIFY(QDir().mkpath(QLatin1String(kClientLogFolder)));
        const QString expired = ClientLogFilePath(ClientLogExpiryDate(today));
        // One day older than the expiry date. It must stay, because the handler removes the file
        // of that one date and does not sweep up everything before it.
        const QString older = ClientLogFilePath(ClientLogExpiryDate(today).addDays(-1));
        for (const QString &path : {expired, older}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }

        qInstallMessageHandler(ClientMessageHandler);
        qDebug("first %s", "line");
        QVERIFY(!QFile::exists(expired));
        QVERIFY(QFile::exists(older));

        // The folder gone (working directory changed under the program).
        QDir(QLatin1String(kClientLogFolder)).removeRecursively();
        // Removing the folder also removed the record of the first message, so the new file begins
        // with this one. That is why the pattern below can be anchored at the start of the text.
        qWarning("second");
        qInstallMessageHandler(nullptr);

        const QByteArray text = readToday();
        QVERIFY2(text.contains(" Warning file:"), text.constData());
        // The first \n ends the source line, the second ends the message, and \r\n closes the
        // record in the file.
        QVERIFY(text.endsWith("\nsecond\n\r\n"));
        const QString today16 = QString::fromUtf8(text);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Warning file:\\S*test_clientlog\\.cpp "))
                    .match(today16)
                    .hasMatch());
    }

    // Records hold personal data: the folder is the user's alone and so is
    // the day's file, also when an earlier run left them readable to all.
    void filesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("leftByEarlierRun");
        QTest::newRow("made by the handler") << false;
        QTest::newRow("readable to all before") << true;
    }

    void filesAreTheUsersAlone()
    {
        QFETCH(bool, leftByEarlierRun);
        // With 022 a plainly made folder and file would be 0755 and 0644, so the narrow modes
        // checked below have to come from the handler.
        const mode_t previousMask = umask(022);
        const QString today = ClientLogFilePath(QDate::currentDate());
        if (leftByEarlierRun) {
            QVERIFY(QDir().mkpath(QLatin1String(kClientLogFolder)));
            QFile f(today);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
            f.close();
            // Qt's permission flags use one hexadecimal digit each for owner, user, group and
            // other, so 0x7755 is mode 0755 and 0x6644 below is 0644.
            QVERIFY(QFile::setPermissions(kClientLogFolder, QFile::Permissions(0x7755)));
            QVERIFY(QFile::setPermissions(today, QFile::Permissions(0x6644)));
        }
        qInstallMessageHandler(ClientMessageHandler);
        qDebug("a record");
        qInstallMessageHandler(nullptr);
        umask(previousMask);

        struct stat st {};
        QCOMPARE(::stat(kClientLogFolder, &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(today).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(readToday().endsWith("\na record\n\r\n"));
    }

    // A record with neither text nor source is not written; a trace that
    // names its source is.
    void emptyRecordsWriteNothing()
    {
        qInstallMessageHandler(ClientMessageHandler);
        const QMessageLogContext none;
        ClientMessageHandler(QtDebugMsg, none, QString());
        ClientMessageHandler(QtWarningMsg, none, QString());
        qInstallMessageHandler(nullptr);
        QVERIFY(!QFile::exists(ClientLogFilePath(QDate::currentDate())));

        qInstallMessageHandler(ClientMessageHandler);
        const QMessageLogContext traced("a.cpp", 7, "void f()", "default");
        ClientMessageHandler(QtDebugMsg, traced, QString());
        ClientMessageHandler(QtDebugMsg, none, QStringLiteral("text"));
        qInstallMessageHandler(nullptr);
        const QByteArray text = readToday();
        // A source line, then an empty message line, then the record's end: the text is missing
        // but the source is enough for a record to be written.
        QVERIFY2(text.contains(" Debug file:a.cpp void f() line:7\n\n\r\n"), text.constData());
        QVERIFY2(text.endsWith(" Debug file:  line:0\ntext\n\r\n"), text.constData());
        QCOMPARE(text.count("Debug"), 2);
    }

    void nonAsciiIsUtf8()
    {
        qInstallMessageHandler(ClientMessageHandler);
        qInfo() << QStringLiteral("鉴权失败");
        qInstallMessageHandler(nullptr);
        // Looks for the bare bytes, because streaming a QString into qInfo() puts quotation marks
        // around it.
        QVERIFY(readToday().contains(QStringLiteral("鉴权失败").toUtf8()));
    }

    // A message raised inside the handler must not wait on the handler's
    // own lock.
    void reentryDoesNotDeadlock()
    {
        qInstallMessageHandler(ClientMessageHandler);
        std::atomic<int> calls{0};
        SetClientLogWrittenHook([&calls] {
            // Only the first call raises a message, so even a handler that ran the hook for the
            // nested message would not recurse without end.
            if (calls.fetch_add(1) == 0)
                qWarning("raised inside the handler");
        });
        std::atomic<bool> done{false};
        // The outer message is logged on a separate thread, so a deadlock shows as wait() giving
        // up after ten seconds instead of hanging the whole test.
        QThread *thread = QThread::create([&done] {
            qDebug("outer");
            done = true;
        });
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        QVERIFY(done);
        SetClientLogWrittenHook({});
        qInstallMessageHandler(nullptr);
        const QByteArray text = readToday();
        QVERIFY(text.contains("\nouter\n\r\n"));
        // The nested message is dropped, not queued: the outer record is in the file and the inner
        // one is not.
        QVERIFY(!text.contains("raised inside the handler"));
    }

    void twoThreadsWriteWholeRecords()
    {
        qInstallMessageHandler(ClientMessageHandler);
        const int perThread = 200;
        // Returns a closure holding its own copy of the tag, so the two threads share no data of
        // the test and meet only in the handler.
        auto writer = [perThread](char tag) {
            return [perThread, tag] {
                for (int i = 0; i < perThread; ++i)
                    qDebug("%c-%03d-%s", tag, i, "payload-payload-payload-payload");
            };
        };
        QThread *a = QThread::create(writer('a'));
        QThread *b = QThread::create(writer('b'));
        a->start();
        b->start();
        QVERIFY(a->wait(30000));
        QVERIFY(b->wait(30000));
        delete a;
        delete b;
        qInstallMessageHandler(nullptr);

        // Each record is followed by \r\n, so cutting at \r leaves the \n at the front of the next
        // piece. The pattern allows for it with an optional leading \n, and the last piece, a lone
        // \n, is skipped as empty.
        const QList<QByteArray> records = readToday().split('\r');
        int whole = 0;
        // Anchored at both ends, so a piece holding parts of two records, or a record with a part
        // missing, does not match.
        const QRegularExpression shape(QStringLiteral(
            "^\\n?\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Debug file:[^\\n]* line:\\d+\\n[ab]-\\d{3}-payload-payload-payload-payload\\n$"));
        for (const QByteArray &record : records) {
            if (record.trimmed().isEmpty())
                continue;
            QVERIFY2(shape.match(QString::fromUtf8(record)).hasMatch(), record.constData());
            ++whole;
        }
        // The count catches what the pattern cannot, a record lost entirely: 2 * 200 = 400 are
        // expected.
        QCOMPARE(whole, 2 * perThread);
    }
};

QTEST_GUILESS_MAIN(TestClientLog)
#include "test_clientlog.moc"
