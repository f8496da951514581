// Common set-up of the attendance module's tests: the stand-in platform
// server with the demo's sample data on loopback, the modal seam answering
// dialogs by class, the reveal seam recording, a log capture, and helpers to
// read the recorded requests.
#ifndef KMODATTENDANCE_TESTS_ATTENDTEST_H
#define KMODATTENDANCE_TESTS_ATTENDTEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "clienttest.h"
#include "platformserver.h"
#include "recordedforms.h"

#include <vkreveal/reveal.h>

#include <QDialog>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <functional>

using vktest::LogCapture;
using vktest::ModalAnswers;

inline void startAttendServer(vktest::PlatformServer &server, QStringList *revealed)
{
    QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    QVERIFY(server.start());
    KSHARED::SetServerAddr(server.address());
    vkreveal::setRevealHook([revealed](const QString &path) {
        *revealed << path;
        return true;
    });
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
}

using vktest::formsTo;

using vktest::requestsDone;

// The bodies sent to one path, oldest first.
inline QList<QByteArray> bodiesTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    QList<QByteArray> bodies;
    for (const auto &r : server.requests())
        if (r.path == path)
            bodies << r.body;
    return bodies;
}

inline void resetCase(vktest::PlatformServer &server, ModalAnswers &answers, QStringList &revealed)
{
    QTRY_VERIFY(requestsDone());
    server.clearRequests();
    answers.byClass.clear();
    answers.seen.clear();
    revealed.clear();
}

inline void endAttendTest()
{
    QTRY_VERIFY(requestsDone());
    KSHARED::SetModalAnswerer({});
    vkreveal::setRevealHook({});
}

inline vktest::PlatformServer::Reply envelope(const QByteArray &result)
{
    return vktest::PlatformServer::Reply::envelope(0, result);
}

#endif
