#ifndef KMODMONITOR_KSBSUPERVISELISTFRAME_H
#define KMODMONITOR_KSBSUPERVISELISTFRAME_H

#include "kbusrecords.h"

#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

namespace KMODMONITOR {

class KBusDetailButton;

namespace Ui {
class KSBSuperviseListFrame;
}

// The root page of the bus supervision tab: buses filtered by kindergarten
// and device number, a "查看" button per bus, and "当前校车定位".
class KSBSuperviseListFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseListFrame(QWidget *parent = nullptr);
    ~KSBSuperviseListFrame() override;

signals:
    void signalShowDetail(int kid, const QString &deviceNo, const QString &title);
    void signalShowCurrent(int pageNum);

public slots:
    void slotRequestBusBack(const QByteArray &content);
    void slotRequestGartenBack(const QByteArray &content);
    void slotRequestByKidBack(const QByteArray &content);
    void slotGartenSelectChanged(const QString &text);
    void slotShowDetail();
    void slotButtonSearch();
    void slotButtonPositioning();

protected:
    void firstEnterIntoFrame() override;
    void enterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void requestGartens();
    void requestBus(int kid, int pageNum, const QString &deviceNo);
    void requestBusByKid(int kid);
    void setBusTable(const QList<_K_Bus_Item> &buses);
    KBusDetailButton *createDetailButton(int kid, const QString &deviceNo,
                                         const QString &deviceName);
    void setTableColumnWidths();

    Ui::KSBSuperviseListFrame *ui;
    // A search replaces the one before it; a kindergarten chosen replaces
    // the bus choices asked for the one before.
    KSHARED::KRequestGuard m_listRequests;
    KSHARED::KRequestGuard m_busChoiceRequests;
};

} // namespace KMODMONITOR

#endif
