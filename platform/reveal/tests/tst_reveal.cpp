// The reveal layer: a file manager on the session bus is asked first and gets
// the file's URI; without one, xdg-open gets the folder as one argument.

#include "vkreveal/reveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

// A file manager that records what it was asked to show; it lives on a
// thread of its own so the blocking call of the layer can be answered.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Called from the test's thread while ShowItems runs on the manager's, so the list is copied
    // under the mutex.
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    // The slot's name and parameter types are what the bus sees as the method. Changing either
    // would make the layer's call fail as an unknown method.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        // URIs add up over all calls, which lets the test prove that a later reveal did not arrive
        // here.
        m_shown += uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

class TstReveal : public QObject
{
    Q_OBJECT

    struct Start {
        QString program;
        QStringList arguments;
    };

    QList<Start> m_starts;
    QProcess m_daemon;
    QString m_busAddress;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Records each start and reports success, so no program is launched and revealFile returns
        // true on the fallback path.
        vkreveal::setProcessStarter([this](const QString &program, const QStringList &arguments) {
            m_starts.append({program, arguments});
            return true;
        });
        // Without a usable daemon m_busAddress stays empty, and only the bus test is skipped; the
        // others need no bus.
        const QString daemon = qEnvironmentVariable("VK_DBUS_DAEMON");
        if (daemon.isEmpty() || !QFileInfo(daemon).isExecutable())
            return;
        // The address is printed on standard output, where QProcess can read it. --nofork keeps
        // the daemon as the direct child, so the terminate call in cleanupTestCase reaches it.
        m_daemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(10000))
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
        // trimmed removes the line end, which would otherwise become part of the address.
        m_busAddress = QString::fromLatin1(m_daemon.readLine()).trimmed();
        // Before the first use of the session bus by anyone in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLatin1());
    }

    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    // Runs before every test and every data row, so a size of 1 below means one start in that row
    // alone.
    void init() { m_starts.clear(); }

    // Whatever the characters, the folder is one argument and no shell runs.
    void fallbackOpensFolderAsOneArgument_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("spaces") << "my exports" << "a b.xls";
        QTest::newRow("quotes") << "say \"hi\" 'x'" << "q\"x'.xls";
        QTest::newRow("semicolon") << "a;rm -rf x" << "b;c.xls";
        QTest::newRow("command substitution") << "$(touch pwned)" << "`id`.xls";
        QTest::newRow("leading dash") << "-n" << "-rf.xls";
    }
    void fallbackOpensFolderAsOneArgument()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        // With the bus off, the result does not depend on whether the machine running the test has
        // a file manager.
        vkreveal::setUseSessionBus(false);
        const QString dir = m_dir.filePath(folder);
        // Only the folder is created. The file itself never exists, as the layer works on the path
        // without looking for the file.
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/" + file;
        QVERIFY(vkreveal::revealFile(path));
        QCOMPARE(m_starts.size(), 1);
        // The program is a full path where xdg-open is installed and the bare name elsewhere, so
        // only the file name is compared.
        QCOMPARE(QFileInfo(m_starts[0].program).fileName(), QStringLiteral("xdg-open"));
        QCOMPARE(m_starts[0].arguments, QStringList{QFileInfo(path).absolutePath()});
        QVERIFY(!QFileInfo::exists(m_dir.filePath("pwned")));
    }

    void relativePathIsMadeAbsolute()
    {
        vkreveal::setUseSessionBus(false);
        // A relative name that looks like an option is resolved against the current folder, so
        // what reaches the starter begins with that folder's path and not with a dash.
        QVERIFY(vkreveal::revealFile(QStringLiteral("-x.xls")));
        QCOMPARE(m_starts.size(), 1);
        QCOMPARE(m_starts[0].arguments, QStringList{QDir::currentPath()});
    }

    void hookReplacesReveal()
    {
        QStringList seen;
        vkreveal::setRevealHook([&seen](const QString &p) {
            seen << p;
            // False is the telling result here, because the recording starter would have made the
            // normal path return true.
            return false;
        });
        QVERIFY(!vkreveal::revealFile(QStringLiteral("/x/y z.xls")));
        // Removed before the comparisons: a failed QCOMPARE returns at once and would leave behind
        // a hook that refers to the dead local list.
        vkreveal::setRevealHook({});
        QCOMPARE(seen, QStringList{"/x/y z.xls"});
        QVERIFY(m_starts.isEmpty());
    }

    // A file manager on the bus selects the file; once it is gone the
    // folder is opened instead.
    void fileManagerOnBusIsAskedFirst()
    {
        if (m_busAddress.isEmpty())
            QSKIP("no dbus-daemon to run a private session bus");
        vkreveal::setUseSessionBus(true);

        QThread thread;
        thread.start();
        auto *fake = new FakeFileManager;
        FakeFileManager &manager = *fake;
        fake->moveToThread(&thread);
        // The object has no parent, which moveToThread requires, so it is deleted through the
        // thread's finished signal.
        connect(&thread, &QThread::finished, fake, &QObject::deleteLater);
        // A second, named connection makes the fake a separate peer on the bus, apart from the
        // session connection that the layer calls through.
        QDBusConnection serving = QDBusConnection::connectToBus(m_busAddress, "fm");
        QVERIFY(serving.isConnected());
        // The object is registered before the service name, so whoever sees the name can already
        // reach the method.
        QVERIFY(serving.registerObject("/org/freedesktop/FileManager1", fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(serving.registerService("org.freedesktop.FileManager1"));

        // An unencoded # would start a URL fragment and cut the path short. The conversion back to
        // a local file below shows that the whole name survives.
        const QString path = m_dir.filePath("it's a \"file\" #1;$(x).xls");
        QVERIFY(vkreveal::revealFile(path));
        QCOMPARE(manager.shown(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        QCOMPARE(QUrl(manager.shown().first()).toLocalFile(), path);
        QVERIFY(m_starts.isEmpty());

        QVERIFY(serving.unregisterService("org.freedesktop.FileManager1"));
        // Polls through the layer's own connection until the name is gone, so that the second
        // reveal cannot still find the file manager.
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     "org.freedesktop.FileManager1"),
                                 10000);
        QVERIFY(vkreveal::revealFile(path));
        QCOMPARE(manager.shown().size(), 1);
        // Copied while the manager is alive. Once the thread has finished, deleteLater has
        // destroyed it and only this copy may be read.
        const QStringList shownOnce = manager.shown();
        QCOMPARE(m_starts.size(), 1);
        QCOMPARE(m_starts[0].arguments, QStringList{m_dir.path()});

        serving.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fm");
        // The thread has to be stopped and waited for before it goes out of scope, as destroying a
        // running QThread aborts the program.
        thread.quit();
        thread.wait();
        QCOMPARE(shownOnce.size(), 1);
    }
};

// Provides a QCoreApplication, whose event loop the waits and D-Bus need, without requiring a
// display.
QTEST_GUILESS_MAIN(TstReveal)
#include "tst_reveal.moc"
