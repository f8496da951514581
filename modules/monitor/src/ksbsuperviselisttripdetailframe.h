#ifndef KMODMONITOR_KSBSUPERVISELISTTRIPDETAILFRAME_H
#define KMODMONITOR_KSBSUPERVISELISTTRIPDETAILFRAME_H

#include "kshared/kprogressivecontentframe.h"

class QWebEngineView;

namespace KMODMONITOR {

namespace Ui {
class KSBSuperviseListTripDetailFrame;
}

// The track of one travel on the map page "qrc:/file/busmap.jsp".
class KSBSuperviseListTripDetailFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KSBSuperviseListTripDetailFrame(QWidget *parent = nullptr);
    ~KSBSuperviseListTripDetailFrame() override;

    // The travel, before the first entry.
    void setTripId(int id);
    int tripId() const { return m_tripId; }

    QWebEngineView *webView() const;

    // Time between the first entry and the trip request; going back within
    // it sends nothing. Tests shorten it.
    static int tripRequestDelayMs();
    static void setTripRequestDelayMs(int ms);
    static constexpr int kTripRequestDelayMs = 2000;

public slots:
    void slotWebLoadFinished(bool ok);
    void slotRequestTripBack(const QByteArray &content);

protected:
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void requestTrip(int id);
    void runScript(const QString &call);

    Ui::KSBSuperviseListTripDetailFrame *ui;
    int m_tripId = -1;
    bool m_pageLoaded = false;
    QString m_pendingCall;
    bool m_mapLoading = false;
};

} // namespace KMODMONITOR

#endif
