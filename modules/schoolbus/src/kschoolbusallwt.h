#ifndef KMODSCHOOLBUS_KSCHOOLBUSALLWT_H
#define KMODSCHOOLBUS_KSCHOOLBUSALLWT_H

#include "kshared/krequestguard.h"
#include "kshared/ktabbaseframe.h"

#include <QByteArray>
#include <QString>

namespace KSHARED {
class KComboBox;
class KPushButton;
}

namespace KMODSCHOOLBUS {

class KSchoolBusVediosFrame;

namespace Ui {
class KSchoolBusAllWt;
}

// The camera list page of the school-bus wall: city, county and kindergarten
// filters, "确定", the split choice and the camera grid. The grid has cells
// only while the page is visible: every show rebuilds them and asks for
// page 1, every hide deletes them (and stops their streams).
//
// Region and kindergarten replies are matched to the latest request of their
// kind; an earlier one that arrives late is dropped. Only a good reply to the
// latest kindergarten request fills the kindergarten combo, so no
// kindergarten appears twice.
class KSchoolBusAllWt : public KSHARED::KTabBaseFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusAllWt(QWidget *parent = nullptr);
    ~KSchoolBusAllWt() override;

    KSchoolBusVediosFrame *videosFrame() const;
    KSHARED::KComboBox *cityCombo() const;
    KSHARED::KComboBox *countyCombo() const;
    KSHARED::KComboBox *gartenCombo() const;
    KSHARED::KComboBox *splitCombo() const;
    KSHARED::KPushButton *sureButton() const;

public slots:
    void slotCityChanged(const QString &text);
    void slotCountryChanged(const QString &text);
    void slotFindCityRequestBack(const QByteArray &content);
    void slotFindCountyRequestBack(const QByteArray &content);
    void slotFindGartenRequestBack(const QByteArray &content);
    void slotRefindVideo();
    void slotSplitCountChanged();
    void slotPageChanged(int page);
    void slotFrameShow();
    void slotFrameHide();

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void requestCities();
    void requestCounties(const QString &city);
    void requestGartens(const QString &county);
    void requestVideoPage(int page);
    void clearCounties();
    int splitCount() const;

    Ui::KSchoolBusAllWt *ui;
    // Each filter's choices asked replace those asked before them.
    KSHARED::KRequestGuard m_cityRequests;
    KSHARED::KRequestGuard m_countyRequests;
    KSHARED::KRequestGuard m_gartenRequests;
};

} // namespace KMODSCHOOLBUS

#endif
