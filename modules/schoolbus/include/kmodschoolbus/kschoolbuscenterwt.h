#ifndef KMODSCHOOLBUS_KSCHOOLBUSCENTERWT_H
#define KMODSCHOOLBUS_KSCHOOLBUSCENTERWT_H

#include "kmodschoolbus/kmodschoolbus_global.h"

#include "kshared/kbasefullscreenframe.h"
#include "kshared/ksingleton.h"

class QHBoxLayout;

namespace KSHARED {
class KPushButton;
class KTabWidget;
}

namespace KMODSCHOOLBUS {

// The school-bus camera wall: a tab widget with a full-screen button at the
// end of its title row. The client shell can lend it to its full-screen page
// and gives it back afterwards. Its camera list page comes with the module's
// pages; until then the tab widget is empty.
class KMODSCHOOLBUS_EXPORT KSchoolBusCenterWt : public KSHARED::KBaseFullScreenFrame,
                                                public KSHARED::KSingleton<KSchoolBusCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KSchoolBusCenterWt>;

public:
    KSHARED::KTabWidget *tabWidget() const { return m_tabWidget; }
    KSHARED::KPushButton *fullScreenButton() const { return m_buttonFullScreen; }

public slots:
    void slotFullScreen();
    void slotQuitFullScreen();

protected:
    void quitFullScreen() override;

private:
    explicit KSchoolBusCenterWt(QWidget *parent);
    ~KSchoolBusCenterWt() override;

    void init();
    void createFullScreenButton();
    void connectSignalsAndSlots();

    KSHARED::KTabWidget *m_tabWidget = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KSHARED::KPushButton *m_buttonFullScreen = nullptr;
};

} // namespace KMODSCHOOLBUS

extern template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusCenterWt>;

#endif
