#ifndef KSHARED_KREQUESTGUARD_H
#define KSHARED_KREQUESTGUARD_H

#include "kshared/kshared_global.h"

#include <QtGlobal>

#include <memory>

namespace KSHARED {

// Names one request a page made. A ticket handed out by a KRequestGuard is
// current until the guard hands out a later one, drops what is outstanding
// or is gone; a ticket of a request nothing replaces (made without a guard)
// is always current. Tickets are plain values: a reply handler keeps its
// own copy, and a guard that is gone leaves no dangling pointer behind.
class KSHARED_EXPORT KRequestTicket
{
public:
    KRequestTicket() = default;

    bool isCurrent() const;
    // 0 for a request without a guard, else counted from 1 per guard.
    quint64 number() const { return m_number; }

private:
    friend class KRequestGuard;
    KRequestTicket(std::weak_ptr<const quint64> latest, quint64 number);

    std::weak_ptr<const quint64> m_latest;
    quint64 m_number = 0;
};

// The latest request of one kind on a page (a list, a combo's choices, a
// chart). Each new request takes a ticket; only the reply whose ticket is
// still current is applied, so a late reply to a question the user has
// since replaced never overwrites the answer to the newer one.
class KSHARED_EXPORT KRequestGuard
{
public:
    KRequestGuard();
    KRequestGuard(const KRequestGuard &) = delete;
    KRequestGuard &operator=(const KRequestGuard &) = delete;

    // A new request of this kind: every ticket handed out before is stale.
    KRequestTicket issue();
    // For a page that stops asking (a filter set back to "all", a page
    // cleared): what is still outstanding is stale, nothing new is asked.
    void dropOutstanding();

private:
    std::shared_ptr<quint64> m_latest;
};

} // namespace KSHARED

#endif
