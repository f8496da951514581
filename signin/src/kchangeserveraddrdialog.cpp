/*
 * Lets the user edit the server address and stores it through KSHARED::SetServerAddr. The OK
 * button and the Enter key in the edit field both run slotButtonSave(), which closes the dialog
 * only when an address is left after tidying.
 */
#include "ksignin/kchangeserveraddrdialog.h"

#include "ui_kchangeserveraddrdialog.h"

#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace KSIGNIN {

KChangeServerAddrDialog::KChangeServerAddrDialog(QWidget *parent)
    : KSHARED::KDialog(parent)
    , ui(new Ui::KChangeServerAddrDialog)
{
    // Comes before init(), which reads the window title and the widgets created here.
    ui->setupUi(this);
    init();
}

KChangeServerAddrDialog::~KChangeServerAddrDialog()
{
    delete ui;
}

void KChangeServerAddrDialog::init()
{
    createTitleFrame(windowTitle(), ui->verticalLayout, 48);
    ui->label->setProperty("KClassification_name_label", true);
    ui->lineEdit->setProperty("KClassification_name_edit", true);
    ui->buttonOk->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    ui->lineEdit->setText(KSHARED::GetServerAddr());
    ui->lineEdit->installEventFilter(this);
    connectSignalsAndSlots();
}

void KChangeServerAddrDialog::connectSignalsAndSlots()
{
    connect(ui->buttonOk, &QPushButton::clicked, this, &KChangeServerAddrDialog::slotButtonSave);
    connect(ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool KChangeServerAddrDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            slotButtonSave();
            // Swallows the key, so that QDialog's own Enter handling does not press a default
            // button as well.
            return true;
        }
    }
    return KSHARED::KDialog::eventFilter(watched, event);
}

void KChangeServerAddrDialog::slotButtonSave()
{
    QString addr = ui->lineEdit->text().trimmed();
    // Every request puts "http://" in front of the address itself; one typed
    // with its scheme would give "http://http://...".
    static const QRegularExpression scheme(QStringLiteral("^https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    addr.remove(scheme);
    addr = addr.trimmed();
    if (addr.isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("服务地址不能输入为空！"), this);
        ui->lineEdit->setFocus();
        return;
    }
    KSHARED::SetServerAddr(addr);
    accept();
}

} // namespace KSIGNIN
