// Common set-up of the monitor tests: the recording facade, the stand-in
// platform server on loopback and a counter of log lines.
#ifndef KMODMONITOR_TESTS_MONITORTEST_H
#define KMODMONITOR_TESTS_MONITORTEST_H

#include "recordingfacade.h"

#include "kshared/kfun.h"
#include "kshared/ksharedinit.h"
#include "platformserver.h"
#include "recordedforms.h"

#include <QAtomicInt>
#include <QtTest>
#include <QMutex>
#include <QThreadPool>
#include <QStringList>

// Counts log lines that contain a text (e.g. a dropped reply).
struct LogCounter
{
    static QString &needle()
    {
        static QString n;
        return n;
    }
    static QAtomicInt &count()
    {
        static QAtomicInt c;
        return c;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (!needle().isEmpty() && msg.contains(needle()))
            count().ref();
    }
    static void watch(const QString &text)
    {
        needle() = text;
        count().storeRelaxed(0);
        qInstallMessageHandler(&LogCounter::handler);
    }
};

inline void startMonitorTest(vktest::PlatformServer &server)
{
    KSHARED::SetPlayerFacade(RecordingFacade::table());
    KSHARED::KSingleton<KSHARED::KSharedInit>::_instance();
    QVERIFY(server.start());
    KSHARED::SetServerAddr(server.address());
}

using vktest::formsTo;

// Every request job has ended: none can meet a stopped server later.
inline bool requestsDone()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

inline vktest::PlatformServer::Reply envelope(const QByteArray &result)
{
    return vktest::PlatformServer::Reply::envelope(0, result);
}

#endif
