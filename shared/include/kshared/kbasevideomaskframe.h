#ifndef KSHARED_KBASEVIDEOMASKFRAME_H
#define KSHARED_KBASEVIDEOMASKFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>

namespace Ui {
class KSHARED__KBaseVideoMaskFrame;
}

namespace KSHARED {

class KPushButton;

// The buttons over a live video: a translucent, frameless, always-on-top
// tool window without parent that the video surface keeps over itself. The
// importance button sits top right, the maximise/restore button bottom right
// (shown only while the mouse is over the video). It only reports clicks.
class KSHARED_EXPORT KBaseVideoMaskFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KBaseVideoMaskFrame(QWidget *parent = nullptr);
    ~KBaseVideoMaskFrame() override;

    // Empty: importance button hidden; otherwise shown with that icon.
    void setButtonOpIcon(const QString &icon);
    void setButtonMaxIcon(const QString &icon);
    void setCellInfoInited(bool inited);
    bool cellInfoInited() const { return m_cellInfoInited; }
    // Only while a camera is set.
    void setButtonImportentVisible(bool visible);
    void enterEvent();
    void leaveEvent();

    KPushButton *buttonImportentOp() const;
    KPushButton *buttonMax() const;

signals:
    void signalButtonMaxClicked();
    void signalButonOperClicked();

protected:
    bool event(QEvent *e) override;
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void init();
    void connectSignalsAndSlots();
    void updateShape();

    ::Ui::KSHARED__KBaseVideoMaskFrame *ui;
    bool m_cellInfoInited = false;
};

} // namespace KSHARED

#endif
