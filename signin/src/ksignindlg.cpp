/*
 * Hosts the login page and the wizard pages in one stacked widget and moves between them as their
 * signals arrive. Registering and recovering a password share the user, phone and password pages;
 * ms_opType tells the two flows apart, and ms_uuid goes out as the "opcode" of the wizard's
 * requests. Both are static so that pages and request code can read them without a pointer to the
 * dialog, and both are set before the user page is shown. A successful login accepts the dialog,
 * while a finished wizard returns to the login page.
 */
#include "ksignin/ksignindlg.h"

#include "ui_ksignindlg.h"

#include "ksignin/kchangeserveraddrdialog.h"

#include "kshared/kmodalseam.h"

#include <QAction>
#include <QDebug>
#include <QKeySequence>
#include <QUuid>

namespace KSIGNIN {

operType KSignInDlg::ms_opType = operType_None;
QString KSignInDlg::ms_uuid;

KSignInDlg::KSignInDlg(QWidget *parent)
    : KSHARED::MoveableDialog(parent, QString(), QColor(QStringLiteral("#F5F6F7")))
    , ui(new Ui::KSignInDlg)
{
    ui->setupUi(this);
    setProperty("KSignInDlg", true);
    init();
}

KSignInDlg::~KSignInDlg()
{
    // Created without a parent, and addAction() takes no ownership, so it has to be deleted here.
    delete m_changeAddrAction;
    delete ui;
}

operType KSignInDlg::getOperType()
{
    return ms_opType;
}

QString KSignInDlg::getUuid()
{
    return ms_uuid;
}

void KSignInDlg::init()
{
    setFixedSize(800, 480);
    ui->stackedWt->setCurrentWidget(ui->loginWt);
    ui->btnBack->hide();

    // No menu entry or button: the shortcut alone opens the address dialog,
    // on whichever page is shown.
    m_changeAddrAction = new QAction(nullptr);
    m_changeAddrAction->setObjectName(QStringLiteral("action_change_serveraddr"));
    m_changeAddrAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Q")));
    connect(m_changeAddrAction, &QAction::triggered, this, &KSignInDlg::slotChangeAddr);
    addAction(m_changeAddrAction);

    connectSignalsAndSlots();
}

void KSignInDlg::connectSignalsAndSlots()
{
    connect(ui->btnLoginClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btnLoginMin, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->btnBack, &QPushButton::clicked, this, &KSignInDlg::slotBack);
    connect(ui->loginWt, &KSignInWt::signalRegist, this, &KSignInDlg::slotRegist);
    connect(ui->loginWt, &KSignInWt::signalForgetPassword, this, &KSignInDlg::slotForget);
    connect(ui->userWt, &KSignInUserWt::signalNext, this, &KSignInDlg::slotUserWtNext);
    connect(ui->phoneWt, &KSignInPhoneWt::signalNext, this, &KSignInDlg::slotPhoneWtNext);
    connect(ui->passwordWt, &KSignInPasswordWt::signalNext, this, &KSignInDlg::slotPasswordWtNext);
    connect(ui->successWt, &KSignInSuccessWt::signalNext, this, &KSignInDlg::slotSuccessWtNext);
    // Ends the dialog with the Accepted result, which tells a completed login from a closed
    // window.
    connect(ui->loginWt, &KSignInWt::signalLoginBackSuccessed, this, &QDialog::accept);
}

QString KSignInDlg::updateUuid()
{
    // toString() wraps the id in braces; without them 36 of its 38 characters remain.
    const QString uuid = QUuid::createUuid().toString().remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    qDebug().noquote() << uuid;
    return uuid;
}

void KSignInDlg::slotLogin()
{
    qDebug();
    ui->stackedWt->setCurrentWidget(ui->loginWt);
    ui->btnBack->hide();
}

// Goes one step back along login, user, phone and password. The login and success pages need no
// branch, as the back button is hidden on both. The operation and its id stay unchanged.
void KSignInDlg::slotBack()
{
    qDebug();
    QWidget *current = ui->stackedWt->currentWidget();
    if (current == ui->userWt) {
        ui->stackedWt->setCurrentWidget(ui->loginWt);
        ui->btnBack->hide();
    } else if (current == ui->phoneWt) {
        ui->stackedWt->setCurrentWidget(ui->userWt);
    } else if (current == ui->passwordWt) {
        ui->stackedWt->setCurrentWidget(ui->phoneWt);
    }
}

void KSignInDlg::slotRegist()
{
    qDebug();
    ms_opType = operType_Regist;
    // A new id for each start of the wizard, so the requests of this run do not carry the id of an
    // earlier one.
    ms_uuid = updateUuid();
    ui->stackedWt->setCurrentWidget(ui->userWt);
    ui->userWt->clearInput();
    ui->btnBack->show();
}

void KSignInDlg::slotForget()
{
    qDebug();
    ms_opType = operType_Forget;
    ms_uuid = updateUuid();
    ui->stackedWt->setCurrentWidget(ui->userWt);
    ui->userWt->clearInput();
    ui->btnBack->show();
}

void KSignInDlg::slotUserWtNext()
{
    qDebug();
    ui->stackedWt->setCurrentWidget(ui->phoneWt);
    // Must run before setPhone(): it empties and unlocks the phone field, which setPhone() then
    // fills and, for a non-empty number, locks.
    ui->phoneWt->reset();
    if (ms_opType == operType_Forget)
        ui->phoneWt->setPhone(ui->userWt->getPhone());
    ui->btnBack->show();
}

void KSignInDlg::slotPhoneWtNext()
{
    qDebug();
    ui->stackedWt->setCurrentWidget(ui->passwordWt);
    ui->passwordWt->clearInput();
    ui->btnBack->show();
}

void KSignInDlg::slotPasswordWtNext()
{
    qDebug();
    ui->successWt->setSuccessText(ms_opType == operType_Forget ? QStringLiteral("密码找回成功！")
                                                               : QStringLiteral("新用户激活成功！"));
    ui->stackedWt->setCurrentWidget(ui->successWt);
    ui->btnBack->hide();
}

void KSignInDlg::slotSuccessWtNext()
{
    qDebug();
    slotLogin();
}

void KSignInDlg::slotChangeAddr()
{
    KChangeServerAddrDialog dialog(this);
    // The result is not needed, because the dialog stores the new address itself when it is
    // confirmed.
    KSHARED::ExecModal(&dialog);
}

} // namespace KSIGNIN
