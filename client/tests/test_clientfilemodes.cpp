// The program as it starts: the log folder it makes and the day's log file
// are its user's alone, whatever the file mode mask it was started with;
// settings, logs and library log folders an earlier run left open are
// narrowed, and the web engine's disk cache and cookie files are gone.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A path that cannot be read gives mode_t(-1), which equals neither 0600 nor 0700, so the
// comparisons in the tests treat a missing file or folder as a wrong mode.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file with st_mode 0100644 gives 0644.
    return st.st_mode & 07777;
}

// Makes the parent folders first, then reports failure for a file that cannot be opened, a short
// write or a refused mode. The mode is set explicitly after closing, so the test's own file mode
// mask has no say in it.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(mode);
}

// The folder ends up as 0755. mkpath also succeeds on a folder that exists already, and the
// separate setPermissions call makes the result independent of the mask.
bool makeOpenFolder(const QString &path)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                  | QFile::ReadGroup | QFile::ExeGroup
                                                                  | QFile::ReadOther | QFile::ExeOther);
}

// Mode 0644: readable to all, as an earlier run could have left a file.
constexpr QFile::Permissions kOpenFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestClientFileModes : public QObject
{
    Q_OBJECT

private slots:
    // Both modes must come from the program itself: the folder is new and nothing in it is
    // prepared, apart from the copied program.
    void logIsTheUsersAloneAfterStart()
    {
        // Declared before the process object, so on an early return from a failed check the
        // QProcess destructor ends the client before its folder is deleted.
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
        // Under 022 a plainly created folder would be 0755 and a plainly created file 0644, so
        // 0700 and 0600 cannot come from the mask. The child inherits the mask when it is started,
        // which is why the test can put its own back right after start().
        const mode_t previousMask = umask(022);
        client.start(program, QStringList());
        umask(previousMask);
        QVERIFY2(client.waitForStarted(60000), qPrintable(client.errorString()));

        // The network start is the program's first record.
        const QString folder = dir.filePath(QStringLiteral("velkoDSQPClient_log"));
        QString logFile;
        // The lambda is called on the spot and the macro evaluates it again at each poll. It waits
        // for the record's text and not just for the file, and leaves the path in logFile for the
        // mode check below.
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
        // Modes are taken while the client runs but compared after it has ended, so a mismatch
        // does not return with the client still running.
        const mode_t folderMode = modeOf(folder);
        const mode_t fileMode = modeOf(logFile);
        client.kill();
        QVERIFY(client.waitForFinished(60000));

        QCOMPARE(folderMode, mode_t(0700));
        QCOMPARE(fileMode, mode_t(0600));
    }

    // Plants files and folders with open modes and a web engine profile, starts the program on
    // them, and polls until the modes are narrow and the planted token is found nowhere under the
    // two homes.
    void leftOversOfEarlierRunsAreNarrowedOrGone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("velkoDSQ"));
        QVERIFY(QFile::copy(QStringLiteral(VK_CLIENT_PROGRAM), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The player facade keeps the stream libraries' log folders beside
        // itself: a copy of it in the folder keeps them in the folder too.
        const QString facade = dir.filePath(QFileInfo(QStringLiteral(VK_FACADE_LIBRARY)).fileName());
        QVERIFY(QFile::copy(QStringLiteral(VK_FACADE_LIBRARY), facade));

        // A marker to search for: it is written into the four profile files below, so a leftover
        // is recognised by its content, even under another file name.
        const QByteArray token("tk-LEFT-BY-AN-EARLIER-RUN-7f3a");
        const QString cacheHome = dir.filePath(QStringLiteral("cache"));
        const QString dataHome = dir.filePath(QStringLiteral("data"));
        const QString profile = QStringLiteral("/velkoDSQ/QtWebEngine/Default");
        QVERIFY(writeFile(cacheHome + profile + "/Cache/f_000001", "GET /tab?token=" + token, kOpenFile));
        QVERIFY(writeFile(cacheHome + profile + "/Cache/index-dir/the-real-index", token, kOpenFile));
        QVERIFY(writeFile(dataHome + profile + "/Cookies", "SQLite token=" + token, kOpenFile));
        QVERIFY(writeFile(dataHome + profile + "/Cookies-journal", token, kOpenFile));

        // Names relative to the temporary folder. The loop over the log folders appends to this
        // list, which then holds 3 + 7 = 10 files to check.
        QStringList files = {QStringLiteral("server.ini"), QStringLiteral("map.ini"), QStringLiteral("user.ini")};
        QVERIFY(writeFile(dir.filePath(files[0]), "[General]\nserverAddr=127.0.0.1:9\n", kOpenFile));
        QVERIFY(writeFile(dir.filePath(files[1]),
                          "[General]\napiBase=http://127.0.0.1:9/mapapi\nkey=0123456789abcdef0123456789abcdef\n",
                          kOpenFile));
        QVERIFY(writeFile(dir.filePath(files[2]), "[General]\nname=admin\n", kOpenFile));
        QStringList folders = {QStringLiteral("velkoDSQPClient_log"), QStringLiteral("pxnc_logs"),
                               QStringLiteral("qbmp_logs"), QStringLiteral("qbsdkp_logs"),
                               QStringLiteral("rtmp_logs"), QStringLiteral("rtsp_logs"),
                               QFileInfo(facade).fileName() + QStringLiteral(" Logs")};
        for (const QString &folder : folders) {
            QVERIFY(makeOpenFolder(dir.filePath(folder)));
            // The old log has to survive the start as well as be narrowed: if it were deleted,
            // modeOf would give mode_t(-1) and the file would be reported.
            const QString old = folder + QStringLiteral("/2000-01-01.log");
            QVERIFY(writeFile(dir.filePath(old), "an old line\n", kOpenFile));
            files << old;
        }

        QProcess client;
        client.setWorkingDirectory(dir.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt derives its cache and data locations from these two variables, so the program meets
        // the planted profile and the profile of the user running the test stays out of it.
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        // The temporary folder goes in front of the inherited search path, so that the copied
        // facade is found there and its log folders are the ones prepared above.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"),
                   dir.path() + QLatin1Char(':') + env.value(QStringLiteral("LD_LIBRARY_PATH")));
        client.setProcessEnvironment(env);
        client.start(program, QStringList());
        QVERIFY2(client.waitForStarted(60000), qPrintable(client.errorString()));

        // What is still wrong; empty once the start has put everything right.
        const auto problems = [&] {
            QStringList wrong;
            for (const QString &file : files) {
                // Modes are printed in octal, so an open file reads as 644. A missing one shows as
                // 37777777777, the octal form of mode_t(-1).
                if (modeOf(dir.filePath(file)) != 0600)
                    wrong << QStringLiteral("%1 is %2").arg(file).arg(modeOf(dir.filePath(file)), 0, 8);
            }
            for (const QString &folder : folders) {
                if (modeOf(dir.filePath(folder)) != 0700)
                    wrong << QStringLiteral("%1 is %2").arg(folder).arg(modeOf(dir.filePath(folder)), 0, 8);
            }
            for (const QString &home : {cacheHome, dataHome}) {
                // Searches all levels and includes hidden files. A home folder that no longer
                // exists yields no files and so no problem.
                QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    QFile f(it.next());
                    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(token))
                        wrong << f.fileName() + QStringLiteral(" holds the token");
                }
            }
            return wrong.join(QStringLiteral("; "));
        };
        // Polled by hand: a failing QTRY would wait twice more for its report.
        QDeadlineTimer deadline(120000);
        // Checked once before the first wait, then every 100 ms for up to two minutes. The list
        // from the last round becomes the failure text.
        QString wrong = problems();
        while (!wrong.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(100);
            wrong = problems();
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        client.kill();
        QVERIFY(client.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestClientFileModes)
#include "test_clientfilemodes.moc"
