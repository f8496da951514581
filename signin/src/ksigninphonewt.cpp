/*
 * Requests an SMS code and checks the one the user types in; signalNext() is emitted only when the
 * server confirms it. Both requests run through SignInRequest::startGet, and their callbacks store
 * the network error in m_networkError just before calling the slot that reads the body. While the
 * countdown runs the request button is hidden, and endCountdown() brings it back on expiry or when
 * sending fails. The operation and the id come from KSignInDlg and must be set before this page
 * sends anything.
 */
#include "ksignin/ksigninphonewt.h"

#include "ui_ksigninphonewt.h"

#include "ksignin/ksignindlg.h"
#include "ksigninrequest.h"

#include "kshared/kmessagebox.h"
#include "kshared/kreplyenvelope.h"

#include <cjson/cJSON.h>

#include <QDebug>
#include <QKeyEvent>

namespace KSIGNIN {

namespace {

// Turns away a null root as well as an array or a bare value, so that status() is read only from
// an object.
bool isObject(const KSHARED::KReplyEnvelope &reply)
{
    return reply.root() != nullptr && cJSON_IsObject(reply.root());
}

} // namespace

KSignInPhoneWt::KSignInPhoneWt(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KSignInPhoneWt)
    , m_timer(this)
{
    ui->setupUi(this);
    init();
}

KSignInPhoneWt::~KSignInPhoneWt()
{
    delete ui;
}

void KSignInPhoneWt::init()
{
    m_timer.setObjectName(QStringLiteral("countdownTimer"));
    m_timer.setInterval(1000);
    connect(ui->phoneNext, &QPushButton::clicked, this, &KSignInPhoneWt::slotNext);
    connect(ui->verificationCodeButton, &QPushButton::clicked, this,
            &KSignInPhoneWt::slotVerificationCodeButtonClicked);
    connect(&m_timer, &QTimer::timeout, this, &KSignInPhoneWt::slotTimeout);
}

void KSignInPhoneWt::setPhone(const QString &phone)
{
    ui->edtPhone->setText(phone);
    ui->edtPhone->setEnabled(phone.isEmpty());
}

// Returns the page to its first state for a new pass. A request still under way is not aborted;
// raising m_smsGeneration makes it outdated, so its late failure neither changes the page nor
// shows a message.
void KSignInPhoneWt::reset()
{
    ui->edtPhone->clear();
    ui->edtPhone->setEnabled(true);
    ui->verificationCodeButton->setText(QStringLiteral("获取验证码"));
    ui->verificationCodeButton->show();
    ui->edtVerificationCode->clear();
    ui->labelCounting->clear();
    m_timer.stop();
    m_remaining = 0;
    ++m_smsGeneration;
}

void KSignInPhoneWt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slotNext();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KSignInPhoneWt::endCountdown(const QString &buttonText)
{
    m_timer.stop();
    m_remaining = 0;
    ui->labelCounting->clear();
    ui->verificationCodeButton->setText(buttonText);
    ui->verificationCodeButton->show();
}

void KSignInPhoneWt::slotVerificationCodeButtonClicked()
{
    qDebug();
    const QString phone = ui->edtPhone->text().trimmed();
    if (phone.isEmpty()) {
        ui->edtPhone->setFocus();
        return;
    }

    // The countdown starts before the reply is in, and hiding the button prevents a second request
    // meanwhile. slotVerificationCodeBack() ends it early on failure.
    m_remaining = kCountdownSeconds;
    m_timer.start();
    ui->verificationCodeButton->hide();

    KSHARED::KFormFields fields;
    // When recovering a password the request carries the opcode alone; otherwise the typed number
    // goes along.
    if (KSignInDlg::getOperType() != operType_Forget)
        fields.append({QStringLiteral("phone"), phone});
    fields.append({QStringLiteral("opcode"), KSignInDlg::getUuid()});
    const QUrl url = SignInRequest::wizardUrl(QStringLiteral("sendSms"), fields);
    // Captured by value below, so the reply brings back the number of its own request even if
    // m_smsGeneration has moved on.
    const int generation = ++m_smsGeneration;
    SignInRequest::startGet(url, this, [this, generation](const QByteArray &content,
                                                          QNetworkReply::NetworkError error) {
        m_networkError = error;
        m_replyGeneration = generation;
        slotVerificationCodeBack(content);
    });
}

// Shows the count before lowering it: the first tick, one second after the click, shows "60s" and
// leaves 59. The 60th tick takes the count from 1 to 0 and frees the button under its "ask again"
// text.
void KSignInPhoneWt::slotTimeout()
{
    const int shown = m_remaining;
    --m_remaining;
    ui->labelCounting->setText(QStringLiteral("%1s").arg(shown));
    if (m_remaining > 0)
        return;
    endCountdown(QStringLiteral("重新获取验证码"));
}

void KSignInPhoneWt::slotVerificationCodeBack(const QByteArray &content)
{
    const QNetworkReply::NetworkError error = m_networkError;
    m_networkError = QNetworkReply::NoError;

    const KSHARED::KReplyEnvelope reply(content);
    // Success changes nothing on the page: the countdown goes on, to space out the requests. An
    // error, a body that is no object and a non-zero status all count as failure.
    if (error == QNetworkReply::NoError && isObject(reply) && reply.status() == 0) {
        qDebug() << " send sms success";
        return;
    }
    qDebug() << " send sms failure";
    // No code is on its way: the user may ask again at once. A reply of an
    // earlier request leaves a later countdown alone.
    if (m_replyGeneration != m_smsGeneration)
        return;
    // This runs for a refusal by the server too, but the message box below appears for network
    // errors only.
    endCountdown(QStringLiteral("获取验证码"));
    if (error != QNetworkReply::NoError)
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::networkErrorText(error), this);
}

void KSignInPhoneWt::slotNext()
{
    qDebug();
    // An empty code sends no request and just moves the focus to its field.
    const QString code = ui->edtVerificationCode->text().trimmed();
    if (code.isEmpty()) {
        ui->edtVerificationCode->setFocus();
        return;
    }
    const QUrl url = SignInRequest::wizardUrl(QStringLiteral("validateSms"),
                                              {{QStringLiteral("smscode"), code},
                                               {QStringLiteral("opcode"), KSignInDlg::getUuid()}});
    SignInRequest::startGet(url, this, [this](const QByteArray &content, QNetworkReply::NetworkError error) {
        m_networkError = error;
        slotVerificationBackOp(content);
    });
}

void KSignInPhoneWt::slotVerificationBackOp(const QByteArray &content)
{
    const QNetworkReply::NetworkError error = m_networkError;
    // Reset at once because the slots of both requests share this member; the local copy serves
    // the rest of this call.
    m_networkError = QNetworkReply::NoError;
    if (error != QNetworkReply::NoError) {
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::networkErrorText(error), this);
        return;
    }
    const KSHARED::KReplyEnvelope reply(content);
    if (!isObject(reply)) {
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::kBadReplyText, this);
        return;
    }
    if (reply.status() == 0) {
        emit signalNext();
        return;
    }
    // This step's refusal carries its text in "result".
    KSHARED::MessageBox(KMessageBox_Warning, reply.resultString(), this);
}

} // namespace KSIGNIN
