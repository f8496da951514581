/*
 * Asks for a user name, has the server validate it and emits signalNext once the name is accepted.
 * A click or Enter starts a GET; its callback leaves the network error in m_networkError and calls
 * slotRequestBack, which takes that error before it looks at the body. The reply's result string
 * is kept in m_phone for getPhone.
 */
#include "ksignin/ksigninuserwt.h"

#include "ui_ksigninuserwt.h"

#include "ksignin/ksignindlg.h"
#include "ksigninrequest.h"

#include "kshared/kmessagebox.h"
#include "kshared/kreplyenvelope.h"

#include <cjson/cJSON.h>

#include <QDebug>
#include <QKeyEvent>

namespace KSIGNIN {

KSignInUserWt::KSignInUserWt(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KSignInUserWt)
{
    ui->setupUi(this);
    init();
}

KSignInUserWt::~KSignInUserWt()
{
    delete ui;
}

void KSignInUserWt::init()
{
    ui->edtUserName->setFocus();
    connect(ui->userNext, &QPushButton::clicked, this, &KSignInUserWt::slotButtonNextClicked);
}

void KSignInUserWt::clearInput()
{
    ui->edtUserName->clear();
}

QString KSignInUserWt::getPhone()
{
    return m_phone;
}

void KSignInUserWt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slotButtonNextClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KSignInUserWt::slotButtonNextClicked()
{
    qDebug();
    // Cleared before the name is checked, so after a failed attempt getPhone can't return the
    // number of an earlier user.
    m_phone.clear();
    const QString name = ui->edtUserName->text().trimmed();
    if (name.isEmpty()) {
        ui->edtUserName->setFocus();
        return;
    }

    const QUrl url = SignInRequest::wizardUrl(QStringLiteral("validateUser"),
                                              {{QStringLiteral("opcode"), KSignInDlg::getUuid()},
                                               {QStringLiteral("username"), name}});
    qDebug().noquote() << " " + url.toString(QUrl::RemoveQuery) + " : " + url.query(QUrl::FullyEncoded);
    SignInRequest::startGet(url, this, [this](const QByteArray &content, QNetworkReply::NetworkError error) {
        m_networkError = error;
        slotRequestBack(content);
    });
}

void KSignInUserWt::slotRequestBack(const QByteArray &content)
{
    const QNetworkReply::NetworkError error = m_networkError;
    // Reset once copied, so an error counts for one reply only.
    m_networkError = QNetworkReply::NoError;
    if (error != QNetworkReply::NoError) {
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::networkErrorText(error), this);
        return;
    }

    // Only an accepted user name moves on: an empty or garbled reply is no
    // answer from the server.
    const KSHARED::KReplyEnvelope reply(content);
    // The root must be an object: a body such as [] is valid JSON but is still answered with the
    // bad-reply text.
    if (reply.root() == nullptr || !cJSON_IsObject(reply.root())) {
        KSHARED::MessageBox(KMessageBox_Warning, SignInRequest::kBadReplyText, this);
        return;
    }
    if (reply.status() != 0) {
        KSHARED::MessageBox(KMessageBox_Warning, reply.message(), this);
        return;
    }
    m_phone = reply.resultString();

    // Only the operType_Forget flow insists on a phone number. With an empty result it stays on
    // this page and shows the message below, while other flows move on without one.
    if (KSignInDlg::getOperType() != operType_Forget || !m_phone.isEmpty()) {
        emit signalNext();
        return;
    }
    KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("未获取到手机号"), this);
}

} // namespace KSIGNIN
