// The program as it starts: the log folder it makes and the day's log file
// are its user's alone, whatever the file mode mask it was started with.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

} // namespace

class TestClientFileModes : public QObject
{
    Q_OBJECT

private slots:
    void logIsTheUsersAloneAfterStart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A copy of the program in a folder of its own: it moves into its own
        // folder at start and logs below it.
        const QString program = dir.filePath(QStringLiteral("velkoDSQ"));
        QVERIFY(QFile::copy(QStringLiteral(VK_CLIENT_PROGRAM), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess client;
        client.setWorkingDirectory(dir.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        const mode_t previousMask = umask(022);
        client.start(program, QStringList());
        umask(previousMask);
        QVERIFY2(client.waitForStarted(60000), qPrintable(client.errorString()));

        // The network start is the program's first record.
        const QString folder = dir.filePath(QStringLiteral("velkoDSQPClient_log"));
        QString logFile;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QStringList logs = QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files);
                if (logs.isEmpty())
                    return false;
                logFile = QDir(folder).filePath(logs.first());
                QFile f(logFile);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains(" net start:");
            }(),
            120000);
        const mode_t folderMode = modeOf(folder);
        const mode_t fileMode = modeOf(logFile);
        client.kill();
        QVERIFY(client.waitForFinished(60000));

        QCOMPARE(folderMode, mode_t(0700));
        QCOMPARE(fileMode, mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(TestClientFileModes)
#include "test_clientfilemodes.moc"
