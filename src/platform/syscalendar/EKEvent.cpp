/*
 * Builds the identifier that eventWithIdentifier takes apart, and refreshes through the store
 * while it still exists.
 */
#include "platform/syscalendar/EKEvent.h"


#include <cmath>

namespace km::syscal {

QString EKEvent::eventIdentifier() const
{
    if (!m_calendar || m_externalIdentifier.isEmpty())
        return {};
    QString id = m_calendar->calendarIdentifier() + QLatin1Char(':') + m_externalIdentifier;
    // Rounds down, so -0.5 becomes -1; the lookup must round the same way.
    if (m_detached && m_occurrenceDate)
        id += QStringLiteral("/RID=") + QString::number(qint64(std::floor(m_occurrenceDate->seconds())));
    return id;
}

bool EKEvent::refreshFromStore()
{
    const auto store = m_store.lock();
    return store && m_calendar && store->refreshEvent(*this);
}

} // namespace km::syscal
