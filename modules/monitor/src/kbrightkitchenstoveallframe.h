/*
 * Declares a camera wall that adds its own form and first-entry requests to what KMonitorWallFrame
 * provides.
 */
#ifndef KMODMONITOR_KBRIGHTKITCHENSTOVEALLFRAME_H
#define KMODMONITOR_KBRIGHTKITCHENSTOVEALLFRAME_H

#include "kmonitorwallframe.h"

namespace KMODMONITOR {

namespace Ui {
class KBrightKitchenStoveAllFrame;
}

// The kitchen cameras of one kindergarten; cells without buttons.
class KBrightKitchenStoveAllFrame : public KMonitorWallFrame
{
    Q_OBJECT
public:
    explicit KBrightKitchenStoveAllFrame(QWidget *parent = nullptr);
    ~KBrightKitchenStoveAllFrame() override;

protected:
    void firstEnterIntoFrame() override;

private:
    void init();

    // Owned here: created in the constructor, deleted in the destructor.
    Ui::KBrightKitchenStoveAllFrame *ui;
};

} // namespace KMODMONITOR

#endif
