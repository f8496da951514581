#ifndef KCLIENT_CLIENTPLATFORM_H
#define KCLIENT_CLIENTPLATFORM_H

// What start-up needs of the operating system.

#include <QString>

namespace KCLIENT {

// Starts the socket layer and returns its code (0 is success). Sockets need
// no start here, so this only reports success.
int StartNetwork();

// Starts a program as a detached process with no arguments; false when it
// could not be started.
bool StartDetachedProgram(const QString &program);

} // namespace KCLIENT

#endif
