/*
 * Switches between the list page and the details page and rebuilds the path in the navigation row
 * each time. A choice in the list arrives in slotShowDetail(), and the back button steps one page
 * down. Both go through switchToPage(), which keeps the back button, the stack and the path labels
 * in step.
 */
#include "kmessagedialog.h"

#include "kmessagedetailsframe.h"
#include "kmessagelistframe.h"
#include "ui_kmessagedialog.h"

#include <QLabel>
#include <QVariant>

namespace KCLIENT {

KMessageDialog::KMessageDialog(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KMessageDialog)
{
    ui->setupUi(this);
    ui->titleFrame->setProperty("KMessageDialog_title_frame", true);
    ui->navFrame->setProperty("KMessageDialog_nav_frame", true);
    ui->buttonBack->setProperty("KMessageDialog_back_button", true);
    switchToPage(ui->stackedWidget->indexOf(ui->listPage));

    connect(ui->buttonClose, SIGNAL(clicked()), this, SLOT(reject()));
    connect(ui->listPage, &KMessageListFrame::signalRequestDetail, this,
            &KMessageDialog::slotShowDetail);
    connect(ui->buttonBack, SIGNAL(clicked()), this, SLOT(slotButtonBack()));
}

KMessageDialog::~KMessageDialog()
{
    delete ui;
}

int KMessageDialog::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

void KMessageDialog::slotShowDetail(int id, const QString &title)
{
    // The load comes first because it sets the title that switchToPage() reads for the path.
    ui->detailsPage->loadDetail(id, title);
    switchToPage(ui->stackedWidget->indexOf(ui->detailsPage));
}

void KMessageDialog::slotButtonBack()
{
    const int index = ui->stackedWidget->currentIndex();
    if (index > 0)
        switchToPage(index - 1);
}

void KMessageDialog::switchToPage(int index)
{
    ui->buttonBack->setVisible(index != 0);
    ui->stackedWidget->setCurrentIndex(index);

    // Runs backwards because removing a label shifts the items behind it. Items that are not
    // labels, such as the buttons, fail the cast and stay.
    for (int i = ui->horizontalLayout->count() - 1; i >= 0; --i) {
        if (auto *label = qobject_cast<QLabel *>(ui->horizontalLayout->itemAt(i)->widget())) {
            ui->horizontalLayout->removeWidget(label);
            delete label;
        }
    }

    const int current = ui->stackedWidget->currentIndex();
    auto addLabel = [this, current](int position, int pagePosition, const QString &text) {
        auto *label = new QLabel(text, ui->navFrame);
        // Entry titles come from the server, so markup in them is shown as text.
        label->setTextFormat(Qt::PlainText);
        // On the details page, current is 1: the list title at page position 0 gets the dark
        // style, while the slash and the entry title at position 1 get the normal one.
        label->setProperty(pagePosition < current ? "KMessageDialog_title_label_dark"
                                                  : "KMessageDialog_title_label",
                           true);
        ui->horizontalLayout->insertWidget(position, label);
    };
    addLabel(1, 0, ui->listPage->title());
    if (current >= 1) {
        addLabel(2, 1, QStringLiteral("/"));
        addLabel(3, 1, ui->detailsPage->title());
    }
}

} // namespace KCLIENT
