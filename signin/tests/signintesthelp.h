#ifndef KSIGNIN_TESTS_SIGNINTESTHELP_H
#define KSIGNIN_TESTS_SIGNINTESTHELP_H

// What the sign-in tests share: answering modal dialogs and message boxes
// without blocking, and capturing the log.

#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"

#include <QDialog>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThreadPool>

#include <functional>

namespace signintest {

// Records every modal dialog and message box and answers it: message boxes
// with 1 (closed by their timer), other dialogs through onDialog or with 0.
struct ModalRecorder {
    struct Shown {
        QString className;
        QString text;  // the message of a message box
    };
    QList<Shown> shown;
    std::function<int(QDialog *)> onDialog;

    ModalRecorder()
    {
        KSHARED::SetModalAnswerer([this](QDialog *dialog) -> std::optional<int> {
            Shown s;
            s.className = QString::fromLatin1(dialog->metaObject()->className());
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("labelMessage")))
                s.text = label->text();
            shown.append(s);
            if (qobject_cast<KSHARED::KMessageBox *>(dialog) != nullptr)
                return 1;
            return onDialog ? onDialog(dialog) : 0;
        });
    }
    ~ModalRecorder() { KSHARED::SetModalAnswerer({}); }

    QStringList messages() const
    {
        QStringList out;
        for (const Shown &s : shown)
            if (s.className == QLatin1String("KSHARED::KMessageBox"))
                out << s.text;
        return out;
    }
    int count(const char *className) const
    {
        int n = 0;
        for (const Shown &s : shown)
            n += s.className == QLatin1String(className);
        return n;
    }
};

// Every log message of the process while it lives, from any thread.
struct LogCapture {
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
    // Where each record without text came from ("" when it says nothing).
    static QStringList &emptySources()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker lock(&mutex());
        lines() << message;
        if (message.isEmpty())
            emptySources() << QString::fromUtf8(context.file);
    }

    LogCapture()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        emptySources().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    QStringList sourcesOfEmptyRecords() const
    {
        QMutexLocker lock(&mutex());
        return emptySources();
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// Waits until no request job is left on the global pool.
inline bool waitForJobs()
{
    return QThreadPool::globalInstance()->waitForDone(10000);
}

} // namespace signintest

#endif
