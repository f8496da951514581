/*
 * Tells outdated replies from current ones: issue raises a shared counter and gives its new value
 * to the ticket, which stays current until the next issue or dropOutstanding, or until the counter
 * is gone.
 */
#include "kshared/krequestguard.h"

namespace KSHARED {

KRequestTicket::KRequestTicket(std::weak_ptr<const quint64> latest, quint64 number)
    : m_latest(std::move(latest))
    , m_number(number)
{
}

bool KRequestTicket::isCurrent() const
{
    // Issued numbers start at 1, so 0 marks a ticket tied to no guard.
    if (m_number == 0)
        return true;
    const std::shared_ptr<const quint64> latest = m_latest.lock();
    return latest && *latest == m_number;
}

KRequestGuard::KRequestGuard()
    : m_latest(std::make_shared<quint64>(0))
{
}

KRequestTicket KRequestGuard::issue()
{
    return KRequestTicket(m_latest, ++*m_latest);
}

void KRequestGuard::dropOutstanding()
{
    ++*m_latest;
}

} // namespace KSHARED
