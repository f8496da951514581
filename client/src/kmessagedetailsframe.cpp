#include "kmessagedetailsframe.h"

#include "ui_kmessagedetailsframe.h"

#include "kshared/kfun.h"
#include "kshared/kformtext.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"

#include "jsonutil/cjson_getters.h"

#include <QDebug>
#include <QThreadPool>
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
    m_upgradeId = upgradeId;
    m_title = title;
    const QString url = QStringLiteral("http://%1/index/getUpgradeInfo").arg(KSHARED::GetServerAddr());
    const QString form = KSHARED::FormText({{QStringLiteral("upgradeId"), QString::number(upgradeId)}});
    auto *job = new KSHARED::KRequestPostRannable(url, form, QVariant());
    connect(job, SIGNAL(signalFinished(const QByteArray &)), this,
            SLOT(slotRequestDetailBack(const QByteArray &)));
    QThreadPool::globalInstance()->start(job);
}

KMessageDetailsFrame::ReplyKind KMessageDetailsFrame::readDetailReply(const QByteArray &content,
                                                                      int shownId, QString *html)
{
    const KSHARED::KReplyEnvelope reply(content);
    if (!reply.isJson())
        return ReplyIgnored;
    const cJSON *result = reply.result();
    if (reply.status() == KSHARED::KReplyEnvelope::StatusSuccess && cJSON_IsObject(result)) {
        // Replies are not matched to requests by the job; one for an entry
        // the user has already left must not replace the one shown.
        const cJSON *id = cJSON_GetObjectItemCaseSensitive(result, "upgradeId");
        if (cJSON_IsNumber(id) && id->valueint != shownId)
            return ReplyIgnored;
        const char *text = cJSON_GetStringItem(result, "content");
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
