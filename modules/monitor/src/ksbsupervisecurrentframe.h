#ifndef KMODMONITOR_KSBSUPERVISECURRENTFRAME_H
#define KMODMONITOR_KSBSUPERVISECURRENTFRAME_H

#include "kshared/kprogressivecontentframe.h"
#include "kshared/kmapwebpage.h"
#include "kshared/krequestguard.h"

#include <QString>

#include <memory>

class QWebEngineView;

namespace KMODMONITOR {

namespace Ui {
class KSBSuperviseCurrentFrame;
}

// Where the buses are now: lettered markers and a list on the map page
// "qrc:/file/current.jsp", asked for when the page has loaded and on "刷新".
class KSBSuperviseCurrentFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseCurrentFrame(int pageNum, QWidget *parent = nullptr);
    ~KSBSuperviseCurrentFrame() override;

    int pageNum() const { return m_pageNum; }
    QWebEngineView *webView() const;

    // InitData runs at once and again after this delay, for a page whose
    // marker list was not ready the first time. Tests shorten it.
    static int secondCallDelayMs();
    static void setSecondCallDelayMs(int ms);
    static constexpr int kSecondCallDelayMs = 1000;

public slots:
    void slotButtonRefresh();
    void slotRequestCurrentBack(const QByteArray &content);
    void slotWebPageLoadFinished(bool bok);

private:
    void init();
    void connectSignalsAndSlots();
    void requestCurrent();
    void setCurrentParam(const QString &json);

    Ui::KSBSuperviseCurrentFrame *ui;
    int m_pageNum = 1;
    bool m_mapLoading = false;
    // A refresh replaces the positions asked before it.
    KSHARED::KRequestGuard m_currentRequests;
    // The second InitData of the latest positions; a newer reply restarts
    // it with its own call, so older positions never come back.
    // The positions are handed to the map now and once more a moment later.
    std::unique_ptr<KSHARED::KMapPage::RepeatedCall> m_mapCall;
};

} // namespace KMODMONITOR

#endif
