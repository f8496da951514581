#ifndef KMODMONITOR_KMONITORFRAME_H
#define KMODMONITOR_KMONITORFRAME_H

#include "kshared/kvtabbaseframe.h"

class QHBoxLayout;

namespace KMODMONITOR {

// The "monitor#video_list" tab page: hosts the campus wall while it is not
// full screen.
class KMonitorFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KMonitorFrame(QWidget *parent = nullptr);
    // Gives the wall back before the page goes.
    ~KMonitorFrame() override;

public slots:
    void slotShowMonitorWts();
    void slotRemoveMonitorWts();

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    QHBoxLayout *m_layout = nullptr;
};

} // namespace KMODMONITOR

#endif
