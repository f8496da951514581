/*
 * Asks for one line of text in a modal dialog. The static askPassword runs the whole exchange: it
 * builds the dialog on the stack, waits for save or cancel, and returns the field's text.
 */
#include "kshared/kservicepwddlg.h"

#include "kshared/kmodalseam.h"

#include "ui_kservicepwddlg.h"

#include <QVariant>

namespace KSHARED {

KServicePwdDlg::KServicePwdDlg(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KServicePwdDlg)
{
    ui->setupUi(this);
    // Must follow setupUi, which creates the layout passed here.
    createTitleFrame(windowTitle(), ui->verticalLayout, 0);
    ui->buttonSave->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    ui->label->setProperty("KClassification_name_label", true);
    ui->lineEdit->setProperty("KClassification_servicePassword_edit", true);
    connect(ui->buttonSave, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SLOT(reject()));
}

KServicePwdDlg::~KServicePwdDlg()
{
    delete ui;
}

QString KServicePwdDlg::getInput() const
{
    return ui->lineEdit->text();
}

// Cancelling and saving an empty field both give an empty string, so isEmpty cannot tell them
// apart.
QString KServicePwdDlg::askPassword(QWidget *parent)
{
    KServicePwdDlg dialog(parent);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return QString();
    return dialog.getInput();
}

} // namespace KSHARED
