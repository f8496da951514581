/*
 * Takes the name for a type to be added. The OK button leads to slotSave(), which accepts the
 * dialog only if getInput() yields some text; the caller then reads the same trimmed text.
 */
#include "kclassificationnewdlg.h"

#include "ui_kclassificationnewdlg.h"

#include "kshared/kmessagebox.h"

namespace KMODINFO {

KClassificationNewDlg::KClassificationNewDlg(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KClassificationNewDlg)
{
    ui->setupUi(this);
    createTitleFrame(windowTitle(), ui->verticalLayout, 48);
    ui->label->setProperty("KClassification_name_label", true);
    ui->lineEdit->setProperty("KClassification_name_edit", true);
    ui->buttonOk->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(slotSave()));
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SLOT(reject()));
}

KClassificationNewDlg::~KClassificationNewDlg()
{
    delete ui;
}

QString KClassificationNewDlg::getInput() const
{
    return ui->lineEdit->text().trimmed();
}

void KClassificationNewDlg::slotSave()
{
    // The check uses the trimmed text, the very value the caller will send, so "  " is refused and
    // " A " passes as "A".
    if (getInput().isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("分类名称不能为空"), this);
        ui->lineEdit->setFocus();
        return;
    }
    accept();
}

} // namespace KMODINFO
