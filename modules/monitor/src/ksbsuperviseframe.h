#ifndef KMODMONITOR_KSBSUPERVISEFRAME_H
#define KMODMONITOR_KSBSUPERVISEFRAME_H

#include "kshared/kvtabbaseframe.h"

namespace KMODMONITOR {

// The "monitor#schoolbus_supervise" tab page. Its bus list, travels, trip
// map and positions pages are not here yet: the page stays empty.
class KSBSuperviseFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseFrame(QWidget *parent = nullptr);
    ~KSBSuperviseFrame() override;

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
};

} // namespace KMODMONITOR

#endif
