#ifndef KMODSCHOOLBUS_KSCHOOLBUSVEDIOSFRAME_H
#define KMODSCHOOLBUS_KSCHOOLBUSVEDIOSFRAME_H

#include "kshared/krequestguard.h"
#include "kshared/kvideo.h"
#include "kshared/kvtabbaseframe.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QFrame;

namespace KSHARED {
class KPageWt;
class KVideoCellFrame;
}

namespace KMODSCHOOLBUS {

// The paged grid of school-bus cameras: lays out 1 to 18 cells, asks the
// server for one page of a kindergarten's bus cameras, gives each camera to a
// cell (which plays it) and turns a cell's maximise request into the module's
// single-camera signal.
//
// Only the reply to the latest list request is applied: a request or a
// rebuild of the cells makes every earlier reply stale, so a slow reply never
// fills a newer page's cells.
class KSchoolBusVediosFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusVediosFrame(QWidget *parent = nullptr);
    ~KSchoolBusVediosFrame() override;

    void setRequestUrl(const QString &url) { m_requestUrl = url; }
    QString requestUrl() const { return m_requestUrl; }

    // Replaces all cells by an empty grid for the split count.
    void createVideoFrame(int split);
    // One list request; nothing at all (nothing remembered) for an empty kid.
    void requestVideo(const QString &kid, int pageNum, const QString &pageSize,
                      QMap<QString, QVariant> extra = QMap<QString, QVariant>());
    // Stops every cell and gives camera n to the cell with key n.
    void setVideoItems(QList<KAreaVideoItem> items);
    // Deletes every cell (their streams stop); rows and columns stay.
    void clearVideoFrames();
    void layoutVideoFrames();

    QMap<int, KSHARED::KVideoCellFrame *> videoFrames() const { return m_videoFrames; }
    KSHARED::KPageWt *pageWt() const { return m_pageWt; }
    QFrame *cellsFrame() const { return m_cellsFrame; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int pageNum() const { return m_pageNum; }
    QString kid() const { return m_kid; }
    QString pageSize() const { return m_pageSize; }

signals:
    void signalPageChanged(int nPage);
    void signalCountComming(const QString &content);
    void signalUpdateVideoSize();

public slots:
    void slotParentActivate();
    void slotParentDeactivate();

private slots:
    void slotVedioListRequestBack(const QByteArray &content);
    void slotUpdateVideoSize();
    void slotItemShowNormal();
    void slotItemShowMax(const KVideo &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    QFrame *m_cellsFrame = nullptr;
    KSHARED::KPageWt *m_pageWt = nullptr;
    QMap<int, KSHARED::KVideoCellFrame *> m_videoFrames;
    QString m_requestUrl;
    int m_rows = 0;
    int m_columns = 0;
    int m_pageNum = 0;
    QString m_kid;
    QString m_pageSize;
    // Replaced by every list request and every rebuild of the cells.
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODSCHOOLBUS

#endif
