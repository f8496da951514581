#ifndef KMODINFO_KCLASSIFICATIONNEWDLG_H
#define KMODINFO_KCLASSIFICATIONNEWDLG_H

#include "kshared/kdialog.h"

#include <QString>

namespace KMODINFO {

namespace Ui {
class KClassificationNewDlg;
}

// Asks for the name of a new kindergarten type. An empty name is refused
// here, with the dialog kept open; the server judges any other.
class KClassificationNewDlg : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KClassificationNewDlg(QWidget *parent = nullptr);
    ~KClassificationNewDlg() override;

    // The name without leading and trailing white space.
    QString getInput() const;

private slots:
    // Saving an empty name shows the error over the dialog, which stays
    // open for the name to be typed.
    void slotSave();

private:
    Ui::KClassificationNewDlg *ui;
};

} // namespace KMODINFO

#endif
