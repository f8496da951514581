#ifndef KSHARED_KMONITORSINGLEMASKFRAME_H
#define KSHARED_KMONITORSINGLEMASKFRAME_H

#include <QFrame>

namespace Ui {
class KSHARED__KMonitorSingleMaskFrame;
}

class QLabel;

namespace KSHARED {

class KPushButton;

// The overlay of the single-camera view: the channel name and the buttons to
// the previous and next camera, in a translucent top-level window.
class KMonitorSingleMaskFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KMonitorSingleMaskFrame(QWidget *parent = nullptr);
    ~KMonitorSingleMaskFrame() override;

    void setChannelName(const QString &name);
    void setButtonsEnabled(bool prev, bool next);

    KPushButton *prevButton() const;
    KPushButton *nextButton() const;
    QLabel *channelNameLabel() const;

signals:
    void signalNext();
    void signalPrev();

protected:
    bool event(QEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void updateShape();

    ::Ui::KSHARED__KMonitorSingleMaskFrame *ui;
};

} // namespace KSHARED

#endif
