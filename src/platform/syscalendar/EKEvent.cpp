#include "platform/syscalendar/EKEvent.h"

#include "platform/syscalendar/EKEventStore_p.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <cmath>

namespace km::syscal {

QString EKEvent::eventIdentifier() const
{
    if (!m_calendar || m_externalIdentifier.isEmpty())
        return {};
    QString id = m_calendar->calendarIdentifier() + QLatin1Char(':') + m_externalIdentifier;
    if (m_detached && m_occurrenceDate)
        id += QStringLiteral("/RID=") + QString::number(qint64(std::floor(m_occurrenceDate->seconds())));
    return id;
}

bool EKEvent::refreshFromStore()
{
    const auto core = m_store.lock();
    if (!core || !m_calendar)
        return false;
    const QTimeZone zone = defaultTimeZone();
    for (const EffectiveItem &item : core->itemsOf(*m_calendar)) {
        if (item.fileName != m_origin.fileName)
            continue;
        std::optional<Occurrence> found;
        if (m_isOccurrenceOfSeries && m_occurrenceDate) {
            const double at = m_occurrenceDate->seconds();
            for (const ParsedComponent &o : item.file->overrides) {
                const Occurrence occ = occurrenceOf(o, zone);
                if (occ.occurrenceDate == at)
                    found = occ;
            }
            if (!found)
                for (const Occurrence &occ : occurrencesInWindow(*item.file, at, at + 1, zone, item.fileName))
                    if (occ.occurrenceDate == at)
                        found = occ;
        } else if (item.file->master) {
            found = occurrenceOf(*item.file->master, zone);
        }
        if (!found)
            return false;
        const EKEventPtr fresh = core->eventFrom(m_calendar, item, *found);
        assignItemFields(*fresh);
        m_start = fresh->m_start;
        m_end = fresh->m_end;
        m_allDay = fresh->m_allDay;
        m_occurrenceDate = fresh->m_occurrenceDate;
        m_detached = fresh->m_detached;
        m_status = fresh->m_status;
        m_availability = fresh->m_availability;
        m_organizer = fresh->m_organizer;
        m_occurrenceWall = fresh->m_occurrenceWall;
        m_isOccurrenceOfSeries = fresh->m_isOccurrenceOfSeries;
        return true;
    }
    return false;
}

} // namespace km::syscal
