#ifndef KSHARED_KWALLHOSTFRAME_H
#define KSHARED_KWALLHOSTFRAME_H

#include "kshared/kshared_global.h"
#include "kshared/kvtabbaseframe.h"

#include <QString>

class QHBoxLayout;

namespace KSHARED {

class KBaseFullScreenFrame;

// A tab page that hosts one camera wall container while the wall is not full
// screen: it takes the wall back when the wall leaves full screen and lets it
// go when the wall asks for full screen. A subclass hands its wall over with
// attachWall() from its constructor. Gives the wall back before it goes.
class KSHARED_EXPORT KWallHostFrame : public KVTabBaseFrame
{
    Q_OBJECT

public:
    // `marker` is the dynamic property the style sheets select the page by.
    explicit KWallHostFrame(QWidget *parent = nullptr, const char *marker = "KMonitorFrame");
    ~KWallHostFrame() override;

    KBaseFullScreenFrame *wall() const { return m_wall; }

public slots:
    void slotShowMonitorWts();
    void slotRemoveMonitorWts();

protected:
    // `logName` names the wall in the debug log; empty logs nothing.
    void attachWall(KBaseFullScreenFrame &wall, const QString &logName = QString());

    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    QHBoxLayout *m_layout = nullptr;
    KBaseFullScreenFrame *m_wall = nullptr;
    QString m_logName;
};

} // namespace KSHARED

#endif
