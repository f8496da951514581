// Runs a web test's own program again as a child that loads its pages and
// then ends as the client does. The web engine writes its cookie store out
// only every half minute or when the profile goes, so what a profile keeps
// on disk is all there only once the process that used it has ended; the
// parent then reads the child's folders.
#ifndef VKTEST_PROFILERUN_H
#define VKTEST_PROFILERUN_H

#include "clienttest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest>

namespace vktest {

// Set in the child's environment; the test program's main runs its child
// part when it sees it.
inline const char *profileChildVariable()
{
    return "VKTEST_PROFILE_CHILD";
}

inline bool isProfileChild()
{
    return qEnvironmentVariableIsSet(profileChildVariable());
}

// What the child prints so the parent learns its profile's folders.
inline QString profileFolderMark()
{
    return QStringLiteral("vktest profile folder: ");
}

struct ProfileChild
{
    bool ended = false;
    int exitCode = -1;
    QByteArray output;
    // The folders the child named with profileFolderMark().
    QStringList folders;
};

// Runs this program as a child with HOME and the XDG folders below root and
// the extra variables given ("NAME=value"). The parent's event loop keeps
// running meanwhile, so servers of the parent answer the child. A child not
// ended within timeoutMs is killed.
inline ProfileChild runProfileChild(const QString &root, const QStringList &variables, int timeoutMs)
{
    ProfileChild result;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = root + QStringLiteral("/home");
    const QStringList folders{home, home + "/.config", home + "/.local/share", home + "/.cache",
                              root + "/run"};
    for (const QString &folder : folders)
        QDir().mkpath(folder);
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.at(1));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.at(2));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folders.at(3));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.at(4));
    environment.insert(QString::fromLatin1(profileChildVariable()), QStringLiteral("1"));
    for (const QString &variable : variables) {
        const int eq = variable.indexOf(QLatin1Char('='));
        environment.insert(variable.left(eq), variable.mid(eq + 1));
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(root);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted(timeoutMs))
        return result;
    result.ended = QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; },
                                   timeoutMs);
    if (!result.ended) {
        child.kill();
        child.waitForFinished(timeoutMs);
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = child.readAll();
    for (const QByteArray &line : result.output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        const int at = text.indexOf(profileFolderMark());
        if (at >= 0)
            result.folders << text.mid(at + profileFolderMark().size());
    }
    return result;
}

// Runs the child and reads every file of its profile's folders for the
// text. Returns what went wrong: a child that did not end well, folders
// outside root, nothing read, or the files holding the text; empty when all
// is well.
inline QString profileFoldersLeak(const QString &root, const QStringList &variables, int timeoutMs,
                                  const QString &text)
{
    const ProfileChild child = runProfileChild(root, variables, timeoutMs);
    if (!child.ended || child.exitCode != 0)
        return QStringLiteral("the child did not end well (exit %1):\n%2")
            .arg(child.exitCode)
            .arg(QString::fromUtf8(child.output));
    if (child.folders.size() != 2)
        return QStringLiteral("the child named %1 profile folders").arg(child.folders.size());
    for (const QString &folder : child.folders) {
        if (!folder.startsWith(root))
            return QStringLiteral("a profile folder outside the child's: ") + folder;
    }
    const auto found = filesHolding(child.folders, text);
    qInfo("%d files of the profile looked at", found.second);
    if (found.second == 0)
        return QStringLiteral("no file of the profile was read");
    if (!found.first.isEmpty())
        return QStringLiteral("files holding it: ") + found.first.join(QStringLiteral(", "));
    return QString();
}

} // namespace vktest

#endif
