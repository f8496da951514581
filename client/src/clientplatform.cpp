/*
 * Gives start-up a constant network result and launches detached programs through QProcess.
 */
#include "clientplatform.h"

#include <QProcess>
#include <QStringList>

namespace KCLIENT {

int StartNetwork()
{
    return 0;
}

bool StartDetachedProgram(const QString &program)
{
    return QProcess::startDetached(program, QStringList());
}

} // namespace KCLIENT
