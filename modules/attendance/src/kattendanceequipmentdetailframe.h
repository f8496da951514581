#ifndef KMODATTENDANCE_KATTENDANCEEQUIPMENTDETAILFRAME_H
#define KMODATTENDANCE_KATTENDANCEEQUIPMENTDETAILFRAME_H

#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

namespace KSHARED {
class KPageWt;
class KTableWidget;
} // namespace KSHARED

namespace MODATTENDANCE {

// The attendance devices of one kindergarten, paged.
class KAttendanceEquipmentDetailFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KAttendanceEquipmentDetailFrame(QWidget *parent = nullptr);
    ~KAttendanceEquipmentDetailFrame() override;

    void setData(int kid, const QString &title);

public slots:
    void slotRequestDeviceBack(const QByteArray &bytes);
    void slotPageChanged(int page);

protected:
    void firstEnterIntoFrame() override;

private:
    int m_kid = -1;
    KSHARED::KTableWidget *m_table;
    KSHARED::KPageWt *m_pager;
    // A page asked replaces the one asked before it.
    KSHARED::KRequestGuard m_pageRequests;
};

} // namespace MODATTENDANCE

#endif
