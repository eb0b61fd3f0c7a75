/*
 * Keeps a log of the calls made on the link, in order, for tests to compare. One mutex guards both
 * lists, and readers get copies, so sending and reading may happen on different threads.
 */
#include "support/RecordingRemoteLink.h"

namespace km::test {

void RecordingRemoteLink::sendChangeDictionary(const QVariantMap &changes)
{
    // One lock covers both appends.
    std::lock_guard lock(m_mutex);
    m_changes << changes;
    m_messages << QStringLiteral("changes");
}

void RecordingRemoteLink::sendDatabaseRefreshed()
{
    std::lock_guard lock(m_mutex);
    m_messages << QStringLiteral("refreshed");
}

void RecordingRemoteLink::sendDatabaseWillClose()
{
    std::lock_guard lock(m_mutex);
    m_messages << QStringLiteral("willClose");
}

QList<QVariantMap> RecordingRemoteLink::changeDictionaries() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

QStringList RecordingRemoteLink::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

} // namespace km::test
