/*
 * Signs the user in by name and password and leads to registration and password recovery. The form
 * is filled from the stored user information; a login is posted on the global thread pool with the
 * inputs disabled, and slotLoginBack handles the reply and enables them again. Each of the three
 * buttons goes through checkServerAddr first, which opens the address dialog while no address is
 * stored.
 */
#include "ksignin/ksigninwt.h"

#include "ui_ksigninwt.h"

#include "ksignin/kchangeserveraddrdialog.h"
#include "ksignin/kpasswordstore.h"
#include "usersettingsfile.h"

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"

#include <cjson/cJSON.h>

#include <QDebug>
#include <QKeyEvent>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>

namespace KSIGNIN {

KSignInWt::KSignInWt(QWidget *parent)
    : KSHARED::KWidget(parent)
    , ui(new Ui::KSignInWt)
{
    ui->setupUi(this);
    init();
}

KSignInWt::~KSignInWt()
{
    delete ui;
}

void KSignInWt::init()
{
    setProperty("KSignInWt", true);
    ui->edtPW->setProperty("password_input", true);
    ui->edtName->setFocus();

    bool remember = false;
    QString name;
    QString code;
    KSHARED::ReadUserInfo(remember, name, code);
    ui->chkPassword->setChecked(remember);
    ui->edtName->setText(name);
    // What is stored is a code, not the password itself. A code that doesn't decode leaves the
    // field empty.
    ui->edtPW->setText(decodePassword(code));

    connectSignalsAndSlots();
}

void KSignInWt::connectSignalsAndSlots()
{
    connect(ui->btnLogin, &QPushButton::clicked, this, &KSignInWt::slotButtonLoginClicked);
    connect(ui->btnRegist, &QPushButton::clicked, this, &KSignInWt::slotButtonRegistClicked);
    connect(ui->btnForget, &QPushButton::clicked, this, &KSignInWt::slotButtonFindPasswordClicked);
}

void KSignInWt::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slotButtonLoginClicked();
        return;
    }
    KSHARED::KWidget::keyPressEvent(event);
}

// Blocks in the modal dialog only while no address is stored. slotButtonLoginClicked reads
// GetServerAddr after this call, so an address just saved is already used for that login.
void KSignInWt::checkServerAddr()
{
    if (!KSHARED::GetServerAddr().isEmpty())
        return;
    KChangeServerAddrDialog dialog(this);
    KSHARED::ExecModal(&dialog);
}

// Switches the inputs as one group. They stay off from sending a login to its reply, because
// saveUserInfo reads the fields again at that point and they must still hold what was sent.
void KSignInWt::setInputsEnabled(bool enabled)
{
    ui->edtName->setEnabled(enabled);
    ui->edtPW->setEnabled(enabled);
    ui->chkPassword->setEnabled(enabled);
    ui->btnForget->setEnabled(enabled);
    ui->btnRegist->setEnabled(enabled);
    ui->btnLogin->setEnabled(enabled);
}

void KSignInWt::saveUserInfo()
{
    const bool remember = ui->chkPassword->isChecked();
    const QString code = remember ? encodePassword(ui->edtPW->text().trimmed()) : QString();
    // The settings object rewrites "user.ini" on every write; the file holds
    // the password code, so only its owner may read it.
    UserSettingsFile::prepare();
    KSHARED::SaveUserInfo(remember, ui->edtName->text().trimmed(), code);
    UserSettingsFile::restrict();
}

QString KSignInWt::encodePassword(const QString &password)
{
    return EncodePassword(password);
}

QString KSignInWt::decodePassword(const QString &code)
{
    return DecodePassword(code);
}

void KSignInWt::slotButtonLoginClicked()
{
    checkServerAddr();
    qDebug();

    // Trimmed the same way as in saveUserInfo, so the remembered pair equals the one sent.
    const QString name = ui->edtName->text().trimmed();
    const QString password = ui->edtPW->text().trimmed();
    if (name.isEmpty()) {
        ui->edtName->setFocus();
        return;
    }
    if (password.isEmpty()) {
        ui->edtPW->setFocus();
        return;
    }

    // Done only after both checks: the early returns above send nothing, so no reply would come to
    // enable the inputs again.
    setInputsEnabled(false);

    const QUrl url(QStringLiteral("http://%1/login").arg(KSHARED::GetServerAddr()), QUrl::TolerantMode);
    const QString form = KSHARED::FormText(KSHARED::KFormFields{
        {QStringLiteral("username"), name},
        {QStringLiteral("password"), KSHARED::Encry(password)}});
    // The log gets a form of its own with the user name alone, which keeps the password field out
    // of it.
    qDebug().noquote() << " " + url.toString() + " : "
                              + KSHARED::FormText(KSHARED::KFormFields{{QStringLiteral("username"), name}});

    auto *job = new KSHARED::KRequestPostRannable(QNetworkRequest(url), form);
    // The reply's payload is the sign-in token.
    job->setSensitive(true);
    // Connected before the start, since the job may finish on its pool thread at once.
    connect(job, &KSHARED::KRequestPostRannable::signalFinished, this, &KSignInWt::slotLoginBack);
    QThreadPool::globalInstance()->start(job);
}

void KSignInWt::slotButtonRegistClicked()
{
    checkServerAddr();
    emit signalRegist();
}

void KSignInWt::slotButtonFindPasswordClicked()
{
    checkServerAddr();
    emit signalForgetPassword();
}

void KSignInWt::slotLoginBack(const QByteArray &content)
{
    const KSHARED::KReplyEnvelope reply(content);
    if (reply.root() != nullptr && cJSON_IsObject(reply.root())) {
        const int status = reply.status();
        if (status == KSHARED::KReplyEnvelope::StatusSuccess) {
            saveUserInfo();
            // The token is set before the signal, so its receivers can already use it.
            KSHARED::SetToken(reply.resultString());
            emit signalLoginBackSuccessed();
            setInputsEnabled(true);
            return;
        }
        if (status < 0) {
            const QString message = reply.message();
            KSHARED::MessageBox(KMessageBox_Warning, message, this);
            qCritical().noquote() << message;
            qDebug().noquote() << reply.debugMessage();
        }
    }
    setInputsEnabled(true);
}

} // namespace KSIGNIN
