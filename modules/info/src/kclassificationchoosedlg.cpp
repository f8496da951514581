/*
 * Offers kindergartens as a list of checkboxes and turns the ticks back into ids. The caller fills
 * the dialog with setKindergartens(), runs it, and after acceptance reads
 * checkedKindergartenIds(). Between the two the list items are the only store: each holds its id
 * under Qt::UserRole.
 */
#include "kclassificationchoosedlg.h"

#include "ui_kclassificationchoosedlg.h"

namespace KMODINFO {

KClassificationChooseDlg::KClassificationChooseDlg(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KClassificationChooseDlg)
{
    ui->setupUi(this);
    createTitleFrame(windowTitle(), ui->verticalLayout, 32);
    ui->buttonSave->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    ui->listWidget->setProperty("KNoticeSelectGartenDialog_list_widget", true);
    connect(ui->buttonSave, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SLOT(reject()));
}

KClassificationChooseDlg::~KClassificationChooseDlg()
{
    delete ui;
}

void KClassificationChooseDlg::setKindergartens(const QList<KGartenRecord> &records)
{
    for (const KGartenRecord &record : records) {
        // Constructing the item with the list as parent appends it and gives the list its
        // ownership. Nothing is cleared first, so a second call adds to the items already there.
        auto *item = new QListWidgetItem(record.kindergartenName, ui->listWidget);
        item->setCheckState(record.type != 0 ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, record.kindergartenId);
    }
}

QStringList KClassificationChooseDlg::checkedKindergartenIds() const
{
    QStringList ids;
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        const QListWidgetItem *item = ui->listWidget->item(i);
        if (item->checkState() == Qt::Checked)
            ids << KGartenRecord::idText(item->data(Qt::UserRole).toDouble());
    }
    return ids;
}

} // namespace KMODINFO
