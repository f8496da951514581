#include "clientlog.h"

#include "kshared/kownerfile.h"
#include "vkwinshim/winshim.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTextCodec>

const char kClientLogFolder[] = "velkoDSQPClient_log";

namespace {

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void()> &writtenHook()
{
    static std::function<void()> hook;
    return hook;
}

thread_local bool t_inHandler = false;

} // namespace

QString ClientLogFilePath(const QDate &date)
{
    return QStringLiteral("%1/%2.log")
        .arg(QLatin1String(kClientLogFolder), date.toString(QStringLiteral("yyyy-MM-dd")));
}

QDate ClientLogExpiryDate(const QDate &today)
{
    return today.addDays(1).addMonths(-3);
}

QString ClientLogLevelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Critical");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    default:
        return QString();
    }
}

QString ClientLogRecord(QtMsgType type, const QMessageLogContext &context, const QString &message,
                        const QTime &time)
{
    // One multi-argument arg(), so a "%1" inside the message stays as it is.
    return QStringLiteral("%1 %2 file:%3 %4 line:%5\n%6\n")
        .arg(time.toString(QStringLiteral("hh:mm:ss.zzz")), ClientLogLevelWord(type),
             QString::fromUtf8(context.file), QString::fromUtf8(context.function),
             QString::number(context.line), message);
}

void SetClientLogWrittenHook(std::function<void()> hook)
{
    QMutexLocker lock(&logMutex());
    writtenHook() = std::move(hook);
}

void HoldClientLogForExit()
{
    if (!t_inHandler)
        logMutex().lock();
}

void ClientMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A record with neither text nor its source says nothing (an empty
    // server text, a trace from code built without its context).
    if (message.isEmpty() && (context.file == nullptr || *context.file == '\0') && context.line == 0)
        return;
    if (t_inHandler) {
        // Something inside the handler logged; the lock is ours already.
        vkwin::outputDebugString(
            ClientLogRecord(type, context, message, QTime::currentTime()).toLocal8Bit().toStdString());
        return;
    }
    t_inHandler = true;
    {
        QMutexLocker lock(&logMutex());
        const QDate today = QDate::currentDate();
        const QString record = ClientLogRecord(type, context, message, QTime::currentTime());

        QFile::remove(ClientLogFilePath(ClientLogExpiryDate(today)));

        // The working directory changes at start-up; the folder may not
        // exist below the new one yet. Records hold personal data of the
        // families: folder and files are the user's alone.
        KSHARED::MakeLogFolder(QLatin1String(kClientLogFolder));
        QFile file(ClientLogFilePath(today));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            KSHARED::RestrictToOwner(file.fileName());
            QTextCodec *codec = QTextCodec::codecForName("UTF-8");
            file.write(codec->fromUnicode(record));
            file.write("\r\n");
            file.flush();
            file.close();
        }

        vkwin::outputDebugString(record.toLocal8Bit().toStdString());

        if (writtenHook())
            writtenHook()();
    }
    t_inHandler = false;
}
