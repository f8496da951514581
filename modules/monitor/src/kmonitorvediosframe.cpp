/*
 * Runs the paged camera grid from the list request to the filled cells and on to the user's
 * clicks. createVideoFrame builds the cells, requestVideo posts for one page, and
 * slotVedioListRequestBack reads the reply, fills the cells through setVideoItems and updates the
 * pager. Rebuilding the cells drops outstanding list requests, so callers rebuild first and
 * request afterwards. m_kid, m_pageNum and m_pageSize remember the last request, for the reload
 * after a removal and for the index sent when a cell is maximised.
 */
#include "kmonitorvediosframe.h"

#include "kmodmonitor/kmonitorsignals.h"
#include "kmonitorrecords.h"

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kpagewt.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/kpostform.h"
#include "kshared/kvideocellframe.h"
#include "kshared/kvideogrid.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDebug>
#include <QEvent>
#include <QThreadPool>
#include <QVBoxLayout>

using KSHARED::KVideoCellFrame;

namespace KMODMONITOR {

KMonitorVediosFrame::KMonitorVediosFrame(QWidget *parent)
    : QFrame(parent)
{
    // Starts without a parent; adding it to the layout installed on this frame makes it a child.
    m_cellsFrame = new QFrame(nullptr);
    m_pageWt = new KSHARED::KPageWt(this);
    m_cellsFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 30, 0, 0);
    layout->addWidget(m_cellsFrame);
    layout->addWidget(m_pageWt);
    setLayout(layout);

    // The cells are laid out from this frame's size, so eventFilter watches its resize events.
    m_cellsFrame->installEventFilter(this);
    connect(this, &KMonitorVediosFrame::signalUpdateVideoSize, this,
            &KMonitorVediosFrame::slotUpdateVideoSize);
    connect(m_pageWt, &KSHARED::KPageWt::signalPageChanged, this,
            &KMonitorVediosFrame::signalPageChanged);
}

KMonitorVediosFrame::~KMonitorVediosFrame()
{
    deleteVideoFrames();
}

void KMonitorVediosFrame::setMonitorLevel(KSHARED::KBaseVideoFrame::MonitorLevel level)
{
    m_monitorLevel = level;
}

// Takes a template with %1 for the server address, which requestVideo fills in each time.
// slotItemShowMax passes on the template itself.
void KMonitorVediosFrame::setRequestUrl(const QString &url)
{
    m_requestUrl = url;
}

bool KMonitorVediosFrame::splitLayout(int count, int &rows, int &columns)
{
    return KSHARED::KVideoGrid::splitLayout(count, rows, columns);
}

void KMonitorVediosFrame::deleteVideoFrames()
{
    // Pending replies are dropped first, since the cells they were meant for are about to go.
    m_listRequests.dropOutstanding();
    // The map is emptied before the deletes, so code that runs while a cell is destroyed finds no
    // dying pointer in m_videoFrames.
    const auto cells = m_videoFrames;
    m_videoFrames.clear();
    qDeleteAll(cells);
}

void KMonitorVediosFrame::createVideoFrame(int count)
{
    deleteVideoFrames();
    int rows = 0;
    int columns = 0;
    // An unknown count is only logged; the build goes on with the 3 x 6 fallback from splitLayout.
    if (!splitLayout(count, rows, columns))
        qDebug() << "未适配的分屏数！";

    m_videoFrames = KSHARED::KVideoGrid::createCells(rows, columns, m_monitorLevel, m_cellsFrame);
    for (KVideoCellFrame *cell : qAsConst(m_videoFrames)) {
        connect(cell, &KVideoCellFrame::signalMax, this, &KMonitorVediosFrame::slotItemShowMax);
        connect(cell, &KVideoCellFrame::signalAddToImportentList, this,
                &KMonitorVediosFrame::slotItemAddToImportentList);
        connect(cell, &KVideoCellFrame::signalRemoveFromImportentList, this,
                &KMonitorVediosFrame::slotItemShowRemoveFromImportentList);
    }
    m_rows = rows;
    m_columns = columns;
    layoutVideoFrames();
}

void KMonitorVediosFrame::layoutVideoFrames()
{
    KSHARED::KVideoGrid::layoutCells(m_videoFrames, m_rows, m_columns, m_cellsFrame->size());
}

void KMonitorVediosFrame::requestVideo(const QString &kid, int pageNum, const QString &pageSize,
                                       QMap<QString, QVariant> extra)
{
    // Checked before the fields are set, so an empty kid also leaves the remembered request
    // unchanged.
    if (kid.isEmpty())
        return;
    m_pageNum = pageNum;
    m_kid = kid;
    m_pageSize = pageSize;

    const QString url = m_requestUrl.arg(KSHARED::GetServerAddr());
    const KSHARED::KFormFields form = KSHARED::KVideoGrid::listForm(kid, pageNum, pageSize, extra);

    KSHARED::PostFormTo(this, url, form, [this](const QByteArray &bytes) { slotVedioListRequestBack(bytes); },
                        &m_listRequests);
}

// Accepts two reply shapes: the page fields directly in the result, or under "pageInfo" with an
// optional "count" object beside it. Only the second shape can lead to signalCountComming.
void KMonitorVediosFrame::slotVedioListRequestBack(const QByteArray &content)
{
    KSHARED::KReplyEnvelope envelope(content);
    if (!envelope.isJson())
        return;
    const int status = envelope.status();
    if (status == 0) {
        const cJSON *result = envelope.result();
        if (!result)
            return;
        const cJSON *page = result;
        const cJSON *pageInfo = cJSON_GetObjectItem(result, "pageInfo");
        if (cJSON_IsObject(pageInfo)) {
            page = pageInfo;
            const cJSON *count = cJSON_GetObjectItem(result, "count");
            if (cJSON_IsObject(count)) {
                // The reply is read through const pointers, so a copy is changed. Its "total" is
                // replaced by the page's: a count of kidNum 3 and total 5 on a page with total 40
                // goes out as kidNum 3 and total 40. The old member is deleted first because
                // cJSON's add appends and would leave two of that name.
                cJSON *copy = cJSON_Duplicate(count, 1);
                if (copy) {
                    cJSON_DeleteItemFromObject(copy, "total");
                    cJSON_AddNumberToObject(copy, "total", cJSON_GetIntItem(page, "total"));
                    char *printed = cJSON_PrintUnformatted(copy);
                    const QString text = printed ? QString::fromUtf8(printed) : QString();
                    cJSON_free(printed);
                    cJSON_Delete(copy);
                    emit signalCountComming(text);
                }
            }
        }
        // A result that is no object, such as an array, ends here with the cells untouched.
        if (!cJSON_IsObject(page))
            return;
        const int total = cJSON_GetIntItem(page, "total");
        const int pageNum = cJSON_GetIntItem(page, "pageNum");
        const int pages = cJSON_GetIntItem(page, "pages");
        QList<KVideoItem> items;
        const cJSON *list = cJSON_GetObjectItem(page, "list");
        if (cJSON_IsArray(list)) {
            const cJSON *entry = nullptr;
            // Only as many entries as a page can show are read.
            int read = 0;
            cJSON_ArrayForEach(entry, list) {
                // The value before the increment is compared, so entries 0 to 999 are read and the
                // next one ends the loop.
                if (read++ >= 1000)
                    break;
                items.append(readVideoItem(entry));
            }
        }
        // Runs for a missing or empty list too, which stops the cells and fills none.
        setVideoItems(items);
        m_pageWt->setRecordAndPages(total, pages);
        m_pageWt->setCurrentPage(pageNum);
    } else if (status < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
}

void KMonitorVediosFrame::disconnectVideoFrames()
{
    KSHARED::KVideoGrid::stopCells(m_videoFrames);
    repaint();
    updateGeometry();
    layoutVideoFrames();
}

void KMonitorVediosFrame::setVideoItems(QList<KVideoItem> items)
{
    disconnectVideoFrames();
    // Cell keys start at 1 and list indexes at 0, so the camera at index 0 goes to cell 1. With 10
    // entries and 8 cells, value() gives null for 9 and 10, which are logged and passed over.
    for (int n = 1; n <= items.size(); ++n) {
        KVideoCellFrame *cell = m_videoFrames.value(n);
        if (!cell) {
            qDebug() << "no cell for camera" << n;
            continue;
        }
        cell->setVideoInfo(items.at(n - 1));
    }
    layoutVideoFrames();
}

void KMonitorVediosFrame::slotUpdateVideoSize()
{
    layoutVideoFrames();
}

bool KMonitorVediosFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event goes on to the base class in either case.
    if (watched == m_cellsFrame && event->type() == QEvent::Resize)
        layoutVideoFrames();
    return QFrame::eventFilter(watched, event);
}

void KMonitorVediosFrame::slotParentActivate()
{
    KSHARED::KVideoGrid::setMaskCanBeShow(m_videoFrames, true);
}

void KMonitorVediosFrame::slotParentDeactivate()
{
    KSHARED::KVideoGrid::setMaskCanBeShow(m_videoFrames, false);
}

void KMonitorVediosFrame::slotItemAddToImportentList(const KVideo &video)
{
    qDebug().noquote() << video.channelName;
    // The reply handler finds the cell again by its stream URL, so a camera without one sends no
    // request.
    if (video.url.isEmpty())
        return;
    KSHARED::KFormFields form;
    form.append({QStringLiteral("kid"), QString::number(video.kindergartenId)});
    form.append({QStringLiteral("deviceGuid"), video.deviceGuid});
    form.append({QStringLiteral("areaId"), QString::number(video.areaId)});
    form.append({QStringLiteral("channelNo"), QString::number(video.channelNo)});
    // The address is kept with the request here, so the pool thread never
    // waits for the reply slot to read it back from the job.
    const QString streamUrl = video.url;
    KSHARED::PostForm(this, QStringLiteral("video/addFollow"), form,
                      [this, streamUrl](const QByteArray &bytes) { slotAddToImportentRequestBack(bytes, streamUrl); });
}

void KMonitorVediosFrame::slotAddToImportentRequestBack(const QByteArray &content,
                                                        const QString &url)
{
    qDebug() << " add success, refresh";
    KSHARED::KReplyEnvelope envelope(content);
    if (!envelope.isJson() || envelope.status() != 0)
        return;
    // Marks cells in place without a reload. The match is by URL, so if the grid has moved on to
    // other cameras meanwhile, none of them is marked.
    for (KVideoCellFrame *cell : qAsConst(m_videoFrames)) {
        if (cell->vedioInfor().url == url)
            cell->updateMaskMonitorLevel(KSHARED::KBaseVideoFrame::InImportant);
    }
}

void KMonitorVediosFrame::slotItemShowRemoveFromImportentList(const KVideo &video)
{
    qDebug().noquote() << video.channelName;
    KSHARED::KFormFields form;
    form.append({QStringLiteral("evrId"), QString::number(video.evrId)});
    KSHARED::PostForm(this, QStringLiteral("video/deleteFollow"), form,
                      [this](const QByteArray &bytes) { slotRemoveFromImportentRequestBack(bytes); });
}

void KMonitorVediosFrame::slotRemoveFromImportentRequestBack(const QByteArray &content)
{
    KSHARED::KReplyEnvelope envelope(content);
    if (!envelope.isJson() || envelope.status() != 0)
        return;
    qDebug() << " remove success, refresh";
    // Asks again for the page requested last, so the server's list decides what fills the cells
    // after the removal.
    requestVideo(m_kid, m_pageNum, m_pageSize);
}

void KMonitorVediosFrame::slotItemShowMax(const KVideo &item)
{
    Q_UNUSED(item);
    // sender() is set only while a signal is being delivered; a direct call of this slot gets null
    // and ends here.
    auto *cell = qobject_cast<KVideoCellFrame *>(sender());
    if (!cell)
        return;
    int position = 0;
    for (auto it = m_videoFrames.cbegin(); it != m_videoFrames.cend(); ++it) {
        if (it.value() == cell) {
            position = it.key();
            break;
        }
    }
    // Turns the 1-based position on the page into a 1-based index over the whole list: page 3 with
    // 8 cameras per page and cell 5 gives (3 - 1) * 8 + 5 = 21.
    const int index = (m_pageNum - 1) * m_pageSize.toInt() + position;
    emit KSHARED::KSingleton<KMonitorSignals>::_instance().signalSingleVideoShowMax(
        1, m_requestUrl, index, m_kid);
}

} // namespace KMODMONITOR
