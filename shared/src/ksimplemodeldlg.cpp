/*
 * Builds a dialog's form and lets its title be set; the buttons and their connections come from
 * subclasses.
 */
#include "kshared/ksimplemodeldlg.h"

#include "ui_ksimplemodeldlg.h"

namespace KSHARED {

KSimpleModelDlg::KSimpleModelDlg(QWidget *parent)
    : MoveableDialog(parent, QString(), QColor(QStringLiteral("#F5F6F7")))
    , ui(new Ui::KSimpleModelDlg)
{
    ui->setupUi(this);
    init();
}

KSimpleModelDlg::~KSimpleModelDlg()
{
    delete ui;
}

void KSimpleModelDlg::init()
{
    connectSignalsAndSlots();
}

void KSimpleModelDlg::connectSignalsAndSlots()
{
    // The buttons belong to the subclass.
}

void KSimpleModelDlg::setTitle(const QString &title)
{
    // Keeps markup literal: a title "<b>A</b>" is shown with its tags.
    ui->labelTitle->setTextFormat(Qt::PlainText);
    ui->labelTitle->setText(title);
}

} // namespace KSHARED
