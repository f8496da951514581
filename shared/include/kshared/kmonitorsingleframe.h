#ifndef KSHARED_KMONITORSINGLEFRAME_H
#define KSHARED_KMONITORSINGLEFRAME_H

#include "kshared/kbasefullscreenframe.h"
#include "kshared/kshared_global.h"
#include "kshared/ksingleton.h"
#include "kshared/kvideo.h"

namespace Ui {
class KSHARED__KMonitorSingleFrame;
}

namespace KSHARED {

class KBaseVideoFrame;
class KMonitorSingleData;
class KMonitorSingleMaskFrame;

// The single-camera view the client shell shows full screen: fetches the
// camera at a position of a camera list as a page of one, plays it, and
// steps to the previous or next camera of the list.
class KSHARED_EXPORT KMonitorSingleFrame : public KBaseFullScreenFrame,
                                           public KSingleton<KMonitorSingleFrame>
{
    Q_OBJECT
    friend class KSingleton<KMonitorSingleFrame>;

public:
    // nVideoVersion 1: kindergarten camera list, 2: area or bus camera list;
    // url with "%1" for the server; index from 1; kid may be empty.
    void setItemInfo(int nVideoVersion, const QString &url, int index, const QString &kid);

    KBaseVideoFrame *videoFrame() const;
    KMonitorSingleMaskFrame *maskFrame() const { return m_maskFrame; }
    KMonitorSingleData *data() const { return m_data; }

signals:
    void signalQuitFullScreen();
    void signalNext();
    void signalPrev();

private slots:
    void slotQuitFullScreen();
    void slotShowPrevVideoButtonClicked();
    void slotShowNextVideoButtonClicked();
    void slotVideoShow(KVideo video, bool hasPrev, bool hasNext);

protected:
    void enterEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void quitFullScreen() override;

private:
    explicit KMonitorSingleFrame(QWidget *parent = nullptr);
    ~KMonitorSingleFrame() override;
    void init();
    void placeMask();

    ::Ui::KSHARED__KMonitorSingleFrame *ui;
    KMonitorSingleMaskFrame *m_maskFrame;
    KMonitorSingleData *m_data;
};

} // namespace KSHARED

extern template class KSHARED::KSingleton<KSHARED::KMonitorSingleFrame>;

#endif
