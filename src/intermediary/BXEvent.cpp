/*
 * Holds a calendar event as a snapshot filled from a system-calendar event or a store object, and
 * writes it back to store rows or an archive. Plain values are copied at creation; the root,
 * attendees and organizer are loaded on first access. Store-backed snapshots load them in one
 * relationship fault, while system-backed ones keep a cached flag for each of the three. An event
 * that is its own root is marked by a flag instead of a pointer to itself. Insertion picks the
 * entity first, and exceptions then need the root's row and the replaced date before values can be
 * applied.
 */
#include "intermediary/BXEvent.h"

#include "intermediary/BXCoding.h"
#include "intermediary/BXDisplayProfile.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMDataModel.h"
#include "model/ModelKey.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "platform/syscalendar/EKSource.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

#include <mutex>
#include <typeinfo>

using namespace km::model::literals;

using km::Date;
using km::TimeZone;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Serves both as the entity of detached events and as the base against which insertion tests
// whether an entity needs the exception path.
const QString kEntityException = QStringLiteral("KMCalEventException");

// A function-local static is built on first use, so a resolver can be installed during static
// initialisation without depending on the order of translation units.
std::mutex &resolverMutex()
{
    static std::mutex m;
    return m;
}

// Touch the slot only with resolverMutex held; the setter and the root look-up both do so.
BXEvent::RootEventResolver &resolverSlot()
{
    static BXEvent::RootEventResolver resolver;
    return resolver;
}

QString groupSetting(const char *key)
{
    return KMDefaultKeys::sharedGroupDefaults()->stringForKey(QString::fromLatin1(key));
}

// Gives no zone when the stored value is absent or of another type. Without the type test,
// QVariant would hand back a default-built TimeZone that looks like a stored one.
std::optional<TimeZone> storedZone(const km::ostore::ManagedObject *object, QStringView key,
                                   int memoSlot = -1)
{
    return object->withMemoizedValue(key, memoSlot, [](const QVariant &v) {
        return v.metaType() == QMetaType::fromType<TimeZone>() ? std::optional(v.value<TimeZone>()) : std::nullopt;
    });
}

// A null object gives an empty identifier, so the result of a relationship can be passed in
// untested.
AlmanderID identifierOf(const km::ostore::ManagedObject *object)
{
    return object ? AlmanderID::AlmanderIDFromObject(object) : AlmanderID();
}

// Answers false when there is no current model, the name is empty or the model does not know the
// entity.
bool isEntityKindOf(const QString &entity, QStringView base)
{
    const auto model = KMDataModel::currentModel();
    const km::ostore::EntityDesc *e = model && !entity.isEmpty() ? model->entity(entity) : nullptr;
    return e && e->isKindOf(base);
}

// The identifier the system-calendar bridge keeps for an event: the kept one, else the event's own
// identifier for local and birthday calendars, else its UID.
QString safeExternalIdentifier(const km::syscal::EKEvent &event)
{
    // The kept identifier wins over the rules below, so an event that has one keeps its identity
    // whatever its calendar's source is.
    const QString kept = event.associatedValue(QStringLiteral("kEKCacheIdentifierKey")).toString();
    if (!kept.isEmpty())
        return kept;
    const km::syscal::EKCalendarPtr calendar = event.calendar();
    // An event without a calendar, or whose calendar has no source, is treated as local and so
    // uses its own identifier.
    const int kind = calendar && calendar->source() ? calendar->source()->sourceType() : km::syscal::EKSourceTypeLocal;
    if (kind == km::syscal::EKSourceTypeLocal || kind == km::syscal::EKSourceTypeBirthdays)
        return event.eventIdentifier();
    const QString external = event.calendarItemExternalIdentifier();
    // An empty UID falls back to the event's own identifier, as for local calendars.
    return external.isEmpty() ? event.eventIdentifier() : external;
}

// Two empty values are equal, and an empty one differs from a filled one. Values are read only
// when both sides hold one.
template <class A, class B>
bool sameOptional(const A &a, const B &b)
{
    return (!a && !b) || (a && b && *a == *b);
}

// Follows the same rule for empty values as sameOptional, but leaves the comparison of two colours
// to isEqualToColor.
bool sameColor(const std::optional<km::Color> &a, const std::optional<km::Color> &b)
{
    return (!a && !b) || (a && b && a->isEqualToColor(*b));
}

// QString::compare promises only the sign of its result; folding it gives the comparators the same
// -1, 0 and 1 on every path.
int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// The event classes of an object; the common ones by their exact type, which costs far less than
// the casts through the virtual bases.
struct EventClass {
    // Null when the object is not an event; the other members then keep their defaults.
    KMCalEvent *event = nullptr;
    // The same object as event, set only when it is an exception.
    const KMCalEventException *exception = nullptr;
    // Never true together with exception.
    bool occurrence = false;
};

// Returns the object in its event roles without changing it. Exact types are tried first; a
// subclass fails all three tests and is sorted out by the casts at the end.
EventClass eventClassOf(km::ostore::ManagedObject *object)
{
    if (!object)
        return {};
    // typeid of a dereferenced pointer gives the dynamic type but throws on null, which is why
    // null is handled before it.
    const std::type_info &type = typeid(*object);
    if (type == typeid(KMCalEvent))
        return {static_cast<KMCalEvent *>(object)};
    if (type == typeid(KMCalEventOccurrence))
        return {static_cast<KMCalEventOccurrence *>(object), nullptr, true};
    if (type == typeid(KMCalEventException)) {
        auto *exception = static_cast<KMCalEventException *>(object);
        return {exception, exception, false};
    }
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event)
        return {};
    const auto *exception = dynamic_cast<const KMCalEventException *>(event);
    // The exception test takes precedence, so an object that casts to both classes is reported as
    // an exception and not as an occurrence.
    return {event, exception, !exception && dynamic_cast<const KMCalEventOccurrence *>(event)};
}

// Orders by whole-day state, then start, then end, then names. The result 0 means a tie in these
// keys, not that both are the same event.
int compareEvents(const BXEvent &a, const BXEvent &b, bool multiDayFirst)
{
    const bool aWhole = multiDayFirst ? a.isAllDayOrMultiDay() : a.isAllDay();
    const bool bWhole = multiDayFirst ? b.isAllDayOrMultiDay() : b.isAllDay();
    if (aWhole != bWhole)
        return aWhole ? -1 : 1;
    if (!timesAreEqual(a.startTime(), b.startTime()))
        return a.startTime() < b.startTime() ? -1 : 1;
    // With equal starts at 9:00, an event a ending at 10:00 and an event b ending at 11:00 give 1,
    // so b is placed first.
    if (a.endTime() != b.endTime())
        return a.endTime() < b.endTime() ? 1 : -1; // the longer event first
    const auto ca = a.calendar(), cb = b.calendar();
    // Two events without a calendar count as sharing one and are ordered by their own titles.
    const bool sameCalendar = (!ca && !cb) || (ca && cb && ca->almanderID() == cb->almanderID());
    if (sameCalendar)
        return sign(QString::compare(a.title(), b.title()));
    // Across calendars only the calendar titles count. A missing calendar compares as an empty
    // title and so comes before named ones; different calendars with equal titles tie.
    return sign(QString::compare(ca ? ca->title() : QString(), cb ? cb->title() : QString()));
}

} // namespace

int compareBXEventsByStartTime(const BXEvent &a, const BXEvent &b) { return compareEvents(a, b, false); }

// A timed event running past midnight counts as whole-day here, so it comes before a single-day
// timed event even if that one starts earlier.
int compareBXEventsAllDayOrMultiDayFirst(const BXEvent &a, const BXEvent &b) { return compareEvents(a, b, true); }

// Affects later root look-ups only: a snapshot that has already looked for its root keeps the
// answer it got.
void BXEvent::setRootEventResolver(RootEventResolver resolver)
{
    std::lock_guard lock(resolverMutex());
    resolverSlot() = std::move(resolver);
}

// Needs the event to be owned by a shared_ptr already; otherwise shared_from_this throws. The
// const_cast lets const getters return the event itself as a Ptr.
BXEvent::Ptr BXEvent::self() const
{
    return std::static_pointer_cast<BXEvent>(const_cast<BXEvent *>(this)->shared_from_this());
}

// ---- creation ----

BXEvent::Ptr BXEvent::initWithEKObject(const km::syscal::EKEvent &event)
{
    auto s = std::make_shared<BXEvent>();
    s->_commonInit();
    // The snapshot keeps its own copy, from which attendees, organizer and root are read later, so
    // the caller's event need not outlive this call.
    s->m_ekEvent = std::make_shared<const km::syscal::EKEvent>(event);
    s->_initializeWithPropertiesFromEKObject(event);
    s->_initializeWithPropertiesFromEKEvent(event);
    return s;
}

// Copies the values that are cheap to read and resets the lazy caches. The calendar must be set
// before the icon and colour steps, which fall back on it.
void BXEvent::_initializeWithPropertiesFromEKEvent(const km::syscal::EKEvent &event)
{
    const QString safeIdentifier = safeExternalIdentifier(event);
    const km::syscal::EKCalendarPtr ekCalendar = event.calendar();
    km::store::EventKitEventKeys keys;
    keys.safeExternalCalendarIdentifier = safeIdentifier;
    keys.sourceType = ekCalendar && ekCalendar->source() ? ekCalendar->source()->sourceType() : 0;
    keys.calendarIdentifier = ekCalendar ? ekCalendar->calendarIdentifier() : QString();
    keys.hasRecurrenceRules = event.hasRecurrenceRules();
    keys.startDate = event.startDate();
    setAlmanderID(AlmanderID::AlmanderIDFromEKEvent(keys));
    setExternalIdentifier(safeIdentifier);

    if (ekCalendar)
        setCalendar(BXCalendar::initWithEKObject(*ekCalendar));
    setIsAllDay(event.isAllDay());
    setStartDate(event.startDate());
    // The end is not taken over as it stands: the business logic works it out from the identifier,
    // the all-day flag and the event's end date.
    setEndDate(KMCalEventBusinessLogic::EndDateFromEKEvent({event.eventIdentifier(), event.isAllDay(), event.endDate()}));
    m_isDetached = event.isDetached();
    // A system event has a single zone, which serves for both start and end; an invalid one sets
    // neither.
    if (event.timeZone().isValid())
        m_startDateTimeZone = m_endDateTimeZone = TimeZone::fromQTimeZone(event.timeZone());
    const QString facebook = groupSetting("KMFacebookEventDomain");
    // Every string ends with an empty suffix, so without the first test a missing setting would
    // mark all events.
    m_isFaceBookEvent = !facebook.isEmpty() && safeIdentifier.endsWith(facebook);
    // Only the presence of attendees is noted here; the people themselves are read by attendees()
    // and organizer().
    m_hasAttendee = event.hasAttendees();
    // An unsupported availability is stored as 0; other values pass through unchanged.
    m_busyStatus = event.availability() == km::syscal::EKEventAvailabilityNotSupported ? 0 : event.availability();
    m_eventStatus = KMCalEventBusinessLogic::KMCalEventStatusForEKStatus(event.status());

    // Icon, colour and the hideETA flag come from the business logic's extra values. When it has
    // none, the empty map yields an empty icon, no colour and false.
    const QVariantMap extra =
        m_businessLogic
            .extraDictionaryValuesForKeysFromEkEvent({QStringLiteral("iconString"), QStringLiteral("itemColor"),
                                                       QStringLiteral("hideETA")},
                                                      {event.eventIdentifier(), event.isAllDay(), event.endDate()})
            .value_or(QVariantMap());
    const QString eventIcon = extra.value(QStringLiteral("iconString")).toString();
    setIcon(eventIcon);
    const QVariant extraColor = extra.value(QStringLiteral("itemColor"));
    // The type test tells a missing colour from a real one; value() alone would turn a missing one
    // into a default colour.
    const std::optional<km::Color> ownColor = extraColor.metaType() == QMetaType::fromType<km::Color>()
                                                  ? std::optional(extraColor.value<km::Color>())
                                                  : std::nullopt;
    setItemColor(ownColor);
    m_hideETA = extra.value(QStringLiteral("hideETA")).toBool();
    const QString calendarIcon = calendar() ? calendar()->icon() : QString();
    // The calendar's icon goes in front of the event's: "A" and "B" give "AB". setIcon above has
    // kept the event's part by itself.
    setIconString(calendarIcon.isEmpty() ? eventIcon : calendarIcon + eventIcon);
    // The event's own colour wins over the calendar's. itemColor holds only the own colour, so an
    // inherited one can still be told apart.
    setColor(ownColor ? ownColor : (calendar() ? calendar()->color() : std::nullopt));
    setLocations({BXLocation::initWithEKLocationString(event.location())});
    // Clearing the three flags makes the first access read from the stored system event.
    m_ekAttendeeCached = m_ekOrganizerCached = m_ekRootItemCached = false;
}

// Copies the event's own values on top of those the base class reads. An object that is not an
// event keeps just the base values.
void BXEvent::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    BXCalendarItem::_initializeWithPropertiesFromManagedObject(object);
    const EventClass kind = eventClassOf(object);
    KMCalEvent *event = kind.event;
    if (!event)
        return;
    // Read for every snapshot: the descriptors are kept per entity.
    static const struct {
        // The struct is static, so the slots are taken once, on the first call, and reused by
        // later snapshots. Each attribute has a slot of its own.
        int occurrenceCacheStartDate = km::ostore::EntityDesc::attributeMemoSlot();
        int occurrenceCacheEndDate = km::ostore::EntityDesc::attributeMemoSlot();
        int hideETA = km::ostore::EntityDesc::attributeMemoSlot();
        int meetingSequence = km::ostore::EntityDesc::attributeMemoSlot();
        int meetingUID = km::ostore::EntityDesc::attributeMemoSlot();
        int startDateTimeZone = km::ostore::EntityDesc::attributeMemoSlot();
        int endDateTimeZone = km::ostore::EntityDesc::attributeMemoSlot();
    } memo;
    setIsEventKitObject(event->isEKMirror());
    m_isDetached = event->isDetached();
    const KMCalEventException *exception = kind.exception;
    static const int rootSlot = km::ostore::EntityDesc::relationshipMemoSlot();
    // A plain event gets no root identifier, and isRootEvent() relies on that: an empty identifier
    // on an event that is not detached means it is a root.
    if (exception || kind.occurrence)
        m_almanderIDOfRootItem.setFromObject(event->toOne(u"rootItem"_key, rootSlot));
    if (exception) {
        m_isDeletedException = exception->isDeletedException();
        // The date of the occurrence that this exception replaces; inserting an exception is
        // refused without it.
        m_originalOccurrenceDate = exception->originalOccurrenceDate();
        m_almanderIDOfExceptionRoot = identifierOf(exception->exceptionRoot());
    }
    // The start is stored as the occurrence date; _applyValuesToManagedObject writes it back to
    // the same place.
    setStartDate(event->occurrenceDate());
    m_occurrenceCacheStartDate = event->withMemoizedValue(u"occurrenceCacheStartDate"_key,
                                                          memo.occurrenceCacheStartDate, KMCalCalendarItem::dateFrom);
    m_occurrenceCacheEndDate =
        event->withMemoizedValue(u"occurrenceCacheEndDate"_key, memo.occurrenceCacheEndDate, KMCalCalendarItem::dateFrom);
    // This mark is derived only from a system event's identifier, so store-backed events do not
    // carry it.
    m_isFaceBookEvent = false;
    m_hideETA = event->withMemoizedValue(u"hideETA"_key, memo.hideETA, [](const QVariant &v) { return v.toBool(); });
    m_startDateTimeZone = storedZone(event, u"startDateTimeZone"_key, memo.startDateTimeZone);
    m_endDateTimeZone = storedZone(event, u"endDateTimeZone"_key, memo.endDateTimeZone);
    m_meetingSequence =
        event->withMemoizedValue(u"meetingSequence"_key, memo.meetingSequence, KMCalCalendarItem::integerFrom);
    m_meetingUID = event->withMemoizedValue(u"meetingUID"_key, memo.meetingUID, [](const QVariant &v) { return KMCalCalendarItem::stringFrom(v); });
    m_hasAttendee = event->hasAttendee();
    m_busyStatus = event->busyStatus();
    m_eventStatus = event->eventStatus();
    m_participationStatus = quint64(event->participationStatus().value_or(0));
    // The relationship is followed only for events with a location, which spares the others the
    // load.
    if (hasLocation()) {
        LocationSet locations;
        for (const ObjectRef<> &l : event->toMany(u"locations"_key))
            locations.append(BXLocation::initWithKMLocation(l.get()));
        setLocations(locations);
    }
}

// Returns a copy made under the identity mutex, so the caller can use it without holding the lock.
AlmanderID BXEvent::almanderIDOfRootItem() const
{
    std::lock_guard lock(identityMutex());
    return m_almanderIDOfRootItem.get();
}

void BXEvent::setAlmanderIDOfRootItem(const AlmanderID &id)
{
    std::lock_guard lock(identityMutex());
    m_almanderIDOfRootItem.set(id);
}

// ---- relationships ----

void BXEvent::_doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object)
{
    if (auto *event = dynamic_cast<KMCalEvent *>(object)) {
        auto *exception = dynamic_cast<KMCalEventException *>(event);
        // An exception needs its root too (insertion, isRootEvent), whatever its own rule flag says.
        if (event->hasRecurrence() || exception) {
            // This may be the same row as the event itself. It is then recorded as a flag, since
            // building a snapshot from it would give a second copy of this event.
            ManagedObject *root = event->toOne(u"rootItem"_key);
            if (root == event)
                m_rootIsSelf = true;
            else if (root)
                m_rootItem = initWithKMCalEvent(root);
        }
        // The exception root is fetched by the identifier noted at creation, which needs a store;
        // without one m_exceptionRoot is left as it was.
        if (exception && m_almanderIDOfExceptionRoot && store)
            m_exceptionRoot =
                initWithKMCalEvent(KMCalCalendarStoreLookups::fetchObjectWithID(store, m_almanderIDOfExceptionRoot));
        if (event->hasAttendee()) {
            // Each attendee and the organizer get a reference to this event, so the snapshot must
            // already be owned by a shared_ptr here.
            const Ptr me = self();
            m_organizer = BXAttendee::initWithKMCalAttendee(event->toOne(u"organizer"_key));
            if (m_organizer)
                m_organizer->setEvent(me);
            // Emptied first so that loading again does not list the attendees twice.
            m_attendees.clear();
            for (const ObjectRef<> &a : event->toMany(u"attendees"_key)) {
                auto attendee = BXAttendee::initWithKMCalAttendee(a.get());
                attendee->setEvent(me);
                m_attendees.append(attendee);
            }
        }
    }
    BXCalendarItem::_doFireRelationshipFaultWithStore(store, object);
}

void BXEvent::_doFireRelationshipFaultWithEKObject()
{
    BXCalendarItem::_doFireRelationshipFaultWithEKObject();
    // Only the birthday contact is taken here; root, attendees and organizer of a system event
    // have their own caches and flags.
    if (m_ekEvent)
        m_ekBirthdayIdentifier = m_ekEvent->birthdayContactIdentifier();
}

// An event outside a series is its own root. Inside one, the result is null when loading found no
// root, so callers have to test it.
BXEvent::Ptr BXEvent::rootItem() const
{
    if (!isPartOfRecurringSeries())
        return self();
    // System events ask the installed resolver, while store-backed ones load all their
    // relationships at once.
    if (wasInitializedDirectlyFromEKObject())
        _cacheEKRootItemFromEKEvent(m_ekEvent.get());
    else
        _fireRelationshipFaultIfNecessary();
    return m_rootIsSelf ? self() : m_rootItem;
}

void BXEvent::setRootItem(const Ptr &root)
{
    // Compares pointers, not identifiers: another snapshot of the same event is kept as a separate
    // root. A null root clears both the flag and the pointer.
    m_rootIsSelf = root.get() == this;
    m_rootItem = m_rootIsSelf ? nullptr : root;
}

// Returns the event itself outside a series. Inside one, null means that no exception root has
// been loaded.
BXEvent::Ptr BXEvent::exceptionRoot() const
{
    if (!isPartOfRecurringSeries())
        return self();
    _fireRelationshipFaultIfNecessary();
    return m_exceptionRoot;
}

BXEvent::AttendeeSet BXEvent::attendees() const
{
    // A store-backed event without attendees returns its list as it is and leaves the
    // relationships unloaded.
    if (wasInitializedDirectlyFromEKObject())
        _cacheEKAttendeesFromEKEvent(m_ekEvent.get());
    else if (m_hasAttendee)
        _fireRelationshipFaultIfNecessary();
    return m_attendees;
}

std::shared_ptr<BXAttendee> BXEvent::organizer() const
{
    if (wasInitializedDirectlyFromEKObject())
        _cacheOrganizerFromEKEvent(m_ekEvent.get());
    else
        _fireRelationshipFaultIfNecessary();
    return m_organizer;
}

QString BXEvent::ekBirthdayIdentifier() const
{
    // Tested first so that other events do not load their relationships just to return nothing.
    if (!isBirthdayEvent())
        return QString();
    _fireRelationshipFaultIfNecessary();
    return m_ekBirthdayIdentifier;
}

// Fills m_organizer once. Without attendees it returns early and leaves the flag unset, so the
// archive records that nothing was loaded.
void BXEvent::_cacheOrganizerFromEKEvent(const km::syscal::EKEvent *event) const
{
    if (!event || !wasInitializedDirectlyFromEKObject() || m_ekOrganizerCached || !m_hasAttendee)
        return;
    if (event->organizer()) {
        m_organizer = BXAttendee::initWithEKObject(*event->organizer());
        m_organizer->setEvent(self());
    }
    // Set even when the event has no organizer, so the absence is remembered too.
    m_ekOrganizerCached = true;
}

void BXEvent::_cacheEKAttendeesFromEKEvent(const km::syscal::EKEvent *event) const
{
    if (!event || !wasInitializedDirectlyFromEKObject() || m_ekAttendeeCached || !m_hasAttendee)
        return;
    m_attendees.clear();
    for (const km::syscal::EKParticipant &p : event->attendees()) {
        auto attendee = BXAttendee::initWithEKObject(p);
        attendee->setEvent(self());
        m_attendees.append(attendee);
    }
    m_ekAttendeeCached = true;
    // Loading the attendees brings in the organizer as well, but asking for the organizer does not
    // load the attendees.
    _cacheOrganizerFromEKEvent(event);
}

void BXEvent::_cacheEKRootItemFromEKEvent(const km::syscal::EKEvent *event) const
{
    if (!event || !wasInitializedDirectlyFromEKObject() || m_ekRootItemCached || !isPartOfRecurringSeries())
        return;
    // The resolver is copied under the lock and called outside it. It may therefore take its time
    // or install another resolver without a deadlock.
    RootEventResolver resolver;
    {
        std::lock_guard lock(resolverMutex());
        resolver = resolverSlot();
    }
    // The root becomes a snapshot of its own even if it stands for this same event; m_rootIsSelf
    // is not set here, and isRootEvent() compares identifiers instead.
    if (const km::syscal::EKEventPtr root = resolver ? resolver(*event) : nullptr)
        const_cast<BXEvent *>(this)->m_rootItem = initWithEKObject(*root);
    // Set even when no resolver was installed or it found nothing, so this snapshot asks only
    // once.
    m_ekRootItemCached = true;
}

// ---- writing back ----

void BXEvent::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    // The base values go in first; an object that is not an event receives nothing more.
    BXCalendarItem::_applyValuesToManagedObject(object, includingUID, store);
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (!event)
        return;
    if (auto *exception = dynamic_cast<KMCalEventException *>(event)) {
        exception->setIsDeletedException(m_isDeletedException);
        // The root first: its all-day state decides how the replaced date is stored.
        if (m_almanderIDOfExceptionRoot)
            exception->setToOne(u"exceptionRoot"_key, _oneToOneManagedObjectRelationshipFor(
                                                      exceptionRoot(), QStringLiteral("KMCalEvent"), true,
                                                      includingUID, store));
        exception->setOriginalOccurrenceDate(m_originalOccurrenceDate);
    }
    // Without a root identifier the relationship is left alone, as for a series root read from the
    // store.
    if (almanderIDOfRootItem())
        event->setToOne(u"rootItem"_key, _oneToOneManagedObjectRelationshipFor(rootItem(), QStringLiteral("KMCalEvent"),
                                                                           true, includingUID, store));
    event->setOccurrenceDate(startDate());
    event->setValue(u"hideETA"_key, m_hideETA);
    // An empty variant clears a zone stored earlier, so removing the zone from the snapshot
    // reaches the row.
    event->setValue(u"startDateTimeZone"_key, m_startDateTimeZone ? QVariant::fromValue(*m_startDateTimeZone) : QVariant());
    event->setValue(u"endDateTimeZone"_key, m_endDateTimeZone ? QVariant::fromValue(*m_endDateTimeZone) : QVariant());
    event->setValue(u"meetingSequence"_key, m_meetingSequence);
    event->setValue(u"meetingUID"_key, m_meetingUID);
    event->setBusyStatus(m_busyStatus);
    event->setEventStatus(m_eventStatus);
    if (hasLocation()) {
        const LocationSet own = locations();
        event->setToMany(u"locations"_key,
                         _oneToManyManagedObjectRelationshipFor(QList<BXIntermediaryObjectPtr>(own.begin(), own.end()),
                                                                QStringLiteral("KMLocation"), true, includingUID, store));
    } else if (event->countOf(u"locations"_key) > 0) {
        // Reached only when there are rows to detach, so a relationship that is already empty is
        // not written again.
        event->setToMany(u"locations"_key, {});
    }
    applyAttendees(event, includingUID, store);
}

// Attendees and the organizer go to the event's own rows, matched by identifier, else by e-mail;
// rows no longer listed are deleted, so saving again never adds rows.
void BXEvent::applyAttendees(ManagedObject *event, bool includingUID, KMCalCalendarStore *store)
{
    // Starts with all attendee rows; each match is taken out, and what remains at the end is
    // deleted.
    ObjectList unused = event->toMany(u"attendees"_key);
    ManagedObject *oldOrganizer = event->toOne(u"organizer"_key);
    // Searches all rows by identifier before trying e-mail. If row 0 has the same e-mail and row 2
    // the same identifier, row 2 is taken.
    const auto take = [&unused](const BXAttendee &snapshot) -> ManagedObject * {
        for (const bool byEmail : {false, true}) {
            for (qsizetype i = 0; i < unused.size(); ++i) {
                ManagedObject *row = unused[i].get();
                // An empty e-mail never matches; otherwise a snapshot without one would claim the
                // first row that has none either.
                const bool match = byEmail ? !snapshot.email().isEmpty() &&
                                                 row->value(u"email"_key).toString().compare(snapshot.email(),
                                                                                         Qt::CaseInsensitive) == 0
                                           : identifierOf(row) == snapshot.almanderID();
                if (match) {
                    // Taken rows leave the list, so two snapshots with the same e-mail cannot end
                    // up on one row.
                    unused.removeAt(i);
                    return row;
                }
            }
        }
        return nullptr;
    };
    // Reuses the matched row or inserts a new one, then writes the snapshot into it. The result is
    // null when the insertion gives no row.
    const auto rowFor = [&](const BXAttendee &snapshot, ManagedObject *row, const QString &entity) {
        if (!row)
            row = KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity);
        if (row)
            const_cast<BXAttendee &>(snapshot).applyValuesToManagedObject(row, includingUID, store);
        return row;
    };

    ObjectList rows;
    std::shared_ptr<BXAttendee> organizerSnapshot;
    // Without attendees the list stays empty and there is no organizer, so the old attendee rows
    // and the old organizer are all deleted below.
    if (m_hasAttendee) {
        for (const auto &a : attendees())
            if (a)
                if (ManagedObject *row = rowFor(*a, take(*a), QStringLiteral("KMCalAttendee")))
                    rows.append(ObjectRef<>(row));
        organizerSnapshot = organizer();
    }
    ManagedObject *newOrganizer = nullptr;
    if (organizerSnapshot) {
        ObjectList own;
        if (oldOrganizer)
            own.append(ObjectRef<>(oldOrganizer));
        // For one call, take() searches a list holding just the old organizer. Swapping back
        // restores the leftover attendee rows, which the organizer must not claim.
        std::swap(unused, own);
        ManagedObject *kept = take(*organizerSnapshot);
        std::swap(unused, own);
        newOrganizer = rowFor(*organizerSnapshot, kept, QStringLiteral("KMCalOrganizer"));
    }
    // The relationships are replaced before the deletions, so the event no longer refers to a row
    // when that row is deleted.
    event->setToMany(u"attendees"_key, rows);
    event->setToOne(u"organizer"_key, newOrganizer);
    for (const ObjectRef<> &stale : unused)
        KMCalCalendarStoreLookups::deleteObject(store, stale.get());
    // When the old row was reused both pointers are the same and the row stays; otherwise it has
    // been replaced or dropped.
    if (oldOrganizer && oldOrganizer != newOrganizer)
        KMCalCalendarStoreLookups::deleteObject(store, oldOrganizer);
}

// The order of the tests matters: a mirrored event stays KMCalEventEK even if detached. A
// non-recurring event is its own root and so gives KMCalEvent; a series member whose root is
// missing counts as an occurrence.
QString BXEvent::specificCoreDataClass() const
{
    if (isEventKitObject())
        return QStringLiteral("KMCalEventEK");
    if (m_isDetached)
        return kEntityException;
    const Ptr root = rootItem();
    if (root && root->almanderID() == almanderID())
        return QStringLiteral("KMCalEvent");
    return QStringLiteral("KMCalEventOccurrence");
}

// Inserts plain events through the base class. An exception is instead obtained from its root's
// row and the replaced date, and then filled; failures return null.
km::ostore::ManagedObject *BXEvent::_insertManagedObjectUsingStore(KMCalCalendarStore *store, bool applyUID)
{
    const QString entity = specificCoreDataClass();
    if (entity.isEmpty() || !store)
        return nullptr;
    // Tests the kind of entity, not the name, so entities derived from the exception entity take
    // the path below too.
    if (!isEntityKindOf(entity, kEntityException))
        return BXCalendarItem::_insertManagedObjectUsingStore(store, applyUID);
    const Ptr root = rootItem();
    if (!root || !m_originalOccurrenceDate) {
        KM_LOG_ERROR(QStringLiteral("Couldn't get root event for %1 while attempting to insert an exception on date %2.")
                         .arg(title(), stringFromDate(m_originalOccurrenceDate)));
        return nullptr;
    }
    // The root's row must exist before the exception can be made for it, so a root not yet in this
    // store is inserted first.
    ManagedObject *rootEvent = root->originalManagedObjectWithStore(store);
    if (!rootEvent)
        rootEvent = root->insertNewManagedObjectUsingStore(store);
    KMCalEventException *exception =
        rootEvent ? KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store, rootEvent, m_originalOccurrenceDate)
                  : nullptr;
    if (exception)
        applyValuesToManagedObject(exception, applyUID, store);
    // Checked after the values are applied, because applying them writes the replaced date again.
    if (!exception || !exception->originalOccurrenceDate()) {
        KM_LOG_ERROR(QStringLiteral("BXEvent couldn't get originalOccurrenceDate for the exception on %1.").arg(title()));
        return nullptr;
    }
    return exception;
}

// ---- derived values ----

const RecurrenceRuleReadOnlyPropertiesProcotol *BXEvent::expansionRecurrenceRule() const
{
    return hasRecurrence() ? recurrenceRule().get() : nullptr;
}

bool BXEvent::isRootEvent() const
{
    // An event that does not repeat counts as its own root.
    if (!isPartOfRecurringSeries())
        return true;
    if (wasInitializedDirectlyFromEKObject()) {
        // A system event has to find its root through the resolver; if none is found it does not
        // count as one.
        const Ptr root = rootItem();
        return root && root->almanderID() == almanderID();
    }
    // A series root from the store carries no root identifier (its root is itself).
    const AlmanderID rootID = almanderIDOfRootItem();
    if (!rootID)
        return !m_isDetached;
    return rootID == almanderID();
}

// A read-only calendar makes its events read-only as well; without a calendar only the event's own
// state counts.
bool BXEvent::isEditable() const { return !readOnly() && !(calendar() && calendar()->readOnly()); }

bool BXEvent::isAllDayOrMultiDay() const
{
    if (isAllDay())
        return true;
    const TimeZone zone = calendar() ? calendar()->effectiveTimeZone() : cachedDefaultTimeZone();
    // One second is taken off because the end is exclusive. An event from 22:00 to 00:00 ends at
    // 23:59:59 for this test and stays on one day, while one ending at 00:30 covers two.
    return !isSameDayInTimeZone(zone, startTime(), endTime() - 1);
}

bool BXEvent::isTravelEvent() const { return calendar() && calendar()->isTravelCalendar(); }

bool BXEvent::isBirthdayEvent() const
{
    return isEventKitObject() && calendar() && calendar()->type() == CalCalendarTypeBirthday;
}

// For all-day events the cached date is moved from GMT to local time. The distant past marks an
// open start, not a day, so it is returned unshifted.
std::optional<Date> BXEvent::localOccurrenceCacheStartDate() const
{
    const auto d = m_occurrenceCacheStartDate;
    return isAllDay() && d && !d->isDistantPast() ? std::optional(km::adjustedFromGMT(*d)) : d;
}

std::optional<Date> BXEvent::localOccurrenceCacheEndDate() const
{
    const auto d = m_occurrenceCacheEndDate;
    // One second before the distant future marks an open end. Shifting it would make it an
    // ordinary date that no longer equals the marker.
    const bool sentinel = d && d->seconds() == Date::kDistantFuture - 1;
    return isAllDay() && d && !sentinel ? std::optional(km::adjustedFromGMT(*d)) : d;
}

// Takes the address from the sync account for the two account kinds tested, and leaves it empty
// for others. The owner settings are used only when there is no account.
QVariantMap BXEvent::userInfo() const
{
    QString name, email;
    if (const auto account = syncAccount()) {
        const QString type = account->objectType();
        if (isEntityKindOf(type, u"KMSyncAccountCloud"_key)) {
            email = account->username();
        } else if (isEntityKindOf(type, u"KMSyncAccountGoogleCalendar"_key)) {
            email = account->username();
            // A bare user name gets the mail domain from the settings: "jo" with the domain D
            // becomes "jo@D".
            if (!email.isEmpty() && !email.contains(u'@'))
                email += u'@' + groupSetting("KMGoogleMailDomain");
        }
    } else {
        name = groupSetting("KMOwnerName");
        email = groupSetting("KMOwnerEmail").toLower();
    }
    if (email.isNull())
        email = QStringLiteral("");
    // Accounts supply no name, so the address stands in for it.
    if (name.isEmpty())
        name = email;
    return {{QStringLiteral("name"), name}, {QStringLiteral("email"), email}};
}

bool BXEvent::currentUserHasOrganizerPrivileges() const
{
    return wasInitializedDirectlyFromEKObject() ? _currentUserHasOrganizerPrivilegesEK()
                                                : _currentUserHasOrganizerPrivilegesKM();
}

// Refuses only when there are attendees and an organizer who is neither marked as the current user
// nor has the address given by userInfo().
bool BXEvent::_currentUserHasOrganizerPrivilegesKM() const
{
    if (attendees().isEmpty())
        return true;
    const auto o = organizer();
    if (!o || o->isCurrentUser())
        return true;
    return o->email() == userInfo().value(QStringLiteral("email")).toString();
}

bool BXEvent::_currentUserHasOrganizerPrivilegesEK() const
{
    // Reads the kept system event directly, so asking for privileges does not build attendee
    // snapshots. Without an organizer nobody else can hold the privilege, and the user gets it.
    if (!m_ekEvent || !m_ekEvent->hasAttendees() || !m_ekEvent->organizer())
        return true;
    return m_ekEvent->organizer()->isCurrentUser;
}

// ---- display profile ----

std::optional<QVariantMap> BXEvent::allDayItemProfileStartEndTimesWithSettings(quint32) const
{
    // A missing date counts as 0 seconds. Events are not filtered by the settings word, so unlike
    // for tasks there is always a profile.
    const double s = startDate() ? startDate()->seconds() : 0, e = endDate() ? endDate()->seconds() : 0;
    // Passes the calendar's own zone, which may be absent; the times are then not shifted out of
    // the default zone.
    return bxprofile::eventAllDayProfile(s, e, isAllDay(), calendar() ? calendar()->timeZone() : std::nullopt);
}

std::optional<QVariantMap> BXEvent::timedItemProfileStartEndTimesWithSettings(quint32, qint32 minDuration,
                                                                             std::optional<Date> displayDate) const
{
    // A timeline piece needs a definite zone to cut days in, so the effective zone is used here,
    // with the default one for events without a calendar.
    const TimeZone zone = calendar() ? calendar()->effectiveTimeZone() : cachedDefaultTimeZone();
    return bxprofile::eventTimedProfile(startTime(), endTime(), zone, minDuration,
                                        displayDate ? displayDate->seconds() : 0);
}

// ---- equality and order ----

bool BXEvent::isFullyEqualTo(const BXEvent &o) const
{
    // An empty identifier equals nothing, so such an event is not even fully equal to itself.
    const AlmanderID id = almanderID();
    if (!id || id != o.almanderID())
        return false;
    // Both events need a calendar, and the calendars are compared by identifier only. Notes and
    // attendees count by presence, not by content.
    const auto cal = calendar(), otherCal = o.calendar();
    return isEventKitObject() == o.isEventKitObject() && title() == o.title() && sameColor(itemColor(), o.itemColor()) &&
           iconString() == o.iconString() && readOnly() == o.readOnly() && startDate() == o.startDate() &&
           endDate() == o.endDate() && duration() == o.duration() && sensitivity() == o.sensitivity() &&
           url() == o.url() && alarmCount() == o.alarmCount() && hasNotes() == o.hasNotes() &&
           hasHTMLNotes() == o.hasHTMLNotes() && hasLocation() == o.hasLocation() &&
           locationAbbreviation() == o.locationAbbreviation() && m_isDetached == o.m_isDetached &&
           m_isDeletedException == o.m_isDeletedException && almanderIDOfRootItem() == o.almanderIDOfRootItem() &&
           sameOptional(m_startDateTimeZone, o.m_startDateTimeZone) &&
           sameOptional(m_endDateTimeZone, o.m_endDateTimeZone) && m_hasAttendee == o.m_hasAttendee &&
           m_busyStatus == o.m_busyStatus && m_eventStatus == o.m_eventStatus && cal && otherCal &&
           cal->almanderID() == otherCal->almanderID();
}

int BXEvent::compare(const BXEvent &other) const { return compareBXEventsByStartTime(*this, other); }

// ---- coding ----

void BXEvent::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXCalendarItem::encodeWithCoder(coder);
    // The base class has then covered everything. initWithCoder() stops at the same point, and the
    // two tests have to stay in step.
    if (hasEventDictionary())
        return;
    const bool ekDirect = wasInitializedDirectlyFromEKObject();
    // For a system event only a root already looked up is saved, so encoding never calls the
    // resolver. A store-backed event may load its relationships here.
    if (isPartOfRecurringSeries() && (!ekDirect || m_ekRootItemCached)) {
        const Ptr root = rootItem();
        // A root that is the event itself is written as a flag, since encoding it as an object
        // would lead back to this event. A missing root is written the same way.
        if (!root || root->almanderID() == almanderID())
            coder.encodeBool(true, QStringLiteral("isRootEventForRepeatingEvent"));
        else
            coder.encodeObject(std::static_pointer_cast<km::Codable>(root), QStringLiteral("rootItem"));
    }
    // exceptionRoot() returns the event itself outside a series, and the pointer test keeps it
    // from being encoded inside itself.
    if (m_almanderIDOfExceptionRoot)
        if (const Ptr root = exceptionRoot(); root && root.get() != this)
            coder.encodeObject(std::static_pointer_cast<km::Codable>(root), QStringLiteral("exceptionRoot"));
    bxcoding::encodeOptionalDate(coder, m_originalOccurrenceDate, QStringLiteral("originalOccurrenceDate"));
    bxcoding::encodeAlmanderID(coder, almanderIDOfRootItem(), QStringLiteral("almanderIDOfRootItem"));
    bxcoding::encodeAlmanderID(coder, m_almanderIDOfExceptionRoot, QStringLiteral("almanderIDOfExceptionRoot"));
    bxcoding::encodeOptionalDate(coder, m_occurrenceCacheStartDate, QStringLiteral("occurrenceCacheStartDate"));
    bxcoding::encodeOptionalDate(coder, m_occurrenceCacheEndDate, QStringLiteral("occurrenceCacheEndDate"));
    bxcoding::encodeTimeZone(coder, m_startDateTimeZone, QStringLiteral("startDateTimeZone"));
    bxcoding::encodeTimeZone(coder, m_endDateTimeZone, QStringLiteral("endDateTimeZone"));
    coder.encodeString(m_meetingUID, QStringLiteral("meetingUID"));
    // Follows the rule used for the root: a system event saves only the attendees it has already
    // loaded.
    if (m_hasAttendee && (!ekDirect || m_ekAttendeeCached))
        bxcoding::encodeObjects(coder, attendees(), QStringLiteral("attendees"));
    if (m_hasAttendee && (!ekDirect || m_ekOrganizerCached))
        if (const auto o = organizer())
            coder.encodeObject(std::static_pointer_cast<km::Codable>(o), QStringLiteral("organizer"));
    coder.encodeBool(m_isDetached, QStringLiteral("isDetached"));
    coder.encodeBool(m_isDeletedException, QStringLiteral("isDeletedException"));
    coder.encodeBool(m_hideETA, QStringLiteral("hideETA"));
    coder.encodeBool(m_hasAttendee, QStringLiteral("hasAttendee"));
    coder.encodeInt64(m_meetingSequence, QStringLiteral("meetingSequence"));
    coder.encodeInt64(m_busyStatus, QStringLiteral("busyStatus"));
    coder.encodeInt64(m_eventStatus, QStringLiteral("eventStatus"));
    // Saved so that a decoded system event knows which parts were loaded and which were merely
    // left out.
    if (ekDirect) {
        coder.encodeBool(m_ekRootItemCached, QStringLiteral("_ekRootItemCached"));
        coder.encodeBool(m_ekAttendeeCached, QStringLiteral("_ekAttendeeCached"));
        coder.encodeBool(m_ekOrganizerCached, QStringLiteral("_ekOrganizerCached"));
    }
}

bool BXEvent::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXCalendarItem::initWithCoder(coder))
        return false;
    if (hasEventDictionary())
        return true;
    const bool rootFlag = coder.decodeBool(QStringLiteral("isRootEventForRepeatingEvent"));
    const Ptr root = coder.decodeObjectOfClass<BXEvent>(kArchiveClassName, QStringLiteral("rootItem"));
    // A root with the event's own identifier is dropped in favour of the flag. This call also
    // clears m_rootIsSelf, so it must come before the next test.
    setRootItem(root && root->almanderID() == almanderID() ? nullptr : root);
    // A store-backed recurring event archived without a root object counts as its own root, even
    // if the flag was not written.
    if (!m_rootItem && (rootFlag || (hasRecurrence() && !wasInitializedDirectlyFromEKObject())))
        m_rootIsSelf = true;
    m_exceptionRoot = coder.decodeObjectOfClass<BXEvent>(kArchiveClassName, QStringLiteral("exceptionRoot"));
    m_originalOccurrenceDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("originalOccurrenceDate"));
    setAlmanderIDOfRootItem(bxcoding::decodeAlmanderID(coder, QStringLiteral("almanderIDOfRootItem")));
    m_almanderIDOfExceptionRoot = bxcoding::decodeAlmanderID(coder, QStringLiteral("almanderIDOfExceptionRoot"));
    m_occurrenceCacheStartDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("occurrenceCacheStartDate"));
    m_occurrenceCacheEndDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("occurrenceCacheEndDate"));
    m_startDateTimeZone = bxcoding::decodeTimeZone(coder, QStringLiteral("startDateTimeZone"));
    m_endDateTimeZone = bxcoding::decodeTimeZone(coder, QStringLiteral("endDateTimeZone"));
    m_meetingUID = coder.decodeString(QStringLiteral("meetingUID"));
    // Attendees and organizer are archived without their link to the event, so it is set again
    // here; the event must already be owned by a shared_ptr.
    const Ptr me = self();
    m_attendees = bxcoding::decodeObjects<BXAttendee>(coder, BXAttendee::kArchiveClassName, QStringLiteral("attendees"));
    for (const auto &a : m_attendees)
        a->setEvent(me);
    m_organizer = coder.decodeObjectOfClass<BXAttendee>(BXAttendee::kArchiveClassName, QStringLiteral("organizer"));
    if (m_organizer)
        m_organizer->setEvent(me);
    m_isDetached = coder.decodeBool(QStringLiteral("isDetached"));
    m_isDeletedException = coder.decodeBool(QStringLiteral("isDeletedException"));
    m_hideETA = coder.decodeBool(QStringLiteral("hideETA"));
    m_hasAttendee = coder.decodeBool(QStringLiteral("hasAttendee"));
    m_meetingSequence = coder.decodeInt64(QStringLiteral("meetingSequence"));
    m_busyStatus = coder.decodeInt64(QStringLiteral("busyStatus"));
    m_eventStatus = coder.decodeInt64(QStringLiteral("eventStatus"));
    m_ekRootItemCached = coder.decodeBool(QStringLiteral("_ekRootItemCached"));
    m_ekAttendeeCached = coder.decodeBool(QStringLiteral("_ekAttendeeCached"));
    m_ekOrganizerCached = coder.decodeBool(QStringLiteral("_ekOrganizerCached"));
    return true;
}

const BXPropertyTable &BXEvent::properties() const
{
    using T = BXEvent;
    // Built once, on the first call, and shared by all events: the base class's entries followed
    // by these. Entries without a setter function can only be read.
    static const BXPropertyTable table = BXCalendarItem::properties() + BXPropertyTable{
        bxProperty<T>("isDetached", &T::isDetached),
        bxProperty<T>("isDeletedException", &T::isDeletedException),
        bxProperty<T>("hasAttendee", &T::hasAttendee),
        bxProperty<qint64, T>("busyStatus", &T::busyStatus, &T::setBusyStatus),
        bxProperty<qint64, T>("eventStatus", &T::eventStatus, &T::setEventStatus),
        bxProperty<QString, T>("meetingUID", &T::meetingUID, &T::setMeetingUID),
        bxProperty<T>("isAllDayOrMultiDay", &T::isAllDayOrMultiDay),
    };
    return table;
}
