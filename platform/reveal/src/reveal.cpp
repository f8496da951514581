/*
 * Shows a saved file to the user by trying one way after another. revealFile hands the path to a
 * test hook if one is set; otherwise it makes the path absolute and, except on Windows, asks a
 * file manager over D-Bus. If that fails, openFolder starts a detached program. The hook, the
 * process starter and the bus switch are process-wide settings without a lock, so they must be set
 * on the thread that reveals.
 */
#include "vkreveal/reveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vkreveal {

namespace {

const char kService[] = "org.freedesktop.FileManager1";
const char kPath[] = "/org/freedesktop/FileManager1";
const char kInterface[] = "org.freedesktop.FileManager1";

// An empty function means no hook. Being a local static, it is built on first use and so is ready
// however early a setter is called.
RevealHook &revealHook()
{
    static RevealHook hook;
    return hook;
}

ProcessStarter &processStarter()
{
    static ProcessStarter starter;
    return starter;
}

bool &useSessionBus()
{
    static bool use = true;
    return use;
}

bool startDetached(const QString &program, const QStringList &arguments)
{
    if (processStarter())
        return processStarter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

// A file manager that owns the name, or that the bus can start for it.
bool fileManagerOnBus(QDBusConnection &bus)
{
    QDBusConnectionInterface *iface = bus.interface();
    if (iface == nullptr)
        return false;
    // A running file manager is found by its registered name. If there is none, the bus is asked
    // which services it can start on demand, since calling such a service launches it. An error or
    // a time-out in that query counts as no file manager.
    if (iface->isServiceRegistered(QLatin1String(kService)))
        return true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toStringList().contains(QLatin1String(kService));
}

bool showOnBus(const QString &absolutePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOnBus(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded)}
         << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    // An error reply and a time-out both end here, and the false result makes revealFile open the
    // folder instead.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning().noquote() << "file manager did not show the file:" << reply.errorMessage();
        return false;
    }
    return true;
}

bool openFolder(const QString &absolutePath)
{
#if defined(Q_OS_WIN)
    // Explorer selects the file; its own argument reader takes the path
    // after the comma.
    return startDetached(QStringLiteral("explorer"),
                         {QStringLiteral("/select,") + QDir::toNativeSeparators(absolutePath)});
#else
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // A replaced starter gets the call even where xdg-open is not installed, with the bare program
    // name, so tests do not depend on the machine.
    if (program.isEmpty() && !processStarter()) {
        qWarning() << "no file manager on the session bus and no xdg-open: the file is not shown";
        return false;
    }
    // The file name is dropped: for /home/u/a.xls the argument is /home/u.
    const QString folder = QFileInfo(absolutePath).absolutePath();
    if (!startDetached(program.isEmpty() ? QStringLiteral("xdg-open") : program, {folder})) {
        qWarning() << "xdg-open could not be started: the file is not shown";
        return false;
    }
    return true;
#endif
}

} // namespace

bool revealFile(const QString &path)
{
    // Comes before the empty-path check, so the hook sees exactly what the caller passed, even an
    // empty path.
    if (revealHook())
        return revealHook()(path);
    if (path.isEmpty())
        return false;
    // Absolute, so neither the URI nor the folder can be taken for an option.
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
#if !defined(Q_OS_WIN)
    if (useSessionBus() && showOnBus(absolutePath))
        return true;
#endif
    return openFolder(absolutePath);
}

void setRevealHook(RevealHook hook)
{
    revealHook() = std::move(hook);
}

void setProcessStarter(ProcessStarter starter)
{
    processStarter() = std::move(starter);
}

void setUseSessionBus(bool use)
{
    useSessionBus() = use;
}

} // namespace vkreveal
