/*
 * Turns a download offered by a web page into a file at a place the user picks.
 * onDownloadRequested() joins the engine's directory and file name into a proposal,
 * chooseDownloadPath() runs the dialog on it, and the answer is split back into the two parts.
 */
#include "webengineprofilemanager.h"

#include "kshared/kmodalseam.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadItem>

template class KSHARED::KSingleton<KMODBASE::WebEngineProfileManager>;

namespace KMODBASE {

QString chooseDownloadPath(const QString &proposedPath)
{
    // A proposal named report.pdf gives the filter *.pdf.
    const QString suffix = QFileInfo(proposedPath).suffix();
    QFileDialog dialog(nullptr, QStringLiteral("选择文件"), proposedPath,
                       QStringLiteral("*.") + suffix);
    dialog.setModal(false);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (KSHARED::ExecModal(&dialog) != QDialog::Accepted)
        return QString();
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty())
        return QString();
    return chosen.first().toLocalFile();
}

WebEngineProfileManager::WebEngineProfileManager(QObject *parent)
    : QObject(parent)
{
}

WebEngineProfileManager::~WebEngineProfileManager() = default;

void WebEngineProfileManager::onDownloadRequested(QWebEngineDownloadItem *download)
{
    if (download == nullptr)
        return;
    const QString proposed =
        QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    const QString path = chooseDownloadPath(proposed);
    if (path.isEmpty())
        return;
    const QFileInfo target(path);
    // Directory and name are set before accept(), because Qt ignores changes to them once a
    // download has been accepted.
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    qDebug() << "download saved to" << path;
    download->accept();
}

} // namespace KMODBASE
