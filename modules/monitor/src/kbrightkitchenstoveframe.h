#ifndef KMODMONITOR_KBRIGHTKITCHENSTOVEFRAME_H
#define KMODMONITOR_KBRIGHTKITCHENSTOVEFRAME_H

#include "kshared/kvtabbaseframe.h"

class QHBoxLayout;

namespace KMODMONITOR {

// The "monitor#birght_kitchen_stove" tab page: hosts the kitchen wall while it is not
// full screen.
class KBrightKitchenStoveFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KBrightKitchenStoveFrame(QWidget *parent = nullptr);
    // Gives the wall back before the page goes.
    ~KBrightKitchenStoveFrame() override;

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
