#include "kshared/kbasevideoframe.h"

#include "kshared/kbasevideomaskframe.h"
#include "kshared/kplayerfacade.h"
#include "kshared/ksharedinit.h"
#include "kstackabove.h"
#include "ui_kbasevideoframe.h"
#include "vkos/vkos_trace.h"

#include <QApplication>
#include <QDebug>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace KSHARED {

namespace {

// Report codes of event type 0.
constexpr int kVideoArriving = 7;

// Side of the buffering and error pictures where the frame has room.
constexpr int kWarningSide = 54;

bool isFailure(int state)
{
    // Connect failed or timed out, device limit, broken: the players never
    // reconnect by themselves, so the cell says so.
    return state >= 2 && state <= 4;
}

} // namespace

KBaseVideoFrame::KBaseVideoFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new ::Ui::KSHARED__KBaseVideoFrame)
    , maskFrame(new KBaseVideoMaskFrame(nullptr))
{
    setAttribute(Qt::WA_TranslucentBackground);
    ui->setupUi(this);
    init();
}

KBaseVideoFrame::~KBaseVideoFrame()
{
    playRequested = false;
    qDebug() << "video frame gone, player" << playerId;
    PlayerFacade().disconnect(playerId);
    delete maskFrame;
    delete ui;
}

void KBaseVideoFrame::init()
{
    qRegisterMetaType<uint32_t>("uint32_t");
    setProperty("KBaseVideoFrame", true);
    // The rows above and below the picture hold only room; a small frame
    // takes it back for the picture.
    for (QSpacerItem *row : {ui->horizontalSpacer_3, ui->horizontalSpacer_4})
        row->changeSize(row->sizeHint().width(), row->sizeHint().height(), QSizePolicy::Expanding,
                        QSizePolicy::Preferred);
    // The maximise button carries its picture from the start (the style's
    // border image alone is lost where the overlay cannot be translucent).
    updateButtonMaxStatus();
    // The overlay is a window of its own: it must stay above the window
    // this frame is in, also after that window raised itself.
    KeepAbove(maskFrame, this);
    connectSignalsAndSlots();
}

void KBaseVideoFrame::connectSignalsAndSlots()
{
    connect(maskFrame, &KBaseVideoMaskFrame::signalButtonMaxClicked, this,
            &KBaseVideoFrame::slotButtonMaxClicked);
    connect(maskFrame, &KBaseVideoMaskFrame::signalButonOperClicked, this,
            &KBaseVideoFrame::slotButonOperClicked);
    connect(this, &KBaseVideoFrame::signalDataState, this, &KBaseVideoFrame::slotUpdateDataState);
    connect(&KSingleton<KSharedInit>::_instance(), &KSharedInit::sig_videoDataStateChanged, this,
            &KBaseVideoFrame::slot_videoDataStateChanged);
}

QLabel *KBaseVideoFrame::warningLabel() const
{
    return ui->labelWarning;
}

int KBaseVideoFrame::connectPlay(const QString &url, int channelNo)
{
    playRequested = true;
    // Whatever was shown belongs to the camera before: no picture is shown
    // for the new one until its own player reports video.
    dataState = 0;
    setVideoOwnsWindow(false);
    if (url.isEmpty() || url == QLatin1String("null")) {
        // No address: the camera before must not go on playing under the
        // error picture.
        releasePlayer();
        showErrorPicture();
    } else {
        if (playerId != 0)
            PlayerFacade().disconnect(playerId);
        playerId = PlayerFacade().connect(url.toLocal8Bit().constData(), channelNo, 1);
        if (playerId == 0)
            showErrorPicture();
        else
            showBuffering();
    }
    maskFrame->setCellInfoInited(true);
    updateMaskVisible(true);
    updateButtonOpStatus();
    update();
    return 0;
}

void KBaseVideoFrame::disconnectPlay()
{
    playRequested = false;
    maskFrame->setCellInfoInited(false);
    updateMaskVisible(false);
    PlayerFacade().disconnect(playerId);
    PlayerFacade().hide(playerId);
    // A stopped frame is blank. Reports of the old player still on their
    // way (it fails or shows video as it closes) are not this frame's any
    // more, and its last picture must not stay frozen in the window.
    playerId = 0;
    dataState = 0;
    clearWarning();
    setVideoOwnsWindow(false);
    repaintAfterTheEngine();
}

void KBaseVideoFrame::releasePlayer()
{
    if (playerId == 0)
        return;
    PlayerFacade().disconnect(playerId);
    PlayerFacade().hide(playerId);
    playerId = 0;
}

void KBaseVideoFrame::clearWarning()
{
    if (m_movie) {
        ui->labelWarning->setMovie(nullptr);
        delete m_movie;
        m_movie = nullptr;
    }
    ui->labelWarning->clear();
    ui->labelWarning->setVisible(false);
    m_showsError = false;
}

void KBaseVideoFrame::showErrorPicture()
{
    clearWarning();
    fitWarning();
    ui->labelWarning->setPixmap(QPixmap(QStringLiteral(":/images/vedio_error.png")));
    ui->labelWarning->setVisible(true);
    m_showsError = true;
}

void KBaseVideoFrame::showBuffering()
{
    clearWarning();
    fitWarning();
    m_movie = new QMovie(QStringLiteral(":/images/buffering.gif"), QByteArray(), this);
    m_movie->setScaledSize(ui->labelWarning->minimumSize());
    ui->labelWarning->setMovie(m_movie);
    m_movie->start();
    ui->labelWarning->setVisible(true);
}

void KBaseVideoFrame::fitWarning()
{
    // The pictures are drawn at their own size (54 pixels) where the frame
    // has room, and smaller in the small cells of a wall split many ways,
    // so they are never cut.
    const QMargins m = ui->gridLayout->contentsMargins();
    const int room = qMin(width() - m.left() - m.right(), height() - m.top() - m.bottom());
    const int side = qBound(1, room, kWarningSide);
    if (ui->labelWarning->minimumSize() == QSize(side, side))
        return;
    ui->labelWarning->setFixedSize(side, side);
    ui->labelWarning->setScaledContents(side < kWarningSide);
    ui->gridLayout->activate();
    if (m_movie)
        m_movie->setScaledSize(QSize(side, side));
}

void KBaseVideoFrame::updateVideoPos()
{
    placeVideo(true);
}

void KBaseVideoFrame::placeVideo(bool showPlayer)
{
    const QPoint p = mapToGlobal(QPoint(0, 0));
    if (showPlayer && playerId != 0 && dataState == kVideoArriving) {
        vkos::viewTrace("cell", "player %d shown in window %llx at %d,%d %dx%d", playerId,
                        static_cast<unsigned long long>(winId()), p.x(), p.y(), width(),
                        height());
        PlayerFacade().show(playerId, reinterpret_cast<void *>(winId()), p.x(), p.y(),
                            p.x() + width(), p.y() + height());
    }
    maskFrame->setGeometry(p.x(), p.y(), width(), height());
}

void KBaseVideoFrame::updateMaskVisible(bool show)
{
    // A frame without a camera has no buttons to offer: its overlay stays
    // hidden, whoever asks.
    const bool visible = show && playRequested && !maskDisabled
        && QApplication::activeWindow() != nullptr;
    // On the way to hidden or stopped the player is not shown once more
    // just before it is hidden.
    placeVideo(show);
    maskFrame->setVisible(visible);
}

void KBaseVideoFrame::updateButtonOpStatus()
{
    QString icon;
    switch (monitorLevel) {
    case ShowInImportant:
        icon = QStringLiteral(":/images/vedio_remove.png");
        break;
    case InImportant:
        icon = QStringLiteral(":/images/vedio_importent.png");
        break;
    case UnImportant:
        icon = QStringLiteral(":/images/vedio_add.png");
        break;
    default:
        break;
    }
    maskFrame->setButtonOpIcon(icon);
}

void KBaseVideoFrame::updateButtonMaxStatus()
{
    maskFrame->setButtonMaxIcon(singleFrame ? QStringLiteral(":/images/vedio_normal.png")
                                            : QStringLiteral(":/images/vedio_max.png"));
}

void KBaseVideoFrame::setMonitorLevel(MonitorLevel level)
{
    monitorLevel = level;
}

void KBaseVideoFrame::setSingleVideoFrame()
{
    maskFrame->setButtonImportentVisible(true);
    singleFrame = true;
    maskDisabled = true;
    updateButtonMaxStatus();
}

int KBaseVideoFrame::onVideoDataState(int state)
{
    emit signalDataState(state);
    return 0;
}

int KBaseVideoFrame::onConnectState(int)
{
    return 0;
}

int KBaseVideoFrame::onConnectSmoothlyState(int)
{
    return 0;
}

int KBaseVideoFrame::onPlaybackProgressState(int, int, const char *)
{
    return 0;
}

void KBaseVideoFrame::slotButonOperClicked()
{
    qDebug() << "importance button, level" << monitorLevel;
    if (monitorLevel == ShowInImportant)
        emit signalRemoveFromImportentList();
    else if (monitorLevel == UnImportant)
        emit signalAddToImportentList();
    else
        qDebug() << "not importent list view && in importentList. do nothing.";
}

void KBaseVideoFrame::slotButtonMaxClicked()
{
    if (singleFrame)
        emit signalNormal();
    else
        emit signalMax();
}

void KBaseVideoFrame::slotUpdateDataState(int state)
{
    vkos::viewTrace("cell", "player %d reports state %d", playerId, state);
    dataState = state;
    if (state == kVideoArriving) {
        ui->labelWarning->setVisible(false);
        setVideoOwnsWindow(true);
        updateVideoPos();
        return;
    }
    setVideoOwnsWindow(false);
    if (isFailure(state)) {
        // The stream ended: the engine's view would keep its last picture
        // on the window, frozen, over the error picture.
        PlayerFacade().hide(playerId);
        showErrorPicture();
        repaintAfterTheEngine();
    } else if (!m_movie)
        showBuffering();
    else
        ui->labelWarning->setVisible(true);
}

void KBaseVideoFrame::repaintAfterTheEngine()
{
    update();
    // The engine drops its view on its own render thread, after drawing
    // the pictures it had queued; on a busy machine that is after the
    // repaint above, so the window is painted again once it surely is
    // (unless a new player draws into it by then).
    const int player = playerId;
    for (int ms : {100, 500, 2000, 5000}) {
        QTimer::singleShot(ms, this, [this, player] {
            if (playerId == player && !testAttribute(Qt::WA_PaintOnScreen))
                repaint();
        });
    }
}

void KBaseVideoFrame::slot_videoDataStateChanged(uint id, uint event, uint state)
{
    if (playerId == 0 || id != static_cast<uint>(playerId) || event != 0)
        return;
    onVideoDataState(static_cast<int>(state));
}

void KBaseVideoFrame::setVideoOwnsWindow(bool owns)
{
    // While the player renders into this window Qt must not draw into it:
    // painting goes "on screen" with no engine, which draws nothing and
    // keeps the window out of the backing store's flushes.
    if (testAttribute(Qt::WA_PaintOnScreen) != owns)
        setAttribute(Qt::WA_PaintOnScreen, owns);
}

QPaintEngine *KBaseVideoFrame::paintEngine() const
{
    if (testAttribute(Qt::WA_PaintOnScreen))
        return nullptr;
    return QFrame::paintEngine();
}

bool KBaseVideoFrame::event(QEvent *e)
{
    return QFrame::event(e);
}

void KBaseVideoFrame::enterEvent(QEvent *e)
{
    QFrame::enterEvent(e);
    maskFrame->enterEvent();
}

void KBaseVideoFrame::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    maskFrame->leaveEvent();
}

void KBaseVideoFrame::paintEvent(QPaintEvent *e)
{
    if (testAttribute(Qt::WA_PaintOnScreen))
        return;
    {
        // The frame is translucent, so Qt draws no background for it and
        // its parent would show through: the style sheet's background
        // (black in the single view) is drawn here while no video owns the
        // window.
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        if (!playRequested || dataState != 0)
            return;
        const QPixmap pixmap(QStringLiteral(":/images/vedio_background.png"));
        painter.drawPixmap(getPixmapRect(pixmap), pixmap, QRectF(pixmap.rect()));
    }
    QFrame::paintEvent(e);
}

QRectF KBaseVideoFrame::getPixmapRect(const QPixmap &pixmap)
{
    QRectF r(rect());
    const int pw = pixmap.width(), ph = pixmap.height();
    const int fw = width(), fh = height();
    if (pw > 0 && ph > 0 && fw > 0 && fh > 0) {
        if (qint64(pw) * fh < qint64(fw) * ph) {
            const double w = double(pw) * fh / ph;
            r = QRectF((fw - w) / 2.0, 0, w, fh);
        } else {
            const double h = double(ph) * fw / pw;
            r = QRectF(0, (fh - h) / 2.0, fw, h);
        }
    }
    return r;
}

void KBaseVideoFrame::moveEvent(QMoveEvent *e)
{
    QFrame::moveEvent(e);
    updateVideoPos();
}

void KBaseVideoFrame::resizeEvent(QResizeEvent *e)
{
    vkos::viewTrace("cell", "resized to %dx%d", e->size().width(), e->size().height());
    if (e->spontaneous() && !isWindow() && e->oldSize().isValid()) {
        // Only the engine sizes this window behind Qt's back: it sizes it
        // to the last rectangle it was given, which can come late, after
        // the frame got a new size (full screen) and its player was let go.
        // The frame keeps the size its parent gave it.
        vkos::viewTrace("cell", "window sized to %dx%d from outside, back to %dx%d",
                        e->size().width(), e->size().height(), e->oldSize().width(),
                        e->oldSize().height());
        resize(e->oldSize());
        return;
    }
    QFrame::resizeEvent(e);
    fitWarning();
    updateVideoPos();
}

void KBaseVideoFrame::showEvent(QShowEvent *e)
{
    vkos::viewTrace("cell", "shown");
    updateMaskVisible(true);
    QFrame::showEvent(e);
    // A frame shown in a new place gets its size from its layout just
    // after this event; show the picture again once that size is known, so
    // the player does not make its view at the old size first.
    QMetaObject::invokeMethod(this, &KBaseVideoFrame::updateVideoPos, Qt::QueuedConnection);
}

void KBaseVideoFrame::hideEvent(QHideEvent *e)
{
    vkos::viewTrace("cell", "hidden, player %d hidden", playerId);
    updateMaskVisible(false);
    PlayerFacade().hide(playerId);
    QFrame::hideEvent(e);
}

} // namespace KSHARED
