#ifndef KMODINFO_KCLASSIFICATIONMODIFYNAMEDLG_H
#define KMODINFO_KCLASSIFICATIONMODIFYNAMEDLG_H

#include "kshared/kdialog.h"

#include <QString>

namespace KMODINFO {

namespace Ui {
class KClassificationModifyNameDlg;
}

// Asks for a new name of a kindergarten type; it starts empty. Nothing is checked here: the server judges the name.
class KClassificationModifyNameDlg : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KClassificationModifyNameDlg(QWidget *parent = nullptr);
    ~KClassificationModifyNameDlg() override;

    // The name without leading and trailing white space.
    QString getInput() const;

private:
    Ui::KClassificationModifyNameDlg *ui;
};

} // namespace KMODINFO

#endif
