/*
 * Shows one camera full screen, with an overlay window on top for its name and the previous and
 * next buttons. A button press goes from the overlay through this frame's own signals to the
 * paging object, which answers with signalVideoShow; the slot for it starts the video and updates
 * the overlay. The overlay is a separate top-level window without a parent, so this frame has to
 * place, show, hide and delete it itself.
 */
#include "kshared/kmonitorsingleframe.h"

#include "kmonitorsingledata.h"
#include "kmonitorsinglemaskframe.h"
#include "kshared/kbasevideoframe.h"
#include "kstackabove.h"
#include "ui_kmonitorsingleframe.h"

template class KSHARED::KSingleton<KSHARED::KMonitorSingleFrame>;

namespace KSHARED {

KMonitorSingleFrame::KMonitorSingleFrame(QWidget *parent)
    : KBaseFullScreenFrame(parent)
    , ui(nullptr)
    , m_maskFrame(new KMonitorSingleMaskFrame(nullptr))
    , m_data(new KMonitorSingleData(nullptr))
{
    ui = new ::Ui::KSHARED__KMonitorSingleFrame;
    ui->setupUi(this);
    init();
}

KMonitorSingleFrame::~KMonitorSingleFrame()
{
    // The paging object and the overlay were created with a null parent, so no widget tree deletes
    // them.
    delete m_data;
    delete m_maskFrame;
    delete ui;
}

void KMonitorSingleFrame::init()
{
    setProperty("KMonitorSingleFrame", true);
    ui->frame->setSingleVideoFrame();
    // The overlay stays hidden until showEvent has placed it over the video.
    m_maskFrame->hide();
    // The client shell raises its window when it shows this view full
    // screen, after the view showed its overlay.
    KeepAbove(m_maskFrame, ui->frame);
    connect(ui->frame, &KBaseVideoFrame::signalNormal, this,
            &KMonitorSingleFrame::slotQuitFullScreen);
    connect(m_maskFrame, &KMonitorSingleMaskFrame::signalPrev, this,
            &KMonitorSingleFrame::slotShowPrevVideoButtonClicked);
    connect(m_maskFrame, &KMonitorSingleMaskFrame::signalNext, this,
            &KMonitorSingleFrame::slotShowNextVideoButtonClicked);
    connect(m_data, &KMonitorSingleData::signalVideoShow, this, &KMonitorSingleFrame::slotVideoShow);
    connect(this, &KMonitorSingleFrame::signalNext, m_data, &KMonitorSingleData::slotNext);
    connect(this, &KMonitorSingleFrame::signalPrev, m_data, &KMonitorSingleData::slotPrev);
}

KBaseVideoFrame *KMonitorSingleFrame::videoFrame() const
{
    return ui->frame;
}

void KMonitorSingleFrame::setItemInfo(int nVideoVersion, const QString &url, int index,
                                      const QString &kid)
{
    m_data->setItemInfo(nVideoVersion, url, kid, index);
}

void KMonitorSingleFrame::quitFullScreen()
{
    update();
}

void KMonitorSingleFrame::slotQuitFullScreen()
{
    update();
}

void KMonitorSingleFrame::slotShowPrevVideoButtonClicked()
{
    slotQuitFullScreen();
    emit signalPrev();
}

void KMonitorSingleFrame::slotShowNextVideoButtonClicked()
{
    slotQuitFullScreen();
    emit signalNext();
}

void KMonitorSingleFrame::slotVideoShow(KVideo video, bool hasPrev, bool hasNext)
{
    ui->frame->connectPlay(video.url, video.channelNo);
    m_maskFrame->setChannelName(video.channelName);
    m_maskFrame->setButtonsEnabled(hasPrev, hasNext);
}

void KMonitorSingleFrame::placeMask()
{
    // A top-level window is positioned in screen coordinates, so the video's corner is mapped
    // first: a video at the corner of a window at (100, 50) puts the overlay at (100, 50), not at
    // (0, 0).
    const QPoint p = ui->frame->mapToGlobal(QPoint(0, 0));
    m_maskFrame->setGeometry(p.x(), p.y(), ui->frame->width(), ui->frame->height());
}

void KMonitorSingleFrame::resizeEvent(QResizeEvent *e)
{
    KBaseFullScreenFrame::resizeEvent(e);
    placeMask();
}

void KMonitorSingleFrame::showEvent(QShowEvent *e)
{
    KBaseFullScreenFrame::showEvent(e);
    placeMask();
    m_maskFrame->show();
}

void KMonitorSingleFrame::enterEvent(QEvent *e)
{
    KBaseFullScreenFrame::enterEvent(e);
    // The view may have moved without a resize since the last placement, and the overlay hides
    // itself when the pointer leaves it, so entering the view both places and shows it again.
    placeMask();
    m_maskFrame->show();
}

void KMonitorSingleFrame::hideEvent(QHideEvent *e)
{
    KBaseFullScreenFrame::hideEvent(e);
    // Without a parent the overlay would stay on the screen after the view is gone.
    m_maskFrame->hide();
}

} // namespace KSHARED
