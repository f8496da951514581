// Common set-up of the data statistics module's tests: the stand-in platform
// server with the demo's sample data (and its computed health chart) on
// loopback, dialogs answered by class through the modal seam, revealed files
// recorded, and Qt's messages captured.
#ifndef KMODDATA_TESTS_DATATEST_H
#define KMODDATA_TESTS_DATATEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "platformserver.h"
#include "recordedforms.h"
#include "statisticsstandin.h"

#include <vkreveal/reveal.h>

#include <QDialog>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <functional>

// Dialogs answered by class name; one without an answer is rejected.
struct DataDialogs
{
    QMap<QString, std::function<int(QDialog *)>> answers;
    QStringList seen;

    void install()
    {
        KSHARED::SetModalAnswerer([this](QDialog *dialog) -> std::optional<int> {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            seen << name;
            const auto answer = answers.value(name);
            return answer ? answer(dialog) : int(QDialog::Rejected);
        });
    }
};

// Qt's messages of a test as "<level> <text>", level D, W, C or I.
struct DataLog
{
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        const char level = type == QtDebugMsg ? 'D'
            : type == QtWarningMsg            ? 'W'
            : type == QtCriticalMsg           ? 'C'
                                              : 'I';
        QMutexLocker lock(&mutex());
        lines() << QString(QLatin1Char(level)) + QLatin1Char(' ') + text;
    }
    static void install() { qInstallMessageHandler(&DataLog::handler); }
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        QStringList all;
        all.swap(lines());
        return all;
    }
    // Records whose text is exactly text.
    static int count(const QString &record)
    {
        QMutexLocker lock(&mutex());
        return lines().count(record);
    }
};

inline void startDataServer(vktest::PlatformServer &server, QStringList *revealed)
{
    QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    static_cast<void>(vktest::StatisticsStandIn(server));
    QVERIFY(server.start());
    KSHARED::SetServerAddr(server.address());
    vkreveal::setRevealHook([revealed](const QString &path) {
        *revealed << path;
        return true;
    });
}

inline bool requestsDone()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

using vktest::formsTo;

// What every test of the module sets up: the server, the revealed files,
// the dialog answers and the captured log, emptied between test functions.
struct DataTestRig
{
    vktest::PlatformServer server;
    QStringList revealed;
    DataDialogs dialogs;

    void start()
    {
        startDataServer(server, &revealed);
        dialogs.install();
        DataLog::install();
    }
    void reset()
    {
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        dialogs.answers.clear();
        dialogs.seen.clear();
        revealed.clear();
        DataLog::take();
    }
    void finish()
    {
        QTRY_VERIFY(requestsDone());
        qInstallMessageHandler(nullptr);
        KSHARED::SetModalAnswerer({});
        vkreveal::setRevealHook({});
    }
};

#endif
