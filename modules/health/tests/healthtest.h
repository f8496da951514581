// Common set-up of the health module's tests: the stand-in platform server
// with the demo's sample data on loopback, the modal seam answering dialogs
// by class, the reveal seam recording, every log record kept, and helpers
// to read the recorded forms.
#ifndef KMODHEALTH_TESTS_HEALTHTEST_H
#define KMODHEALTH_TESTS_HEALTHTEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "clienttest.h"
#include "platformserver.h"
#include "recordedforms.h"

#include <vkreveal/reveal.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <functional>

using vktest::ModalAnswers;
using HealthLog = vktest::LogCapture;

using vktest::formsTo;
using vktest::PlatformServer;

using vktest::requestsDone;

inline void startHealthServer(PlatformServer &server, QStringList *revealed, ModalAnswers *answers)
{
    qInstallMessageHandler(HealthLog::capture);
    QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    QVERIFY(server.start());
    KSHARED::SetServerAddr(server.address());
    vkreveal::setRevealHook([revealed](const QString &path) {
        *revealed << path;
        return true;
    });
    if (answers)
        answers->install();
    // Replies held back by a test tie up a pool thread each.
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
}

// Between test functions: no job of the last one left, nothing recorded,
// no answers, reveals or log records from before, the sample routes back.
inline void resetHealthCase(PlatformServer &server, ModalAnswers &answers, QStringList &revealed)
{
    QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), 20000);
    server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    server.clearRequests();
    answers.byClass.clear();
    answers.seen.clear();
    revealed.clear();
    HealthLog::clear();
}

inline void endHealthTest()
{
    QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), 20000);
    KSHARED::SetModalAnswerer({});
    vkreveal::setRevealHook({});
}

inline PlatformServer::Reply envelope(const QByteArray &result)
{
    return PlatformServer::Reply::envelope(0, result);
}

inline QStringList comboTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The service-password dialog answered with password.
inline std::function<int(QDialog *)> typePassword(const QString &password)
{
    return [password](QDialog *d) {
        d->findChild<QLineEdit *>()->setText(password);
        return int(QDialog::Accepted);
    };
}

#endif
