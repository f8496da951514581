/*
 * Shows one page of a kindergarten's cameras in a grid of video cells with a pager below.
 * createVideoFrame has to build the cells before a reply can fill them; requestVideo then stores
 * the query and posts it, and a good reply assigns the cameras in order and updates the pager. A
 * page change is only passed on as a signal, so the owner has to request the new page. The stored
 * query later gives a maximized cell its place in the whole list.
 */
#include "kschoolbusvediosframe.h"

#include "kmodschoolbus/kschoolbussignals.h"

#include "kshared/kpagewt.h"
#include "kshared/kpostform.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/kvideocellframe.h"
#include "kshared/kvideogrid.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

using KSHARED::KVideoCellFrame;

namespace KMODSCHOOLBUS {

namespace {

// A page never holds more cameras than this; the rest of a longer list is
// not read.
constexpr int kMaxListEntries = 1000;

} // namespace

KSchoolBusVediosFrame::KSchoolBusVediosFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
{
    // Has no parent yet; adding it to the layout installed on this frame makes it a child, which
    // Qt then deletes.
    m_cellsFrame = new QFrame(nullptr);
    m_cellsFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageWt = new KSHARED::KPageWt(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 30, 0, 0);
    layout->addWidget(m_cellsFrame);
    layout->addWidget(m_pageWt);
    setLayout(layout);

    // The cells are placed by calculation from this container's size, so its resize events have to
    // be watched.
    m_cellsFrame->installEventFilter(this);
    connect(this, SIGNAL(signalUpdateVideoSize()), this, SLOT(slotUpdateVideoSize()));
    connect(m_pageWt, SIGNAL(signalPageChanged(int)), this, SIGNAL(signalPageChanged(int)));
    m_pageWt->setCurrentPage(2);
}

KSchoolBusVediosFrame::~KSchoolBusVediosFrame()
{
    clearVideoFrames();
}

void KSchoolBusVediosFrame::enterIntoFrame()
{
}

void KSchoolBusVediosFrame::leaveFromFrame()
{
}

void KSchoolBusVediosFrame::firstEnterIntoFrame()
{
}

void KSchoolBusVediosFrame::clearVideoFrames()
{
    // Cells built after this take no reply of a request sent before.
    m_listRequests.dropOutstanding();
    // The member is emptied before the cells are deleted, so nothing that runs during their
    // destruction finds a dying cell in it.
    const auto cells = m_videoFrames;
    m_videoFrames.clear();
    qDeleteAll(cells);
}

void KSchoolBusVediosFrame::createVideoFrame(int split)
{
    clearVideoFrames();
    int rows = 0;
    int columns = 0;
    if (!KSHARED::KVideoGrid::splitLayout(split, rows, columns))
        qDebug() << "未适配的分屏数！";
    m_videoFrames = KSHARED::KVideoGrid::createCells(rows, columns,
                                                     KSHARED::KBaseVideoFrame::NoShowIcon,
                                                     m_cellsFrame);
    for (KVideoCellFrame *cell : qAsConst(m_videoFrames)) {
        connect(cell, &KVideoCellFrame::signalMax, this, &KSchoolBusVediosFrame::slotItemShowMax);
        connect(cell, SIGNAL(signalNormal()), this, SLOT(slotItemShowNormal()));
    }
    // Kept as members because each later resize needs the same split again; they must be set
    // before the layout call below.
    m_rows = rows;
    m_columns = columns;
    layoutVideoFrames();
}

void KSchoolBusVediosFrame::layoutVideoFrames()
{
    KSHARED::KVideoGrid::layoutCells(m_videoFrames, m_rows, m_columns, m_cellsFrame->size());
}

void KSchoolBusVediosFrame::requestVideo(const QString &kid, int pageNum, const QString &pageSize,
                                         QMap<QString, QVariant> extra)
{
    // Without a kindergarten nothing is sent and the stored query stays as it was. Otherwise it is
    // stored before the reply arrives, and slotItemShowMax counts from the page requested.
    if (kid.isEmpty())
        return;
    m_pageNum = pageNum;
    m_kid = kid;
    m_pageSize = pageSize;

    const KSHARED::KFormFields form = KSHARED::KVideoGrid::listForm(kid, pageNum, pageSize, extra);
    // m_requestUrl is a pattern that gets the server address filled in here; slotItemShowMax emits
    // the pattern unfilled. The guard lets clearVideoFrames discard a reply meant for cells that
    // are gone.
    KSHARED::PostFormTo(this, m_requestUrl.arg(KSHARED::GetServerAddr()), form,
                        [this](const QByteArray &bytes) { slotVedioListRequestBack(bytes); }, &m_listRequests);
}

void KSchoolBusVediosFrame::slotVedioListRequestBack(const QByteArray &content)
{
    const KSHARED::KReplyEnvelope envelope(content);
    const int status = envelope.status();
    // A negative status is logged if the content was JSON, a positive one ends silently. Either
    // way the cells and the pager keep what they show.
    if (status < 0) {
        if (envelope.isJson()) {
            qCritical().noquote() << envelope.message();
            qDebug().noquote() << envelope.debugMessage();
        }
        return;
    }
    if (status != 0)
        return;
    const cJSON *page = envelope.result();
    if (!page)
        return;
    // Read before page may move on to pageInfo, since count is looked up in the outer object.
    const cJSON *count = cJSON_GetObjectItem(page, "count");
    if (count) {
        // cJSON allocates the printed text, so it is copied into a QString and then freed. A
        // number 12 is sent as "12"; a failed print gives null and sends an empty text.
        char *printed = cJSON_PrintUnformatted(count);
        emit signalCountComming(printed ? QString::fromUtf8(printed) : QString());
        cJSON_free(printed);
    }
    // The paging fields may sit in pageInfo or directly in the result; from here on page is
    // whichever object holds them.
    if (const cJSON *pageInfo = cJSON_GetObjectItem(page, "pageInfo"))
        page = pageInfo;
    if (!cJSON_IsObject(page))
        return;

    const int total = cJSON_GetIntItem(page, "total");
    const int pageNum = cJSON_GetIntItem(page, "pageNum");
    const int pages = cJSON_GetIntItem(page, "pages");
    QList<KAreaVideoItem> items;
    const cJSON *list = cJSON_GetObjectItem(page, "list");
    // A missing list is not an error: items stays empty, and setVideoItems then stops the cells
    // without assigning a camera.
    if (cJSON_IsArray(list)) {
        const cJSON *entry = nullptr;
        cJSON_ArrayForEach(entry, list) {
            if (items.size() >= kMaxListEntries)
                break;
            items.append(KAreaVideoItem::fromJson(entry));
        }
    }
    setVideoItems(items);
    m_pageWt->setRecordAndPages(total, pages);
    m_pageWt->setCurrentPage(pageNum);
}

void KSchoolBusVediosFrame::setVideoItems(QList<KAreaVideoItem> items)
{
    // All cells stop first, so those beyond the end of a shorter list do not keep the previous
    // page's camera: two items on four cells leave cells 3 and 4 stopped.
    KSHARED::KVideoGrid::stopCells(m_videoFrames);
    repaint();
    updateGeometry();
    layoutVideoFrames();
    for (int n = 1; n <= items.size(); ++n) {
        // Cells are keyed from 1 and items from 0, so cell 1 takes items.at(0). An item without a
        // cell is logged and skipped, such as the fifth on a grid of four.
        KVideoCellFrame *cell = m_videoFrames.value(n);
        if (!cell) {
            qDebug() << " " << n;
            continue;
        }
        cell->setVideoInfo(items.at(n - 1));
    }
    layoutVideoFrames();
}

void KSchoolBusVediosFrame::slotUpdateVideoSize()
{
    layoutVideoFrames();
}

void KSchoolBusVediosFrame::slotItemShowNormal()
{
    qDebug() << "";
}

void KSchoolBusVediosFrame::slotItemShowMax(const KVideo &item)
{
    Q_UNUSED(item);
    // The cell is known only as the sender of the signal; a plain call from outside a signal has
    // none and ends here.
    auto *cell = qobject_cast<KVideoCellFrame *>(sender());
    if (!cell)
        return;
    const int key = m_videoFrames.key(cell, 0);
    // The camera's position in the whole list, counted from 1: cell 4 on page 3 with page size 9
    // gives (3 - 1) * 9 + 4 = 22.
    const int index = (m_pageNum - 1) * m_pageSize.toInt() + key;
    emit KSHARED::KSingleton<KSchoolBusSignals>::_instance().signalSingleVideoShowMax(
        2, m_requestUrl, index, m_kid);
}

bool KSchoolBusVediosFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed; the base class decides the result, so the container still gets
    // its event.
    if (watched == m_cellsFrame && event->type() == QEvent::Resize)
        layoutVideoFrames();
    return KVTabBaseFrame::eventFilter(watched, event);
}

void KSchoolBusVediosFrame::slotParentActivate()
{
    KSHARED::KVideoGrid::setMaskCanBeShow(m_videoFrames, true);
}

void KSchoolBusVediosFrame::slotParentDeactivate()
{
    KSHARED::KVideoGrid::setMaskCanBeShow(m_videoFrames, false);
}

} // namespace KMODSCHOOLBUS
