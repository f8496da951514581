#ifndef KSHARED_KVIDEOCELLFRAME_H
#define KSHARED_KVIDEOCELLFRAME_H

#include "kshared/kbasevideoframe.h"
#include "kshared/kshared_global.h"
#include "kshared/kvideo.h"

#include <QFrame>
#include <QRectF>

namespace Ui {
class KSHARED__KVideoCellFrame;
}

namespace KSHARED {

// One cell of a camera wall: a video surface in a 4:3 box with the channel
// name under it. Keeps the camera record a page gave it and turns the
// overlay's buttons into signals that carry the record.
class KSHARED_EXPORT KVideoCellFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KVideoCellFrame(KBaseVideoFrame::MonitorLevel level, QWidget *parent = nullptr);
    ~KVideoCellFrame() override;

    void setVideoInfo(const KVideo &video);
    void disconnectPlay();
    void updateMaskMonitorLevel(KBaseVideoFrame::MonitorLevel level);
    void setMaskCanBeShow(bool can);
    KVideo &vedioInfor();
    QRectF getVedioRect();
    void resizeVideoWt(const QSize &size);

    KBaseVideoFrame *videoFrame() const;
    QLabel *channelLabel() const;

signals:
    void signalMax(const KVideo &video);
    void signalNormal();
    void signalAddToImportentList(const KVideo &video);
    void signalRemoveFromImportentList(const KVideo &video);

private slots:
    void slotMax();
    void slotAddToImportentList();
    void slotRemoveFromImportentList();
    void slotUpdateVideoPos();
    void slotUpdateVideoShow();
    void slotUpdateVideoHide();
    void slotGotoSingleModel();
    void slotBackFromSingleModel();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void init();
    void connectSignalsAndSlots();

    ::Ui::KSHARED__KVideoCellFrame *ui;
    KVideo video;
    KBaseVideoFrame::MonitorLevel monitorLevel;
    bool maskCanBeShow = true;
};

} // namespace KSHARED

#endif
