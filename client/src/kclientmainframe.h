#ifndef KCLIENT_KCLIENTMAINFRAME_H
#define KCLIENT_KCLIENTMAINFRAME_H

#include "kshared/moveabledialog.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

namespace KSHARED {
class KVTabBaseFrame;
}

namespace KCLIENT {

namespace Ui {
class KClientMainFrame;
}

// The one window after sign-in: the top band with the welcome text, the
// module bar and the account and window buttons, the selected module's tab
// bar and page below it, and a second page that shows one widget full
// screen. Follows the module and tab selections of KModMgrSignals, keeps the
// tray icon, answers a token failure and ends the run with the restart code
// when the user logs out.
class KClientMainFrame : public KSHARED::MoveableDialog
{
    Q_OBJECT

public:
    // Exit code of the event loop that makes start-up run a fresh copy.
    static constexpr int kRestartCode = 10001;

    explicit KClientMainFrame(QWidget *parent = nullptr);
    ~KClientMainFrame() override;

public slots:
    // 0 normal and centred, 1 maximised over the available area, 2 the
    // whole primary screen.
    void slotShowWnd(int bMax);
    // The remembered state (normal or maximised), not the widget's own.
    bool isMaximized();

private slots:
    void slotRequestEduInfoBack(const QByteArray &content);
    void slotQuitFullScreen();
    void slotShowMin();
    void slotQuitApp();
    void slotMessage();
    void slotUpgradeAction();
    void slotTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void slotRestartApp();
    void slotTokenFailue();
    void slotDownLoadFileFail(const QString &str);
    void slotModelItemChanged(const QString &newItemName, const QString &oldItemName);
    void slotTabItemChanged(const QString &tabName);
    void slotModifyPWAction();
    // Full-screen page: a camera wall, the home page or the single-camera
    // view is lent to it; the way back gives it back.
    void slotFullScreenMonitor(QWidget *widget);
    void slotFullScreenHomePage();
    void slotFullScreenSingleMonitor(int nVideoVersion, const QString &url, int index,
                                     const QString &kid);
    void slotSwitchToModelTabFrame();

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool canMove(QMouseEvent *event) override;

private:
    void init();
    void initTrayIcon();
    void initAccountMenu();
    void connectSignalsAndSlots();
    void requestEducationInfo();
    void setAccountName(const QString &name);
    void showFullScreenPage(QWidget *widget, const QString &title);
    void giveBackFullScreenWidget(QWidget *widget);

    Ui::KClientMainFrame *ui;
    QSystemTrayIcon *m_trayIcon = nullptr;
    bool m_isMax = false;
    QWidget *m_fullScreenWidget = nullptr;
    // Where the lent widget was, so that it goes back there when its owner
    // does not take it back itself.
    QPointer<QWidget> m_fullScreenOrigin;
    int m_fullScreenOriginIndex = -1;
    QMap<QString, QWidget *> m_contentFrames;
    QMap<QString, QWidget *> m_tabMgrFrames;
    QMap<QString, KSHARED::KVTabBaseFrame *> m_tabFrames;
    // Shown in the tab-page stack for a module whose tab bar has no page, so
    // the page of the module chosen before does not stay on screen.
    QWidget *m_emptyTabPage = nullptr;
    // Set by the first token failure: one question per run, so its answer
    // decides how the run ends.
    bool m_tokenFailureHandled = false;
};

} // namespace KCLIENT

#endif
