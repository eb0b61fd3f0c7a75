#include "platform/syscalendar/EKCalendar.h"

#include "platform/syscalendar/EKEventStore.h"

namespace km::syscal {

EKCalendarPtr EKCalendar::calendarForEntityTypeEventStore(int entityType, EKEventStore *store)
{
    EKSourcePtr source;
    if (store) {
        const auto sources = store->sources();
        for (const auto &s : sources) {
            if (!s->rootPath().isEmpty() && s->sourceType() != EKSourceTypeSubscribed) {
                source = s;
                break;
            }
        }
    }
    return std::make_shared<EKCalendar>(entityType, QString(), source, QString(), QString(), QColor(), true);
}

EKCalendar::EKCalendar(int entityType, QString identifier, EKSourcePtr source, QString folderName, QString title,
                       QColor color, bool writable)
    : m_entityType(entityType == EKEntityTypeReminder ? EKEntityTypeReminder : EKEntityTypeEvent),
      m_identifier(std::move(identifier)), m_source(std::move(source)), m_folder(std::move(folderName)),
      m_title(std::move(title)), m_color(color), m_writable(writable)
{
}

QString EKCalendar::calendarIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_identifier;
}

QString EKCalendar::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

void EKCalendar::setTitle(const QString &title)
{
    std::lock_guard lock(m_mutex);
    m_changed = m_changed || title != m_title;
    m_title = title;
}

QColor EKCalendar::color() const
{
    std::lock_guard lock(m_mutex);
    return m_color;
}

void EKCalendar::setColor(const QColor &color)
{
    std::lock_guard lock(m_mutex);
    m_changed = m_changed || color != m_color;
    m_color = color;
}

EKSourcePtr EKCalendar::source() const
{
    std::lock_guard lock(m_mutex);
    return m_source;
}

void EKCalendar::setSource(EKSourcePtr source)
{
    std::lock_guard lock(m_mutex);
    if (m_folder.isEmpty())
        m_source = std::move(source);
}

int EKCalendar::type() const
{
    const auto s = source();
    switch (s ? s->sourceType() : EKSourceTypeLocal) {
    case EKSourceTypeCalDAV: return EKCalendarTypeCalDAV;
    case EKSourceTypeExchange: return EKCalendarTypeExchange;
    case EKSourceTypeSubscribed: return EKCalendarTypeSubscription;
    case EKSourceTypeBirthdays: return EKCalendarTypeBirthday;
    default: return EKCalendarTypeLocal;
    }
}

bool EKCalendar::allowsContentModifications() const
{
    const auto s = source();
    std::lock_guard lock(m_mutex);
    return m_writable && s && s->sourceType() != EKSourceTypeSubscribed && s->sourceType() != EKSourceTypeBirthdays;
}

int EKCalendar::supportedEventAvailabilities() const
{
    if (m_entityType != EKEntityTypeEvent)
        return EKCalendarEventAvailabilityNone;
    return EKCalendarEventAvailabilityBusy | EKCalendarEventAvailabilityFree | EKCalendarEventAvailabilityTentative
        | EKCalendarEventAvailabilityUnavailable;
}

QString EKCalendar::folderName() const
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

bool EKCalendar::hasChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_changed;
}

void EKCalendar::refreshFrom(const EKCalendar &read)
{
    if (&read == this)
        return;
    std::scoped_lock lock(m_mutex, read.m_mutex);
    if (m_changed)
        return;
    m_title = read.m_title;
    m_color = read.m_color;
    m_writable = read.m_writable;
    m_source = read.m_source;
}

void EKCalendar::markSaved(const QString &identifier, const QString &folderName)
{
    std::lock_guard lock(m_mutex);
    m_identifier = identifier;
    m_folder = folderName;
    m_changed = false;
}

} // namespace km::syscal
