#ifndef KSHARED_KREQUESTDOWNLOADRUNNABLE_H
#define KSHARED_KREQUESTDOWNLOADRUNNABLE_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QRunnable>
#include <QString>

class QNetworkReply;

namespace KSHARED {

// One spreadsheet export: posts the export form and saves the reply body in
// the user's Downloads folder, run on the global thread pool.
//
// Create it on the GUI thread, connect signalExportBack, start it with
// QThreadPool::globalInstance()->start() and touch it no more: it deletes
// itself after run(). The form text goes out as given (FormText); its "pwd"
// field (the service password) is left empty in the log.
//
// A reply that is not a JSON object, or a JSON envelope with "status" 0, is
// the file. Its name is the wanted one, else the server's (the
// "Content-disposition" value after "attachment; filename="), reduced to a
// bare name inside the Downloads folder, else "导出文件.xls"; a name already
// taken gets "(1)", "(2)", ... before its first dot, and an existing file is
// never overwritten. A refused export, an empty reply, a network failure or a
// file that cannot be written all end in KSharedSignals::signalDownloadFail
// with the reason; a status of 5 also broadcasts signalTokenFailure.
class KSHARED_EXPORT KRequestDownloadRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    KRequestDownloadRunnable(const QString &url, const QString &form, const QString &fileName);
    ~KRequestDownloadRunnable() override;

    void run() override;

    // The name used when the server gives none or an unusable one.
    static QString defaultFileName();
    // A name from the server or a caller reduced to a bare file name: no
    // folder part, not "." or "..". Empty when nothing usable is left.
    static QString bareFileName(const QString &name);
    // The folder exports are saved in (the user's download location).
    static QString downloadFolder();

signals:
    // The full path of the saved file.
    void signalExportBack(const QString &path);

private:
    bool isSuccess(const QByteArray &bytes);
    // The path wanted in the Downloads folder, before skipRepeatName.
    QString getDownloadFileName(const QString &fileName, QNetworkReply *reply);
    // The first name of "name", "name(1)", "name(2)", ... (the counter
    // before the first dot) that no file has; empty when all are taken.
    QString skipRepeatName(const QString &path);
    // Creates the first free name of the path exclusively, moving on past
    // names taken meanwhile, and writes the bytes; the saved path, or empty
    // with the reason set.
    QString saveExclusively(const QString &path, const QByteArray &bytes, QString &reason);

    QNetworkRequest m_request;
    QByteArray m_body;
    QString m_fileName;
};

} // namespace KSHARED

#endif
