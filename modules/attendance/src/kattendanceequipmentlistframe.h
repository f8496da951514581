#ifndef KMODATTENDANCE_KATTENDANCEEQUIPMENTLISTFRAME_H
#define KMODATTENDANCE_KATTENDANCEEQUIPMENTLISTFRAME_H

#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

namespace KSHARED {
class KComboBox;
class KPageWt;
class KPushButton;
class KTableWidget;
} // namespace KSHARED

namespace MODATTENDANCE {

// Which kindergartens have attendance devices, paged, with a kindergarten
// filter and a "查看详情" button per row that opens the devices.
class KAttendanceEquipmentListFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KAttendanceEquipmentListFrame(QWidget *parent = nullptr);
    ~KAttendanceEquipmentListFrame() override;

signals:
    void signalDetailGarten(int kid, const QString &title);

public slots:
    void slotButtonSearch();
    void slotRequestGartenBack(const QByteArray &bytes);
    void slotRequestListGartenBack(const QByteArray &bytes);
    void slotDetailButtonClicked();
    void slotPageChanged(int page);

protected:
    void firstEnterIntoFrame() override;

private:
    void search(int page);

    KSHARED::KComboBox *m_cbGarten;
    KSHARED::KPushButton *m_buttonSearch;
    KSHARED::KTableWidget *m_table;
    KSHARED::KPageWt *m_pager;
    // A search or page asked replaces the one asked before it.
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace MODATTENDANCE

#endif
