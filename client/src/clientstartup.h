#ifndef KCLIENT_CLIENTSTARTUP_H
#define KCLIENT_CLIENTSTARTUP_H

// The program's run from start to end, in small steps that tests can call.

#include <QList>
#include <QString>

#include <functional>

namespace KSHARED {
class ModuleInitialization;
}

namespace KCLIENT {

class KClientMainFrame;

// One library of the start-up order: its name and its initialisation object.
struct ModuleInitEntry {
    const char *library;
    std::function<KSHARED::ModuleInitialization &()> instance;
};

// The twelve libraries in the order their moduleInit() runs.
QList<ModuleInitEntry> ModuleInitOrder();

// Starts a fresh copy of the program; gets the program's file. The default
// starts it detached with no arguments.
using RestartStarter = std::function<bool(const QString &program)>;
void SetRestartStarter(RestartStarter starter);

// Ends the process at once with a code. The default flushes and exits
// without running destructors.
using ProcessEnder = std::function<void(int code)>;
void SetProcessEnder(ProcessEnder ender);

// Shows the main window in its stored state: maximised, or normal at the
// stored (or centred) position.
void ShowMainWindow(KClientMainFrame &window);

// After the event loop: stores the window's position and remembered state,
// starts a fresh copy for the restart code, and ends the process at once
// when requests are still running (the application object would wait for
// them). Returns the code.
int FinishRun(int code, KClientMainFrame &window);

// The whole run; main() returns its result.
int RunClient(int &argc, char **argv);

} // namespace KCLIENT

// Takes each library's initialisation object and calls its moduleInit(), in
// the start-up order.
void InitModules();
// Runs the sign-in dialog modally; 1 when the user signed in.
int ShowSignInDialog();

#endif
