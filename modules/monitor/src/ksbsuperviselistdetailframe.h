#ifndef KMODMONITOR_KSBSUPERVISELISTDETAILFRAME_H
#define KMODMONITOR_KSBSUPERVISELISTDETAILFRAME_H

#include "kbusrecords.h"

#include "kshared/kprogressivecontentframe.h"

namespace KMODMONITOR {

class KBusTravelsDetailButton;

namespace Ui {
class KSBSuperviseListDetailFrame;
}

// The travels of one bus, each with a "查看" button for its trip map.
class KSBSuperviseListDetailFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseListDetailFrame(QWidget *parent = nullptr);
    ~KSBSuperviseListDetailFrame() override;

    // The bus, before the first entry; the title is the breadcrumb's.
    void setParams(int kid, const QString &deviceNo, const QString &title);

signals:
    void signalShowDetail(int id);

public slots:
    void slotRequesTravelsBack(const QByteArray &content);
    void slotShowDetail();

protected:
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void requestTravels(int kid, const QString &deviceNo);
    void setTravelTable(const QList<_K_Bus_Travel_Item> &travels);
    KBusTravelsDetailButton *createTravelButton(int id);

    Ui::KSBSuperviseListDetailFrame *ui;
    int m_kid = -1;
    QString m_deviceNo;
};

} // namespace KMODMONITOR

#endif
