/*
 * Shows one camera at a time by asking the server for pages of size one, so turning a page means
 * changing the camera. setItemInfo picks the starting camera, and slotNext and slotPrev move from
 * there. Each request runs on the thread pool, and its reply comes back to slotRequestMonitorBack,
 * which emits the video or restores the page number. The pending flags allow one page turn at a
 * time, and m_choice ties a reply to the camera choice it was made for.
 */
#include "kmonitorsingledata.h"

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QDebug>
#include <QThreadPool>

#include <cjson/cJSON.h>
#include <jsonutil/cjson_getters.h>

namespace KSHARED {

KMonitorSingleData::KMonitorSingleData(QObject *parent)
    : QObject(parent)
{
}

void KMonitorSingleData::setItemInfo(int version, const QString &url, const QString &kindergarten,
                                     int index)
{
    videoVersion = version;
    urlTemplate = url;
    kid = kindergarten;
    pageSize = 1;
    pageNum = index;
    m_pageBefore = index;
    // A new camera choice: replies still under way belong to the old one.
    ++m_choice;
    // The dropped replies will not clear these flags, so a page turn still under way would block
    // the buttons for good.
    prevPending = nextPending = false;
    requestMonitor(index);
}

void KMonitorSingleData::requestMonitor(int page)
{
    QString url = urlTemplate;
    url.replace(QStringLiteral("%1"), GetServerAddr());
    KFormFields fields;
    fields << qMakePair(QStringLiteral("pageNum"), QString::number(page));
    if (!kid.isEmpty())
        fields << qMakePair(QStringLiteral("kid"), kid);
    fields << qMakePair(QStringLiteral("pageSize"), QString::number(pageSize))
           << qMakePair(QStringLiteral("streamStyle"), QStringLiteral("1"));
    qDebug() << "single camera view, page" << page;
    auto *job = new KRequestPostRannable(url, FormText(fields), QVariant());
    // Copied into the lambda: a request made under choice 3 is dropped if m_choice is 4 when its
    // reply arrives.
    const quint64 choice = m_choice;
    connect(
        job, &KRequestPostRannable::signalFinished, this,
        [this, choice](const QByteArray &content) {
            if (choice != m_choice) {
                qDebug() << "single camera view: reply of an earlier camera dropped";
                return;
            }
            slotRequestMonitorBack(content);
        },
        Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(job);
}

void KMonitorSingleData::slotRequestMonitorBack(const QByteArray &content)
{
    bool shown = false;
    cJSON *root = cJSON_ParseWithLength(content.constData(), size_t(content.size()));
    const cJSON *result = root ? cJSON_GetObjectItem(root, "result") : nullptr;
    if (root && cJSON_GetIntItem(root, "status") == 0 && result) {
        // The page fields sit either in "pageInfo" or directly in "result".
        const cJSON *page = result;
        if (const cJSON *info = cJSON_GetObjectItem(result, "pageInfo"))
            page = info;
        const bool next = cJSON_GetBoolItem(page, "hasNextPage") == 1;
        const int number = cJSON_GetIntItem(page, "pageNum");
        const cJSON *list = cJSON_GetObjectItem(page, "list");
        const cJSON *first = cJSON_IsArray(list) ? cJSON_GetArrayItem(list, 0) : nullptr;
        if (first) {
            KVideo video = videoVersion == 2 ? static_cast<KVideo>(KAreaVideoItem::fromJson(first))
                                             : static_cast<KVideo>(KVideoItem::fromJson(first));
            hasNext = next;
            // Without a page number in the reply, the requested one stands.
            if (number > 0)
                pageNum = number;
            m_pageBefore = pageNum;
            shown = true;
            emit signalVideoShow(video, number > 1, hasNext);
        }
    }
    if (!shown) {
        // Nothing new is shown: the page stays the one on the screen.
        pageNum = m_pageBefore;
    }
    // root owns the nodes read above, so it is freed last; a null root after a failed parse is
    // fine here.
    cJSON_Delete(root);
    // Cleared on failure too, so the user can try again.
    prevPending = nextPending = false;
}

void KMonitorSingleData::slotNext()
{
    if (prevPending || nextPending || !hasNext)
        return;
    // Kept for a failed reply: going on from page 4 sets pageNum to 5, and a failure puts it back
    // to 4.
    m_pageBefore = pageNum;
    pageNum = pageNum + 1;
    requestMonitor(pageNum);
    nextPending = true;
}

void KMonitorSingleData::slotPrev()
{
    // Pages count from 1, so there is nothing before the first.
    if (prevPending || nextPending || pageNum <= 1)
        return;
    m_pageBefore = pageNum;
    pageNum = pageNum - 1;
    requestMonitor(pageNum);
    prevPending = true;
}

} // namespace KSHARED
