#ifndef KMODBASE_WEBENGINEPROFILEMANAGER_H
#define KMODBASE_WEBENGINEPROFILEMANAGER_H

#include "kmodbase/kmodbase_global.h"

#include "kshared/ksingleton.h"

#include <QObject>
#include <QString>

class QWebEngineDownloadItem;

namespace KMODBASE {

// Asks where a file that a web page offers should go. Runs the save dialog
// through the modal seam; returns the chosen local path, or empty when the
// dialog was cancelled or gave no local file.
KMODBASE_EXPORT QString chooseDownloadPath(const QString &proposedPath);

// The one download handler of the default web profile that every web-page
// tab shares.
class KMODBASE_EXPORT WebEngineProfileManager : public QObject,
                                                public KSHARED::KSingleton<WebEngineProfileManager>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<WebEngineProfileManager>;

public slots:
    // Accepted only with a path the user chose; otherwise the engine drops it.
    void onDownloadRequested(QWebEngineDownloadItem *download);

private:
    explicit WebEngineProfileManager(QObject *parent = nullptr);
    ~WebEngineProfileManager() override;
};

} // namespace KMODBASE

extern template class KSHARED::KSingleton<KMODBASE::WebEngineProfileManager>;

#endif
