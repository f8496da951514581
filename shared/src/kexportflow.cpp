/*
 * Takes a form export from the password prompt to the saved table. requestExport() asks for the
 * service password, adds it to the form and starts the download on the global thread pool, with
 * the job's signalExportBack(QString) connected to the receiver. endExport() is given a file's
 * path and shows it, shows it with a notice, or offers to save it elsewhere. When saving elsewhere
 * is cancelled or declined, the file stays at its path and is shown there.
 */
#include "kshared/kexportflow.h"

#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/krequestdownloadrunnable.h"
#include "kshared/kservicepwddlg.h"

#include <vkreveal/reveal.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QThreadPool>

namespace KSHARED {

const char KExportFlow::kNoPasswordText[] = "服务密码为空，或取消输入。";
const char KExportFlow::kNoticeText[] = "请在C盘“下载”文件夹中查看导出的表格";
const char KExportFlow::kReplaceQuestionText[] = "%1 已存在，要替换它吗？";
const char KExportFlow::kSaveFailedText[] = "表格另存失败，已保留在下载文件夹：%1";

namespace {

// Attempts at a free name for the file a move replaces, kept until the move
// has succeeded.
const int kMaxAsideNames = 1000;

void reveal(const QString &path)
{
    if (!vkreveal::revealFile(path))
        qWarning().noquote() << " 无法显示导出的表格 " + path;
}

// Equal absolute paths match even when nothing exists there. The canonical paths are compared for
// existing files only, because they are empty for missing ones and two missing files would look
// the same.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    if (infoA.absoluteFilePath() == infoB.absoluteFilePath())
        return true;
    // Two spellings of one file (a link in the folder path).
    return infoA.exists() && infoB.exists() && infoA.canonicalFilePath() == infoB.canonicalFilePath();
}

} // namespace

// With fields a and b the list becomes pwd, a, b for PasswordFirst and a, b, pwd otherwise; the
// caller's fields stay unchanged.
QString KExportFlow::exportForm(const KFormFields &fields, const QString &password,
                                PasswordPlace place)
{
    KFormFields all = fields;
    const QPair<QString, QString> pwd(QStringLiteral("pwd"), password);
    if (place == PasswordFirst)
        all.prepend(pwd);
    else
        all.append(pwd);
    return FormText(all);
}

// True means that the job was queued, not that the download succeeded. The member must be a SLOT()
// or SIGNAL() string that fits a QString argument.
bool KExportFlow::requestExport(QWidget *page, const QString &url, const KFormFields &fields,
                                PasswordPlace place, QObject *receiver, const char *member)
{
    const QString password = KServicePwdDlg::askPassword(page);
    if (password.isEmpty()) {
        qWarning().noquote() << QStringLiteral(" ") + QString::fromUtf8(kNoPasswordText);
        return false;
    }
    auto *job = new KRequestDownloadRunnable(url, exportForm(fields, password, place), QString());
    // Connected before the start, because a pool thread may emit the signal at once.
    QObject::connect(job, SIGNAL(signalExportBack(QString)), receiver, member);
    QThreadPool::globalInstance()->start(job);
    return true;
}

QString KExportFlow::saveAsDefaultName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Cuts at the first dot, not the last: /d/a.b.xls gives /d/a.
    const int dot = name.indexOf(QLatin1Char('.'));
    return info.absolutePath() + QLatin1Char('/') + (dot < 0 ? name : name.left(dot));
}

// "a" becomes "a.xls" and "a.csv" stays. An empty choice stays empty, which endExport() takes as
// cancelled.
QString KExportFlow::withXlsSuffix(const QString &chosen)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + QStringLiteral(".xls");
}

// Works by renaming: an existing target is set aside, the file is moved, and the old target is
// then deleted or, on failure, renamed back. The reason is written only when false is returned and
// must not be null.
bool KExportFlow::moveReplacing(const QString &from, const QString &to, QString *reason)
{
    QString aside;
    // exists() follows links, so a dangling link counts as absent although its name is taken;
    // isSymLink() catches it.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        if (QFileInfo(to).isDir()) {
            *reason = QStringLiteral("%1 是文件夹").arg(to);
            return false;
        }
        // Kept until the move succeeded, so a failed move loses nothing.
        for (int n = 1; n <= kMaxAsideNames && aside.isEmpty(); ++n) {
            // For b.xls this tries b.xls.replaced-1, then -2 and so on. If all 1000 names are
            // taken, aside stays empty and the move is refused.
            const QString candidate = to + QStringLiteral(".replaced-%1").arg(n);
            if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
                aside = candidate;
        }
        QFile old(to);
        if (aside.isEmpty() || !old.rename(aside)) {
            *reason = QStringLiteral("无法替换 %1 %2").arg(to, old.errorString());
            return false;
        }
    }
    QFile file(from);
    // QFile::rename() does not overwrite, so the target's name has to be free by now.
    if (!file.rename(to)) {
        *reason = QStringLiteral("无法移动到 %1 %2").arg(to, file.errorString());
        if (!aside.isEmpty())
            QFile::rename(aside, to);
        return false;
    }
    if (!aside.isEmpty())
        QFile::remove(aside);
    return true;
}

void KExportFlow::endExport(QWidget *page, const QString &path, KExportEnding ending)
{
    if (path.isEmpty())
        return;
    if (ending == KExportEnding::Reveal) {
        reveal(path);
        return;
    }
    if (ending == KExportEnding::RevealAndNotice) {
        reveal(path);
        // Runs directly in the message box's own thread and is queued from another. The method is
        // looked up by this string at run time, so renaming it would still compile.
        QMetaObject::invokeMethod(&KSingleton<KMessageBox>::_instance(), "infomation",
                                  Qt::AutoConnection,
                                  Q_ARG(KMessageBoxRole, KMessageBox_Message),
                                  Q_ARG(QString, QString::fromUtf8(kNoticeText)),
                                  Q_ARG(int, kNoticeMs));
        return;
    }

    const QString proposal = saveAsDefaultName(path);
    QFileDialog dialog(page, QStringLiteral("save path"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.xls"));
    dialog.setDefaultSuffix(QStringLiteral("xls"));
    // The proposal is the downloaded file itself, which the dialog would
    // offer to replace; the question is asked below, for other files only.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDirectory(QFileInfo(proposal).absolutePath());
    dialog.selectFile(QFileInfo(proposal).fileName());
    QString chosen;
    if (ExecModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = withXlsSuffix(dialog.selectedFiles().first());

    // The downloaded file itself must not reach moveReplacing(), which would set it aside as the
    // old target and then find nothing to move.
    if (chosen.isEmpty() || sameFile(chosen, path)) {
        reveal(path);
        return;
    }
    // Tests the final name, with any added suffix. A folder brings no question, since
    // moveReplacing() refuses it and the failure message below follows.
    if (QFileInfo::exists(chosen) && !QFileInfo(chosen).isDir()
        && MessageQuestionBox(QStringLiteral("另存为"),
                              QString::fromUtf8(kReplaceQuestionText).arg(QFileInfo(chosen).fileName()),
                              page) == 0) {
        reveal(path);
        return;
    }
    QString reason;
    if (moveReplacing(path, chosen, &reason)) {
        reveal(chosen);
        return;
    }
    qWarning().noquote() << " 表格另存失败 " + reason;
    MessageBox(KMessageBox_Warning, QString::fromUtf8(kSaveFailedText).arg(path), page);
    reveal(path);
}

} // namespace KSHARED
