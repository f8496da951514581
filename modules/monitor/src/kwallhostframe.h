#ifndef KMODMONITOR_KWALLHOSTFRAME_H
#define KMODMONITOR_KWALLHOSTFRAME_H

#include "kshared/kvtabbaseframe.h"

#include <QString>

class QHBoxLayout;

namespace KSHARED {
class KBaseFullScreenFrame;
}

namespace KMODMONITOR {

// A tab page that hosts one camera wall while the wall is not full screen.
// A subclass hands its wall over with attachWall() from its constructor.
class KWallHostFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KWallHostFrame(QWidget *parent = nullptr);
    // Gives the wall back before the page goes.
    ~KWallHostFrame() override;

public slots:
    void slotShowMonitorWts();
    void slotRemoveMonitorWts();

protected:
    // `logName` names the wall in the debug log; empty logs nothing.
    void attachWall(KSHARED::KBaseFullScreenFrame &wall, const QString &logName = QString());

    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    QHBoxLayout *m_layout = nullptr;
    KSHARED::KBaseFullScreenFrame *m_wall = nullptr;
    QString m_logName;
};

} // namespace KMODMONITOR

#endif
