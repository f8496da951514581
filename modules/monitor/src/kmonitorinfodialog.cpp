/*
 * Shows a help dialog that takes its whole content from the generated form and exposes only the
 * text edit.
 */
#include "kmonitorinfodialog.h"
#include "ui_kmonitorinfodialog.h"

namespace KMODMONITOR {

KMonitorInfoDialog::KMonitorInfoDialog(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KMonitorInfoDialog)
{
    init();
}

KMonitorInfoDialog::~KMonitorInfoDialog()
{
    delete ui;
}

void KMonitorInfoDialog::init()
{
    ui->setupUi(this);
}

QTextEdit *KMonitorInfoDialog::textEdit() const
{
    return ui->textEdit;
}

} // namespace KMODMONITOR
