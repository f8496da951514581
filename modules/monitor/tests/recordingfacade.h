// A player facade that only records what the walls ask of it, so tests see
// which streams are started and stopped without any video.
#ifndef KMODMONITOR_TESTS_RECORDINGFACADE_H
#define KMODMONITOR_TESTS_RECORDINGFACADE_H

#include "kshared/kplayerfacade.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct RecordingFacade
{
    // Player id -> address of every player connected and not disconnected.
    static QMap<int, QString> &live()
    {
        static QMap<int, QString> players;
        return players;
    }
    static QStringList &connected()
    {
        static QStringList urls;
        return urls;
    }
    static int &nextId()
    {
        static int id = 1;
        return id;
    }
    static void reset()
    {
        live().clear();
        connected().clear();
    }
    static QStringList liveUrls()
    {
        QStringList urls = live().values();
        urls.sort();
        return urls;
    }

    static int init() { return 0; }
    static void release() {}
    static int registerCallback(PlayerEventCallback) { return 0; }
    static int connect(const char *address, int, int)
    {
        const int id = nextId()++;
        live().insert(id, QString::fromLocal8Bit(address));
        connected().append(QString::fromLocal8Bit(address));
        return id;
    }
    static int disconnect(int player)
    {
        live().remove(player);
        return 0;
    }
    static int show(int, void *, int, int, int, int) { return 0; }
    static int hide(int) { return 0; }

    static const KSHARED::KPlayerFacade *table()
    {
        static const KSHARED::KPlayerFacade t{&init, &release, &registerCallback, &connect,
                                              &disconnect, &show, &hide};
        return &t;
    }
};

#endif
