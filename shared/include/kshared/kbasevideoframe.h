#ifndef KSHARED_KBASEVIDEOFRAME_H
#define KSHARED_KBASEVIDEOFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>
#include <QPointer>
#include <QRectF>

class QLabel;
class QMovie;
class QPaintEngine;

namespace Ui {
class KSHARED__KBaseVideoFrame;
}

namespace KSHARED {

class KBaseVideoMaskFrame;

// The one widget that puts a live stream on the screen: binds one player of
// the facade to its own native window. Shows the buffering animation until
// the facade reports video arriving (code 7), then asks the facade to render
// at its screen rectangle, again after every move, resize and show. Its
// buttons live in a separate overlay window (KBaseVideoMaskFrame).
class KSHARED_EXPORT KBaseVideoFrame : public QFrame
{
    Q_OBJECT

public:
    enum MonitorLevel {
        NoShowIcon = 0,
        ShowNormal = 1,
        UnImportant = 2,
        InImportant = 3,
        ShowInImportant = 4,
    };
    Q_ENUM(MonitorLevel)

    explicit KBaseVideoFrame(QWidget *parent = nullptr);
    ~KBaseVideoFrame() override;

    // Starts playing an address ("" or "null": the error picture); 0.
    int connectPlay(const QString &url, int channelNo);
    void disconnectPlay();
    void updateVideoPos();
    void updateMaskVisible(bool show);
    void updateButtonOpStatus();
    void setMonitorLevel(MonitorLevel level);
    MonitorLevel getMonitorLevel() const { return monitorLevel; }
    void setSingleVideoFrame();
    int onVideoDataState(int state);
    int onConnectState(int);
    int onConnectSmoothlyState(int);
    int onPlaybackProgressState(int, int, const char *);

    // What the frame is showing, for its users and tests.
    int currentPlayerId() const { return playerId; }
    int currentDataState() const { return dataState; }
    QLabel *warningLabel() const;
    KBaseVideoMaskFrame *mask() const { return maskFrame; }
    // True while the error picture (not the animation) is up.
    bool showsErrorPicture() const { return m_showsError; }

signals:
    void signalMax();
    void signalNormal();
    void signalAddToImportentList();
    void signalRemoveFromImportentList();
    void signalDataState(int state);

private slots:
    void slotButonOperClicked();
    void slotButtonMaxClicked();
    void slotUpdateDataState(int state);
    void slot_videoDataStateChanged(uint playerId, uint event, uint state);

protected:
    bool event(QEvent *e) override;
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    QPaintEngine *paintEngine() const override;

private:
    void repaintAfterTheEngine();
    void init();
    void connectSignalsAndSlots();
    void updateButtonMaxStatus();
    QRectF getPixmapRect(const QPixmap &pixmap);
    void showErrorPicture();
    void showBuffering();
    void clearWarning();
    void fitWarning();
    void releasePlayer();
    void placeVideo(bool showPlayer);
    void setVideoOwnsWindow(bool owns);

    ::Ui::KSHARED__KBaseVideoFrame *ui;
    KBaseVideoMaskFrame *maskFrame;
    MonitorLevel monitorLevel = NoShowIcon;
    bool singleFrame = false;
    bool maskDisabled = false;
    int dataState = 0;
    bool playRequested = false;
    int playerId = 0;
    QMovie *m_movie = nullptr;
    bool m_showsError = false;
};

} // namespace KSHARED

#endif
