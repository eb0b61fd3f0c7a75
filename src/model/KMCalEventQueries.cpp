// What views, editors and invitations ask an event: range tests, the user's identity and
// participation, the display text of its time, its slice of a day, and the list order.
#include "model/KMCalEvent.h"

#include "foundation/CommonHelpers.h"
#include "foundation/XPlatAddtions.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSDateExtensions.h"
#include "foundation/dates/TimeZoneManager.h"
#include "model/IContactCards.h"
#include "model/ItemProfile.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "model/KMTaskOrdering.h"
#include "model/ModelKey.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

using namespace km::model::literals;

using km::Date;
using km::TimeZone;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using Zone = std::optional<TimeZone>;

namespace {

QString setting(const char *key)
{
    return KMDefaultKeys::sharedGroupDefaults()->stringForKey(QString::fromLatin1(key));
}

const KMCalCalendar *calendarOf(const KMCalEvent *event)
{
    return dynamic_cast<const KMCalCalendar *>(event->calendar());
}

// The zone the event's days are counted in: its calendar's, or the user's default when the event
// has no calendar of the expected class.
TimeZone effectiveZone(const KMCalEvent *event)
{
    const KMCalCalendar *cal = calendarOf(event);
    return cal ? cal->effectiveTimeZone() : cachedDefaultTimeZone();
}

Zone storedZone(const ManagedObject *object, QStringView key)
{
    // The type is checked first, so an unset value becomes "no zone" and not a default-constructed
    // TimeZone that would look like a real one.
    const QVariant v = object->value(key);
    return v.metaType() == QMetaType::fromType<TimeZone>() ? Zone(v.value<TimeZone>()) : std::nullopt;
}

// Every word begins with a capital letter; the rest of each word is left as it is.
QString capitalized(const QString &text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar &c : out) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = c.isSpace();
    }
    return out;
}

// Two unset zones count as equal. A set and an unset one differ, even if the set one happens to be
// the user's own zone.
bool sameZone(const Zone &a, const Zone &b)
{
    return (!a && !b) || (a && b && *a == *b);
}

// Builds the time texts of one display text: one formatter, one growing string.
class DateTextBuilder {
public:
    // Keeps references to the formatter and the text, so both must outlive the builder. Styles and
    // zones set on the formatter stay in force from one call to the next, which is why the methods
    // below set the styles again before they format.
    DateTextBuilder(KMDateFormatter &formatter, int style, QString &text)
        : m_f(formatter), m_style(KMDateFormatterStyle(style)), m_text(text)
    {
    }

    void dayRange(double start, double end)
    {
        m_f.setDateStyle(m_style);
        m_f.setTimeStyle(KMDateFormatterStyle::None);
        m_f.setTimeZone(cachedDefaultTimeZone());
        safeAppendString(m_text, m_f.stringFromDate(Date(start)));
        // An event within one day shows a single date; the joining phrase and the second date
        // appear only when the days differ.
        if (!::isSameDay(start, end)) {
            safeAppendString(m_text, KMLocalizedString(QStringLiteral("startToEndWithTimezone")));
            safeAppendString(m_text, m_f.stringFromDate(Date(end)));
        }
    }

    // Appends one block of date and times, with an unset zone standing for the user's own. Ends in
    // the same zone and on the same day share one date followed by "start - end"; otherwise each
    // end gets its own date, time and zone.
    void timeRange(double start, double end, const Zone &a, const Zone &b, bool showZones)
    {
        const bool oneZone = sameZone(a, b);
        // Both ends must be judged in a single zone. With different zones there is no common day
        // to test, so the long form is used even for a short event.
        const bool sameDay = oneZone && ::isSameDayInTimeZone(a.value_or(cachedDefaultTimeZone()), start, end);
        m_f.setDateStyle(m_style);
        if (sameDay) {
            m_f.setTimeStyle(KMDateFormatterStyle::None);
            if (a)
                m_f.setTimeZone(a);
            const QString separator = int(m_style) > 1 ? QStringLiteral("\n") : QStringLiteral(" ");
            safeAppendString(m_text, m_f.stringFromDate(Date(start)) + separator);
            if (!a) {
                safeAppendString(m_text, QStringLiteral("%1 - %2").arg(::shortTimeString(start), ::shortTimeString(end)));
                return;
            }
            m_f.setDateStyle(KMDateFormatterStyle::None);
            m_f.setTimeStyle(KMDateFormatterStyle::Short);
            // Both ends share the zone here, so it is named once, after the end time.
            const QString suffix = b && showZones ? zoneNote(*b) : QString();
            safeAppendString(m_text, QStringLiteral("%1 - %2 %3")
                                         .arg(m_f.stringFromDate(Date(start)), m_f.stringFromDate(Date(end)), suffix));
            return;
        }
        m_f.setTimeStyle(KMDateFormatterStyle::Short);
        m_f.setTimeZone(a.value_or(cachedDefaultTimeZone()));
        // The start names its zone only when the end has a different one. With a shared zone the
        // note after the end covers both, and naming it here would print it twice.
        const QString startSuffix = showZones && !oneZone && a ? zoneNote(*a) : QString();
        safeAppendString(m_text, QStringLiteral("%1 %2").arg(m_f.stringFromDate(Date(start)), startSuffix));
        safeAppendString(m_text, KMLocalizedString(QStringLiteral("startToEndWithTimezone")));
        m_f.setTimeZone(b.value_or(cachedDefaultTimeZone()));
        const QString endSuffix = b && showZones ? zoneNote(*b) : QString();
        safeAppendString(m_text, QStringLiteral("%1 %2").arg(m_f.stringFromDate(Date(end)), endSuffix));
    }

    void heading(const QString &phrase)
    {
        safeAppendString(m_text, QStringLiteral("\n\n%1:\n").arg(capitalized(phrase)));
    }

    static QString zoneNote(const TimeZone &zone)
    {
        return KMLocalizedString(QStringLiteral("InTimeZoneFormat")).arg(zone.name());
    }

private:
    KMDateFormatter &m_f;
    KMDateFormatterStyle m_style;
    QString &m_text;
};

int threeWay(bool aFirst, bool bFirst)
{
    return aFirst ? -1 : bFirst ? 1 : 0;
}

// Returns -1, 0 or 1. Whole-day events come first, then the earlier start, then the later end, and
// last a text comparison. With two events starting at 9:00, the one ending at 11:00 is listed
// above the one ending at 10:00. The multiDay flag widens the first group to events that cross
// midnight.
int compareOrdered(const KMCalEvent *a, const KMCalEvent *b, bool multiDay)
{
    const bool aWhole = multiDay ? a->isAllDayOrMultiDay() : a->isAllDay();
    const bool bWhole = multiDay ? b->isAllDayOrMultiDay() : b->isAllDay();
    if (aWhole != bWhole)
        return threeWay(aWhole, bWhole);
    const double da = a->occurrenceTime(), db = b->occurrenceTime();
    // Starts less than a second apart count as equal: 100.0 and 100.6 go on to the end times,
    // 100.0 and 101.0 are decided here.
    if (std::abs(da - db) >= 1)
        return threeWay(da < db, db < da);
    const double ea = a->endTime(), eb = b->endTime();
    if (ea != eb)
        return threeWay(ea > eb, eb > ea);
    // Within one calendar the event titles decide; between calendars the calendar titles do, which
    // keeps events of the same span grouped by calendar. An event without a calendar compares as
    // an empty title and so goes ahead of titled calendars.
    const ManagedObject *ca = a->calendar(), *cb = b->calendar();
    const QString ta = ca == cb ? a->title() : (ca ? ca->value(u"title"_key).toString() : QString());
    const QString tb = ca == cb ? b->title() : (cb ? cb->value(u"title"_key).toString() : QString());
    const int c = QString::compare(ta, tb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Gives compareEvents the signature sortTasks expects; the order tag plays no part for events.
int compareForSort(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag)
{
    return KMCalEvent::compareEvents(a, b);
}

int compareForSortMultiDay(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag)
{
    return KMCalEvent::compareEventsAllDayOrMultiDayFirst(a, b);
}

} // namespace

// Ranges -----------------------------------------------------------------------------------------

bool KMCalEvent::occursBetweenDateAndDate(Date start, Date end, bool includingRepeatingEvents)
{
    // Only the store can answer for the dates of a series, so the question goes there; with no
    // store for this context the answer is no.
    if (includingRepeatingEvents) {
        KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
        return store && store->eventHasOccurrenceBetweenAnd(this, start, end);
    }
    // Both bounds are inclusive: an event ending exactly at start, or beginning exactly at end,
    // counts. An event lacking either date never matches.
    const auto e = endDate(), o = occurrenceDate();
    return e && o && !(*e < start) && !(end < *o);
}

bool KMCalEvent::occursBetweenTimesAnd(double start, double end, bool includingRepeatingEvents)
{
    return occursBetweenDateAndDate(Date(start), Date(end), includingRepeatingEvents);
}

bool KMCalEvent::isAllDayOrMultiDay() const
{
    // The end is taken one second early, so 22:00 to midnight ends at 23:59:59 and remains a
    // single-day event. The days are those of the calendar's zone, not of the user's.
    return isAllDay() || !::isSameDayInTimeZone(effectiveZone(this), occurrenceTime(), endTime() - 1);
}

bool KMCalEvent::isFaceBookEvent() const
{
    const QString domain = setting("KMFacebookEventDomain");
    // The empty check matters: every string ends with an empty one, so without it an unset domain
    // would match all events.
    return !domain.isEmpty() && externalIdentifier().endsWith(domain);
}

bool KMCalEvent::isTravelEvent() const
{
    const KMCalCalendar *cal = calendarOf(this);
    return cal && cal->isTravelCalendar();
}

bool KMCalEvent::isGoogleEvent() const
{
    const KMCalCalendar *cal = calendarOf(this);
    return cal && cal->isGoogleCalendar();
}

// Identity and participation ----------------------------------------------------------------------

QVariantMap KMCalEvent::userInfo() const
{
    // Works out who the user is for this event, in order of preference. A calendar with sync
    // accounts takes the address from the first account; one without takes name and address from
    // the settings. Whatever is still missing or not a valid address comes from the user's contact
    // card, and a name that is still empty becomes the address.
    const ManagedObject *cal = calendar();
    const ObjectList accounts = cal ? cal->toMany(u"syncAccounts"_key) : ObjectList();
    QString name, email;
    if (!accounts.isEmpty()) {
        const auto *account = dynamic_cast<const KMSyncAccount *>(accounts.first().get());
        if (account && account->isKindOfEntity(u"KMSyncAccountCloud"_key)) {
            email = account->userName();
        } else if (account && account->isKindOfEntity(u"KMSyncAccountGoogleCalendar"_key)) {
            email = account->userName();
            // A bare user name is completed to an address: "user" becomes "user@" followed by the
            // configured mail domain.
            if (!email.isEmpty() && !email.contains(u'@'))
                email += u'@' + setting("KMGoogleMailDomain");
        }
    } else {
        name = setting("KMOwnerName");
        email = setting("KMOwnerEmail").toLower();
    }
    // The account branch never fills in a name, so events of synced calendars always come through
    // here, even with a valid address.
    if (!isValidEmail(email) || name.isEmpty()) {
        if (auto *cards = km::model::IContactCards::registered()) {
            QString error;
            const auto me = cards->cardWithIdentifier(setting("KMOwnerContactIdentifier"), &error);
            if (!error.isEmpty())
                KM_LOG_ERROR(QStringLiteral("Error fetching me contact: %1").arg(error));
            if (me) {
                // The card only fills gaps; a valid address or a name found earlier is kept.
                if (!isValidEmail(email) && !me->emails.isEmpty())
                    email = me->emails.first();
                if (name.isEmpty())
                    name = me->fullName;
            }
        }
    }
    if (email.isNull())
        email = QStringLiteral("");
    if (name.isEmpty())
        name = email;
    return {{QStringLiteral("name"), name}, {QStringLiteral("email"), email}};
}

// Finds the attendee who is the user by matching addresses. An event with no attendees returns
// before userInfo() is called, which saves a possible contact lookup. Null means the user is not
// on the list or has no known address.
KMCalAttendee *KMCalEvent::attendeeForParticipationStatus() const
{
    static const int rslot = km::ostore::EntityDesc::relationshipMemoSlot();
    const ObjectList attendees = toMany(u"attendees"_key, rslot);
    if (attendees.isEmpty())
        return nullptr;
    const QString email = userInfo().value(QStringLiteral("email")).toString();
    if (email.isEmpty())
        return nullptr;
    for (const ObjectRef<> &a : attendees)
        if (auto *attendee = dynamic_cast<KMCalAttendee *>(a.get()); attendee && attendee->email().toLower() == email)
            return attendee;
    return nullptr;
}

// No value means that the user is not an attendee, which is different from an attendee who has not
// answered.
std::optional<qint64> KMCalEvent::participationStatus() const
{
    const KMCalAttendee *attendee = attendeeForParticipationStatus();
    return attendee ? std::optional(attendee->status()) : std::nullopt;
}

void KMCalEvent::setParticipationStatus(std::optional<qint64> status)
{
    // Does nothing when the user is not an attendee. An empty status is stored as NeedsAction, so
    // reading it back gives that value and not an empty one.
    if (KMCalAttendee *attendee = attendeeForParticipationStatus())
        attendee->setStatus(status.value_or(KMCalAttendee::NeedsAction));
}

bool KMCalEvent::currentUserHasOrganizerPrivileges() const
{
    const auto *organizer = dynamic_cast<const KMCalAttendee *>(toOne(u"organizer"_key));
    // With nobody invited, or no organizer recorded, the event is treated as the user's own.
    if (countOf(u"attendees"_key) == 0 || !organizer || organizer->isCurrentUser())
        return true;
    return organizer->email() == userInfo().value(QStringLiteral("email")).toString();
}

// Display text -----------------------------------------------------------------------------------

QString KMCalEvent::presentableEventDateStringInStyle(int style, bool useRelative, KMCalCalendarStore *store) const
{
    // Chooses between three layouts: one block in a single zone; the calendar's time followed by
    // local time; or the event's own zones followed by the calendar's or local time. The second
    // block appears only when the reader needs the times converted. All-day events show dates
    // alone and return before any of this.
    QString text;
    KMDateFormatter formatter;
    const TimeZone local = cachedDefaultTimeZone();
    const KMCalCalendar *cal = calendarOf(this);
    const Zone startZone = storedZone(this, u"startDateTimeZone"_key);
    const Zone endZone = storedZone(this, u"endDateTimeZone"_key);
    if (!startZone && !endZone)
        formatter.setTimeZone(isAllDay() ? local : effectiveZone(this));
    const TimeZone formatterZone = formatter.timeZone().value_or(local);
    // Relative wording needs every zone involved to be the local one, except for all-day events,
    // whose dates are always formatted in the local zone.
    const bool relative = useRelative && (isAllDay() || (formatterZone == local && (!startZone || *startZone == local) &&
                                                         (!endZone || *endZone == local)));
    formatter.setDoesRelativeDateFormatting(relative);
    DateTextBuilder build(formatter, style, text);
    const double occurrence = occurrenceTime(), end = endTime();
    if (isAllDay()) {
        build.dayRange(occurrence, end);
        return text;
    }

    const Zone c = cal ? storedZone(cal, u"timeZone"_key) : std::nullopt;
    // A stored zone equal to the local one is dropped, and if only one end still has a zone, the
    // other is filled in as local. Afterwards s and e are both set or both unset, which the tests
    // below rely on. With local Berlin, a start in Tokyo and an end in Berlin, e is dropped and
    // then set to Berlin again.
    Zone s = startZone && *startZone == local ? std::nullopt : startZone;
    Zone e = endZone && *endZone == local ? std::nullopt : endZone;
    if (s && !e)
        e = local;
    else if (e && !s)
        s = local;
    const Date ref(occurrence);
    // Compares offsets at the event's own date, not zone names: two differently named zones that
    // keep the same clock on that day need no second block.
    const auto same = [&ref](const TimeZone &x, const TimeZone &y) { return sameOffsetAsTimeZoneForDate(x, y, ref); };
    // True when the calendar's zone and the event's zones, where set, all read the same as local
    // time on that date.
    const bool a = (!c || same(*c, local)) && ((!s && !e) || (s && e && same(*s, local) && same(*e, local)));
    // True when both ends read the same as the calendar's zone, so showing the calendar's time
    // covers the event's own zones too.
    const bool b = c && s && e && same(*s, *c) && same(*e, *c);
    const bool d = !c || *c != local || !s || *s != local;
    const bool travel = store && cal && cal->type() == QLatin1String("CalCalendarTypeInternal") &&
                        cal == KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store);
    if (travel || a || (!c && !s && !e)) {
        // The calendar's zone is preferred over the event's. With neither set, z stays empty and
        // timeRange prints plain local times with no note.
        const Zone z = d ? (c ? c : s) : std::nullopt;
        build.timeRange(occurrence, end, z, z, d);
    } else if (b || (!s && !e)) {
        // c is always set here: b requires it, and an event with no zone at all was taken by the
        // branch above.
        build.timeRange(occurrence, end, c, c, true);
        build.heading(KMLocalizedString(QStringLiteral("in local time")));
        build.timeRange(occurrence, end, local, local, false);
    } else {
        build.timeRange(occurrence, end, s, e, true);
        if (c) {
            // The heading already names the zone, so the block under it is printed without notes.
            build.heading(DateTextBuilder::zoneNote(*c));
            build.timeRange(occurrence, end, c, c, false);
        } else {
            build.heading(KMLocalizedString(QStringLiteral("in local time")));
            build.timeRange(occurrence, end, local, local, false);
        }
    }
    return text;
}

// Day slices -------------------------------------------------------------------------------------

QVariantMap KMCalEvent::allDayItemProfileStartEndTimesWithSettings(quint32) const
{
    // Widens a timed event to whole days, for showing it among the all-day ones. An all-day event
    // keeps its stored times.
    const TimeZone local = cachedDefaultTimeZone();
    double start = occurrenceTime(), end = endTime();
    const KMCalCalendar *cal = calendarOf(this);
    const QVariant calZone = cal ? cal->value(u"timeZone"_key) : QVariant();
    // With a zone set on the calendar, the times are shifted between the local zone and that one
    // before they are rounded out to day bounds, so the event covers the days its calendar puts it
    // on.
    if (!isAllDay() && calZone.metaType() == QMetaType::fromType<TimeZone>()) {
        const TimeZone zone = calZone.value<TimeZone>();
        start = km::beginningOfDay(Date(::adjustTimeFromZoneToZone(local, zone, start))).seconds();
        end = km::endOfDay(Date(::adjustTimeFromZoneToZone(local, zone, end))).seconds();
    } else if (!isAllDay()) {
        start = km::beginningOfDay(Date(start)).seconds();
        end = km::endOfDay(Date(end)).seconds();
    }
    return {{km::model::kStartTimeKey, QVariant::fromValue(Date(start))},
            {km::model::kEndTimeKey, QVariant::fromValue(Date(end))}};
}

std::optional<QVariantMap> KMCalEvent::itemProfileStartEndTimesWithSettings(quint32, qint64 minDuration,
                                                                            double displayTime) const
{
    // Computes the part of the event to draw on the day containing displayTime, or nothing if the
    // event misses that day. The event's times are shifted by the calendar's zone, then compared
    // with the bounds of the local day.
    const TimeZone local = cachedDefaultTimeZone();
    const TimeZone zone = effectiveZone(this);
    double s = ::adjustTimeFromZoneToZone(local, zone, occurrenceTime());
    // One second less keeps an event that ends at midnight off the next day: its end becomes d0 -
    // 1 there, and the test below rejects it.
    double e = ::adjustTimeFromZoneToZone(local, zone, endTime()) - 1;
    const double d0 = ::beginningOfDayInTimeZone(local, displayTime);
    const double d1 = ::endOfDayInTimeZone(local, displayTime);
    if (d0 > e || s > d1)
        return std::nullopt;
    // minDuration is in minutes, everything else here in seconds. Each side on which the event
    // runs past the day adds 2700 to the least length.
    double m = minDuration * 60.0;
    bool before = false, after = false;
    if (d0 > s) {
        m += 2700;
        before = true;
        // Example: a minDuration of 30 gives m = 1800, and the cut at the front makes it 4500. If
        // only 1200 seconds lie after d0, the end moves to d0 + 4500.
        if (e - d0 < m)
            e = d0 + m;
    }
    if (e > d1) {
        m += 2700;
        after = true;
        // The mirror case: an event beginning 600 seconds before d1 has its start pulled back to
        // d1 - 4500 for the same minimum. The end cannot be moved instead, since it already lies
        // past the day.
        if (d1 - s < m)
            s = d1 - m;
    }
    // An event wholly inside the day grows at its end only: 15 minutes with a minimum of 30 runs
    // until s + 1800, and the start stays true.
    if (!before && !after && m > e - s)
        e = s + m;
    // s and e are not clipped to the day; the two flags tell the receiver on which sides the event
    // continues.
    return km::model::itemProfile(s, e, before, after);
}

// Ordering ---------------------------------------------------------------------------------------

int KMCalEvent::compare(const KMCalEvent *other) const
{
    // A null event ties with everything, as do objects of another class in the two static
    // comparisons below.
    return other ? compareOrdered(this, other, false) : 0;
}

int KMCalEvent::compareEvents(const ManagedObject *a, const ManagedObject *b)
{
    const auto *x = dynamic_cast<const KMCalEvent *>(a), *y = dynamic_cast<const KMCalEvent *>(b);
    return x && y ? compareOrdered(x, y, false) : 0;
}

int KMCalEvent::compareEventsAllDayOrMultiDayFirst(const ManagedObject *a, const ManagedObject *b)
{
    const auto *x = dynamic_cast<const KMCalEvent *>(a), *y = dynamic_cast<const KMCalEvent *>(b);
    return x && y ? compareOrdered(x, y, true) : 0;
}

void KMCalEvent::sortEvents(ObjectList &events, bool allDayOrMultiDayFirst)
{
    sortTasks(events, allDayOrMultiDayFirst ? &compareForSortMultiDay : &compareForSort, KMTaskOrderTag::None);
}
