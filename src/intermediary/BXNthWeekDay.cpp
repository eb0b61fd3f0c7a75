/*
 * Builds weekday entries from plain numbers, a store object or an archive, and writes them to an
 * archive under matching keys.
 */
#include "intermediary/BXNthWeekDay.h"

#include "model/KMCalNthWeekDay.h"

std::shared_ptr<BXNthWeekDay> BXNthWeekDay::make(qint64 dayOfTheWeek, qint64 weekNumber)
{
    // Made without a store object, so both numbers come from the caller and are taken unchecked.
    auto entry = init<BXNthWeekDay>();
    entry->m_dayOfTheWeek = dayOfTheWeek;
    entry->m_weekNumber = weekNumber;
    return entry;
}

void BXNthWeekDay::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // An object of another type, or null, leaves both numbers at 0.
    if (auto *entry = dynamic_cast<KMCalNthWeekDay *>(object)) {
        m_dayOfTheWeek = entry->dow();
        m_weekNumber = entry->weekNumber();
    }
}

void BXNthWeekDay::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeInt64(m_dayOfTheWeek, QStringLiteral("dayOfTheWeek"));
    coder.encodeInt64(m_weekNumber, QStringLiteral("weekNumber"));
}

bool BXNthWeekDay::initWithCoder(km::KeyedUnarchiver &coder)
{
    // Both numbers stay unchanged when the base part fails to decode.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_dayOfTheWeek = coder.decodeInt64(QStringLiteral("dayOfTheWeek"));
    m_weekNumber = coder.decodeInt64(QStringLiteral("weekNumber"));
    return true;
}
