#include "peers/FakeGoogleCalendar.h"

#include <QJsonArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>
#include <mutex>

namespace km::test
{
namespace
{

int roleRank(const QString &role)
{
    static const QStringList order{QStringLiteral("freeBusyReader"), QStringLiteral("reader"),
                                   QStringLiteral("writer"), QStringLiteral("owner")};
    return int(order.indexOf(role));
}

QJsonObject *find(QList<QJsonObject> &list, const QString &id)
{
    for (QJsonObject &o : list)
        if (o.value(QStringLiteral("id")).toString() == id)
            return &o;
    return nullptr;
}

FakeGoogleApi::ApiReply error(int status, const char *reason, const char *message)
{
    return {status, {}, QString::fromLatin1(reason), QString::fromLatin1(message)};
}

const QString kPageTokenPrefix = QStringLiteral("page-");

QDateTime parseTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
}

QString eventsPath(const QString &calendarId)
{
    return FakeGoogleCalendar::kCalendars + u'/' + calendarId + QStringLiteral("/events");
}

} // namespace

struct FakeGoogleCalendar::State {
    mutable std::mutex mutex;
    QStringList lines;
    QString stuckPageToken;

    std::optional<FakeGoogleApi::ApiReply> answer(const FakeGoogleApi::ApiRequest &r,
                                                  FakeGoogleApi::Resources &res)
    {
        QString stuck;
        {
            std::lock_guard lock(mutex);
            const QString query = r.query.toString(QUrl::FullyDecoded);
            lines << QString::fromLatin1(r.method) + u' ' + r.path +
                         (query.isEmpty() ? QString() : u'?' + query);
            stuck = stuckPageToken;
        }
        if (r.method == "GET" && r.path == kCalendarList)
            return list(r, res, stuck);
        if (r.method == "GET" && r.path.startsWith(kCalendars + u'/') && r.path.endsWith(QStringLiteral("/events")))
            return listEvents(r, res, r.path.mid(kCalendars.size() + 1).chopped(7));
        if (r.method == "POST" && r.path == kCalendars)
            return insert(r, res);
        if (r.method == "PATCH" && r.path.startsWith(kCalendars + u'/'))
            return patch(r, res, r.path.mid(kCalendars.size() + 1));
        return std::nullopt;
    }

    static std::optional<FakeGoogleApi::ApiReply> list(const FakeGoogleApi::ApiRequest &r,
                                                       FakeGoogleApi::Resources &res, const QString &stuck)
    {
        const QString minRole = r.query.queryItemValue(QStringLiteral("minAccessRole"));
        if (!minRole.isEmpty() && roleRank(minRole) < 0)
            return error(400, "invalid", "Invalid value for minAccessRole");
        int size = r.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        size = size <= 0 ? kDefaultPageSize : std::min(size, kMaximumPageSize);
        int from = 0;
        if (const QString token = r.query.queryItemValue(QStringLiteral("pageToken")); !token.isEmpty()) {
            bool ok = false;
            from = token.startsWith(kPageTokenPrefix) ? token.mid(kPageTokenPrefix.size()).toInt(&ok) : 0;
            if (!ok && token != stuck)
                return error(400, "invalid", "Invalid page token value");
        }
        QList<QJsonObject> visible;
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
        if (!stuck.isEmpty())
            page.insert(QStringLiteral("nextPageToken"), stuck);
        else if (from + size < visible.size())
            page.insert(QStringLiteral("nextPageToken"), kPageTokenPrefix + QString::number(from + size));
        return FakeGoogleApi::ApiReply{200, page, {}, {}};
    }

    // "Events: list": updatedMin (at or after) brings cancelled events whatever showDeleted says;
    // without it showDeleted false leaves out cancelled events but keeps cancelled instances.
    static std::optional<FakeGoogleApi::ApiReply> listEvents(const FakeGoogleApi::ApiRequest &r,
                                                             FakeGoogleApi::Resources &res, const QString &id)
    {
        if (!find(res.collection(kCalendarList), id))
            return error(404, "notFound", "Not Found");
        const QString updatedMin = r.query.queryItemValue(QStringLiteral("updatedMin"), QUrl::FullyDecoded);
        QDateTime since;
        if (!updatedMin.isEmpty()) {
            since = parseTime(updatedMin);
            if (!since.isValid())
                return error(400, "invalid", "Invalid value for updatedMin");
        }
        const bool showDeleted = r.query.queryItemValue(QStringLiteral("showDeleted")) == QLatin1String("true");
        int size = r.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        size = size <= 0 ? 250 : std::min(size, 2500);
        int from = 0;
        if (const QString token = r.query.queryItemValue(QStringLiteral("pageToken")); !token.isEmpty()) {
            bool ok = false;
            from = token.startsWith(kPageTokenPrefix) ? token.mid(kPageTokenPrefix.size()).toInt(&ok) : 0;
            if (!ok)
                return error(400, "invalid", "Invalid page token value");
        }
        QList<QJsonObject> visible;
        for (const QJsonObject &event : res.collection(eventsPath(id))) {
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
        if (from + size < visible.size())
            page.insert(QStringLiteral("nextPageToken"), kPageTokenPrefix + QString::number(from + size));
        return FakeGoogleApi::ApiReply{200, page, {}, {}};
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
        if (roleRank(entry->value(QStringLiteral("accessRole")).toString()) <
            roleRank(QStringLiteral("owner")))
            return error(403, "forbidden", "Forbidden");
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        for (const char *key : {"summary", "description", "timeZone", "location"}) {
            const QString k = QString::fromLatin1(key);
            if (!body.contains(k))
                continue;
            if (body.value(k).isNull()) {
                calendar->remove(k);
                entry->remove(k);
            } else {
                calendar->insert(k, body.value(k));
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
    std::shared_ptr<State> state = m_state;
    m_api.setExtension([state](const FakeGoogleApi::ApiRequest &r, FakeGoogleApi::Resources &res) {
        return state->answer(r, res);
    });
}

FakeGoogleCalendar::~FakeGoogleCalendar()
{
    m_api.setExtension(nullptr);
}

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
        for (auto it = entryFields.begin(); it != entryFields.end(); ++it)
            entry.insert(it.key(), it.value());
        res.collection(kCalendarList).append(entry);
    });
}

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

void FakeGoogleCalendar::cancelEvent(const QString &calendarId, const QString &eventId)
{
    QJsonObject event = this->event(calendarId, eventId);
    if (event.isEmpty())
        return;
    event.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    putEvent(calendarId, event);
}

QJsonObject FakeGoogleCalendar::event(const QString &calendarId, const QString &eventId) const
{
    for (const QJsonObject &o : m_api.resources(eventsPath(calendarId)))
        if (o.value(QStringLiteral("id")).toString() == eventId)
            return o;
    return {};
}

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

void FakeGoogleCalendar::setStuckPageToken(const QString &token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->stuckPageToken = token;
}

QStringList FakeGoogleCalendar::requestLines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

int FakeGoogleCalendar::requestCount(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    const QString start = QString::fromLatin1(method) + u' ' + pathPrefix;
    for (const QString &line : requestLines())
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

} // namespace km::test
