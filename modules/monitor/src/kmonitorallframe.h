/*
 * Declares a camera wall with its own form on top of KMonitorWallFrame.
 */
#ifndef KMODMONITOR_KMONITORALLFRAME_H
#define KMODMONITOR_KMONITORALLFRAME_H

#include "kmonitorwallframe.h"

namespace KMODMONITOR {

namespace Ui {
class KMonitorAllFrame;
}

// All cameras of one kindergarten.
class KMonitorAllFrame : public KMonitorWallFrame
{
    Q_OBJECT
public:
    explicit KMonitorAllFrame(QWidget *parent = nullptr);
    ~KMonitorAllFrame() override;

protected:
    void firstEnterIntoFrame() override;

private:
    void init();

    // Owned here: created in the constructor, deleted in the destructor.
    Ui::KMonitorAllFrame *ui;
};

} // namespace KMODMONITOR

#endif
