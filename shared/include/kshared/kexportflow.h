#ifndef KSHARED_KEXPORTFLOW_H
#define KSHARED_KEXPORTFLOW_H

#include "kshared/kformtext.h"
#include "kshared/kshared_global.h"

#include <QString>

class QObject;
class QWidget;

namespace KSHARED {

// How a spreadsheet export ends once the server's file lies in the user's
// Downloads folder.
enum class KExportEnding {
    // A save dialog offers to move the file elsewhere; the file (moved or
    // not) is then shown in the file manager.
    SaveAs,
    // The file is shown in the file manager.
    Reveal,
    // The file is shown, then the shared notice tells where to find it.
    RevealAndNotice,
};

// The spreadsheet export every module page offers, in two steps that the
// page's own slots call:
//
//   void KFooFrame::slotButtonExport()
//   {
//       KSHARED::KExportFlow::requestExport(this, url, {{"kid", kid}},
//           KSHARED::KExportFlow::PasswordLast, this, SLOT(slotExportBack(QString)));
//   }
//   void KFooFrame::slotExportBack(const QString &path)
//   {
//       KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
//   }
//
// Every dialog and box runs through the modal seam (SetModalAnswerer) and
// the file is shown through the reveal layer (vkreveal, with its own test
// seam), so tests answer the whole flow. The form carries the service
// password and is never logged. GUI thread only.
class KSHARED_EXPORT KExportFlow
{
public:
    // Where "pwd" goes in the form: the pages' forms differ.
    enum PasswordPlace { PasswordFirst, PasswordLast };

    // Asks for the service password (KServicePwdDlg with page as parent).
    // Cancelled or empty: logs the warning kNoPasswordText, sends nothing
    // and returns false. Otherwise posts the fields with "pwd" at its
    // place, fully encoded (FormText: "+" and "&" in the password arrive as
    // typed), through a KRequestDownloadRunnable with an empty file name on
    // the global pool, its signalExportBack(QString) connected to member of
    // receiver (a SLOT() text), and returns true. A refused export never
    // reaches receiver: KSharedSignals::signalDownloadFail reports it.
    static bool requestExport(QWidget *page, const QString &url, const KFormFields &fields,
                              PasswordPlace place, QObject *receiver, const char *member);

    // The form text requestExport sends.
    static QString exportForm(const KFormFields &fields, const QString &password,
                              PasswordPlace place);

    // Ends an export whose file was saved at path.
    //
    // SaveAs: a save dialog (page as parent, caption "save path", filter
    // "*.xls") proposes the downloaded file's name up to its first "." in
    // the same folder. A chosen name without suffix gets ".xls". No choice,
    // or the downloaded file itself, shows the downloaded file. Another
    // choice moves the file there and shows it; an existing file there is
    // replaced only when the user confirms (MessageQuestionBox), otherwise
    // the downloaded file stays and is shown. When the move fails, the
    // downloaded file stays where it was, a warning box (page as parent)
    // and a log record say so, and the downloaded file is shown.
    static void endExport(QWidget *page, const QString &path, KExportEnding ending);

    // The save dialog's proposal: the folder whole, the file name cut at
    // its first ".".
    static QString saveAsDefaultName(const QString &path);
    // chosen, with ".xls" added when its file name has no suffix.
    static QString withXlsSuffix(const QString &chosen);
    // Moves from onto to, replacing a file at to; on failure both files are
    // as they were and reason says why.
    static bool moveReplacing(const QString &from, const QString &to, QString *reason);

    static const char kNoPasswordText[];
    static const char kNoticeText[];
    static const char kReplaceQuestionText[];
    static const char kSaveFailedText[];
    // How long the notice of RevealAndNotice stays.
    static constexpr int kNoticeMs = 6000;
};

} // namespace KSHARED

#endif
