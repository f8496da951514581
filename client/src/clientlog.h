#ifndef KCLIENT_CLIENTLOG_H
#define KCLIENT_CLIENTLOG_H

// The client's log: every Qt message of every library goes to a daily file
// "velkoDSQPClient_log/yyyy-MM-dd.log" below the current directory.

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <functional>

// The folder of the daily files, relative to the current directory.
extern const char kClientLogFolder[];

// "velkoDSQPClient_log/<date>.log".
QString ClientLogFilePath(const QDate &date);
// The day whose file a message written today deletes: tomorrow moved back
// three calendar months (clamped to the shorter month's last day).
QDate ClientLogExpiryDate(const QDate &today);
// "Debug", "Warning", "Critical", "Fatal"; empty for anything else.
QString ClientLogLevelWord(QtMsgType type);
// "<time> <level> file:<file> <function> line:<line>\n<message>\n".
QString ClientLogRecord(QtMsgType type, const QMessageLogContext &context, const QString &message,
                        const QTime &time);

// The message handler installed at start-up. Takes one lock for the whole
// record; a message raised while this thread is inside the handler goes to
// the debugger output only, so it cannot wait on its own lock.
void ClientMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Called inside the handler, under its lock, after a record is written.
// Tests use it to log from inside the handler.
void SetClientLogWrittenHook(std::function<void()> hook);

// Takes the log lock and keeps it, so a process that ends at once does so
// between two records. Other threads that log block from here on.
void HoldClientLogForExit();

#endif
