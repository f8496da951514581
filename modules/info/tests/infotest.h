// Common set-up of the information module's tests: the stand-in platform
// server with the demo's sample data on loopback, the modal seam answering
// dialogs by class, the reveal seam recording, and helpers to read the
// recorded forms.
#ifndef KMODINFO_TESTS_INFOTEST_H
#define KMODINFO_TESTS_INFOTEST_H

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "platformserver.h"

#include <vkreveal/reveal.h>

#include <QDialog>
#include <QMap>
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

// The form items of the recorded requests to a path, as "key=value".
inline QList<QStringList> formsTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    QList<QStringList> forms;
    for (const auto &r : server.requests()) {
        if (r.path != path)
            continue;
        QStringList items;
        for (const auto &item : r.formItems())
            items << item.first + QLatin1Char('=') + item.second;
        forms << items;
    }
    return forms;
}

inline int countTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    return formsTo(server, path).size();
}

inline bool requestsDone()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

inline vktest::PlatformServer::Reply envelope(const QByteArray &result)
{
    return vktest::PlatformServer::Reply::envelope(0, result);
}

#endif
