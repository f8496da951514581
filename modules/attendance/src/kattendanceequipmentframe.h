#ifndef KMODATTENDANCE_KATTENDANCEEQUIPMENTFRAME_H
#define KMODATTENDANCE_KATTENDANCEEQUIPMENTFRAME_H

#include "kattendancetabframe.h"

namespace MODATTENDANCE {

class KAttendanceEquipmentListFrame;

// The device list is entered as soon as the tab is built, so its requests
// go out before the user opens the tab.
class KAttendanceEquipmentFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceEquipmentFrame(QWidget *parent = nullptr);

public slots:
    void slotEquipmentDetail(int kid, const QString &title);

private:
    KAttendanceEquipmentListFrame *m_list;
};

} // namespace MODATTENDANCE

#endif
