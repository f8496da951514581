// A console nobody reads never holds the program: a process that logs like
// the client (its message handler and the player library's log, from the
// main thread and two workers) onto pipes nobody reads, or onto a terminal
// whose output is stopped, ends with no log call held and every record in
// the log files.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

// Records per thread: each thread writes about 660 KB to standard error and
// 100 KB to standard output, well past a pipe and a console queue.
constexpr int kRecords = 600;
// The fault is a call held for good. A loaded machine can preempt a thread or
// hold a file write for a while, so the bound per call is generous; the
// longest call seen is printed.
constexpr int kCallBoundMs = 1000;
// The whole process takes well under a second here; a held call never ends.
constexpr int kEndBoundMs = 60000;

struct Console {
    int childOut = -1;      // becomes the probe's standard output
    int childErr = -1;      // and its standard error
    QVector<int> unread;    // the ends nobody reads, open until the probe ends
    QVector<int> toClose;   // closed once the probe has its copies

    ~Console()
    {
        for (int fd : unread + toClose)
            ::close(fd);
    }
};

bool makePipes(Console &c)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    c.childOut = out[1];
    c.childErr = err[1];
    c.unread = {out[0], err[0]};
    c.toClose = {out[1], err[1]};
    return true;
}

// A pseudo-terminal whose output is stopped, as Ctrl-S stops a terminal.
bool makeStoppedTerminal(Console &c)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    c.unread = {master};
    c.toClose = {slave};
    if (::tcflow(slave, TCOOFF) != 0)
        return false;
    c.childOut = slave;
    c.childErr = slave;
    return true;
}

QString readAll(const QString &folder)
{
    QString text;
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

} // namespace

class TestClientConsole : public QObject
{
    Q_OBJECT

private slots:
    void neverHeldByTheConsole_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("pipes nobody reads") << false;
        QTest::newRow("terminal with its output stopped") << true;
    }

    void neverHeldByTheConsole()
    {
        QFETCH(bool, terminal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        Console console;
        if (terminal) {
            if (!makeStoppedTerminal(console))
                QSKIP("no pseudo-terminal with stopped output here");
        } else {
            QVERIFY(makePipes(console));
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, console.childOut, 1);
        posix_spawn_file_actions_adddup2(&actions, console.childErr, 2);
        const QByteArray program = VK_CONSOLE_PROBE;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray count = QByteArray::number(kRecords);
        char *args[] = {const_cast<char *>(program.constData()), const_cast<char *>(folder.constData()),
                        const_cast<char *>(count.constData()), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        QCOMPARE(spawned, 0);
        for (int fd : console.toClose)
            ::close(fd);
        console.toClose.clear();

        QDeadlineTimer deadline(kEndBoundMs);
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && !deadline.hasExpired())
            QTest::qWait(20);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            QFAIL(qPrintable(QStringLiteral("the logging process did not end within %1 s: "
                                            "a log call is held by the console")
                                 .arg(kEndBoundMs / 1000)));
        }
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QStringLiteral("status %1").arg(status)));

        QFile result(dir.filePath(QStringLiteral("result.txt")));
        QVERIFY(result.open(QIODevice::ReadOnly));
        const long long longestUs = result.readAll().toLongLong();
        qInfo("longest log call: %.1f ms", longestUs / 1000.0);
        QVERIFY2(longestUs < kCallBoundMs * 1000LL,
                 qPrintable(QStringLiteral("a log call took %1 ms").arg(longestUs / 1000.0)));

        // The log files hold every record, whatever the console dropped.
        const QString client = readAll(dir.filePath(QStringLiteral("velkoDSQPClient_log")));
        QSet<QString> seen;
        const QRegularExpression tag(QStringLiteral("console probe (\\d+-\\d+) x"));
        for (auto it = tag.globalMatch(client); it.hasNext();)
            seen.insert(it.next().captured(1));
        for (int who = 0; who < 3; ++who)
            for (int i = 0; i < kRecords; ++i)
                QVERIFY2(seen.contains(QStringLiteral("%1-%2").arg(who).arg(i)),
                         qPrintable(QStringLiteral("record %1-%2 is not in the client's log").arg(who).arg(i)));
        const QString player = readAll(dir.filePath(QStringLiteral("player")));
        QCOMPARE(player.count(QStringLiteral("parse_p2p_info failed")), 3 * kRecords);
    }
};

QTEST_GUILESS_MAIN(TestClientConsole)
#include "test_clientconsole.moc"
