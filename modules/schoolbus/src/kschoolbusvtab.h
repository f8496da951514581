#ifndef KMODSCHOOLBUS_KSCHOOLBUSVTAB_H
#define KMODSCHOOLBUS_KSCHOOLBUSVTAB_H

#include "kshared/kwallhostframe.h"

namespace KMODSCHOOLBUS {

// A second tab page that can host the school-bus wall, with the same hand-over
// as KSchoolBusFrame. The module's tab bar does not use it.
class KSchoolBusVTab : public KSHARED::KWallHostFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusVTab(QWidget *parent = nullptr);
    ~KSchoolBusVTab() override;

public slots:
    void slotShowSchoolBusWts();
    void slotRemoveSchoolBusWts();
};

} // namespace KMODSCHOOLBUS

#endif
