// A player facade that records the calls of the video widgets, in order.
#pragma once

#include "kshared/kplayerfacade.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QRect>
#include <QString>
#include <QStringList>

// One recorded call. Fields that an operation does not use keep their defaults, so "init" has
// player 0 and an empty rectangle.
struct FacadeCall
{
    QString op;
    int player = 0;
    QByteArray address;
    int channel = 0;
    int streamType = 0;
    void *window = nullptr;
    QRect rect; // left, top, right, bottom as the facade gets them
};

class FakeFacade
{
public:
    // The table's functions capture nothing, so they reach the log and the switches through this
    // one object.
    static FakeFacade &instance()
    {
        static FakeFacade f;
        return f;
    }
    static const KSHARED::KPlayerFacade *table()
    {
        // The entries are matched by position, so their order must follow the members of
        // KPlayerFacade.
        static const KSHARED::KPlayerFacade t = {
            [] { return instance().add({QStringLiteral("init")}), 0; },
            [] { instance().add({QStringLiteral("release")}); },
            [](PlayerEventCallback cb) {
                instance().callback = cb;
                instance().add({QStringLiteral("register_callback")});
                return 1;
            },
            [](const char *a, int ch, int st) {
                FakeFacade &f = instance();
                FacadeCall c{QStringLiteral("connect")};
                // The assignment copies the bytes, so the record does not depend on the caller's
                // buffer.
                c.address = a;
                c.channel = ch;
                c.streamType = st;
                // Ids count up from lastId: after a reset the first connect gets 1 and the next 2.
                // A failed connect returns 0, uses up no id and is still logged.
                c.player = f.failConnect ? 0 : ++f.lastId;
                f.add(c);
                return c.player;
            },
            [](int p) {
                FacadeCall c{QStringLiteral("disconnect")};
                c.player = p;
                instance().add(c);
                return 0;
            },
            [](int p, void *w, int l, int t, int r, int b) {
                FacadeCall c{QStringLiteral("show")};
                c.player = p;
                c.window = w;
                c.rect = QRect(QPoint(l, t), QPoint(r, b));
                instance().add(c);
                return 0;
            },
            [](int p) {
                FacadeCall c{QStringLiteral("hide")};
                c.player = p;
                instance().add(c);
                return 0;
            },
        };
        return &t;
    }

    void add(const FacadeCall &c)
    {
        QMutexLocker g(&lock);
        calls << c;
    }
    // Copying and clearing under one lock means that a call from another thread lands either in
    // this batch or in the next, never in neither.
    QList<FacadeCall> take()
    {
        QMutexLocker g(&lock);
        QList<FacadeCall> out = calls;
        calls.clear();
        return out;
    }
    // Leaves the log as it is, for polling until a call arrives.
    QList<FacadeCall> peek()
    {
        QMutexLocker g(&lock);
        return calls;
    }
    static QStringList ops(const QList<FacadeCall> &list)
    {
        QStringList out;
        for (const auto &c : list)
            out << QStringLiteral("%1(%2)").arg(c.op).arg(c.player);
        return out;
    }
    // Edges of the rectangle as passed: right and bottom one past the last pixel.
    static QList<int> edges(const FacadeCall &c)
    {
        // Reads the corners back unchanged. QRect's width() would be one too large here: left 10
        // and right 330 give 321.
        return {c.rect.left(), c.rect.top(), c.rect.right(), c.rect.bottom()};
    }

    // Guards the list of calls.
    QMutex lock;
    QList<FacadeCall> calls;
    int lastId = 0;
    bool failConnect = false;
    PlayerEventCallback callback = nullptr;
};
