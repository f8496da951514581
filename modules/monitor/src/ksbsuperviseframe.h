#ifndef KMODMONITOR_KSBSUPERVISEFRAME_H
#define KMODMONITOR_KSBSUPERVISEFRAME_H

#include "kshared/kvtabbaseframe.h"

namespace KSHARED {
class KProgressiveFrame;
}

namespace KMODMONITOR {

class KSBSuperviseListFrame;

namespace Ui {
class KSBSuperviseFrame;
}

// The "monitor#schoolbus_supervise" tab page: a drill-down stack from the
// bus list to a bus's travels, a travel's trip map, or the current positions.
class KSBSuperviseFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseFrame(QWidget *parent = nullptr);
    ~KSBSuperviseFrame() override;

    KSBSuperviseListFrame *listFrame() const { return m_listFrame; }
    KSHARED::KProgressiveFrame *stack() const;

public slots:
    void slotShowBusDetail(int kid, const QString &deviceNo, const QString &title);
    void slotShowBusTravelsDetail(int id);
    void slotShowCurrent(int pageNum);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();

    KSBSuperviseListFrame *m_listFrame = nullptr;
    Ui::KSBSuperviseFrame *ui;
};

} // namespace KMODMONITOR

#endif
