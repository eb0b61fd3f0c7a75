/*
 * Builds the fetch requests and predicates for events, occurrences, exceptions, tasks and notes,
 * but runs none of them. Values become predicate arguments through object(), objects() and date(),
 * formats go through parse(), and requestFor() wraps the result, with andWith() and orWith()
 * adding conditions. Stored all-day rows are compared with bounds shifted by gmt() and timed rows
 * with the bounds as given, so the window conditions on them come in two halves that must stay in
 * step. The searches choose a format by the form of the typed text and fill each slot with the raw
 * text or a regex. Between calls only constants are kept; the saved search options are read anew
 * each time.
 */
#include "store/KMCalCalendarStoreFetchRequests.h"

#include "foundation/CommonHelpers.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendarStoreObject.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QRegularExpression>

using km::pred::Predicate;
using Builders = KMCalCalendarStoreFetchRequests;

// ---- shared steps ----

KMFetchRequest KMCalCalendarStoreFetchRequests::requestFor(const QString &entity, const Predicate &predicate)
{
    // Fetches rows of the named entity itself and leaves out its subentities.
    // fetchRequestForAllObjectsOfType() does not go through here, because it lets its caller
    // choose.
    KMFetchRequest request(entity);
    request.includesSubentities = false;
    request.predicate = predicate;
    return request;
}

// The arguments fill the %@ slots in order, so their number and order must follow the format. A
// format that does not parse is logged with its text and gives a null predicate.
Predicate KMCalCalendarStoreFetchRequests::parse(QStringView format, const QVariantList &arguments)
{
    km::Error error;
    Predicate p = Predicate::parse(format, arguments, &error);
    if (p.isNull())
        KM_LOG_ERROR(QStringLiteral("Request predicate does not parse: %1 (%2)")
                         .arg(format.toString(), error.toString()));
    return p;
}

// A null built predicate means that there is no condition yet, so x alone becomes the result. Only
// the first argument is tested, so x itself must be a real predicate.
Predicate KMCalCalendarStoreFetchRequests::andWith(const Predicate &built, const Predicate &x)
{
    return built.isNull() ? x : Predicate::andOf({built, x});
}

Predicate KMCalCalendarStoreFetchRequests::orWith(const Predicate &built, const Predicate &x)
{
    return built.isNull() ? x : Predicate::orOf({built, x});
}

// Applied last by its callers, so that the completion date limits the whole condition and not just
// one alternative of an OR.
Predicate KMCalCalendarStoreFetchRequests::completedRule(const Predicate &built, bool includingCompleted)
{
    return includingCompleted ? built : andWith(built, parse(u"completedDate == nil"));
}

// A missing calendar list means no limit at all. An empty list is still a limit: the condition is
// added and asks for membership in nothing.
Predicate KMCalCalendarStoreFetchRequests::calendarsRule(const Predicate &built, const Calendars &calendars)
{
    return calendars ? andWith(built, parse(u"calendar in %@", {objects(*calendars)})) : built;
}

// All-day rows hold GMT wall-clock times, so a bound has to be shifted here before it is compared
// with one of them. Using the plain bound could put an all-day event on the wrong side of the edge
// of a window.
km::Date KMCalCalendarStoreFetchRequests::gmt(Date d)
{
    return Date(::adjustTimeToGMT(d.seconds()));
}

// The cast is needed because ObjectRef takes a non-const pointer; the object is only used for
// comparison. Null becomes an invalid QVariant, which stands for nil in the predicate.
QVariant KMCalCalendarStoreFetchRequests::object(const ManagedObject *object)
{
    return object ? QVariant::fromValue(km::ostore::ObjectRef<>(const_cast<ManagedObject *>(object)))
                  : QVariant();
}

QVariant KMCalCalendarStoreFetchRequests::objects(const ObjectList &objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (const auto &o : objects)
        list << QVariant::fromValue(o);
    return list;
}

// A missing date still yields a value, so it fills its slot and the arguments after it keep their
// places.
QVariant KMCalCalendarStoreFetchRequests::date(std::optional<Date> d)
{
    return d ? QVariant::fromValue(*d) : QVariant();
}

// ---- general and tags ----

std::unique_ptr<km::ostore::ManagedObject>
KMCalCalendarStoreFetchRequests::prototypeOfClass(const QString &className)
{
    // Each lookup can come up empty: no model, no entity of that name, or no factory registered
    // for it. All three give null; otherwise the caller owns the new object.
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(className) : nullptr;
    const auto factory = entity ? km::ostore::EntityClassRegistry::factoryFor(entity) : nullptr;
    return factory ? std::unique_ptr<ManagedObject>(factory(0)) : nullptr;
}

bool KMCalCalendarStoreFetchRequests::conformsToCalendarStoreObject(const QString &className)
{
    return classAdopts<KMCalCalendarStoreObject>(className);
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(const QString &className,
                                                                 bool withSubEntities)
{
    // The sort descriptors below come from KMCalCalendarStoreObject, so a class that does not
    // adopt it gets no request at all.
    if (!conformsToCalendarStoreObject(className))
        return std::nullopt;
    KMFetchRequest request(className);
    request.sortDescriptors = KMCalCalendarStoreObject::DefaultSortDescriptors();
    request.includesSubentities = withSubEntities;
    return request;
}

KMFetchRequest KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfTypeHavingATagIncludingCompleted(
    const QString &className, bool includingCompleted)
{
    return requestFor(className, completedRule(parse(u"tags.@count>0"), includingCompleted));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::fetchRequestWithAllObjectsOfTypeInTagIncludingCompleted(
    const QString &className, const ManagedObject *tag, bool includingCompleted)
{
    // A single tag goes in as a list of one, because IN needs a collection on its right side.
    const ObjectList tags{km::ostore::ObjectRef<>(const_cast<ManagedObject *>(tag))};
    return requestFor(className,
                      completedRule(parse(u"ANY tags IN (%@)", {objects(tags)}), includingCompleted));
}

// ---- events ----

namespace
{

// The window of timed and of all-day events; a missing bound compares against nil.
KMFetchRequest eventRangeRequest(std::optional<km::Date> start, std::optional<km::Date> end)
{
    // Keeps a missing bound missing, since gmt() needs an actual date.
    auto g = [](std::optional<km::Date> d) { return d ? std::optional(Builders::gmt(*d)) : std::nullopt; };
    // A row is in the window if it overlaps it, both edges included. For a window from 9:00 to
    // 17:00 a timed event from 8:00 to 9:00 matches, while one that ends at 8:59 does not.
    KMFetchRequest request = Builders::requestFor(
        QStringLiteral("KMCalEvent"),
        Builders::parse(
            u"(endDateInternal >= %@ AND startDateInternal <= %@ AND isAllDay == 0) OR "
            u"(endDateInternal >= %@ AND startDateInternal <= %@ AND isAllDay == 1)",
            {Builders::date(start), Builders::date(end), Builders::date(g(start)), Builders::date(g(end))}));
    // The unshifted bounds travel beside the predicate, so they can be read back without taking
    // the predicate apart.
    request.eventPredicateStartDate = start;
    request.eventPredicateEndDate = end;
    // Every reader of a window reads its events: their rows come with the fetch, not one query each.
    request.returnsObjectsAsFaults = false;
    // Both sides of the start: an overlapping row starts at most the longest stored span before
    // the window (timed and all-day windows together).
    auto lower = [](std::optional<km::Date> a, std::optional<km::Date> b) { return a && b ? std::min(*a, *b) : a; };
    auto upper = [](std::optional<km::Date> a, std::optional<km::Date> b) { return a && b ? std::max(*a, *b) : a; };
    // One range of rows has to serve both halves of the predicate. If the shift adds two hours, a
    // window from 0:00 to 24:00 has all-day bounds of 2:00 and 26:00, and the range becomes 0:00
    // to 26:00. A bound and its shifted form are set or missing together, so falling back to the
    // first in lower() and upper() only ever passes on a missing one.
    request.storedRowBounds = km::ostore::FetchRequest::StoredRowBounds{
        request.predicate, QStringLiteral("startDateInternal"), Builders::date(lower(start, g(start))),
        Builders::date(upper(end, g(end))), {}};
    return request;
}

KMFetchRequest inCalendarsRequest(const QString &entity, const Builders::Calendars &calendars)
{
    // Without a calendar list the predicate stays null, so the request covers the entity's rows in
    // every calendar.
    return Builders::requestFor(
        entity,
        calendars ? Builders::parse(u"calendar in (%@)", {Builders::objects(*calendars)}) : Predicate());
}

} // namespace

KMFetchRequest KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(Date start, Date end)
{
    return eventRangeRequest(start, end);
}

KMFetchRequest KMCalCalendarStoreFetchRequests::eventsWithAlarmsFetchRequestWithStartDateEndDate(Date start,
                                                                                                 Date end)
{
    KMFetchRequest request = eventRangeRequest(start, end);
    // This only narrows the window, so the row bounds set by eventRangeRequest() remain valid. A
    // condition joined with OR would break them.
    request.predicate = andWith(request.predicate, parse(u"alarmCountInternal > 0"));
    return request;
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(const Calendars &calendars)
{
    return inCalendarsRequest(QStringLiteral("KMCalEvent"), calendars);
}

// Finds the series that may have an occurrence in the window, without working out the occurrences.
// A series must start by the end of the window, and its rule must be endless, end on or after the
// start of the window, or have an exception that ends on or after it.
KMFetchRequest KMCalCalendarStoreFetchRequests::eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(
    Date start, Date end, const Calendars &calendars)
{
    // The subquery catches exceptions moved beyond the end of the rule. A series whose rule ends
    // on 10 March, with one occurrence moved to 15 March, is still found for a window that starts
    // on 12 March. Inside the subquery the all-day flag is the exception's own, which can differ
    // from that of the series.
    const Predicate p = parse(
        u"((startDateInternal <= %@ AND isAllDay == 0) OR (startDateInternal <= %@ AND isAllDay == 1)) AND "
        u"recurrenceRule != nil AND (recurrenceRule.endDate == nil OR ((recurrenceRule.endDate >= %@ AND "
        u"isAllDay=0) OR "
        u"(recurrenceRule.endDate >= %@ AND isAllDay=1)) OR SUBQUERY(exceptions, $x, (($x.endDateInternal >= "
        u"%@ AND "
        u"$x.isAllDay == 0) OR ($x.endDateInternal >= %@ AND $x.isAllDay == 1))).@count > 0)",
        {date(end), date(gmt(end)), date(start), date(gmt(start)), date(start), date(gmt(start))});
    KMFetchRequest request = requestFor(QStringLiteral("KMCalEvent"), calendarsRule(p, calendars));
    // The series are the few rows with a rule: found through the rule key's index.
    request.storedRowBounds = km::ostore::FetchRequest::StoredRowBounds{
        request.predicate, {}, {}, {}, {QStringLiteral("recurrenceRule")}};
    return request;
}

// Narrows the possible series to those worth reading. A timed series is dropped only if its cached
// span covers the whole window, it lies outside the window itself, and it has neither exceptions
// nor a stored occurrence there.
KMFetchRequest KMCalCalendarStoreFetchRequests::eventFetchRequestWithOccurrencesToReadBetweenAndInCalendars(
    Date start, Date end, const Calendars &calendars)
{
    KMFetchRequest request = eventFetchRequestWithPossibleOccurrencesBetweenAndInCalendars(start, end, calendars);
    // Kept: all-day series (their span is stored in GMT wall-clock time), a span that leaves out
    // part of the window, the series in the window itself, exceptions, a stored row in the window.
    const Predicate contributes = parse(
        u"isAllDay == 1 OR isAllDay == nil OR occurrenceCacheStartDate == nil OR occurrenceCacheEndDate == nil OR "
        u"occurrenceCacheStartDate > %@ OR occurrenceCacheEndDate < %@ OR "
        u"(endDateInternal >= %@ AND startDateInternal <= %@) OR exceptions.@count > 0 OR "
        u"SUBQUERY(occurrences, $o, $o.endDateInternal >= %@ AND $o.occurrenceDateInternal <= %@).@count > 0",
        {date(start), date(end), date(start), date(end), date(start), date(end)});
    request.predicate = andWith(request.predicate, contributes);
    // The bounds the series' predicate implies still hold: it is one of the conditions ANDed.
    return request;
}

// The same overlap test as for events, with occurrenceDateInternal in the place of the start date.
// The window condition is repeated in the request for several events; change both together, or one
// series will give different rows depending on which request is used.
KMFetchRequest KMCalCalendarStoreFetchRequests::eventOccurrenceFetchRequestForEventStartDateEndDate(
    const ManagedObject *event, Date start, Date end)
{
    return requestFor(
        QStringLiteral("KMCalEventOccurrence"),
        parse(
            u"rootItem == %@ AND ((endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 0) "
            u"OR (endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 1))",
            {object(event), date(start), date(end), date(gmt(start)), date(gmt(end))}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::eventOccurrencesFetchRequestForEventsStartDateEndDate(
    const ObjectList &events, Date start, Date end)
{
    // The tree "rootItem IN (%@) AND (...)" parses to; the roots' list goes in as its constant
    // without passing through the parser (a few hundred roots per window fetch).
    static const km::pred::Expression rootItem = km::pred::Expression::keyPath(QStringLiteral("rootItem"));
    const Predicate roots =
        Predicate::comparison(rootItem, km::pred::Op::In, km::pred::Expression::constant(objects(events)));
    const Predicate window =
        parse(u"(endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 0) "
              u"OR (endDateInternal >= %@ AND occurrenceDateInternal <= %@ AND isAllDay == 1)",
              {date(start), date(end), date(gmt(start)), date(gmt(end))});
    // Both parts must hold. The window is a predicate of its own, so its OR stays grouped and
    // cannot let in rows of other roots.
    return requestFor(QStringLiteral("KMCalEventOccurrence"), Predicate::andOf({roots, window}));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::cachedEventOccurrenceFetchRequestForEventWithOccurrenceDate(
    const ManagedObject *event, Date d)
{
    // Looks for an exact date and not a range, so the value passed in must equal the stored one;
    // an all-day occurrence is compared with the shifted date.
    KMFetchRequest request =
        requestFor(QStringLiteral("KMCalEventOccurrence"),
                   parse(u"rootItem == %@ AND ((occurrenceDateInternal == %@ AND isAllDay == 0) OR "
                         u"(occurrenceDateInternal == %@ AND isAllDay == 1))",
                         {object(event), date(d), date(gmt(d))}));
    // Occurrences that have not been saved yet count as well, so one that was just inserted is
    // found.
    request.includesPendingChanges = true;
    return request;
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventOnOrAfterOriginalStartDateOf(
    const ManagedObject *event, Date d)
{
    // Comparing exceptionRoot with nil would ask for exceptions without a root, so a null event
    // gives no request instead.
    if (!event)
        return std::nullopt;
    // Stands for an open end in both halves and is therefore not shifted for the all-day one.
    const Date future = Date::distantFuture();
    // The lower bound tests the end of the exception. For a date of 10:00, an exception that runs
    // from 9:00 to 11:00 is included, although it began earlier.
    return requestFor(
        QStringLiteral("KMCalEventException"),
        parse(u"exceptionRoot == %@ AND ((endDateInternal >= %@ AND originalOccurrenceDateInternal <= %@ AND "
              u"isAllDay == 0) OR (endDateInternal >= %@ AND originalOccurrenceDateInternal <= %@ AND "
              u"isAllDay == 1))",
              {object(event), date(d), date(future), date(gmt(d)), date(future)}));
}

std::optional<KMFetchRequest>
KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventOriginalStartDate(
    const ManagedObject *event, Date d)
{
    if (!event)
        return std::nullopt;
    // Searches by the date the occurrence had in its series, not by the one it was moved to. An
    // occurrence of 3 May that now takes place on 5 May is found with 3 May.
    return requestFor(
        QStringLiteral("KMCalEventException"),
        parse(u"exceptionRoot == %@ AND ((originalOccurrenceDateInternal == %@ AND isAllDay == 0) OR "
              u"(originalOccurrenceDateInternal == %@ AND isAllDay == 1))",
              {object(event), date(d), date(gmt(d))}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventsInCalendars(const Calendars &calendars)
{
    return inCalendarsRequest(QStringLiteral("KMCalEventException"), calendars);
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::cachedEKEventWithsafeExternalCalendarIdentifier(const QString &identifier)
{
    return requestFor(QStringLiteral("KMCalEventEK"), parse(u"externalIdentifier = %@", {identifier}));
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::cachedEKCalendarFetchRequestWithCalendarIdentifier(const QString &identifier)
{
    return requestFor(QStringLiteral("KMCalCalendarEK"), parse(u"externalIdentifier = %@", {identifier}));
}

// Has no all-day half and applies both dates as given. It also uses the keys endDate and startDate
// instead of the internal ones, so it cannot stand in for the window conditions above.
Predicate KMCalCalendarStoreFetchRequests::bxEventPredicateWithStartDateEndDate(Date start, Date end)
{
    return parse(u"endDate >= %@ AND startDate <= %@", {date(start), date(end)});
}

// ---- search ----

namespace
{

// The characters NSRegularExpression treats as metacharacters, each escaped with a backslash, so a
// typed bracket, dot or bar is matched as itself.
QString escapedPatternForString(const QString &text)
{
    // The backslash is in the set too, so a typed one is doubled and cannot escape the character
    // after it.
    static const QString metacharacters = QStringLiteral("\\*?+[](){}^$|./-#&~ \t\n\r");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (metacharacters.contains(c)) {
            // Whitespace other than a plain space is written as a hexadecimal code: a tab becomes
            // \x{9}, a line feed \x{a}. A plain space only gets a backslash.
            if (c.isSpace() && c != QLatin1Char(' ')) {
                escaped += QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16);
                continue;
            }
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}

// MATCHES compares the whole string, so .* is needed on both sides, while \b ties the text to a
// word boundary. For "cat" the pattern .*\bcat.* matches "my category" but not "educate".
QString wordPattern(const QString &inner)
{
    return QStringLiteral(".*\\b%1.*").arg(inner);
}

enum class SearchForm { Emoji, Short, Long };

// Emoji are tested first because many take only two UTF-16 units and would count as short. The
// short form asks for a word boundary before the text, which an emoji standing alone or after a
// space does not have.
SearchForm searchForm(const QString &text)
{
    if (::beginsWithEmoji(text))
        return SearchForm::Emoji;
    // The size counts UTF-16 units: "cat" is short and "cats" is long. Short texts are held to
    // word boundaries, since they would turn up inside too many longer words.
    return text.size() < 4 ? SearchForm::Short : SearchForm::Long;
}

// One search predicate: the format of the text's form, with the raw text or the regex per slot.
struct SearchFormats {
    // Each format needs as many %@ slots as its list has entries. The emoji format has no list of
    // its own and goes by the short one, so those two need the same number of slots.
    const char16_t *emoji;
    const char16_t *shortText;
    const char16_t *longText;
    // Per slot of the short and long forms: true takes the regex (the emoji form takes the raw text).
    std::initializer_list<bool> shortUsesRegex;
    // An entry must be true where the format says MATCHES and false where it says CONTAINS, or a
    // pattern would be searched for literally. The lists do not own their elements; the static
    // objects in the callers keep them alive.
    std::initializer_list<bool> longUsesRegex;
};

Predicate searchPredicate(const QString &text, const SearchFormats &f)
{
    const QString regex = wordPattern(Builders::RegExForSearchString(text));
    // Gives one argument per slot. With raw set, the flags serve only for their number and each
    // slot gets the typed text.
    auto args = [&](std::initializer_list<bool> usesRegex, bool raw) {
        QVariantList list;
        for (bool r : usesRegex)
            list << (r && !raw ? regex : text);
        return list;
    };
    switch (searchForm(text)) {
    case SearchForm::Emoji:
        return Builders::parse(f.emoji, args(f.shortUsesRegex, true));
    case SearchForm::Short:
        return Builders::parse(f.shortText, args(f.shortUsesRegex, false));
    case SearchForm::Long:
        return Builders::parse(f.longText, args(f.longUsesRegex, false));
    }
    return {};
}

// Notes are searched for the raw text whatever its form. This alternative has to be joined before
// any window or completion rule is added, since afterwards a hit in the notes would get round that
// rule.
Predicate withComments(const Predicate &search, const QString &text, bool includeComments)
{
    return includeComments
               ? Builders::orWith(search, Builders::parse(u"notesInfo.notes CONTAINS[cd] %@ ", {text}))
               : search;
}

QVariantMap searchOptions()
{
    return KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(QStringLiteral("KMSearchViewOptions"));
}

} // namespace

// Escaping comes first and the quotes are widened afterwards; the other way round, the brackets
// and bars of the alternatives would be escaped and matched as typed characters.
QString KMCalCalendarStoreFetchRequests::RegExForSearchString(const QString &text)
{
    QString pattern = wordPattern(escapedPatternForString(text));
    // Lets a straight and a curly apostrophe match each other: typing "don't" with either one
    // finds both spellings. The quotes below are paired in the same way.
    const QString apostrophes = QStringLiteral("('|\u2019)");
    const QString quotes = QStringLiteral("(\"|\u201C)");
    QString widened;
    widened.reserve(pattern.size() * 2);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\'') || c == QChar(0x2019))
            widened += apostrophes;
        else if (c == QLatin1Char('"') || c == QChar(0x201C))
            widened += quotes;
        else
            widened += c;
    }
    return widened;
}

void KMCalCalendarStoreFetchRequests::
    _updatePredicateForEventFetchRequestToIncludeSearchStringIncludeComments(KMFetchRequest &request,
                                                                             const QString &text,
                                                                             bool includeComments)
{
    // In the long form only the tag title stays bound to a word boundary. "cats" finds "bobcats"
    // in an event or location title, but not as a tag.
    static const SearchFormats formats{u"title CONTAINS[cd] %@ OR ANY locations.title CONTAINS[cd] %@ OR ANY "
                                       u"locations.locationDescription CONTAINS[cd] %@ OR "
                                       u"ANY tags.title CONTAINS[cd] %@",
                                       u"title MATCHES[cd] %@ OR ANY locations.title MATCHES[cd] %@ OR ANY "
                                       u"locations.locationDescription MATCHES[cd] %@ OR "
                                       u"ANY tags.title MATCHES[cd] %@",
                                       u"title CONTAINS[cd] %@ OR ANY locations.title CONTAINS[cd] %@ OR ANY "
                                       u"locations.locationDescription CONTAINS[cd] %@ OR "
                                       u"ANY tags.title MATCHES[cd] %@",
                                       {true, true, true, true},
                                       {false, false, false, true}};
    // The search is complete, notes included, before it is ANDed to the window that the request
    // already holds. As this only narrows the request, its row bounds still apply.
    request.predicate =
        andWith(request.predicate, withComments(searchPredicate(text, formats), text, includeComments));
}

KMFetchRequest KMCalCalendarStoreFetchRequests::eventFetchRequestWithSearchStringInDateRangeIncludeComments(
    const QString &text, std::optional<Date> fromDate, std::optional<Date> toDate, bool includeComments)
{
    KMFetchRequest request = eventRangeRequest(fromDate, toDate);
    _updatePredicateForEventFetchRequestToIncludeSearchStringIncludeComments(request, text, includeComments);
    // The raw text and the flag go along with the request, because the predicate holds the text
    // only in its expanded form.
    request.searchString = text;
    request.searchComments = includeComments;
    return request;
}

// Turns the saved choice into dates around the present moment, so the same setting gives a
// different range at each call.
std::pair<std::optional<km::Date>, std::optional<km::Date>>
KMCalCalendarStoreFetchRequests::savedSearchDateRange()
{
    const qint64 range = searchOptions().value(QStringLiteral("DateRange")).toLongLong();
    const Date now = Date::now();
    auto around = [&](long before, long after) {
        return std::pair(std::optional(km::dateByAddingDays(now, -before)),
                         std::optional(km::dateByAddingDays(now, after)));
    };
    switch (range) {
    case 1:
        // 1825 days are five years of 365 days, so leap days are not made up for; likewise 730
        // days are two years.
        return {km::dateByAddingDays(now, -1825), now};
    case 2:
        return {now, km::dateByAddingDays(now, 1825)};
    case 3:
        return around(365, 365);
    case 4:
        return around(730, 730);
    case 5:
        return around(1825, 1825);
    default:
        // A setting that is missing reads as 0 and ends up here as well, with both bounds left
        // open.
        KM_LOG_WARN(QStringLiteral("Unexpected value for DateRange in KMSearchViewOptions (%1)").arg(range));
        return {std::nullopt, std::nullopt};
    }
}

KMFetchRequest KMCalCalendarStoreFetchRequests::eventFetchRequestWithSearchString(const QString &text)
{
    const auto [from, to] = savedSearchDateRange();
    return eventFetchRequestWithSearchStringInDateRangeIncludeComments(
        text, from, to, searchOptions().value(QStringLiteral("Comments")).toBool());
}

KMFetchRequest
KMCalCalendarStoreFetchRequests::taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
    const QString &text, bool includeComments, bool includeCompleted)
{
    static const SearchFormats formats{
        u"title CONTAINS[cd] %@ OR ANY tags.title CONTAINS[cd] %@ OR project.title CONTAINS[cd] %@ OR "
        u"context.title CONTAINS[cd] %@ "
        u"OR ANY locations.title CONTAINS[cd] %@ OR ANY locations.locationDescription CONTAINS[cd] %@",
        u"title MATCHES[cd] %@ OR ANY tags.title MATCHES[cd] %@ OR project.title MATCHES[cd] %@ OR "
        u"context.title MATCHES[cd] %@ "
        u"OR ANY locations.title MATCHES[cd] %@ OR ANY locations.locationDescription MATCHES[cd] %@",
        u"title CONTAINS[cd] %@ OR ANY tags.title MATCHES[cd] %@ OR project.title MATCHES[cd] %@ OR "
        u"context.title MATCHES[cd] %@ "
        u"OR ANY locations.title CONTAINS[cd] %@ OR ANY locations.locationDescription CONTAINS[cd] %@",
        {true, true, true, true, true, true},
        {false, true, true, true, false, false}};
    // The alternatives, notes included, are joined first and the completion rule is ANDed to the
    // whole, so a completed task stays out even if its notes match.
    const Predicate p = withComments(searchPredicate(text, formats), text, includeComments);
    return requestFor(QStringLiteral("KMCalTask"), completedRule(p, includeCompleted));
}

// An option that has never been saved reads as false, so notes and completed tasks are left out by
// default.
KMFetchRequest KMCalCalendarStoreFetchRequests::taskFetchRequestWithSearchString(const QString &text)
{
    const QVariantMap options = searchOptions();
    return taskFetchRequestWithSearchStringIncludeCommentsIncludeCompletedTasks(
        text, options.value(QStringLiteral("Comments")).toBool(),
        options.value(QStringLiteral("CompletedTasks")).toBool());
}

KMFetchRequest KMCalCalendarStoreFetchRequests::notesFetchRequestWithSearchString(const QString &text)
{
    // The notes text is one of the regular slots here, so there is no switch for it. It takes the
    // raw text in all three forms: "cat" is found anywhere in the text of a note, but only at a
    // word boundary in its title, tags and project.
    static const SearchFormats formats{u"title CONTAINS[cd] %@ OR notesInfo.notes CONTAINS[cd] %@ OR ANY "
                                       u"tags.title CONTAINS[cd] %@ OR project.title CONTAINS[cd] %@",
                                       u"title MATCHES[cd] %@ OR notesInfo.notes CONTAINS[cd] %@ OR ANY "
                                       u"tags.title MATCHES[cd] %@ OR project.title MATCHES[cd] %@",
                                       u"title CONTAINS[cd] %@ OR notesInfo.notes CONTAINS[cd] %@ OR ANY "
                                       u"tags.title MATCHES[cd] %@ OR project.title MATCHES[cd] %@",
                                       {true, false, true, true},
                                       {false, false, true, true}};
    return requestFor(QStringLiteral("KMCalNote"), searchPredicate(text, formats));
}
