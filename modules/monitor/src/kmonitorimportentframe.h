/*
 * Declares the important-list wall page on top of KMonitorWallFrame, which keeps the widget
 * pointers and does the requests, while this class reacts to count text from the grid and to the
 * manager button.
 */
#ifndef KMODMONITOR_KMONITORIMPORTENTFRAME_H
#define KMODMONITOR_KMONITORIMPORTENTFRAME_H

#include "kmonitorwallframe.h"

class QLabel;
class QResizeEvent;

namespace KSHARED {
class KPushButton;
}

namespace KMODMONITOR {

namespace Ui {
class KMonitorImportentFrame;
}

// The cameras on the user's important list, with their counts and the
// button that opens the important-area dialog.
class KMonitorImportentFrame : public KMonitorWallFrame
{
    Q_OBJECT
public:
    explicit KMonitorImportentFrame(QWidget *parent = nullptr);
    ~KMonitorImportentFrame() override;

    QLabel *importentCountLabel() const { return labImportentCount; }
    QLabel *importentAreaCountLabel() const { return labImportentAreaCount; }
    KSHARED::KPushButton *managerButton() const { return buttonManager; }

public slots:
    void slotCountComming(const QString &content);
    void slotManagerAreaButton();

protected:
    void firstEnterIntoFrame() override;
    void leaveFromFrame() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();
    // Runs the base version first, then adds this page's own two connects.
    void connectSignalsAndSlots();

    // Owned here: created in the constructor and deleted in the destructor.
    Ui::KMonitorImportentFrame *ui;
};

} // namespace KMODMONITOR

#endif
