#ifndef KMODSCHOOLBUS_KSCHOOLBUSLOCATIONFRAME_H
#define KMODSCHOOLBUS_KSCHOOLBUSLOCATIONFRAME_H

#include "kshared/kmapwebpage.h"
#include "kshared/krequestguard.h"
#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QResizeEvent;
class QWebEngineView;

namespace KMODSCHOOLBUS {

namespace Ui {
class KSchoolBusLocationFrame;
class KSchoolBusLocationFrameMask;
}

// The "schoolbus#location" tab page: a kindergarten's buses as lettered
// markers on the map page "qrc:/file/current.html", refreshed on "刷新" or
// "查询", and the driver alarm records of the kindergarten (and bus) in a
// second view. A button bar floats over the map's top-right corner.
class KSchoolBusLocationFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusLocationFrame(QWidget *parent = nullptr);
    ~KSchoolBusLocationFrame() override;

    QWebEngineView *webView() const;
    QWidget *buttonBar() const { return m_mask; }

    // InitData runs at once and again after this delay, for a page whose
    // marker list was not ready the first time. Tests shorten it.
    static constexpr int kSecondCallDelayMs = 1000;
    static int secondCallDelayMs();
    static void setSecondCallDelayMs(int ms);

public slots:
    void slotRequestGartenBack(const QByteArray &content);
    void slotGartenSelectChanged(const QString &text);
    void slotButtonRefresh();
    void slotRequestBusLocationBack(const QByteArray &content);
    void slotWebPageLoadFinished(bool bok);
    void requestAlarms();
    void slotRequesAlarmBack(const QByteArray &content);
    void slotRequestByKidBack(const QByteArray &content);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void init();
    // The chosen kindergarten's id as the "kid" field carries it; empty when
    // none (or no usable id, below 1) is chosen.
    QString currentKid() const;
    // The chosen bus's plate number; empty for the placeholder.
    QString currentPlate() const;
    void placeButtonBar();
    void clearBuses();
    void showMarkers(const QString &json);

    Ui::KSchoolBusLocationFrame *ui;
    QWidget *m_mask = nullptr;
    Ui::KSchoolBusLocationFrameMask *m_maskUi;
    // A kindergarten chosen replaces the plates asked for the one before; a
    // refresh replaces the positions, an alarm list the alarms asked before.
    KSHARED::KRequestGuard m_plateRequests;
    KSHARED::KRequestGuard m_locationRequests;
    KSHARED::KRequestGuard m_alarmRequests;
    // The second InitData of the latest positions; a newer reply restarts
    // it with its own call, so older positions never come back.
    // The positions are handed to the map now and once more a moment later.
    std::unique_ptr<KSHARED::KMapPage::RepeatedCall> m_mapCall;
};

} // namespace KMODSCHOOLBUS

#endif
