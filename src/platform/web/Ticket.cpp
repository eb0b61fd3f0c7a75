/*
 * Gives callers a locked view of the state that copies of a ticket share with the network thread.
 * The getters return copies made under the mutex, and a ticket without state answers false, 0 or
 * empty.
 */
#include "platform/web/Ticket.h"

namespace km::web {

void Ticket::cancel() const
{
    if (!m_state)
        return;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished || m_state->cancelled)
            return;
        // The flag is set before the hook runs, and a second cancel() returns above, so the hook
        // is called at most once.
        m_state->cancelled = true;
        hook = m_state->cancelHook;
    }
    // Called after the lock is released, so a hook that takes the same mutex does not deadlock.
    if (hook)
        hook();
}

bool Ticket::isCancelled() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

bool Ticket::isFinished() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

int Ticket::statusCode() const
{
    if (!m_state)
        return 0;
    std::lock_guard lock(m_state->mutex);
    return m_state->statusCode;
}

QList<QPair<QByteArray, QByteArray>> Ticket::responseHeaders() const
{
    if (!m_state)
        return {};
    std::lock_guard lock(m_state->mutex);
    return m_state->headers;
}

QByteArray Ticket::responseHeader(const QByteArray &name) const
{
    // Works on a copy of the list; the first match wins if a header is repeated.
    for (const auto &h : responseHeaders())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString Ticket::requestLine() const
{
    if (!m_state)
        return {};
    std::lock_guard lock(m_state->mutex);
    return m_state->requestLine;
}

int Ticket::attempts() const
{
    if (!m_state)
        return 0;
    std::lock_guard lock(m_state->mutex);
    return m_state->attempts;
}

qint64 Ticket::bytesReceived() const
{
    if (!m_state)
        return 0;
    std::lock_guard lock(m_state->mutex);
    return m_state->bytesReceived;
}

} // namespace km::web
