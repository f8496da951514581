// What the client libraries' tests share: dialogs answered through KShared's
// modal seam by their class, and every log record captured from any thread.
#ifndef VKTEST_CLIENTTEST_H
#define VKTEST_CLIENTTEST_H

#include "kshared/kmodalseam.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThreadPool>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vktest {

// Every request job on the global pool has ended.
inline bool requestsDone()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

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

// Every log record of the test, whatever its level and thread.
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
    // The same records with their levels, for tests of what goes out at
    // which level.
    static QList<QPair<QtMsgType, QString>> &typed()
    {
        static QList<QPair<QtMsgType, QString>> t;
        return t;
    }
    static void capture(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker lock(&mutex());
        lines() << text;
        typed() << qMakePair(type, text);
    }
    static void install() { qInstallMessageHandler(capture); }
    // The records holding text, joined (empty when none does).
    static QString matching(const QString &text)
    {
        QMutexLocker lock(&mutex());
        QStringList found;
        for (const QString &line : lines())
            if (line.contains(text))
                found << line;
        return found.join(QLatin1Char('\n'));
    }
    static bool contains(const QString &text) { return !matching(text).isEmpty(); }
    // Records of exactly this level and text.
    static int count(QtMsgType type, const QString &text)
    {
        QMutexLocker lock(&mutex());
        return int(typed().count(qMakePair(type, text)));
    }
    static int size()
    {
        QMutexLocker lock(&mutex());
        return int(lines().size());
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        typed().clear();
    }
};

// The files below the folders that hold the text, as UTF-8 or as UTF-16
// (the web engine keeps page storage so); the second value counts the files
// looked at, so a test can tell an empty folder from a clean one.
inline QPair<QStringList, int> filesHolding(const QStringList &folders, const QString &text)
{
    const QByteArray plain = text.toUtf8();
    const QByteArray wide(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QStringList holding;
    int looked = 0;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++looked;
            const QByteArray bytes = file.read(256 * 1024 * 1024);
            if (bytes.contains(plain) || bytes.contains(wide))
                holding << file.fileName();
        }
    }
    return qMakePair(holding, looked);
}

} // namespace vktest

#endif
