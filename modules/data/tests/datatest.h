// Common set-up of the data statistics module's tests: the stand-in platform
// server with the demo's sample data (and its computed health chart) on
// loopback, dialogs answered by class through the modal seam, revealed files
// recorded, and Qt's messages captured.
#ifndef KMODDATA_TESTS_DATATEST_H
#define KMODDATA_TESTS_DATATEST_H

#include "clienttest.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "platformserver.h"
#include "recordedforms.h"
#include "statisticsstandin.h"

#include <vkreveal/reveal.h>

#include <QStringList>
#include <QThreadPool>
#include <QtTest>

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

using vktest::requestsDone;

using vktest::formsTo;
using vktest::LogCapture;

// What every test of the module sets up: the server, the revealed files,
// the dialog answers and the captured log, emptied between test functions.
struct DataTestRig
{
    vktest::PlatformServer server;
    QStringList revealed;
    vktest::ModalAnswers dialogs;

    void start()
    {
        startDataServer(server, &revealed);
        dialogs.install();
        LogCapture::install();
    }
    void reset()
    {
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        dialogs.byClass.clear();
        dialogs.seen.clear();
        revealed.clear();
        LogCapture::clear();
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
