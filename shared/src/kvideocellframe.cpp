/*
 * Shows one video with its channel name below it and stands between the player widget and the
 * screens that use the cell. setVideoInfo stores the item and starts playback; requests from the
 * player are sent on as the cell's own signals, mostly with that stored item attached. The
 * player's mask is shown only through slotUpdateVideoShow, which tests maskCanBeShow, while hiding
 * it is unconditional. Show and hide events, setMaskCanBeShow and the single-model slots all go
 * through that pair.
 */
#include "kshared/kvideocellframe.h"

#include "kshared/kfun.h"
#include "kshared/ksharedsignals.h"
#include "ui_kvideocellframe.h"

#include <QDebug>

namespace KSHARED {

KVideoCellFrame::KVideoCellFrame(KBaseVideoFrame::MonitorLevel level, QWidget *parent)
    : QFrame(parent)
    , ui(new ::Ui::KSHARED__KVideoCellFrame)
    , monitorLevel(level)
{
    ui->setupUi(this);
    // Texts from the server are shown as they are, never as markup.
    ui->labChannelName->setTextFormat(Qt::PlainText);
    ui->videoFrame->setMonitorLevel(level);
    init();
}

KVideoCellFrame::~KVideoCellFrame()
{
    qDebug() << "video cell gone:" << ui->labChannelName->text();
    // Playback stops while ui still exists, since disconnectPlay reaches the label and the player
    // through it. The log line stands before it because the call clears the name.
    disconnectPlay();
    ui->labChannelName->setText(QString());
    delete ui;
}

void KVideoCellFrame::init()
{
    setMouseTracking(true);
    video = KVideo();
    connectSignalsAndSlots();
}

void KVideoCellFrame::connectSignalsAndSlots()
{
    // A child widget gets no move event when its window moves, so this shared signal is what makes
    // the player update its position.
    connect(&KSingleton<KSharedSignals>::_instance(), &KSharedSignals::signalMainFrameMoved, this,
            &KVideoCellFrame::slotUpdateVideoPos);
    connect(ui->videoFrame, &KBaseVideoFrame::signalMax, this, &KVideoCellFrame::slotMax);
    connect(ui->videoFrame, &KBaseVideoFrame::signalNormal, this, &KVideoCellFrame::signalNormal);
    connect(ui->videoFrame, &KBaseVideoFrame::signalAddToImportentList, this,
            &KVideoCellFrame::slotAddToImportentList);
    connect(ui->videoFrame, &KBaseVideoFrame::signalRemoveFromImportentList, this,
            &KVideoCellFrame::slotRemoveFromImportentList);
}

KBaseVideoFrame *KVideoCellFrame::videoFrame() const
{
    return ui->videoFrame;
}

QLabel *KVideoCellFrame::channelLabel() const
{
    return ui->labChannelName;
}

void KVideoCellFrame::setVideoInfo(const KVideo &v)
{
    video = v;
    ui->labChannelName->setText(video.channelName);
    ui->labChannelName->setToolTip(PlainToolTip(video.channelName));
    // Only a ShowNormal cell takes its level from the item: evrId 0 gives UnImportant, evrId 5
    // gives InImportant. Other cells keep the level they have.
    if (monitorLevel == KBaseVideoFrame::ShowNormal) {
        ui->videoFrame->setMonitorLevel(video.evrId <= 0 ? KBaseVideoFrame::UnImportant
                                                         : KBaseVideoFrame::InImportant);
    }
    const int r = ui->videoFrame->connectPlay(video.url, video.channelNo);
    // The address may carry a token: only its scheme goes to the log.
    qDebug() << "video cell:" << video.channelName << video.url.section(QLatin1Char(':'), 0, 0)
             << r;
}

// The stored item stays, so vedioInfor still returns the last video after playback has stopped.
void KVideoCellFrame::disconnectPlay()
{
    ui->labChannelName->setText(QString());
    ui->videoFrame->disconnectPlay();
}

// monitorLevel keeps the constructor's value, so in a ShowNormal cell the next setVideoInfo
// chooses the level from evrId again.
void KVideoCellFrame::updateMaskMonitorLevel(KBaseVideoFrame::MonitorLevel level)
{
    ui->videoFrame->setMonitorLevel(level);
    ui->videoFrame->updateButtonOpStatus();
}

void KVideoCellFrame::setMaskCanBeShow(bool can)
{
    // Set before the call below, because slotUpdateVideoShow tests it.
    maskCanBeShow = can;
    if (can)
        slotUpdateVideoShow();
    else
        slotUpdateVideoHide();
}

KVideo &KVideoCellFrame::vedioInfor()
{
    return video;
}

// Gives the largest 4:3 rectangle centred in the space above the label, or an empty one when no
// space is left. With 400 x 240 free, 960 < 1200, so the height limits it: 320 x 240 at x = 40.
// With 320 x 300 free the width limits it: 320 x 240 at y = 30.
QRectF KVideoCellFrame::getVedioRect()
{
    const int w = width();
    const int h = height() - (ui->labChannelName->height() + 10);
    if (w <= 0 || h <= 0)
        return QRectF();
    if (4 * h < 3 * w) {
        const double vw = 4.0 * h / 3.0;
        return QRectF((w - vw) / 2.0, 0, vw, h);
    }
    const double vh = 3.0 * w / 4.0;
    return QRectF(0, (h - vh) / 2.0, w, vh);
}

void KVideoCellFrame::resizeVideoWt(const QSize &size)
{
    // A fixed size also binds setGeometry, so later resize events move the player but no longer
    // change its size.
    ui->videoFrame->setFixedSize(size);
}

void KVideoCellFrame::slotMax()
{
    emit signalMax(video);
    emit KSingleton<KSharedSignals>::_instance().signalMainTabFrameHide();
}

void KVideoCellFrame::slotAddToImportentList()
{
    if (!video.kindergartenName.isEmpty())
        emit signalAddToImportentList(video);
}

void KVideoCellFrame::slotRemoveFromImportentList()
{
    if (!video.kindergartenName.isEmpty())
        emit signalRemoveFromImportentList(video);
}

void KVideoCellFrame::slotUpdateVideoPos()
{
    ui->videoFrame->updateVideoPos();
}

void KVideoCellFrame::slotUpdateVideoShow()
{
    if (maskCanBeShow)
        ui->videoFrame->updateMaskVisible(true);
}

void KVideoCellFrame::slotUpdateVideoHide()
{
    ui->videoFrame->updateMaskVisible(false);
}

void KVideoCellFrame::slotGotoSingleModel()
{
    // Cleared so that a show event in single mode cannot bring the mask back;
    // slotBackFromSingleModel sets it again.
    maskCanBeShow = false;
    slotUpdateVideoHide();
}

void KVideoCellFrame::slotBackFromSingleModel()
{
    maskCanBeShow = true;
    slotUpdateVideoShow();
}

void KVideoCellFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    const QRect r = getVedioRect().toRect();
    ui->videoFrame->setGeometry(r);
    // The label follows the picture, not the lower edge of the cell. A picture 240 high at y = 0
    // has bottom() 239, so the label starts at 249.
    ui->labChannelName->setGeometry(0, r.bottom() + 10, width(), 20);
}

void KVideoCellFrame::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    slotUpdateVideoShow();
}

void KVideoCellFrame::hideEvent(QHideEvent *e)
{
    QFrame::hideEvent(e);
    slotUpdateVideoHide();
}

} // namespace KSHARED
