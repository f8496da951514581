#ifndef KMODINFO_KCLASSIFICATIONNEWDLG_H
#define KMODINFO_KCLASSIFICATIONNEWDLG_H

#include "kshared/kdialog.h"

#include <QString>

namespace KMODINFO {

namespace Ui {
class KClassificationNewDlg;
}

// Asks for the name of a new kindergarten type. Nothing is checked here: the server judges the name.
class KClassificationNewDlg : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KClassificationNewDlg(QWidget *parent = nullptr);
    ~KClassificationNewDlg() override;

    // The name without leading and trailing white space.
    QString getInput() const;

private:
    Ui::KClassificationNewDlg *ui;
};

} // namespace KMODINFO

#endif
