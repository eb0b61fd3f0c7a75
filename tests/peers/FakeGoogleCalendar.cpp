/*
 * Answers calendar and event requests in the place of the generic collections of FakeGoogleApi.
 * The constructor installs a lambda that sends each request to State::answer, which logs it,
 * copies the test settings and routes it by method and path to a static handler; what it doesn't
 * route goes back to the generic collections. Handlers and test helpers work on the same stored
 * collections, so a test sees what a client wrote and the other way round. A calendar is kept as
 * two records with one id, in kCalendars and kCalendarList, and event requests look for the second
 * one.
 */
#include "peers/FakeGoogleCalendar.h"

#include <QJsonArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <libical/ical.h>
#include <mutex>

namespace km::test
{
namespace
{

// Position in the order from least to most access, so roles compare as numbers: reader is 1, owner
// is 3. An unknown or empty role gives -1, which callers use both to refuse a bad value and to
// rank it below every real role.
int roleRank(const QString &role)
{
    static const QStringList order{QStringLiteral("freeBusyReader"), QStringLiteral("reader"),
                                   QStringLiteral("writer"), QStringLiteral("owner")};
    return int(order.indexOf(role));
}

// The pointer leads into the list itself, so a caller can change the resource in place. It is
// valid only until the list is appended to or has elements removed; handlers that do so copy the
// object first. With duplicate ids the first one wins, and null means none.
QJsonObject *find(QList<QJsonObject> &list, const QString &id)
{
    for (QJsonObject &o : list)
        if (o.value(QStringLiteral("id")).toString() == id)
            return &o;
    return nullptr;
}

// Builds a reply without a body; as the statuses passed here are 400 or more, the API side wraps
// reason and message in its error envelope.
FakeGoogleApi::ApiReply error(int status, const char *reason, const char *message)
{
    return {status, {}, QString::fromLatin1(reason), QString::fromLatin1(message)};
}

// A page token is this prefix and the offset of the next item in the filtered list, so "page-250"
// continues with the 251st visible item.
const QString kPageTokenPrefix = QStringLiteral("page-");

// Tries the form with milliseconds first, then plain ISO. Text that fits neither gives an invalid
// time, which the callers test for.
QDateTime parseTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
}

// The collection key equals the decoded request path of the calendar's events, so handlers and
// test helpers reach the same list.
QString eventsPath(const QString &calendarId)
{
    return FakeGoogleCalendar::kCalendars + u'/' + calendarId + QStringLiteral("/events");
}

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1StringView(key)).toString();
}

// A start or end object as a UTC time; all-day dates count from midnight UTC.
QDateTime timeOf(const QJsonObject &t)
{
    if (t.contains(QStringLiteral("dateTime")))
        return parseTime(str(t, "dateTime")).toUTC();
    // An object with neither a dateTime nor a readable date gives an invalid time; overlaps then
    // keeps the event whatever the bounds are.
    const QDate d = QDate::fromString(str(t, "date"), Qt::ISODate);
    return d.isValid() ? QDateTime(d, QTime(0, 0), QTimeZone::utc()) : QDateTime();
}

// The instance id part after "<series>_": "20261208T100000Z", or "20261208" for an all-day date.
QString instanceSuffix(const QJsonObject &originalStart)
{
    // The time is turned to UTC first, so 11:00+01:00 and 10:00Z on the same day give the same
    // suffix and thereby the same instance id.
    if (originalStart.contains(QStringLiteral("dateTime")))
        return timeOf(originalStart).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return QDate::fromString(str(originalStart, "date"), Qt::ISODate).toString(QStringLiteral("yyyyMMdd"));
}

// The inverse of instanceSuffix: eight characters are an all-day date, so "20261208" gives the
// date 2026-12-08, and anything else is read as a UTC time.
QJsonObject originalStartFromSuffix(const QString &suffix)
{
    if (suffix.size() == 8)
        return {{QStringLiteral("date"),
                 QDate::fromString(suffix, QStringLiteral("yyyyMMdd")).toString(Qt::ISODate)}};
    QDateTime t = QDateTime::fromString(suffix, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The quoted Z in the pattern is only a literal and the parsed time counts as local. Setting
    // the zone keeps the clock reading and marks it as UTC; a conversion would shift the hour.
    t.setTimeZone(QTimeZone::utc());
    return {{QStringLiteral("dateTime"), t.toString(Qt::ISODate)}};
}

// The end of a series' last occurrence by its RRULE's UNTIL or COUNT; invalid when it has no end.
QDateTime seriesEnd(const QJsonObject &event, const QDateTime &start, const QDateTime &end)
{
    // The first RRULE line decides and the loop returns from it; other lines, such as EXDATE, are
    // passed over.
    for (const QJsonValue &line : event.value(QStringLiteral("recurrence")).toArray()) {
        const QString text = line.toString();
        if (!text.startsWith(QStringLiteral("RRULE:")))
            continue;
        const QByteArray rule = text.mid(6).toUtf8();
        icalrecurrencetype r = icalrecurrencetype_from_string(rule.constData());
        // An unreadable rule, or one with neither COUNT nor UNTIL, has no computable end. The
        // invalid result makes overlaps treat the series as open, and it also keeps the iteration
        // below from running over an endless rule.
        if (r.freq == ICAL_NO_RECURRENCE || (r.count == 0 && icaltime_is_null_time(r.until)))
            return {};
        const icaltimetype first = icaltime_from_timet_with_zone(start.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
        icalrecur_iterator *it = icalrecur_iterator_new(r, first);
        if (!it)
            return {};
        // Starts from the first start, so a rule that yields no occurrence still ends with the
        // event itself.
        icaltimetype last = first;
        int n = 0;
        // Walks every occurrence and keeps the latest. The bound of 100000 steps limits the work
        // for a rule with a huge COUNT or a far UNTIL.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && n < 100000;
             t = icalrecur_iterator_next(it), ++n)
            last = t;
        icalrecur_iterator_free(it);
        const qint64 lastStart = icaltime_as_timet_with_zone(last, icaltimezone_get_utc_timezone());
        // The last start plus the length of the first occurrence. A daily series from 8 December,
        // 10:00 to 11:00 UTC, with COUNT=3 has its last start on 10 December at 10:00 and so ends
        // that day at 11:00.
        return QDateTime::fromSecsSinceEpoch(lastStart + start.secsTo(end), QTimeZone::utc());
    }
    return {};
}

// "Events: list" by overlap with [timeMin, timeMax): an event by its start and end, a series from
// its first start to the end of its last occurrence (no end: open).
bool overlaps(const QJsonObject &event, const QDateTime &min, const QDateTime &max)
{
    const QDateTime start = timeOf(event.value(QStringLiteral("start")).toObject());
    const QDateTime end = timeOf(event.value(QStringLiteral("end")).toObject());
    if (!start.isValid())
        return true;
    // An event without a valid end counts as ending at its start.
    QDateTime last = end.isValid() ? end : start;
    // For a series the end of the last occurrence replaces the end of the first. It may come back
    // invalid, and the timeMin test below is then skipped, since an open series reaches past any
    // lower bound.
    if (event.contains(QStringLiteral("recurrence")) && !event.value(QStringLiteral("recurrence")).toArray().isEmpty())
        last = seriesEnd(event, start, last.isValid() ? last : start);
    // Both comparisons shut out mere touching: an event from 10:00 to 11:00 is left out by timeMax
    // 10:00 and also by timeMin 11:00. An invalid bound doesn't limit that side.
    if (max.isValid() && start >= max)
        return false;
    if (min.isValid() && last.isValid() && last <= min)
        return false;
    return true;
}

// The patch semantics of "Performance tips": members replace, null clears, objects merge.
void mergePatch(QJsonObject &target, const QJsonObject &patch)
{
    // Recursion happens only where both sides hold an object. With {"a":{"x":1,"y":2}} and the
    // patch {"a":{"y":null}} the result is {"a":{"x":1}}. Arrays such as recurrence are replaced
    // whole.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull()) {
            target.remove(it.key());
        } else if (it.value().isObject() && target.value(it.key()).isObject()) {
            // QJsonObject is a value type, so the merged copy has to be inserted again to take
            // effect.
            QJsonObject inner = target.value(it.key()).toObject();
            mergePatch(inner, it.value().toObject());
            target.insert(it.key(), inner);
        } else {
            target.insert(it.key(), it.value());
        }
    }
}

bool isCancelled(const QJsonObject &event)
{
    return str(event, "status") == QLatin1String("cancelled");
}

} // namespace

// The request log and the switches a test sets, all guarded by the mutex. The handlers are static
// and get the switches as arguments, so they run without this lock.
struct FakeGoogleCalendar::State {
    mutable std::mutex mutex;
    QStringList lines;
    QString stuckPageToken;
    // Greatest age in seconds that updatedMin may have on the server clock; 0 turns the check off.
    double updatedMinLimit = 0;
    // Zero-based index of the event page to answer with 410, or -1 for none.
    int goneAtPage = -1;
    QString stuckEventPageToken;

    // Runs under the lock of the fake API and takes the state mutex inside it. Code that holds the
    // state mutex must therefore not call into the API, or the two locks could be taken in
    // opposite orders.
    std::optional<FakeGoogleApi::ApiReply> answer(const FakeGoogleApi::ApiRequest &r,
                                                  FakeGoogleApi::Resources &res)
    {
        QString stuck;
        double limit = 0;
        int gone = -1;
        QString stuckEvents;
        {
            // The settings are copied in one short locked section, so a request sees one
            // consistent set even if a test changes them meanwhile.
            std::lock_guard lock(mutex);
            const QString query = r.query.toString(QUrl::FullyDecoded);
            // Logged before routing, so requests that end in an error or go on to the generic
            // collections are in the log too. The form is "METHOD path?query", which requestCount
            // matches by prefix.
            lines << QString::fromLatin1(r.method) + u' ' + r.path +
                         (query.isEmpty() ? QString() : u'?' + query);
            stuck = stuckPageToken;
            limit = updatedMinLimit;
            gone = goneAtPage;
            stuckEvents = stuckEventPageToken;
        }
        if (r.method == "GET" && r.path == kCalendarList)
            return list(r, res, stuck);
        if (r.method == "GET" && r.path.startsWith(kCalendars + u'/') && r.path.endsWith(QStringLiteral("/events"))) {
            // Takes the calendar id out of the path: after the prefix and its slash, "cal1/events"
            // remains, and chopping the 7 characters of "/events" leaves "cal1".
            std::optional<FakeGoogleApi::ApiReply> reply =
                listEvents(r, res, r.path.mid(kCalendars.size() + 1).chopped(7), limit, gone, stuckEvents);
            // The page setting works once: after a 410 it is cleared, so a client that starts its
            // sync again gets through. A 410 caused by the updatedMin limit clears it as well.
            if (reply && reply->status == 410 && gone >= 0) {
                std::lock_guard lock(mutex);
                goneAtPage = -1;
            }
            return reply;
        }
        const QString eventsPrefix = kCalendars + u'/';
        // Event routes come before the calendar PATCH below, which takes the whole rest of the
        // path as an id and would look for a calendar called "cal1/events/ev1".
        if (r.path.startsWith(eventsPrefix)) {
            const QStringList parts = r.path.mid(eventsPrefix.size()).split(u'/');
            if (parts.size() == 2 && parts[1] == QLatin1String("events") && r.method == "POST")
                return insertEvent(r, res, parts[0]);
            if (parts.size() == 3 && parts[1] == QLatin1String("events")) {
                if (r.method == "PATCH")
                    return patchEvent(r, res, parts[0], parts[2]);
                if (r.method == "DELETE")
                    return deleteEvent(res, parts[0], parts[2]);
                if (r.method == "GET") {
                    if (QJsonObject *e = find(res.collection(eventsPath(parts[0])), parts[2]))
                        return FakeGoogleApi::ApiReply{200, *e, {}, {}};
                    return error(404, "notFound", "Not Found");
                }
            }
        }
        if (r.method == "POST" && r.path == kCalendars)
            return insert(r, res);
        if (r.method == "PATCH" && r.path.startsWith(kCalendars + u'/'))
            return patch(r, res, r.path.mid(kCalendars.size() + 1));
        // Leaves the request to the generic collections.
        return std::nullopt;
    }

    static std::optional<FakeGoogleApi::ApiReply> list(const FakeGoogleApi::ApiRequest &r,
                                                       FakeGoogleApi::Resources &res, const QString &stuck)
    {
        const QString minRole = r.query.queryItemValue(QStringLiteral("minAccessRole"));
        if (!minRole.isEmpty() && roleRank(minRole) < 0)
            return error(400, "invalid", "Invalid value for minAccessRole");
        int size = r.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        // A missing or unreadable maxResults reads as 0 and gives the default; larger values are
        // capped, not refused.
        size = size <= 0 ? kDefaultPageSize : std::min(size, kMaximumPageSize);
        int from = 0;
        if (const QString token = r.query.queryItemValue(QStringLiteral("pageToken")); !token.isEmpty()) {
            bool ok = false;
            from = token.startsWith(kPageTokenPrefix) ? token.mid(kPageTokenPrefix.size()).toInt(&ok) : 0;
            // The stuck token is accepted although it holds no offset, and from stays 0, so a
            // client that follows it gets the first page again with the same token.
            if (!ok && token != stuck)
                return error(400, "invalid", "Invalid page token value");
        }
        QList<QJsonObject> visible;
        // Without minAccessRole the threshold is 0, not -1, so entries whose accessRole is missing
        // or unknown are left out even then.
        for (const QJsonObject &entry : res.collection(kCalendarList))
            if (roleRank(entry.value(QStringLiteral("accessRole")).toString()) >=
                std::max(0, roleRank(minRole)))
                visible << entry;
        QJsonArray items;
        for (int i = from; i < visible.size() && i < from + size; ++i)
            items.append(visible[i]);
        QJsonObject page{{QStringLiteral("kind"), QStringLiteral("calendar#calendarList")},
                         {QStringLiteral("etag"), res.newEtag()},
                         {QStringLiteral("items"), items}};
        // A stuck token replaces normal paging, even on what would be the last page. Otherwise
        // five entries at size 2 give page-2, then page-4, then no token, which ends the listing.
        if (!stuck.isEmpty())
            page.insert(QStringLiteral("nextPageToken"), stuck);
        else if (from + size < visible.size())
            page.insert(QStringLiteral("nextPageToken"), kPageTokenPrefix + QString::number(from + size));
        return FakeGoogleApi::ApiReply{200, page, {}, {}};
    }

    // "Events: list": updatedMin (at or after) brings cancelled events whatever showDeleted says;
    // without it showDeleted false leaves out cancelled events but keeps cancelled instances.
    static std::optional<FakeGoogleApi::ApiReply> listEvents(const FakeGoogleApi::ApiRequest &r,
                                                             FakeGoogleApi::Resources &res, const QString &id,
                                                             double updatedMinLimit, int goneAtPage,
                                                             const QString &stuck)
    {
        // Access goes by the calendar list, so events stored for a calendar without an entry there
        // are answered with 404.
        if (!find(res.collection(kCalendarList), id))
            return error(404, "notFound", "Not Found");
        const QString updatedMin = r.query.queryItemValue(QStringLiteral("updatedMin"), QUrl::FullyDecoded);
        QDateTime since;
        if (!updatedMin.isEmpty()) {
            since = parseTime(updatedMin);
            if (!since.isValid())
                return error(400, "invalid", "Invalid value for updatedMin");
            // Age is measured on the server clock, not the machine's. With a limit of 3600, an
            // updatedMin two hours back is 7200 seconds old and gives 410; exactly 3600 still
            // passes.
            if (updatedMinLimit > 0 && since.secsTo(parseTime(res.now())) > updatedMinLimit)
                return error(410, "updatedMinTooLongAgo",
                             "The requested minimum modification time lies too far in the past.");
        }
        QDateTime timeMin, timeMax;
        // Handles both bounds alike. One that isn't given stays invalid, which overlaps takes as
        // no limit on that side.
        for (auto [key, target] : {std::pair{"timeMin", &timeMin}, std::pair{"timeMax", &timeMax}}) {
            const QString text = r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
            if (text.isEmpty())
                continue;
            *target = parseTime(text);
            if (!target->isValid())
                return error(400, "invalid", "Invalid value for a time bound");
        }
        const bool showDeleted = r.query.queryItemValue(QStringLiteral("showDeleted")) == QLatin1String("true");
        int size = r.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        size = size <= 0 ? 250 : std::min(size, 2500);
        int from = 0;
        if (const QString token = r.query.queryItemValue(QStringLiteral("pageToken")); !token.isEmpty()) {
            bool ok = false;
            from = token.startsWith(kPageTokenPrefix) ? token.mid(kPageTokenPrefix.size()).toInt(&ok) : 0;
            if (!ok && token != stuck)
                return error(400, "invalid", "Invalid page token value");
        }
        // The offset divided by the page size is the page index: page-500 at size 250 is page 2.
        // This relies on the client keeping maxResults the same for all pages.
        if (goneAtPage >= 0 && from / size == goneAtPage)
            return error(410, "updatedMinTooLongAgo",
                         "The requested minimum modification time lies too far in the past.");
        QList<QJsonObject> visible;
        for (const QJsonObject &event : res.collection(eventsPath(id))) {
            // The time window comes first and holds for cancelled events too, so updatedMin
            // doesn't bring back a deleted event that lies outside it.
            if ((timeMin.isValid() || timeMax.isValid()) && !overlaps(event, timeMin, timeMax))
                continue;
            const bool cancelled = event.value(QStringLiteral("status")).toString() == QLatin1String("cancelled");
            const bool instance = event.contains(QStringLiteral("recurringEventId"));
            if (since.isValid()) {
                if (parseTime(event.value(QStringLiteral("updated")).toString()) < since)
                    continue;
            } else if (cancelled && !showDeleted && !instance) {
                continue;
            }
            visible << event;
        }
        QJsonArray items;
        for (int i = from; i < visible.size() && i < from + size; ++i)
            items.append(visible[i]);
        QJsonObject page{{QStringLiteral("kind"), QStringLiteral("calendar#events")},
                         {QStringLiteral("etag"), res.newEtag()},
                         {QStringLiteral("updated"), res.now()},
                         {QStringLiteral("items"), items}};
        if (!stuck.isEmpty())
            page.insert(QStringLiteral("nextPageToken"), stuck);
        else if (from + size < visible.size())
            page.insert(QStringLiteral("nextPageToken"), kPageTokenPrefix + QString::number(from + size));
        return FakeGoogleApi::ApiReply{200, page, {}, {}};
    }

    // ---- event writes ----

    // The stored form of an event written now.
    static void stamp(QJsonObject &event, FakeGoogleApi::Resources &res)
    {
        event.insert(QStringLiteral("kind"), QStringLiteral("calendar#event"));
        event.insert(QStringLiteral("etag"), res.newEtag());
        event.insert(QStringLiteral("updated"), res.now());
        if (!event.contains(QStringLiteral("status")))
            event.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        if (!event.contains(QStringLiteral("sequence")))
            event.insert(QStringLiteral("sequence"), 0);
    }

    // Written events move to the end of the listing order.
    static void store(QList<QJsonObject> &events, const QJsonObject &event)
    {
        const QString id = str(event, "id");
        events.removeIf([&](const QJsonObject &o) { return str(o, "id") == id; });
        events.append(event);
    }

    // An override of an instance "<series>_<suffix>" of a series the calendar holds, from the
    // series' fields; empty when the id names none.
    static QJsonObject newOverride(QList<QJsonObject> &events, const QString &instanceId)
    {
        // The last underscore is the separator, because the suffix has none while the series id
        // may. "abc_20261208" gives series "abc" and the original date 2026-12-08; an id with no
        // underscore, or with nothing before it, isn't an instance.
        const qsizetype at = instanceId.lastIndexOf(u'_');
        if (at <= 0)
            return {};
        const QJsonObject *series = find(events, instanceId.left(at));
        if (!series || !series->contains(QStringLiteral("recurrence")))
            return {};
        // The copy loses its recurrence, since an override is a single event, and nothing is
        // stored yet: the caller changes it, stamps it and passes it to store.
        QJsonObject o = *series;
        o.remove(QStringLiteral("recurrence"));
        o.insert(QStringLiteral("id"), instanceId);
        o.insert(QStringLiteral("recurringEventId"), str(*series, "id"));
        o.insert(QStringLiteral("originalStartTime"), originalStartFromSuffix(instanceId.mid(at + 1)));
        return o;
    }

    static std::optional<FakeGoogleApi::ApiReply> insertEvent(const FakeGoogleApi::ApiRequest &r,
                                                              FakeGoogleApi::Resources &res, const QString &cal)
    {
        if (!find(res.collection(kCalendarList), cal))
            return error(404, "notFound", "Not Found");
        QJsonObject event = QJsonDocument::fromJson(r.body).object();
        if (!event.contains(QStringLiteral("start")) || !event.contains(QStringLiteral("end")))
            return error(400, "required", "Missing end time.");
        QList<QJsonObject> &events = res.collection(eventsPath(cal));
        QString id = str(event, "id");
        // For an override the id is built from the series and the original start, replacing any id
        // the client sent. Inserting the same instance twice thus meets the duplicate check, and
        // patchEvent and deleteEvent find it under that id.
        if (event.contains(QStringLiteral("recurringEventId"))) {
            if (!find(events, str(event, "recurringEventId")))
                return error(404, "notFound", "Not Found");
            id = str(event, "recurringEventId") + u'_' +
                 instanceSuffix(event.value(QStringLiteral("originalStartTime")).toObject());
        } else if (!id.isEmpty()) {
            static const QRegularExpression base32hex(QStringLiteral("^[0-9a-v]{5,1024}$"));
            if (!base32hex.match(id).hasMatch())
                return error(400, "invalid", "Invalid resource id value.");
        } else {
            // A UUID gives 32 hexadecimal digits, cut to 26; hexadecimal digits lie within the
            // alphabet that client ids are checked against.
            id = QUuid::createUuid().toString(QUuid::Id128).toLower().left(26);
        }
        // Deleted events stay in the list as cancelled, so their ids remain taken and can't be
        // inserted again.
        if (find(events, id))
            return error(409, "duplicate", "The requested identifier already exists.");
        event.insert(QStringLiteral("id"), id);
        stamp(event, res);
        // Must follow stamp, which sets the updated time copied here.
        event.insert(QStringLiteral("created"), str(event, "updated"));
        store(events, event);
        return FakeGoogleApi::ApiReply{200, event, {}, {}};
    }

    static std::optional<FakeGoogleApi::ApiReply> patchEvent(const FakeGoogleApi::ApiRequest &r,
                                                             FakeGoogleApi::Resources &res, const QString &cal,
                                                             const QString &id)
    {
        if (!find(res.collection(kCalendarList), cal))
            return error(404, "notFound", "Not Found");
        QList<QJsonObject> &events = res.collection(eventsPath(cal));
        QJsonObject event;
        // A stored event or override is patched as it is. Otherwise the id may name an instance
        // that exists only through its series; the first write then makes it a stored override.
        if (const QJsonObject *old = find(events, id))
            event = *old;
        else
            event = newOverride(events, id);
        if (event.isEmpty())
            return error(404, "notFound", "Not Found");
        QJsonObject patch = QJsonDocument::fromJson(r.body).object();
        // The path decides the id. With another id from the body, store would leave the old event
        // in place and add a second one.
        patch.remove(QStringLiteral("id"));
        mergePatch(event, patch);
        stamp(event, res);
        store(events, event);
        return FakeGoogleApi::ApiReply{200, event, {}, {}};
    }

    static std::optional<FakeGoogleApi::ApiReply> deleteEvent(FakeGoogleApi::Resources &res, const QString &cal,
                                                              const QString &id)
    {
        if (!find(res.collection(kCalendarList), cal))
            return error(404, "notFound", "Not Found");
        QList<QJsonObject> &events = res.collection(eventsPath(cal));
        QJsonObject event;
        if (const QJsonObject *old = find(events, id)) {
            // Only the first delete succeeds; a repeated one gets 410, while an id never known
            // gets 404 below.
            if (isCancelled(*old))
                return error(410, "deleted", "Resource has been deleted");
            event = *old;
        } else {
            event = newOverride(events, id);
        }
        if (event.isEmpty())
            return error(404, "notFound", "Not Found");
        // The event is kept and marked as cancelled, so that a later listing with updatedMin can
        // report the deletion. Deleting one instance of a series stores a cancelled override and
        // leaves the series as it is.
        event.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        stamp(event, res);
        store(events, event);
        return FakeGoogleApi::ApiReply{204, {}, {}, {}};
    }

    static std::optional<FakeGoogleApi::ApiReply> insert(const FakeGoogleApi::ApiRequest &r,
                                                         FakeGoogleApi::Resources &res)
    {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (body.value(QStringLiteral("summary")).toString().isEmpty())
            return error(400, "required", "Missing title.");
        QJsonObject calendar = body;
        const QString id =
            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@group.calendar.google.com");
        calendar.insert(QStringLiteral("kind"), QStringLiteral("calendar#calendar"));
        calendar.insert(QStringLiteral("id"), id);
        calendar.insert(QStringLiteral("etag"), res.newEtag());
        // The calendar and its list entry must share the id, as patch needs both and event
        // requests look for the entry.
        res.collection(kCalendars).append(calendar);
        QJsonObject entry{{QStringLiteral("kind"), QStringLiteral("calendar#calendarListEntry")},
                          {QStringLiteral("etag"), res.newEtag()},
                          {QStringLiteral("id"), id},
                          {QStringLiteral("summary"), body.value(QStringLiteral("summary"))},
                          {QStringLiteral("accessRole"), QStringLiteral("owner")},
                          {QStringLiteral("backgroundColor"), QStringLiteral("#9fe1e7")}};
        if (body.contains(QStringLiteral("description")))
            entry.insert(QStringLiteral("description"), body.value(QStringLiteral("description")));
        res.collection(kCalendarList).append(entry);
        return FakeGoogleApi::ApiReply{200, calendar, {}, {}};
    }

    static std::optional<FakeGoogleApi::ApiReply> patch(const FakeGoogleApi::ApiRequest &r,
                                                        FakeGoogleApi::Resources &res, const QString &id)
    {
        QJsonObject *calendar = find(res.collection(kCalendars), id);
        QJsonObject *entry = find(res.collection(kCalendarList), id);
        if (!calendar || !entry)
            return error(404, "notFound", "Not Found");
        // Only an owner may change the calendar; writer access, which ranks one lower, gets 403.
        if (roleRank(entry->value(QStringLiteral("accessRole")).toString()) <
            roleRank(QStringLiteral("owner")))
            return error(403, "forbidden", "Forbidden");
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // Only these four members are taken over, others in the body are ignored. Null removes the
        // member from both records.
        for (const char *key : {"summary", "description", "timeZone", "location"}) {
            const QString k = QString::fromLatin1(key);
            if (!body.contains(k))
                continue;
            if (body.value(k).isNull()) {
                calendar->remove(k);
                entry->remove(k);
            } else {
                calendar->insert(k, body.value(k));
                // The location belongs to the calendar record alone, so the list entry doesn't get
                // it.
                if (k != QLatin1String("location"))
                    entry->insert(k, body.value(k));
            }
        }
        calendar->insert(QStringLiteral("etag"), res.newEtag());
        entry->insert(QStringLiteral("etag"), res.newEtag());
        return FakeGoogleApi::ApiReply{200, *calendar, {}, {}};
    }
};

FakeGoogleCalendar::FakeGoogleCalendar(LoopbackHttpServer::Mode mode)
    : m_api(mode), m_state(std::make_shared<State>())
{
    // The lambda holds its own shared pointer instead of this, so the state stays alive as long as
    // the lambda does.
    std::shared_ptr<State> state = m_state;
    m_api.setExtension([state](const FakeGoogleApi::ApiRequest &r, FakeGoogleApi::Resources &res) {
        return state->answer(r, res);
    });
}

FakeGoogleCalendar::~FakeGoogleCalendar()
{
    // Replaces the lambda with an empty function before the members are destroyed.
    m_api.setExtension(nullptr);
}

// Ids aren't checked for duplicates: a second call with the same id adds second records, and
// lookups go on finding the first.
void FakeGoogleCalendar::addCalendar(const QString &id, const QString &summary, const QString &accessRole,
                                     const QJsonObject &entryFields)
{
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        res.collection(kCalendars)
            .append({{QStringLiteral("kind"), QStringLiteral("calendar#calendar")},
                     {QStringLiteral("etag"), res.newEtag()},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("summary"), summary}});
        QJsonObject entry{{QStringLiteral("kind"), QStringLiteral("calendar#calendarListEntry")},
                          {QStringLiteral("etag"), res.newEtag()},
                          {QStringLiteral("id"), id},
                          {QStringLiteral("summary"), summary},
                          {QStringLiteral("accessRole"), accessRole},
                          {QStringLiteral("backgroundColor"), QStringLiteral("#9fe1e7")}};
        // Runs last, so the given fields override the defaults above, such as the background
        // colour.
        for (auto it = entryFields.begin(); it != entryFields.end(); ++it)
            entry.insert(it.key(), it.value());
        res.collection(kCalendarList).append(entry);
    });
}

// Replaces the whole event instead of merging, so members missing from the argument are lost.
// Neither the calendar nor the form of the id is checked, which lets a test store what insertEvent
// would refuse.
void FakeGoogleCalendar::putEvent(const QString &calendarId, const QJsonObject &event)
{
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QList<QJsonObject> &events = res.collection(eventsPath(calendarId));
        QJsonObject stored = event;
        stored.insert(QStringLiteral("kind"), QStringLiteral("calendar#event"));
        stored.insert(QStringLiteral("etag"), res.newEtag());
        stored.insert(QStringLiteral("updated"), res.now());
        if (!stored.contains(QStringLiteral("status")))
            stored.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        if (QJsonObject *old = find(events, event.value(QStringLiteral("id")).toString())) {
            // The stored sequence decides, not the one passed in: after 2 comes 3. It is read
            // before the removal below, which makes the old pointer invalid.
            stored.insert(QStringLiteral("sequence"), old->value(QStringLiteral("sequence")).toInt() + 1);
            // A changed event moves to the end, as the next listing returns it last.
            events.removeIf([&](const QJsonObject &o) {
                return o.value(QStringLiteral("id")) == event.value(QStringLiteral("id"));
            });
        } else if (!stored.contains(QStringLiteral("sequence"))) {
            stored.insert(QStringLiteral("sequence"), 0);
        }
        events.append(stored);
    });
}

// Acts like an edit through putEvent, so the sequence goes up by one, which deleteEvent doesn't
// do. An unknown id changes nothing, and the lookup and the write take the API's lock separately.
void FakeGoogleCalendar::cancelEvent(const QString &calendarId, const QString &eventId)
{
    QJsonObject event = this->event(calendarId, eventId);
    if (event.isEmpty())
        return;
    event.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    putEvent(calendarId, event);
}

// Returns a copy, or an empty object when the id isn't stored. An instance without an override
// isn't found, as only stored events are searched.
QJsonObject FakeGoogleCalendar::event(const QString &calendarId, const QString &eventId) const
{
    for (const QJsonObject &o : m_api.resources(eventsPath(calendarId)))
        if (o.value(QStringLiteral("id")).toString() == eventId)
            return o;
    return {};
}

// The list entry holds the access role and colour; calendar gives the other record, with the
// location. Both return an empty object for an unknown id.
QJsonObject FakeGoogleCalendar::calendarListEntry(const QString &id) const
{
    for (const QJsonObject &o : m_api.resources(kCalendarList))
        if (o.value(QStringLiteral("id")).toString() == id)
            return o;
    return {};
}

QJsonObject FakeGoogleCalendar::calendar(const QString &id) const
{
    for (const QJsonObject &o : m_api.resources(kCalendars))
        if (o.value(QStringLiteral("id")).toString() == id)
            return o;
    return {};
}

QList<QJsonObject> FakeGoogleCalendar::calendarList() const
{
    return m_api.resources(kCalendarList);
}

void FakeGoogleCalendar::setUpdatedMinLimit(double seconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->updatedMinLimit = seconds;
}

// An empty token brings normal paging back; setStuckPageToken does the same for the calendar list.
void FakeGoogleCalendar::setStuckEventPageToken(const QString &token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->stuckEventPageToken = token;
}

// Pages count from 0 and a negative value turns the setting off. It waits until a request reaches
// that page, then clears itself.
void FakeGoogleCalendar::answerGoneAtPage(int page)
{
    std::lock_guard lock(m_state->mutex);
    m_state->goneAtPage = page;
}

// Includes cancelled events and overrides, in listing order with the latest write last.
QList<QJsonObject> FakeGoogleCalendar::events(const QString &calendarId) const
{
    return m_api.resources(eventsPath(calendarId));
}

void FakeGoogleCalendar::setStuckPageToken(const QString &token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->stuckPageToken = token;
}

// Holds only requests that reached the extension; those stopped earlier by the token check or an
// injected error aren't in it.
QStringList FakeGoogleCalendar::requestLines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

// Matches by plain prefix, so a path ending in "cal1" also counts requests for "cal10". The method
// must be given: each line begins with it, so an empty one matches nothing.
int FakeGoogleCalendar::requestCount(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    const QString start = QString::fromLatin1(method) + u' ' + pathPrefix;
    // Works on the copy from requestLines, which takes the mutex itself; locking here as well
    // would deadlock, since std::mutex isn't recursive.
    for (const QString &line : requestLines())
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

} // namespace km::test
