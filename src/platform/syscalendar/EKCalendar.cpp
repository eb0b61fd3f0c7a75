/*
 * Holds a calendar whose title, colour, source and folder are guarded by one mutex, with getters
 * that return copies. The setters for title and colour note a real change, which makes refreshFrom
 * leave the object alone until markSaved clears the note. An empty folder name stands for a
 * calendar not yet saved.
 */
#include "platform/syscalendar/EKCalendar.h"

#include "platform/base/Locked.h"

namespace km::syscal {

// Any entity type other than reminder is stored as event, so later code has just two values to
// handle.
EKCalendar::EKCalendar(int entityType, QString identifier, EKSourcePtr source, QString folderName, QString title,
                       QColor color, bool writable)
    : m_entityType(entityType == EKEntityTypeReminder ? EKEntityTypeReminder : EKEntityTypeEvent),
      m_identifier(std::move(identifier)), m_source(std::move(source)), m_folder(std::move(folderName)),
      m_title(std::move(title)), m_color(color), m_writable(writable)
{
}

QString EKCalendar::calendarIdentifier() const { return km::lockedCopy(m_mutex, m_identifier); }

QString EKCalendar::title() const { return km::lockedCopy(m_mutex, m_title); }

void EKCalendar::setTitle(const QString &title) { assignTracked(m_title, title); }

QColor EKCalendar::color() const { return km::lockedCopy(m_mutex, m_color); }

void EKCalendar::setColor(const QColor &color) { assignTracked(m_color, color); }

EKSourcePtr EKCalendar::source() const { return km::lockedCopy(m_mutex, m_source); }

void EKCalendar::setSource(EKSourcePtr source)
{
    std::lock_guard lock(m_mutex);
    // The source can be chosen only while there is no folder; on a saved calendar the call is
    // silently ignored.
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
    // source() locks m_mutex itself and std::mutex is not recursive, so it has to run before the
    // lock below.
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

QString EKCalendar::folderName() const { return km::lockedCopy(m_mutex, m_folder); }

bool EKCalendar::hasChanges() const { return km::lockedCopy(m_mutex, m_changed); }

void EKCalendar::refreshFrom(const EKCalendar &read)
{
    if (&read == this)
        return;
    // Both mutexes are taken together, so two opposite refreshes cannot deadlock; the test above
    // keeps one mutex from being locked twice.
    std::scoped_lock lock(m_mutex, read.m_mutex);
    // An unsaved title or colour holds back the whole refresh, including the writable flag and
    // source.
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
