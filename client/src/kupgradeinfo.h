#ifndef KCLIENT_KUPGRADEINFO_H
#define KCLIENT_KUPGRADEINFO_H

#include <QString>

namespace KCLIENT {

// One entry of the upgrade log list as the server lists it.
struct KUpgradeInfo {
    int upgradeId = -1;
    QString owner;
    QString title;
    QString content;
    QString releaseTime;
};

} // namespace KCLIENT

#endif
