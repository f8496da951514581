#pragma once

// What tests usually want of the recorded requests: the forms sent to one
// path, each as its "key=value" items in order, oldest request first.

#include "platformserver.h"

#include <QList>
#include <QStringList>

namespace vktest {

inline QList<QStringList> formsTo(const PlatformServer& server, const QByteArray& path)
{
    QList<QStringList> forms;
    for (const auto& r : server.requests()) {
        if (r.path != path)
            continue;
        QStringList items;
        for (const auto& item : r.formItems())
            items << item.first + QLatin1Char('=') + item.second;
        forms << items;
    }
    return forms;
}

}  // namespace vktest
