#ifndef KMODMONITOR_KMONITORALLFRAME_H
#define KMODMONITOR_KMONITORALLFRAME_H

#include "kmonitorwallframe.h"

namespace KMODMONITOR {

// All cameras of one kindergarten.
class KMonitorAllFrame : public KMonitorWallFrame
{
    Q_OBJECT
public:
    explicit KMonitorAllFrame(QWidget *parent = nullptr);
    ~KMonitorAllFrame() override;

protected:
    void firstEnterIntoFrame() override;
};

} // namespace KMODMONITOR

#endif
