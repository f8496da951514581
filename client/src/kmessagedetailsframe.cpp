/*
 * Fetches one upgrade entry by id and shows its HTML in the web view. loadDetail() stores the id
 * and title and posts the request; the reply reaches slotRequestDetailBack(), which has the static
 * readDetailReply() classify it and then acts on the result. m_upgradeId ties both ends together:
 * a reply is compared with the id held when it arrives.
 */
#include "kmessagedetailsframe.h"

#include "ui_kmessagedetailsframe.h"

#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"

#include "jsonutil/cjson_getters.h"

#include <QDebug>
#include <QUrl>
#include <QWebEngineView>

namespace KCLIENT {

KMessageDetailsFrame::KMessageDetailsFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KMessageDetailsFrame)
{
    ui->setupUi(this);
}

KMessageDetailsFrame::~KMessageDetailsFrame()
{
    delete ui;
}

QWebEngineView *KMessageDetailsFrame::webView() const
{
    return ui->webEngineView;
}

QString KMessageDetailsFrame::title() const
{
    return m_title;
}

void KMessageDetailsFrame::loadDetail(int upgradeId, const QString &title)
{
    // Both are set before the post, so title() already names the new entry when this method
    // returns.
    m_upgradeId = upgradeId;
    m_title = title;
    // Opening another entry replaces the request for the one before, whether
    // or not its reply names the entry.
    KSHARED::PostForm(this, QStringLiteral("index/getUpgradeInfo"),
                      {{QStringLiteral("upgradeId"), QString::number(upgradeId)}},
                      [this](const QByteArray &bytes) { slotRequestDetailBack(bytes); }, &m_detailRequests);
}

KMessageDetailsFrame::ReplyKind KMessageDetailsFrame::readDetailReply(const QByteArray &content,
                                                                      int shownId, QString *html)
{
    const KSHARED::KReplyEnvelope reply(content);
    if (!reply.isJson())
        return ReplyIgnored;
    const cJSON *result = reply.result();
    if (reply.status() == KSHARED::KReplyEnvelope::StatusSuccess && cJSON_IsObject(result)) {
        // A reply that names another entry than the one shown is not its
        // answer, whatever request it came for.
        const cJSON *id = cJSON_GetObjectItemCaseSensitive(result, "upgradeId");
        // Only a numeric id that differs is turned away. With shownId 7, an id of 8 is ignored,
        // while 7 or no id at all goes on to the text.
        if (cJSON_IsNumber(id) && id->valueint != shownId)
            return ReplyIgnored;
        const char *text = cJSON_GetStringItem(result, "content");
        // A null text becomes an empty string, which blanks the page instead of leaving the
        // previous entry in view.
        if (html != nullptr)
            *html = text != nullptr ? QString::fromUtf8(text) : QString();
        return ReplyContent;
    }
    if (reply.status() < 0)
        return ReplyRefused;
    return ReplyIgnored;
}

void KMessageDetailsFrame::slotRequestDetailBack(const QByteArray &content)
{
    QString html;
    switch (readDetailReply(content, m_upgradeId, &html)) {
    case ReplyContent:
        ui->webEngineView->setHtml(html, QUrl());
        break;
    case ReplyRefused: {
        // readDetailReply() hands back only a kind, so the reply is parsed again for its messages.
        const KSHARED::KReplyEnvelope reply(content);
        qCritical() << reply.message();
        qDebug() << reply.debugMessage();
        break;
    }
    case ReplyIgnored:
        break;
    }
}

} // namespace KCLIENT
