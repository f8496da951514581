#include "kclassificationnewdlg.h"

#include "ui_kclassificationnewdlg.h"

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
    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(accept()));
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

} // namespace KMODINFO
