// Common set-up of the information module's tests: the stand-in platform
// server with the demo's sample data on loopback, the modal seam answering
// dialogs by class, the reveal seam recording, and helpers to read the
// recorded forms.
#ifndef KMODINFO_TESTS_INFOTEST_H
#define KMODINFO_TESTS_INFOTEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "clienttest.h"
#include "platformserver.h"
#include "recordedforms.h"

#include <vkreveal/reveal.h>

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <functional>

using vktest::ModalAnswers;

inline void startInfoServer(vktest::PlatformServer &server, QStringList *revealed)
{
    QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    QVERIFY(server.start());
    KSHARED::SetServerAddr(server.address());
    vkreveal::setRevealHook([revealed](const QString &path) {
        *revealed << path;
        return true;
    });
    // Replies held back by a test tie up a pool thread each.
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
}

using vktest::formsTo;

inline int countTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    return formsTo(server, path).size();
}

using vktest::requestsDone;

// Between test functions: no job of the last one left, nothing recorded,
// no answers or reveals from before.
inline void resetInfoCase(vktest::PlatformServer &server, ModalAnswers &answers, QStringList &revealed)
{
    QTRY_VERIFY(requestsDone());
    server.clearRequests();
    answers.byClass.clear();
    answers.seen.clear();
    revealed.clear();
}

inline void endInfoTest()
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
