/*
 * Takes the process from its arguments to its exit code. RunClient() builds the application
 * object, redirects logging, prepares files and the web profile, initialises the libraries and
 * signs the user in, then shows the main window and runs the event loop. FinishRun() turns the
 * loop's code into a restart, an immediate end or a plain return. Two function-local statics hold
 * replaceable actions for restarting and ending; while one is empty, the built-in behaviour runs.
 */
#include "clientstartup.h"

#include "clientlog.h"
#include "clientmoduleinit.h"
#include "clientplatform.h"
#include "kclientmainframe.h"
#include "vmsapplication.h"

#include "kmodattendance/modattendanceinit.h"
#include "kmoddata/moddatainit.h"
#include "kmodhealth/modhealthinit.h"
#include "kmodhomepage/modulehomepageinit.h"
#include "kmodinfo/modinfoinit.h"
#include "kmodmessage/kmodmessageinit.h"
#include "kmodmgr/modmgrmoduleinit.h"
#include "kmodmonitor/modmonitorinit.h"
#include "kmodschoolbus/modschoolbusinit.h"
#include "ksignin/ksignindlg.h"
#include "ksignin/ksigninmoduleinit.h"

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kownerfile.h"
#include "kshared/ksharedinit.h"
#include "kshared/kwebprofile.h"
#include "vkwinshim/winshim.h"

#include <QDebug>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QThreadPool>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>

namespace KCLIENT {

namespace {

template <class T>
KSHARED::ModuleInitialization &instanceOf()
{
    return KSHARED::KSingleton<T>::_instance();
}

RestartStarter &restartStarter()
{
    static RestartStarter starter;
    return starter;
}

ProcessEnder &processEnder()
{
    static ProcessEnder ender;
    return ender;
}

} // namespace

QList<ModuleInitEntry> ModuleInitOrder()
{
    // Each entry holds a function, not an object, so building the list fetches no instance;
    // InitModules() fetches one just before it calls that object's moduleInit().
    return {
        {"velkoDSQ", instanceOf<ClientModuleInit>},
        {"KShared", instanceOf<KSHARED::KSharedInit>},
        {"KSignIn", instanceOf<KSIGNIN::KSignInModuleInit>},
        {"KModMgr", instanceOf<KMODMGR::ModMgrModuleInit>},
        {"KModHomePage", instanceOf<KMODHOMEPAGE::ModuleHomePageInit>},
        {"KModMonitor", instanceOf<KMODMONITOR::ModMonitorInit>},
        {"KModSchoolBus", instanceOf<KMODSCHOOLBUS::ModSchoolBusInit>},
        {"KModInfo", instanceOf<KMODINFO::ModInfoInit>},
        {"KModMessage", instanceOf<KMODMESSAGE::KModMessageInit>},
        {"KModHealth", instanceOf<KMODHEALTH::ModHealthInit>},
        {"KModAttendance", instanceOf<MODATTENDANCE::ModAttendanceInit>},
        {"KModData", instanceOf<KMODDATA::ModDataInit>},
    };
}

void SetRestartStarter(RestartStarter starter)
{
    restartStarter() = std::move(starter);
}

void SetProcessEnder(ProcessEnder ender)
{
    processEnder() = std::move(ender);
}

void ShowMainWindow(KClientMainFrame &window)
{
    if (KSHARED::GetMaxState()) {
        window.slotShowWnd(1);
    } else {
        window.slotShowWnd(0);
        // The move comes second because slotShowWnd(0) sets the window's geometry itself and would
        // overwrite an earlier position.
        window.move(KSHARED::GetDefPosFromScreen(&window));
    }
}

int FinishRun(int code, KClientMainFrame &window)
{
    // Saved before a fresh copy is started. The call reaches the frame's own isMaximized(), so the
    // remembered state is stored, not the widget's state of the moment.
    KSHARED::UpdateScreenPos(window.pos(), window.isMaximized());

    if (code == KClientMainFrame::kRestartCode) {
        const QString program = QCoreApplication::applicationFilePath();
        if (restartStarter())
            restartStarter()(program);
        else
            StartDetachedProgram(program);
    }

    // The application object waits for the global pool when it goes, and a
    // request has no time limit of its own: end at once instead. Nobody is
    // left to read their replies.
    QThreadPool *pool = QThreadPool::globalInstance();
    // clear() drops the jobs that have not started; jobs already running are unaffected and are
    // counted next.
    pool->clear();
    if (pool->activeThreadCount() > 0) {
        qDebug() << "requests still running at exit:" << pool->activeThreadCount();
        if (processEnder()) {
            processEnder()(code);
        } else {
            // The order matters: once the log lock is held, no other thread is in the middle of a
            // record while the buffers are flushed. _Exit() runs no destructors or exit handlers,
            // so stdio output has to be flushed by hand before it.
            HoldClientLogForExit();
            vkwin::flushDebugOutput();
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    // With jobs still running this is reached only when a replaced ender returns.
    return code;
}

int RunClient(int &argc, char **argv)
{
    VMSApplication app(argc, argv);
    // The folder name is relative, so it means the start directory here. It is made again after
    // setCurrent(), when the same name means a folder beside the program.
    KSHARED::MakeLogFolder(QLatin1String(kClientLogFolder));
    qInstallMessageHandler(ClientMessageHandler);

    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("microsoft yahei"));
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/images/velkoDSQPclient.ico")));

    qDebug() << " net start:" << StartNetwork();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // Runs before this one (older versions among them) may have left the
    // settings, the log and the web engine's cache and cookies (the token
    // of a web-page tab) open or on disk. The stream libraries' log folders
    // are narrowed by the player facade as the shared library starts it.
    KSHARED::RestrictSettingsFiles();
    KSHARED::MakeLogFolder(QLatin1String(kClientLogFolder));
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    KSHARED::RestrictWebProfile(profile);
    KSHARED::RemoveWebProfileLeftovers(profile);

    InitModules();
    // Any result but 1 ends the run with code 0 before a main window exists, so FinishRun() does
    // not run either.
    if (ShowSignInDialog() != 1)
        return 0;

    // Declared after app, so it is destroyed before the application object, as Qt requires of
    // widgets.
    KClientMainFrame window(nullptr);
    ShowMainWindow(window);
    const int code = QApplication::exec();
    return FinishRun(code, window);
}

} // namespace KCLIENT

void InitModules()
{
    for (const KCLIENT::ModuleInitEntry &entry : KCLIENT::ModuleInitOrder())
        entry.instance().moduleInit();
}

int ShowSignInDialog()
{
    KSIGNIN::KSignInDlg dialog(nullptr);
    return KSHARED::ExecModal(&dialog);
}
