// Common set-up of the attendance module's tests: the stand-in platform
// server with the demo's sample data on loopback, the modal seam answering
// dialogs by class, the reveal seam recording, a log capture, and helpers to
// read the recorded requests.
#ifndef KMODATTENDANCE_TESTS_ATTENDTEST_H
#define KMODATTENDANCE_TESTS_ATTENDTEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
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

// Answers the modal dialogs of a test by their class name; a dialog without
// an answer is rejected, so no test ever blocks.
struct ModalAnswers
{
    QMap<QString, std::function<int(QDialog *)>> byClass;
    QStringList seen;

    void install()
    {
        KSHARED::SetModalAnswerer([this](QDialog *dialog) -> std::optional<int> {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            seen << name;
            if (byClass.contains(name))
                return byClass.value(name)(dialog);
            return QDialog::Rejected;
        });
    }
};

// Every message of the test, whatever its level.
struct LogCapture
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
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker lock(&mutex());
        lines() << text;
    }
    static void install() { qInstallMessageHandler(handler); }
    static bool contains(const QString &text)
    {
        QMutexLocker lock(&mutex());
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
};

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

inline bool requestsDone()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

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
