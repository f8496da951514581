#ifndef KSHARED_KSERVICEPWDDLG_H
#define KSHARED_KSERVICEPWDDLG_H

#include "kshared/kdialog.h"
#include "kshared/kshared_global.h"

#include <QString>

namespace KSHARED {

namespace Ui {
class KServicePwdDlg;
}

// Asks for the service password that the server demands with every
// spreadsheet export. It checks and keeps nothing: the text goes unchanged
// into the export form's "pwd", and the server judges it.
class KSHARED_EXPORT KServicePwdDlg : public KDialog
{
    Q_OBJECT

public:
    explicit KServicePwdDlg(QWidget *parent = nullptr);
    ~KServicePwdDlg() override;

    // The text as typed, also when empty.
    QString getInput() const;

    // The export's contract in one place: runs the dialog modally (through
    // the modal seam) and returns the typed text only when it was accepted,
    // otherwise an empty text. An empty result ends the export.
    static QString askPassword(QWidget *parent);

private:
    Ui::KServicePwdDlg *ui;
};

} // namespace KSHARED

#endif
