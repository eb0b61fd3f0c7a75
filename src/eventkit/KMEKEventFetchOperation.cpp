/*
 * Runs one fetch with the values the setters stored beforehand. The run copies the range and the
 * calendar filter, settles which system calendars to ask, gets the events from the system store,
 * narrows them by text and ends with either a count or snapshots. Accessors and run share one
 * mutex that is not recursive, so code that holds it must not call another accessor. A run without
 * a range, a store or calendars stores an empty list, while one that sees itself cancelled stores
 * nothing.
 */
#include "eventkit/KMEKEventFetchOperation.h"

#include "eventkit/EventKitController.h"
#include "foundation/CommonHelpers.h"
#include "intermediary/BXEvent.h"
#include "platform/base/Locked.h"
#include "platform/base/Log.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

using km::syscal::EKEventPtr;

std::optional<km::Date> KMEKEventFetchOperation::startDate() const
{
    std::lock_guard lock(m_mutex);
    return m_startDate;
}

void KMEKEventFetchOperation::setStartDate(std::optional<km::Date> date)
{
    std::lock_guard lock(m_mutex);
    m_startDate = date;
}

std::optional<km::Date> KMEKEventFetchOperation::endDate() const
{
    std::lock_guard lock(m_mutex);
    return m_endDate;
}

void KMEKEventFetchOperation::setEndDate(std::optional<km::Date> date)
{
    std::lock_guard lock(m_mutex);
    m_endDate = date;
}

std::optional<km::ostore::ObjectList> KMEKEventFetchOperation::calendars() const
{
    std::lock_guard lock(m_mutex);
    return m_calendars;
}

void KMEKEventFetchOperation::setCalendars(std::optional<km::ostore::ObjectList> calendars)
{
    std::lock_guard lock(m_mutex);
    m_calendars = std::move(calendars);
}

// Once this is called, even with an empty list, the optional holds a value and main no longer
// converts calendars(). An empty list therefore gives an empty result and does not fall back to
// the filter.
void KMEKEventFetchOperation::setEffectiveEKCalendars(QList<km::syscal::EKCalendarPtr> calendars)
{
    std::lock_guard lock(m_mutex);
    m_effectiveEKCalendars = std::move(calendars);
}

QString KMEKEventFetchOperation::fetchID() const
{
    std::lock_guard lock(m_mutex);
    return m_fetchID;
}

void KMEKEventFetchOperation::setFetchID(const QString &fetchID)
{
    std::lock_guard lock(m_mutex);
    m_fetchID = fetchID;
}

QString KMEKEventFetchOperation::searchString() const
{
    std::lock_guard lock(m_mutex);
    return m_searchString;
}

// Main reads the text only after the store has answered, and the filter reads it once more, so it
// must stay the same for the whole run.
void KMEKEventFetchOperation::setSearchString(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_searchString = text;
}

std::optional<km::store::BXObjectList> KMEKEventFetchOperation::fetchedBXObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_fetchedBXObjects;
}

// Looked up at each call, so a controller registered after construction is still found. Main tests
// the result for null.
EventKitController *KMEKEventFetchOperation::controller() const
{
    return m_controller ? m_controller : EventKitController::registeredController();
}

void KMEKEventFetchOperation::main()
{
    if (isCancelled())
        return;
    EventKitController *c = controller();
    const auto start = startDate(), end = endDate();
    const auto filter = calendars();
    const auto resolved = km::lockedCopy(m_mutex, m_effectiveEKCalendars);
    // Sets list and count together, so that both say "nothing found" where an unset list would
    // mean that no result exists.
    const auto giveEmpty = [this] {
        std::lock_guard lock(m_mutex);
        m_fetchedBXObjects = km::store::BXObjectList();
        m_fetchedCount = 0;
    };
    // A missing filter passes this test, but a filter without entries does not: nothing selected
    // means no events, not the events of every calendar.
    if (!c || !c->enabledEvents() || (filter && filter->isEmpty()) || !start || !end || !c->eventKitStore()) {
        giveEmpty();
        return;
    }
    const EventKitController::EKCalendarList ekCalendars =
        resolved ? *resolved : c->_effectiveEKFilterWithKMCalCalendarFilter(filter);
    if (ekCalendars.isEmpty()) {
        giveEmpty();
        return;
    }
    km::syscal::EKEventStore *store = c->eventKitStore();
    const auto predicate = store->predicateForEventsWithStartDateEndDateCalendars(*start, *end, ekCalendars);
    QList<EKEventPtr> events = store->eventsMatchingPredicate(predicate);
    KM_LOG_VERBOSE(QStringLiteral("--EK Fetch--\nFound %1 EK Events").arg(events.size()));
    if (isCancelled())
        return;
    // The text filter comes before the choice between count and snapshots, so both cover the same
    // events.
    if (!searchString().isEmpty())
        events = _filteredEKEventsWithTextSearchFromArray(events);
    // A count needs no snapshots, so fetchedBXObjects() stays unset on this path. The count is
    // atomic and is written without the lock.
    if (onlyReturnCount) {
        m_fetchedCount = _countOfRelevantEKObjects(events);
        return;
    }
    km::store::BXObjectList snapshots = _convertEKObjectsToBX(events);
    // A cancelled conversion hands back an empty list; without this check it would be stored as a
    // genuine result.
    if (isCancelled())
        return;
    std::lock_guard lock(m_mutex);
    // The size is read before the move takes the contents out of snapshots.
    m_fetchedCount = snapshots.size();
    m_fetchedBXObjects = std::move(snapshots);
}

QList<EKEventPtr> KMEKEventFetchOperation::_filteredEKEventsWithTextSearchFromArray(const QList<EKEventPtr> &events) const
{
    // Length is counted in UTF-16 units: "lun" (3) goes through the regular expression, while
    // "lunch" (5) may stand anywhere in a title or location.
    const QString text = searchString();
    // A short text must begin a word; its regular expression escapes what was typed.
    const km::pred::Predicate test =
        text.size() > 3 || beginsWithEmoji(text)
            ? km::pred::Predicate::parse(u"SELF CONTAINS[cd] %@", {text})
            : km::pred::Predicate::parse(u"SELF MATCHES[cd] %@", {KMCalCalendarStoreFetchRequests::RegExForSearchString(text)});
    // Notes are searched for the text at any position, however short it is, so "un" is found in a
    // note that says "lunch".
    const km::pred::Predicate inNotes = km::pred::Predicate::parse(u"SELF CONTAINS[cd] %@", {text});
    QList<EKEventPtr> matching;
    for (const EKEventPtr &event : events) {
        // Evaluation stops at the first field that matches, so an event is added once at most and
        // its notes are read only when title and location both failed.
        const bool passes = (!event->title().isEmpty() && test.evaluate(QVariant(event->title()))) ||
                            (!event->location().isEmpty() && test.evaluate(QVariant(event->location()))) ||
                            (searchComments && event->hasNotes() && inNotes.evaluate(QVariant(event->notes())));
        if (passes)
            matching.append(event);
    }
    return matching;
}

// Uses the same test as _convertEKObjectsToBX, so the count equals the number of snapshots the
// same events would give.
qint64 KMEKEventFetchOperation::_countOfRelevantEKObjects(const QList<EKEventPtr> &events)
{
    return std::count_if(events.begin(), events.end(),
                         [](const EKEventPtr &e) { return EventKitController::_includeEventInResults(*e); });
}

km::store::BXObjectList KMEKEventFetchOperation::_convertEKObjectsToBX(const QList<EKEventPtr> &events) const
{
    km::store::BXObjectList snapshots;
    for (const EKEventPtr &event : events) {
        // Checked before each event, so a long conversion stops early; the snapshots made so far
        // are dropped.
        if (isCancelled())
            return {};
        if (EventKitController::_includeEventInResults(*event))
            snapshots.append(BXEvent::initWithEKObject(*event));
    }
    return snapshots;
}
