/*
 * Takes a type's new name and checks it before closing. The save button runs slotSave() instead of
 * accept(), so a blank name cannot pass that way, and the caller reads getInput() after
 * acceptance.
 */
#include "kclassificationmodifynamedlg.h"

#include "ui_kclassificationmodifynamedlg.h"

#include "kshared/kmessagebox.h"

namespace KMODINFO {

KClassificationModifyNameDlg::KClassificationModifyNameDlg(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KClassificationModifyNameDlg)
{
    ui->setupUi(this);
    createTitleFrame(windowTitle(), ui->verticalLayout, 0);
    ui->label->setProperty("KClassification_name_label", true);
    ui->lineEdit->setProperty("KClassification_name_edit", true);
    ui->buttonSave->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    connect(ui->buttonSave, SIGNAL(clicked()), this, SLOT(slotSave()));
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SLOT(reject()));
}

KClassificationModifyNameDlg::~KClassificationModifyNameDlg()
{
    delete ui;
}

QString KClassificationModifyNameDlg::getInput() const
{
    return ui->lineEdit->text().trimmed();
}

void KClassificationModifyNameDlg::slotSave()
{
    // getInput() trims, so a name of spaces alone counts as empty. Returning without accept()
    // keeps the modal run going.
    if (getInput().isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("分类名称不能为空"), this);
        ui->lineEdit->setFocus();
        return;
    }
    accept();
}

} // namespace KMODINFO
