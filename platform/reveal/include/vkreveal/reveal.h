#ifndef VKREVEAL_REVEAL_H
#define VKREVEAL_REVEAL_H

// Shows a file in the desktop's file manager, the way the client points the
// user at a spreadsheet it has just saved.
//
// Where a file manager answers org.freedesktop.FileManager1 on the session
// bus, its ShowItems selects the file in its folder; otherwise "xdg-open"
// opens the folder. The path always travels as one argument of its own (a
// file URI on the bus, the folder to xdg-open), never inside a command line,
// so no character of a file name is ever read by a shell. GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>

#if defined(VKREVEAL_LIBRARY)
#define VKREVEAL_EXPORT Q_DECL_EXPORT
#else
#define VKREVEAL_EXPORT Q_DECL_IMPORT
#endif

namespace vkreveal {

// Reveals path. False when nothing could be asked to show it (no file
// manager on the bus and no xdg-open); the reason is logged.
VKREVEAL_EXPORT bool revealFile(const QString &path);

// Test seams.
// Replaces the whole reveal: the hook gets the path revealFile was given
// and its result is revealFile's. An empty function restores the default.
using RevealHook = std::function<bool(const QString &path)>;
VKREVEAL_EXPORT void setRevealHook(RevealHook hook);

// Replaces the detached start of the fallback program; the default is
// QProcess::startDetached(program, arguments).
using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
VKREVEAL_EXPORT void setProcessStarter(ProcessStarter starter);

// Whether the session bus is asked first (true unless a test turns it off).
VKREVEAL_EXPORT void setUseSessionBus(bool use);

// How long a file manager may take to answer ShowItems before the folder is
// opened instead.
constexpr int kBusTimeoutMs = 3000;

} // namespace vkreveal

#endif
