/*
 * Checks the two entries, sends the digest of the password with the id of the current wizard run,
 * and reports the outcome. slotNext() starts the request; its callback stores the network error
 * and calls slotModifyPasswordBack(), which either emits signalNext() or leaves the user on the
 * page. KSignInDlg must have set the operation and the id beforehand, since they choose the
 * address and the "opcode".
 */
#include "ksignin/ksigninpasswordwt.h"

#include "ui_ksigninpasswordwt.h"

#include "ksignin/ksignindlg.h"
#include "ksigninrequest.h"

#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"
#include "kshared/kreplyenvelope.h"

#include <cjson/cJSON.h>

#include <QDebug>
#include <QKeyEvent>

namespace KSIGNIN {

KSignInPasswordWt::KSignInPasswordWt(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KSignInPasswordWt)
{
    ui->setupUi(this);
    init();
}

KSignInPasswordWt::~KSignInPasswordWt()
{
    delete ui;
}

void KSignInPasswordWt::init()
{
    connect(ui->passwordNext, &QPushButton::clicked, this, &KSignInPasswordWt::slotNext);
}

void KSignInPasswordWt::clearInput()
{
    ui->edtPassword->clear();
    ui->edtPasswordRepeat->clear();
}

void KSignInPasswordWt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slotNext();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KSignInPasswordWt::slotNext()
{
    qDebug();
    // Blanks at either end are dropped from both entries, so they neither cause a mismatch nor
    // reach the digest; an entry of blanks alone counts as empty.
    const QString password = ui->edtPassword->text().trimmed();
    const QString repeat = ui->edtPasswordRepeat->text().trimmed();
    // Two empty entries agree, but an account must not end up with the
    // digest of the empty text as its password.
    if (password.isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("密码不能为空！"), this);
        ui->edtPassword->setFocus();
        return;
    }
    if (password != repeat) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("两次密码输入不一致！"), this);
        ui->edtPasswordRepeat->setFocus();
        return;
    }

    const QUrl url = SignInRequest::wizardUrl(QStringLiteral("setPassword"),
                                              {{QStringLiteral("password"), KSHARED::Encry(password)},
                                               {QStringLiteral("opcode"), KSignInDlg::getUuid()}});
    QUrl logged(url);
    // Replaces the whole query of the copy, so the log shows the step and the opcode but not the
    // password digest.
    logged.setQuery(KSHARED::FormText({{QStringLiteral("opcode"), KSignInDlg::getUuid()}}),
                    QUrl::StrictMode);
    qDebug().noquote() << " " + logged.toString();
    // The page is passed as the receiver, so Qt drops the callback if the page is destroyed before
    // the reply arrives.
    SignInRequest::startGet(url, this, [this](const QByteArray &content, QNetworkReply::NetworkError error) {
        m_networkError = error;
        slotModifyPasswordBack(content);
    });
}

void KSignInPasswordWt::slotModifyPasswordBack(const QByteArray &content)
{
    const QNetworkReply::NetworkError error = m_networkError;
    m_networkError = QNetworkReply::NoError;
    // The transport error is judged first, since the body need not be a server reply then. Next
    // the root must be an object, and only after that is status() read.
    if (error != QNetworkReply::NoError) {
        qDebug() << " modify password failure";
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::networkErrorText(error), this);
        return;
    }
    const KSHARED::KReplyEnvelope reply(content);
    if (reply.root() == nullptr || !cJSON_IsObject(reply.root())) {
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::kBadReplyText, this);
        return;
    }
    if (reply.status() == 0) {
        qDebug() << " modify password success";
        emit signalNext();
        return;
    }
    qDebug() << " modify password failure";
    // A refused password leaves the page as it was; the user needs to know why.
    if (!reply.message().isEmpty())
        KSHARED::MessageBox(KMessageBox_Warning, reply.message(), this);
}

} // namespace KSIGNIN
