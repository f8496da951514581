/*
 * Shows the upgrade log one page at a time. requestMessageList() posts a page number, and
 * slotRequestMessageListBack() sets the pager from the reply and rebuilds the rows from
 * parseList(). The pager's signal starts the next round, while a click on a row leaves the frame
 * as signalRequestDetail().
 */
#include "kmessagelistframe.h"

#include "kmessageitemframe.h"
#include "ui_kmessagelistframe.h"

#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"

#include "jsonutil/cjson_getters.h"

#include <QDebug>
#include <QListWidgetItem>

namespace KCLIENT {

KMessageListFrame::KMessageListFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KMessageListFrame)
{
    ui->setupUi(this);
    ui->listWidget->setProperty("KMessageListFrame_list_widget", true);
    connect(ui->listWidget, SIGNAL(itemClicked(QListWidgetItem *)), this,
            SLOT(slotItemClicked(QListWidgetItem *)));
    connect(ui->pageFrame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
    // Comes last because the reply handler works on the widgets set up above.
    requestMessageList(1);
}

KMessageListFrame::~KMessageListFrame()
{
    delete ui;
}

QString KMessageListFrame::title() const
{
    return QStringLiteral("日志列表");
}

void KMessageListFrame::requestMessageList(int page)
{
    // A page asked replaces the one asked before: a late reply to the
    // earlier one must not put its rows and figures back.
    KSHARED::PostForm(this, QStringLiteral("index/listUpgradeInfo"),
                      {{QStringLiteral("pageNum"), QString::number(page)}},
                      [this](const QByteArray &bytes) { slotRequestMessageListBack(bytes); }, &m_listRequests);
}

QList<KUpgradeInfo> KMessageListFrame::parseList(const QByteArray &content)
{
    QList<KUpgradeInfo> entries;
    const KSHARED::KReplyEnvelope reply(content);
    const cJSON *result = reply.result();
    if (reply.status() != KSHARED::KReplyEnvelope::StatusSuccess || !cJSON_IsObject(result))
        return entries;
    const cJSON *list = cJSON_GetObjectItemCaseSensitive(result, "list");
    if (!cJSON_IsArray(list))
        return entries;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, list)
    {
        // Elements that are not objects are skipped, so the result can be shorter than the array:
        // an object, a number and an object give two entries.
        if (!cJSON_IsObject(element))
            continue;
        KUpgradeInfo info;
        info.upgradeId = cJSON_GetIntItem(element, "upgradeId");
        info.owner = KSHARED::JsonString(element, "owner");
        info.title = KSHARED::JsonString(element, "title");
        info.content = KSHARED::JsonString(element, "content");
        info.releaseTime = KSHARED::JsonString(element, "releaseTime");
        entries.append(info);
    }
    return entries;
}

void KMessageListFrame::slotRequestMessageListBack(const QByteArray &content)
{
    const KSHARED::KReplyEnvelope reply(content);
    // parseList() parses the bytes with an envelope of its own; the one above serves the pager
    // figures and the messages.
    const QList<KUpgradeInfo> entries = parseList(content);
    const cJSON *result = reply.result();
    if (reply.status() == KSHARED::KReplyEnvelope::StatusSuccess && cJSON_IsObject(result)) {
        const int total = cJSON_GetIntItem(result, "total");
        const int pageNum = cJSON_GetIntItem(result, "pageNum");
        const int pages = cJSON_GetIntItem(result, "pages");
        ui->pageFrame->setRecordAndPages(total, pages);
        // The pager follows the page number the server reports, not the one asked for.
        ui->pageFrame->setCurrentPage(pageNum);
    } else if (reply.isJson() && reply.status() < 0) {
        qCritical() << reply.message();
        qDebug() << reply.debugMessage();
    }

    // This runs for every reply that gets here. Since parseList() returns nothing unless the
    // status is success, a refused request leaves an empty list.
    ui->listWidget->clear();
    for (const KUpgradeInfo &entry : entries) {
        auto *frame = new KMessageItemFrame(entry.title, entry.releaseTime, entry.upgradeId);
        auto *item = new QListWidgetItem(ui->listWidget);
        // The frame is built without a parent; this call gives it to the list, which then owns it.
        // The item joined the list in its constructor.
        ui->listWidget->setItemWidget(item, frame);
        // Clicks on the title button come this way. Clicks elsewhere on the row arrive as
        // itemClicked, and the other overload finds the frame through its item.
        connect(frame, SIGNAL(signalRequestShowDetail(int, const QString &)), this,
                SLOT(slotItemClicked(int, const QString &)));
    }
}

void KMessageListFrame::slotItemClicked(QListWidgetItem *item)
{
    auto *frame = qobject_cast<KMessageItemFrame *>(ui->listWidget->itemWidget(item));
    // An item without a row frame, or with a widget of another class, gives null here and the
    // click is dropped.
    if (frame == nullptr)
        return;
    slotItemClicked(frame->upgradeId(), frame->title());
}

void KMessageListFrame::slotItemClicked(int id, const QString &title)
{
    emit signalRequestDetail(id, title);
}

void KMessageListFrame::slotPageChanged(int page)
{
    requestMessageList(page);
}

} // namespace KCLIENT
