#ifndef KMODMONITOR_KMONITORVEDIOSFRAME_H
#define KMODMONITOR_KMONITORVEDIOSFRAME_H

#include "kshared/kbasevideoframe.h"
#include "kshared/krequestguard.h"
#include "kshared/kvideo.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace KSHARED {
class KPageWt;
class KVideoCellFrame;
}

namespace KMODMONITOR {

// The paged grid of camera cells of every wall: turns a split count into
// rows and columns of cells, asks the server for one page of one
// kindergarten's cameras, gives the entries to the cells (which play them)
// and turns the cells' buttons into follow requests and the maximise request
// toward the shell.
class KMonitorVediosFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KMonitorVediosFrame(QWidget *parent = nullptr);
    ~KMonitorVediosFrame() override;

    void setMonitorLevel(KSHARED::KBaseVideoFrame::MonitorLevel level);
    KSHARED::KBaseVideoFrame::MonitorLevel monitorLevel() const { return m_monitorLevel; }
    void setRequestUrl(const QString &url);
    QString requestUrl() const { return m_requestUrl; }

    // Replaces all cells by an empty grid for the split count.
    void createVideoFrame(int count);
    // Destroys every cell (their streams stop).
    void deleteVideoFrames();
    // One list request; nothing at all when kid is empty.
    void requestVideo(const QString &kid, int pageNum, const QString &pageSize,
                      QMap<QString, QVariant> extra = QMap<QString, QVariant>());
    // Stops every cell and gives entry n to the cell with key n.
    void setVideoItems(QList<KVideoItem> items);

    // Rows and columns of a split count; false (3 x 6) for a count the
    // walls do not offer.
    static bool splitLayout(int count, int &rows, int &columns);

    QMap<int, KSHARED::KVideoCellFrame *> videoFrames() const { return m_videoFrames; }
    KSHARED::KPageWt *pageWt() const { return m_pageWt; }
    QFrame *cellsFrame() const { return m_cellsFrame; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int pageNum() const { return m_pageNum; }
    QString kid() const { return m_kid; }
    QString pageSize() const { return m_pageSize; }

signals:
    void signalUpdateVideoSize();
    void signalCountComming(const QString &content);
    void signalPageChanged(int nPage);

public slots:
    void slotParentActivate();
    void slotParentDeactivate();
    void slotVedioListRequestBack(const QByteArray &content);
    void slotAddToImportentRequestBack(const QByteArray &content, const QString &url);
    void slotRemoveFromImportentRequestBack(const QByteArray &content);
    void slotUpdateVideoSize();
    void slotItemAddToImportentList(const KVideo &video);
    void slotItemShowRemoveFromImportentList(const KVideo &video);
    void slotItemShowMax(const KVideo &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutVideoFrames();
    void disconnectVideoFrames();

    QFrame *m_cellsFrame = nullptr;
    KSHARED::KPageWt *m_pageWt = nullptr;
    KSHARED::KBaseVideoFrame::MonitorLevel m_monitorLevel = KSHARED::KBaseVideoFrame::ShowNormal;
    QMap<int, KSHARED::KVideoCellFrame *> m_videoFrames;
    QString m_requestUrl;
    int m_rows = 0;
    int m_columns = 0;
    int m_pageNum = 0;
    QString m_kid;
    QString m_pageSize;
    // Replaced by every list request and every rebuild of the cells, so a
    // slow reply never fills a newer page's cells.
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODMONITOR

#endif
