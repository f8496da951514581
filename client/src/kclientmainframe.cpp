/*
 * Joins the modules' pages into one window and switches between them. init() files each module's
 * tab bar, tab pages or content page in stacked widgets and in maps by name, and the selection
 * slots later look the announced names up there. showFullScreenPage() borrows a widget from its
 * page and slotQuitFullScreen() returns it, while m_isMax remembers across both whether the window
 * was maximised. Logging out leaves through the event loop's exit code, which start-up reads to
 * decide on a fresh copy.
 */
#include "kclientmainframe.h"

#include "kclientsignals.h"
#include "kmessagedialog.h"
#include "kmodifypassworddialog.h"
#include "kwindowgeometry.h"
#include "ui_kclientmainframe.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/kmodelitemcontentframe.h"
#include "kmodbase/kmodmgrsignals.h"
#include "kmodbase/ktabitemmgrframe.h"
#include "kmodmgr/kmoduleitemmgrframe.h"

#include "kmodhomepage/khomepagecontentframe.h"
#include "kmodmonitor/kbrightkitchenstovecenterwt.h"
#include "kmodmonitor/kmonitorcenterwt.h"
#include "kmodmonitor/kmonitorsignals.h"
#include "kmodschoolbus/kschoolbuscenterwt.h"
#include "kmodschoolbus/kschoolbussignals.h"

#include "kshared/kbasefullscreenframe.h"
#include "kshared/kfun.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"
#include "kshared/ksharedsignals.h"
#include "kshared/kvtabbaseframe.h"

#include "jsonutil/cjson_getters.h"

#include <QAction>
#include <QBoxLayout>
#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QThreadPool>

namespace KCLIENT {

KClientMainFrame::KClientMainFrame(QWidget *parent)
    : MoveableDialog(parent, QString(), QColor(QStringLiteral("#F5F6F7")))
    , ui(new Ui::KClientMainFrame)
{
    ui->setupUi(this);
    init();
}

KClientMainFrame::~KClientMainFrame()
{
    // The icon is also a child of the window; deleting it here takes it out of the child list, so
    // it is not deleted twice. After slotQuitApp() the pointer is null and this does nothing.
    delete m_trayIcon;
    delete ui;
}

void KClientMainFrame::init()
{
    // The window filters its own events as well, which the ActivationChange branch of
    // eventFilter() depends on.
    installEventFilter(this);
    setBaseSize(1280, 768);
    initTrayIcon();
    connectSignalsAndSlots();

    QFont font = ui->btnAccount->font();
    font.setFamily(QStringLiteral("microsoft yahei"));
    font.setPixelSize(14);
    ui->btnAccount->setFont(font);

    requestEducationInfo();
    ui->modStackedWidget->setCurrentWidget(ui->tabFrame);
    ui->modulesFrame->createModuleItems();
    ui->topFrame->installEventFilter(this);
    initAccountMenu();

    const QMap<QString, KMODBASE::KModelItem *> items = ui->modulesFrame->getModelItems();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        KMODBASE::KModelItem *item = it.value();
        if (item == nullptr)
            continue;
        qDebug() << "" << item->getTitle() << item->objectName();
        if (KMODBASE::KTabItemMgrFrame *tabMgr = item->tabMgrFrame()) {
            ui->tabStackedWidget->addWidget(tabMgr);
            m_tabMgrFrames.insert(it.key(), tabMgr);
            const QMap<QString, KSHARED::KVTabBaseFrame *> pages = tabMgr->tabContentFrame();
            for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
                ui->tabContantStackedWidget->addWidget(page.value());
                // All modules share this map, so a tab name must be unique across them: inserting
                // an equal name replaces the earlier page, which then could no longer be found by
                // name.
                m_tabFrames.insert(page.key(), page.value());
            }
        }
        if (KMODBASE::KModelItemContentFrame *content = item->contentFrame()) {
            // Keyed by the item's object name, while tab bars are keyed by the map key.
            // slotModelItemChanged() searches both maps with the one name it receives, so a
            // module's announced name has to match the key used here.
            m_contentFrames.insert(item->objectName(), content);
            ui->modStackedWidget->addWidget(content);
        }
    }

    m_emptyTabPage = new QWidget(ui->tabContantStackedWidget);
    m_emptyTabPage->setObjectName(QStringLiteral("emptyTabPage"));
    ui->tabContantStackedWidget->addWidget(m_emptyTabPage);

    // Comes last so that a selection announced from here finds the connections made, the maps
    // filled and m_emptyTabPage in place.
    ui->modulesFrame->updateDefaultModelItem();
}

void KClientMainFrame::initTrayIcon()
{
    // A repeated call keeps the existing icon and its menu, so no entry is added twice.
    if (m_trayIcon != nullptr)
        return;
    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/Resources/images/velkoDSQPclient.ico")), this);
    QMenu *menu = m_trayIcon->contextMenu();
    if (menu == nullptr) {
        // The tray icon does not own its menu; the window keeps it.
        menu = new QMenu(this);
        m_trayIcon->setContextMenu(menu);
    }
    menu->setProperty("KClientMainFrame_tray_menu", true);
    QAction *upgrade = menu->addAction(QStringLiteral("升级日志"));
    QAction *logout = menu->addAction(QStringLiteral("退出登录"));
    connect(upgrade, SIGNAL(triggered()), this, SLOT(slotUpgradeAction()));
    connect(logout, SIGNAL(triggered()), this, SLOT(slotRestartApp()));
    connect(m_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(slotTrayActivated(QSystemTrayIcon::ActivationReason)));
    m_trayIcon->show();
}

void KClientMainFrame::initAccountMenu()
{
    QMenu *menu = ui->btnAccount->menu();
    if (menu == nullptr) {
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it.
        menu = new QMenu(ui->btnAccount);
        ui->btnAccount->setMenu(menu);
    }
    QAction *modify = menu->addAction(QStringLiteral("修改密码"));
    QAction *quit = menu->addAction(QStringLiteral("退出系统"));
    connect(modify, SIGNAL(triggered()), this, SLOT(slotModifyPWAction()));
    connect(quit, SIGNAL(triggered()), this, SLOT(slotQuitApp()));
}

void KClientMainFrame::connectSignalsAndSlots()
{
    // Connections written with SIGNAL() and SLOT() are matched by text at run time: after a
    // renamed slot or a changed signature the code still compiles, but Qt prints a warning and the
    // connection is missing. Many senders are shared instances; Qt drops their connections when
    // this window is destroyed.
    connect(ui->quitFullScreenBtn, SIGNAL(clicked()), this, SLOT(slotQuitFullScreen()));

    KMODBASE::KModMgrSignals *hub = &KMODBASE::KModMgrSignals::_instance();
    connect(hub, SIGNAL(signalItemSelectedChanged(const QString &, const QString &)), this,
            SLOT(slotModelItemChanged(const QString &, const QString &)));
    connect(hub, SIGNAL(signalTabSelectedChanged(const QString &)), this,
            SLOT(slotTabItemChanged(const QString &)));

    connect(ui->btnMin, SIGNAL(clicked()), this, SLOT(slotShowMin()));
    // clicked() carries the button's new checked state, so true asks for maximised. slotShowWnd()
    // then sets the check mark itself, and setChecked() emits no clicked(), so the two do not call
    // each other in a loop.
    connect(ui->btnRestore, &QPushButton::clicked, this,
            [this](bool checked) { slotShowWnd(checked ? WindowMaximized : WindowNormal); });
    connect(ui->btnClose, SIGNAL(clicked()), this, SLOT(slotQuitApp()));
    connect(ui->btnMessages, SIGNAL(clicked()), this, SLOT(slotMessage()));

    connect(&KMODMONITOR::KMonitorSignals::_instance(),
            &KMODMONITOR::KMonitorSignals::signalSingleVideoShowMax, this,
            &KClientMainFrame::slotFullScreenSingleMonitor);
    connect(&KMODMONITOR::KMonitorCenterWt::_instance(), SIGNAL(signalFullScreen(QWidget *)), this,
            SLOT(slotFullScreenMonitor(QWidget *)));
    connect(&KMODMONITOR::KBrightKitchenStoveCenterWt::_instance(),
            SIGNAL(signalFullScreen(QWidget *)), this, SLOT(slotFullScreenMonitor(QWidget *)));
    connect(&KMODSCHOOLBUS::KSchoolBusSignals::_instance(),
            &KMODSCHOOLBUS::KSchoolBusSignals::signalSingleVideoShowMax, this,
            &KClientMainFrame::slotFullScreenSingleMonitor);
    connect(&KMODSCHOOLBUS::KSchoolBusCenterWt::_instance(), SIGNAL(signalFullScreen(QWidget *)),
            this, SLOT(slotFullScreenMonitor(QWidget *)));
    // By name: the view's own signalQuitFullScreen() hides the base's.
    connect(&KSHARED::KMonitorSingleFrame::_instance(), SIGNAL(signalQuitFullScreen()), this,
            SLOT(slotSwitchToModelTabFrame()));
    connect(&KMODHOMEPAGE::KHomePageContentFrame::_instance(), SIGNAL(signalFullScreen()), this,
            SLOT(slotFullScreenHomePage()));

    connect(&KClientSignals::_instance(), SIGNAL(signalRestartApp()), this, SLOT(slotRestartApp()));
    KSHARED::KSharedSignals *shared = &KSHARED::KSharedSignals::_instance();
    connect(shared, SIGNAL(signalTokenFailure()), this, SLOT(slotTokenFailue()));
    connect(shared, SIGNAL(signalDownloadFail(const QString &)), this,
            SLOT(slotDownLoadFileFail(const QString &)));
}

void KClientMainFrame::requestEducationInfo()
{
    const QString url = QStringLiteral("http://%1/index/getEducationInfo").arg(KSHARED::GetServerAddr());
    auto *job = new KSHARED::KRequestPostRannable(url, QString(), QVariant());
    // Connected before start(), since the job can finish at once. A signal emitted from a pool
    // thread is queued to the window's thread, so the slot may touch widgets.
    connect(job, SIGNAL(signalFinished(const QByteArray &)), this,
            SLOT(slotRequestEduInfoBack(const QByteArray &)));
    // By default the pool deletes a job once it has run, so the pointer must not be used after
    // this line.
    QThreadPool::globalInstance()->start(job);
}

void KClientMainFrame::slotRequestEduInfoBack(const QByteArray &content)
{
    const KSHARED::KReplyEnvelope reply(content);
    if (!reply.isJson())
        return;
    // Success sets the account name, a negative status is only logged, and any other status
    // changes nothing. A null user name becomes an empty button text.
    const int status = reply.status();
    if (status == KSHARED::KReplyEnvelope::StatusSuccess) {
        const cJSON *result = reply.result();
        if (cJSON_IsObject(result)) {
            const char *name = cJSON_GetStringItem(result, "username");
            setAccountName(name != nullptr ? QString::fromUtf8(name) : QString());
        }
    } else if (status < 0) {
        qCritical() << reply.message();
        qDebug() << reply.debugMessage();
    }
}

void KClientMainFrame::setAccountName(const QString &name)
{
    ui->btnAccount->setText(name);
    const QFontMetrics metrics(ui->btnAccount->font());
    // The width follows the text: a name 64 pixels wide gives an 84 pixel button, and an empty
    // name gives 20. The measurement relies on the font that init() sets before it sends the
    // request.
    ui->btnAccount->setFixedWidth(metrics.horizontalAdvance(name) + 20);
}

void KClientMainFrame::slotShowWnd(int bMax)
{
    int screen = 0;
    QRect screenRect;
    QRect availableRect;
    KSHARED::CurrentScreen(screen, screenRect, availableRect);

    // The target is computed first but applied after the show call, because a change of window
    // state can bring a geometry of its own; setGeometry() has the last word. Full screen also
    // goes through showMaximized(), and its larger size comes from the target alone.
    const QRect target = WindowGeometryForState(bMax, screenRect, availableRect, minimumSize());
    if (bMax == WindowFullScreen || bMax == WindowMaximized)
        showMaximized();
    else
        showNormal();
    setGeometry(target);
    activateWindow();
    raise();

    // Any non-zero state counts as maximised here, full screen (2) included, which is why
    // showFullScreenPage() puts the earlier value back after its call.
    m_isMax = bMax != 0;
    ui->btnRestore->setChecked(m_isMax);
}

bool KClientMainFrame::isMaximized()
{
    // QWidget's isMaximized() is not virtual, so a call through a QWidget pointer gets the
    // widget's own state instead of this one.
    return m_isMax;
}

void KClientMainFrame::slotQuitFullScreen()
{
    // Nothing is lent while the layout is empty, so page and window state stay as they are.
    // showFullScreenPage() relies on this when it clicks the button with no widget on the page.
    if (ui->layout->count() == 0)
        return;
    QLayoutItem *item = ui->layout->itemAt(0);
    QWidget *widget = item ? item->widget() : nullptr;
    if (widget != nullptr) {
        // The widget is made parentless before its owner is told, because
        // giveBackFullScreenWidget() reads a parent found afterwards as a sign that the owner has
        // taken it back.
        ui->layout->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr);
        m_fullScreenWidget = nullptr;
        // Widgets of other classes skip this and go straight to the give-back step. Naming the
        // base class in the emit picks its signal even when a derived class declares one of the
        // same name.
        if (auto *frame = qobject_cast<KSHARED::KBaseFullScreenFrame *>(widget)) {
            qDebug() << " " << frame->objectName();
            // The module page that owns a camera wall takes it back on this.
            emit frame->KSHARED::KBaseFullScreenFrame::signalQuitFullScreen();
            frame->quitFullScreen();
        }
        giveBackFullScreenWidget(widget);
    }
    slotSwitchToModelTabFrame();
}

// A lent widget nobody took back goes back where it was, so no page loses
// its content to the full-screen page.
void KClientMainFrame::giveBackFullScreenWidget(QWidget *widget)
{
    // Copied and cleared first, so the saved place serves one return only and cannot be applied to
    // a widget lent later.
    QPointer<QWidget> origin = m_fullScreenOrigin;
    const int index = m_fullScreenOriginIndex;
    m_fullScreenOrigin = nullptr;
    m_fullScreenOriginIndex = -1;
    // A parent means the owner has already taken the widget. A null origin means it had no parent
    // when it was lent, or that the parent has been destroyed since, which QPointer turns into
    // null; the widget then stays without a parent.
    if (widget->parent() != nullptr || origin.isNull())
        return;
    // The layout may have lost items in the meantime, so the index is limited to its count: a
    // saved index of 3 with 2 items left inserts at 2, the end. An index of -1 also appends.
    if (auto *box = qobject_cast<QBoxLayout *>(origin->layout()))
        box->insertWidget(qBound(-1, index, box->count()), widget);
    else if (origin->layout() != nullptr)
        origin->layout()->addWidget(widget);
    else
        widget->setParent(origin);
    widget->show();
}

void KClientMainFrame::showFullScreenPage(QWidget *widget, const QString &title)
{
    // Whatever is full screen now goes back first.
    ui->quitFullScreenBtn->click();
    // The place is read only after the click above has returned the previous widget. If the same
    // widget is requested again, its origin is then wherever that return put it, not the
    // full-screen page.
    if (widget != nullptr) {
        m_fullScreenWidget = widget;
        m_fullScreenOrigin = widget->parentWidget();
        // Stays -1 when there is no parent or no layout; indexOf() also gives -1 for a widget the
        // layout does not hold directly.
        m_fullScreenOriginIndex = -1;
        if (m_fullScreenOrigin && m_fullScreenOrigin->layout())
            m_fullScreenOriginIndex = m_fullScreenOrigin->layout()->indexOf(widget);
        // Adding the widget reparents it and takes it out of its old layout, so the origin and
        // index must be saved before this line.
        ui->layout->addWidget(widget, 0, Qt::Alignment());
        widget->show();
    }
    // Without this the label would guess from the characters whether the title is rich text.
    ui->labFullScreenTitle->setTextFormat(Qt::PlainText);
    ui->labFullScreenTitle->setText(title);
    ui->stackedWidgetMain->setCurrentWidget(ui->pageFullScreen);
    // slotShowWnd(WindowFullScreen) sets m_isMax to true. For a window that was normal, putting
    // false back lets slotSwitchToModelTabFrame() return it to normal; otherwise it would come
    // back maximised.
    const bool wasMax = m_isMax;
    slotShowWnd(WindowFullScreen);
    m_isMax = wasMax;
    ui->btnRestore->setChecked(m_isMax);
    // Sent explicitly, because Qt raises a move event only when the position changes, and a
    // maximised window can go full screen without moving its corner.
    emit KSHARED::KSharedSignals::_instance().signalMainFrameMoved();
}

void KClientMainFrame::slotFullScreenMonitor(QWidget *widget)
{
    showFullScreenPage(widget, QStringLiteral("园区视频列表"));
}

void KClientMainFrame::slotFullScreenHomePage()
{
    showFullScreenPage(&KMODHOMEPAGE::KHomePageContentFrame::_instance(),
                       QStringLiteral("幼儿园园所智慧总览"));
}

void KClientMainFrame::slotFullScreenSingleMonitor(int nVideoVersion, const QString &url,
                                                   int index, const QString &kid)
{
    // Monitor and school-bus requests both arrive here and share this one view, so its details are
    // set anew for each call.
    KSHARED::KMonitorSingleFrame &view = KSHARED::KMonitorSingleFrame::_instance();
    view.setItemInfo(nVideoVersion, url, index, kid);
    showFullScreenPage(&view, QStringLiteral("园区视频列表"));
}

void KClientMainFrame::slotSwitchToModelTabFrame()
{
    ui->stackedWidgetMain->setCurrentWidget(ui->pageTabFrame);
    // m_isMax still holds the state from before full screen, so this restores the window the user
    // had.
    slotShowWnd(m_isMax ? WindowMaximized : WindowNormal);
    emit KSHARED::KSharedSignals::_instance().signalMainFrameMoved();
}

void KClientMainFrame::slotShowMin()
{
    showMinimized();
}

void KClientMainFrame::slotQuitApp()
{
    close();
    delete m_trayIcon;
    // The destructor deletes this pointer too, so it must be null once the icon is gone.
    m_trayIcon = nullptr;
}

void KClientMainFrame::slotMessage()
{
    KMessageDialog dialog(this);
    KSHARED::ExecModal(&dialog);
}

void KClientMainFrame::slotUpgradeAction()
{
    KMessageDialog dialog(this);
    KSHARED::ExecModal(&dialog);
}

void KClientMainFrame::slotTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A context click opens the tray menu, so the window is not raised; every other kind of
    // activation brings it back in its remembered state.
    if (reason == QSystemTrayIcon::Context)
        return;
    slotShowWnd(m_isMax ? WindowMaximized : WindowNormal);
}

void KClientMainFrame::slotRestartApp()
{
    // Only asks the event loop to end: exec() then returns 10001, and FinishRun() saves the window
    // state before it starts the fresh copy.
    QCoreApplication::exit(kRestartCode);
}

void KClientMainFrame::slotTokenFailue()
{
    // Every request that fails on the same stale token reports it; one
    // question is enough, and a second answer must not undo the first.
    if (m_tokenFailureHandled)
        return;
    // Set before the question opens, because events are still delivered while the box waits, and
    // another token failure could enter this slot during that time. An answer of 1 restarts; any
    // other answer quits.
    m_tokenFailureHandled = true;
    const int answer = KSHARED::MessageQuestionBox(QStringLiteral("鉴权失败"),
                                                   QStringLiteral("鉴权失败，是否重新登录?"), this);
    if (answer == 1)
        slotRestartApp();
    else
        slotQuitApp();
}

void KClientMainFrame::slotDownLoadFileFail(const QString &str)
{
    KSHARED::MessageBox(KMessageBox_Warning, str, this);
}

void KClientMainFrame::slotModelItemChanged(const QString &newItemName, const QString &)
{
    // Tab bars are looked up first, so a module that has both a tab bar and a content page is
    // shown by its tab bar. A name found in neither map changes nothing.
    if (m_tabMgrFrames.contains(newItemName)) {
        ui->modStackedWidget->setCurrentWidget(ui->tabFrame);
        QWidget *entry = m_tabMgrFrames.value(newItemName);
        auto *tabMgr = qobject_cast<KMODBASE::KTabItemMgrFrame *>(entry);
        if (tabMgr != nullptr && tabMgr->tabContentFrame().isEmpty()) {
            // No tab will be selected: leave the page shown so far and show
            // nothing in its place.
            if (auto *current = qobject_cast<KSHARED::KVTabBaseFrame *>(
                    ui->tabContantStackedWidget->currentWidget()))
                current->leaveFrame();
            ui->tabContantStackedWidget->setCurrentWidget(m_emptyTabPage);
        } else if (tabMgr != nullptr) {
            tabMgr->updateDefaultTab();
        }
        ui->tabStackedWidget->setCurrentWidget(entry);
    } else if (auto *content = qobject_cast<KMODBASE::KModelItemContentFrame *>(
                   m_contentFrames.value(newItemName))) {
        ui->modStackedWidget->setCurrentWidget(content);
        content->enterFrame();
    }
}

void KClientMainFrame::slotTabItemChanged(const QString &tabName)
{
    // The old page leaves before the new one enters. On m_emptyTabPage, a plain QWidget, the cast
    // gives null and there is nothing to leave. Choosing the page already shown runs both calls on
    // it, leave and then enter.
    if (auto *current = qobject_cast<KSHARED::KVTabBaseFrame *>(
            ui->tabContantStackedWidget->currentWidget()))
        current->leaveFrame();
    KSHARED::KVTabBaseFrame *page = m_tabFrames.value(tabName);
    if (page != nullptr) {
        ui->tabContantStackedWidget->setCurrentWidget(page);
        page->enterFrame();
    }
}

void KClientMainFrame::slotModifyPWAction()
{
    KModifyPasswordDialog dialog(this);
    KSHARED::ExecModal(&dialog);
}

bool KClientMainFrame::eventFilter(QObject *obj, QEvent *event)
{
    // The name check is needed because this filter also receives the window's own events. The
    // double click is not consumed: like every other event here, it still goes on to the base
    // class.
    if (event->type() == QEvent::MouseButtonDblClick && obj->objectName() == QLatin1String("topFrame")
        && qobject_cast<QFrame *>(obj) != nullptr) {
        slotShowWnd(m_isMax ? WindowNormal : WindowMaximized);
    } else if (event->type() == QEvent::ActivationChange && obj == this) {
        setAttribute(Qt::WA_Mapped);
    }
    return MoveableDialog::eventFilter(obj, event);
}

void KClientMainFrame::keyPressEvent(QKeyEvent *event)
{
    // A dialog closes on Escape; the main window must not.
    if (event->key() == Qt::Key_Escape)
        return;
    MoveableDialog::keyPressEvent(event);
}

void KClientMainFrame::moveEvent(QMoveEvent *event)
{
    MoveableDialog::moveEvent(event);
    emit KSHARED::KSharedSignals::_instance().signalMainFrameMoved();
}

void KClientMainFrame::showEvent(QShowEvent *event)
{
    qDebug() << "KCLIENT::KClientMainFrame::showEvent";
    emit KSHARED::KSharedSignals::_instance().signalMainShow();
    MoveableDialog::showEvent(event);
}

void KClientMainFrame::hideEvent(QHideEvent *event)
{
    qDebug() << "KCLIENT::KClientMainFrame::hideEvent";
    emit KSHARED::KSharedSignals::_instance().signalMainHide();
    QWidget::hideEvent(event);
}

void KClientMainFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        // activeWindow() is null only when no window of this program is active. Moving from the
        // main window to one of its dialogs therefore still counts as shown, while switching to
        // another program reports hidden.
        if (QApplication::activeWindow() != nullptr)
            emit KSHARED::KSharedSignals::_instance().signalMainShow();
        else
            emit KSHARED::KSharedSignals::_instance().signalMainHide();
    }
    QWidget::changeEvent(event);
}

// childAt() takes window coordinates and gives the visible child under the pointer, so a press on
// a button or on another label refuses the drag. m_isMax is tested because a window sized as
// maximised must keep its place.
bool KClientMainFrame::canMove(QMouseEvent *event)
{
    // Dragged by the welcome text only, and only while normal.
    return event->button() == Qt::LeftButton && !m_isMax && !isFullScreen()
        && childAt(event->pos()) == ui->labelWelcome;
}

} // namespace KCLIENT
