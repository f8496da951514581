#ifndef KMODMONITOR_KMONITORWALLFRAME_H
#define KMODMONITOR_KMONITORWALLFRAME_H

#include "kshared/kbasevideoframe.h"
#include "kshared/krequestguard.h"
#include "kshared/ktabbaseframe.h"

#include <QMap>
#include <QString>
#include <QVariant>

class QLabel;

namespace KSHARED {
class KComboBox;
class KPushButton;
}

namespace KMODMONITOR {

class KMonitorVediosFrame;

// What the three camera walls share: the city, county and kindergarten
// filter, the split-count combo and the video grid. The grid is rebuilt and
// page 1 asked for on every show, split change, pager click and "确定"; on
// every hide the cells go, and their streams with them. Each page has its
// own form and hands its widgets over with attachForm.
//
// Region and kindergarten replies are matched to the latest request of
// their kind; an earlier one that arrives late is dropped, and a
// kindergarten reply replaces the combo's items.
class KMonitorWallFrame : public KSHARED::KTabBaseFrame
{
    Q_OBJECT

public:
    ~KMonitorWallFrame() override;

    KMonitorVediosFrame *videosFrame() const { return frame; }
    KSHARED::KComboBox *cityCombo() const { return cbCity; }
    KSHARED::KComboBox *countyCombo() const { return cbCounty; }
    KSHARED::KComboBox *gartenCombo() const { return cbGarten; }
    KSHARED::KComboBox *splitCombo() const { return cbSplitScreenCount; }
    KSHARED::KPushButton *sureButton() const { return buttonSure; }

public slots:
    void slotSplitCountChanged(const QString &text);
    void slotFindCityRequestBack(const QByteArray &content);
    void slotFindCountyRequestBack(const QByteArray &content);
    void slotFindGartenRequestBack(const QByteArray &content);
    void slotCityChanged(const QString &text);
    void slotCountryChanged(const QString &text);
    void slotRefindVideo();
    void slotPageChanged(int page);
    void slotFrameShow();
    void slotFrameHide();

protected:
    struct Options
    {
        QString url;
        KSHARED::KBaseVideoFrame::MonitorLevel level;
        QMap<QString, QVariant> extra;
    };

    // The widgets of a page's form that the shared logic works on; the
    // important page's manage button and count labels stay null elsewhere.
    struct FormWidgets
    {
        KSHARED::KComboBox *cbCity = nullptr;
        KSHARED::KComboBox *cbCounty = nullptr;
        KSHARED::KComboBox *cbGarten = nullptr;
        KSHARED::KPushButton *buttonSure = nullptr;
        QLabel *label = nullptr;
        KSHARED::KComboBox *cbSplitScreenCount = nullptr;
        KMonitorVediosFrame *frame = nullptr;
        KSHARED::KPushButton *buttonManager = nullptr;
        QLabel *labImportentCount = nullptr;
        QLabel *labImportentAreaCount = nullptr;
    };

    KMonitorWallFrame(const Options &options, QWidget *parent);

    // Takes over the widgets a page's form has built (after its setupUi):
    // gives the grid its level and URL and fills the combos.
    void attachForm(const FormWidgets &widgets);

    void enterIntoFrame() override;
    void leaveFromFrame() override;

    void fillCombos();
    void connectSignalsAndSlots();

    void requestCities();
    void requestCounties(const QString &city);
    void requestGartens(const QString &county);
    void requestVideoPage(int page);
    void clearCounties();
    void clearGartens();
    int splitCount() const;

    Options m_options;

    KSHARED::KComboBox *cbCity = nullptr;
    KSHARED::KComboBox *cbCounty = nullptr;
    KSHARED::KComboBox *cbGarten = nullptr;
    KSHARED::KPushButton *buttonSure = nullptr;
    QLabel *label = nullptr;
    KSHARED::KComboBox *cbSplitScreenCount = nullptr;
    KMonitorVediosFrame *frame = nullptr;
    // The important page's manage button and counts; null on the others.
    KSHARED::KPushButton *buttonManager = nullptr;
    QLabel *labImportentCount = nullptr;
    QLabel *labImportentAreaCount = nullptr;

private:
    // Each filter's choices asked replace those asked before them.
    KSHARED::KRequestGuard m_cityRequests;
    KSHARED::KRequestGuard m_countyRequests;
    KSHARED::KRequestGuard m_gartenRequests;
};

} // namespace KMODMONITOR

#endif
