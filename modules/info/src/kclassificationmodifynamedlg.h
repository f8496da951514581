#ifndef KMODINFO_KCLASSIFICATIONMODIFYNAMEDLG_H
#define KMODINFO_KCLASSIFICATIONMODIFYNAMEDLG_H

#include "kshared/kdialog.h"

#include <QString>

namespace KMODINFO {

namespace Ui {
class KClassificationModifyNameDlg;
}

// Asks for a new name of a kindergarten type; it starts empty. An empty name
// is refused here, with the dialog kept open; the server judges any other.
class KClassificationModifyNameDlg : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KClassificationModifyNameDlg(QWidget *parent = nullptr);
    ~KClassificationModifyNameDlg() override;

    // The name without leading and trailing white space.
    QString getInput() const;

private slots:
    // Saving an empty name shows the error over the dialog, which stays
    // open for the name to be typed.
    void slotSave();

private:
    Ui::KClassificationModifyNameDlg *ui;
};

} // namespace KMODINFO

#endif
