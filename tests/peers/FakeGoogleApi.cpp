/*
 * Answers the OAuth token, Calendar, Tasks and batch requests of a client from memory. The
 * constructor routes them to one State, which the handlers share with the public methods a test
 * calls and which one mutex guards. token() trades a refresh token for an access token, api()
 * checks that token before it looks at the request, and batch() unpacks a multipart body and sends
 * its parts through api(). A request then passes the contract table, the injected errors and the
 * optional extension, and the store of JSON collections answers what these leave. Time comes from
 * the server, so token expiry and "updated" follow its clock.
 */
#include "peers/FakeGoogleApi.h"

#include "platform/base/Date.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <cmath>
#include <mutex>
#include <optional>

namespace km::test {

namespace {

// The refresh token string is the link to the access tokens: an AccessToken carries a copy of it,
// and authorized() compares the two to find a revoked grant.
struct Grant {
    QString refreshToken;
    bool revoked = false;
};

// Usable while valid is true, the server's clock is before expires, and no grant with the same
// refresh token is revoked. The expiry is an absolute time on that clock, not a duration.
struct AccessToken {
    QString refreshToken;
    double expires = 0;
    bool valid = true;
};

// An error that api() gives instead of handling the request. An empty method matches any method,
// and prefix is compared with the decoded path. A positive times counts down to 0, where the entry
// is spent but stays in the list; a negative one never runs out.
struct Injection {
    QByteArray method;
    QString prefix;
    int status;
    QString reason;
    QString message;
    int times;
};

// What token() and api() return before it becomes an HttpAnswer or a batch part. An empty
// contentType means that no Content-Type header is written, which the 204 of a DELETE relies on.
struct Reply {
    int status = 200;
    QByteArray contentType = "application/json; charset=UTF-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Builds the JSON error body that api() uses for its failures. The message stands both at the top
// and in the single entry of "errors"; the reason stands only in that entry.
QByteArray envelope(int status, const QString &reason, const QString &message)
{
    QJsonObject error{{QStringLiteral("domain"), QStringLiteral("global")}, {QStringLiteral("reason"), reason},
                      {QStringLiteral("message"), message}};
    QJsonObject e{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}, {QStringLiteral("errors"), QJsonArray{error}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), e}}).toJson(QJsonDocument::Compact);
}

QString rfc3339(double secondsSince2001)
{
    // Rounded to whole milliseconds before formatting, so a fraction such as .9996 s carries into
    // the next second as .000 instead of being cut to .999.
    const qint64 ms = qint64(std::llround(km::Date(secondsSince2001).unixTime() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// The fields mask as a tree: name -> sub-mask (empty: the whole value).
struct FieldTree {
    QMap<QString, std::shared_ptr<FieldTree>> children;
    // Set by a "*" at this level; applyTree() then returns the whole value, whatever other names
    // the level lists.
    bool all = false;
};

// Reads one level of the mask from at onwards and leaves at on the ")" that ends the level, or at
// the end of the text. In "items(id,summary),etag" the outer call reads "items", the inner call
// reads "id" and "summary" and stops on ")", and the outer call steps over it and the comma to
// read "etag".
void parseFields(const QString &text, qsizetype &at, FieldTree &into)
{
    while (at < text.size()) {
        qsizetype start = at;
        while (at < text.size() && text[at] != u',' && text[at] != u'(' && text[at] != u')' && text[at] != u'/')
            ++at;
        const QString name = text.mid(start, at - start).trimmed();
        // A name that occurs twice shares one node, so "a(b),a(c)" selects both b and c inside a.
        auto &slot = into.children[name];
        if (!slot)
            slot = std::make_shared<FieldTree>();
        if (name == QLatin1String("*"))
            into.all = true;
        if (at < text.size() && text[at] == u'/') {
            ++at;
            // "a/b/c" selects c inside b inside a.
            qsizetype end = at;
            int depth = 0;
            // Finds where the path ends: at the first comma or closing bracket outside any bracket
            // opened since the slash. For "a/b(c,d),e" the rest is "b(c,d)", because the comma
            // between c and d lies at depth 1. Without the depth count the path would be cut at
            // "b(c".
            while (end < text.size() && (depth > 0 || (text[end] != u',' && text[end] != u')'))) {
                depth += text[end] == u'(' ? 1 : text[end] == u')' ? -1 : 0;
                ++end;
            }
            const QString rest = text.mid(at, end - at);
            qsizetype inner = 0;
            parseFields(rest, inner, *slot);
            at = end;
        } else if (at < text.size() && text[at] == u'(') {
            ++at;
            parseFields(text, at, *slot);
            if (at < text.size() && text[at] == u')')
                ++at;
        }
        if (at < text.size() && text[at] == u',') {
            ++at;
            continue;
        }
        // The bracket is left for the caller, which opened it and steps over it. At the top level
        // there is no such caller, so a stray ")" ends the parsing there.
        if (at < text.size() && text[at] == u')')
            return;
    }
}

QJsonValue applyTree(const QJsonValue &v, const FieldTree &tree)
{
    // A leaf of the mask selects the whole value, so an empty mask returns the input unchanged.
    if (tree.children.isEmpty() || tree.all)
        return v;
    // An array uses up no level of the mask: the same tree is applied to its elements, which is
    // how "items(id)" keeps the id of each item in a list.
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(applyTree(e, tree));
        return out;
    }
    // A scalar has no fields to select from and stays as it is, even where the mask names some
    // below it.
    if (!v.isObject())
        return v;
    const QJsonObject o = v.toObject();
    QJsonObject out;
    for (auto it = tree.children.cbegin(); it != tree.children.cend(); ++it) {
        // A name in the mask that the object lacks is left out of the result; it becomes neither
        // null nor an error.
        if (o.contains(it.key()))
            out.insert(it.key(), applyTree(o.value(it.key()), *it.value()));
    }
    return out;
}

// Drops the query and decodes the percent escapes. The contract table, the injection prefixes and
// the collection keys all work on this form, so "/users/%40me/lists" and "/users/@me/lists" are
// the same path.
QString decodedPath(const QByteArray &target)
{
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    QStringList segments;
    for (const QByteArray &s : path.split('/'))
        segments << QString::fromUtf8(QByteArray::fromPercentEncoding(s));
    return segments.join(u'/');
}

QUrlQuery queryOf(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    return QUrlQuery(q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1)));
}

// Decodes percent escapes but leaves "+" alone, as QUrlQuery does not read it as a blank.
QString queryValue(const QUrlQuery &q, const QString &name) { return q.queryItemValue(name, QUrl::FullyDecoded); }

// The methods the discovery documents calendar.v3 and tasks.v1 list, by HTTP method and decoded
// path, with their query parameters (tests/sync/google/contract.md). The standard parameters
// every method takes are added.
struct MethodContract {
    const char *httpMethod;
    QRegularExpression path;
    QStringList query;
};

const QList<MethodContract> &methodContracts()
{
    // Anchored at both ends, so the pattern for ".../events" does not also match
    // ".../events/import". Within the patterns "[^/]+" stands for exactly one path segment.
    auto re = [](const char *p) { return QRegularExpression(QStringLiteral("^") + QLatin1String(p) + QStringLiteral("$")); };
    const QStringList eventWrite = {QStringLiteral("conferenceDataVersion"), QStringLiteral("maxAttendees"),
                                    QStringLiteral("sendNotifications"), QStringLiteral("sendUpdates"),
                                    QStringLiteral("supportsAttachments")};
    // Built once, on the first call. contractViolation() keeps a pointer to an entry, which stays
    // valid because the table is static and is handed out as const.
    static const QList<MethodContract> table = {
        {"GET", re("/calendar/v3/users/me/calendarList"),
         {QStringLiteral("maxResults"), QStringLiteral("minAccessRole"), QStringLiteral("pageToken"),
          QStringLiteral("showDeleted"), QStringLiteral("showHidden"), QStringLiteral("syncToken")}},
        {"GET", re("/calendar/v3/users/me/calendarList/[^/]+"), {}},
        {"POST", re("/calendar/v3/users/me/calendarList"), {QStringLiteral("colorRgbFormat")}},
        {"PATCH", re("/calendar/v3/users/me/calendarList/[^/]+"), {QStringLiteral("colorRgbFormat")}},
        {"DELETE", re("/calendar/v3/users/me/calendarList/[^/]+"), {}},
        {"GET", re("/calendar/v3/calendars/[^/]+"), {}},
        {"POST", re("/calendar/v3/calendars"), {}},
        {"PATCH", re("/calendar/v3/calendars/[^/]+"), {}},
        {"PUT", re("/calendar/v3/calendars/[^/]+"), {}},
        {"DELETE", re("/calendar/v3/calendars/[^/]+"), {}},
        {"GET", re("/calendar/v3/calendars/[^/]+/events"),
         {QStringLiteral("alwaysIncludeEmail"), QStringLiteral("eventTypes"), QStringLiteral("iCalUID"),
          QStringLiteral("maxAttendees"), QStringLiteral("maxResults"), QStringLiteral("orderBy"), QStringLiteral("pageToken"),
          QStringLiteral("privateExtendedProperty"), QStringLiteral("q"), QStringLiteral("sharedExtendedProperty"),
          QStringLiteral("showDeleted"), QStringLiteral("showHiddenInvitations"), QStringLiteral("singleEvents"),
          QStringLiteral("syncToken"), QStringLiteral("timeMax"), QStringLiteral("timeMin"), QStringLiteral("timeZone"),
          QStringLiteral("updatedMin")}},
        {"GET", re("/calendar/v3/calendars/[^/]+/events/[^/]+"),
         {QStringLiteral("alwaysIncludeEmail"), QStringLiteral("maxAttendees"), QStringLiteral("timeZone")}},
        {"POST", re("/calendar/v3/calendars/[^/]+/events"), eventWrite},
        {"POST", re("/calendar/v3/calendars/[^/]+/events/import"),
         {QStringLiteral("conferenceDataVersion"), QStringLiteral("supportsAttachments")}},
        {"PATCH", re("/calendar/v3/calendars/[^/]+/events/[^/]+"), eventWrite + QStringList{QStringLiteral("alwaysIncludeEmail")}},
        {"PUT", re("/calendar/v3/calendars/[^/]+/events/[^/]+"), eventWrite + QStringList{QStringLiteral("alwaysIncludeEmail")}},
        {"DELETE", re("/calendar/v3/calendars/[^/]+/events/[^/]+"),
         {QStringLiteral("sendNotifications"), QStringLiteral("sendUpdates")}},
        {"GET", re("/calendar/v3/calendars/[^/]+/events/[^/]+/instances"),
         {QStringLiteral("alwaysIncludeEmail"), QStringLiteral("maxAttendees"), QStringLiteral("maxResults"),
          QStringLiteral("originalStart"), QStringLiteral("pageToken"), QStringLiteral("showDeleted"), QStringLiteral("timeMax"),
          QStringLiteral("timeMin"), QStringLiteral("timeZone")}},
        {"GET", re("/tasks/v1/users/@me/lists"), {QStringLiteral("maxResults"), QStringLiteral("pageToken")}},
        {"GET", re("/tasks/v1/users/@me/lists/[^/]+"), {}},
        {"POST", re("/tasks/v1/users/@me/lists"), {}},
        {"PATCH", re("/tasks/v1/users/@me/lists/[^/]+"), {}},
        {"PUT", re("/tasks/v1/users/@me/lists/[^/]+"), {}},
        {"DELETE", re("/tasks/v1/users/@me/lists/[^/]+"), {}},
        {"GET", re("/tasks/v1/lists/[^/]+/tasks"),
         {QStringLiteral("completedMax"), QStringLiteral("completedMin"), QStringLiteral("dueMax"), QStringLiteral("dueMin"),
          QStringLiteral("maxResults"), QStringLiteral("pageToken"), QStringLiteral("showCompleted"),
          QStringLiteral("showDeleted"), QStringLiteral("showHidden"), QStringLiteral("updatedMin"),
          QStringLiteral("showAssigned")}},
        {"GET", re("/tasks/v1/lists/[^/]+/tasks/[^/]+"), {}},
        {"POST", re("/tasks/v1/lists/[^/]+/tasks"), {QStringLiteral("parent"), QStringLiteral("previous")}},
        {"POST", re("/tasks/v1/lists/[^/]+/tasks/[^/]+/move"),
         {QStringLiteral("parent"), QStringLiteral("previous"), QStringLiteral("destinationTasklist")}},
        {"PATCH", re("/tasks/v1/lists/[^/]+/tasks/[^/]+"), {}},
        {"PUT", re("/tasks/v1/lists/[^/]+/tasks/[^/]+"), {}},
        {"DELETE", re("/tasks/v1/lists/[^/]+/tasks/[^/]+"), {}},
        {"POST", re("/tasks/v1/lists/[^/]+/clear"), {}},
    };
    return table;
}

// Becomes the body of a 400 answer in api(); the message also goes into the list of refusals.
struct Violation {
    QString reason;
    QString message;
};

// What breaks the documented interface: an unknown method or query parameter, a field mask off
// its syntax (no blanks), a boolean or number off its form, a time without its offset, or a
// folded "recurrence" line in an event's body.
std::optional<Violation> contractViolation(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                           const QByteArray &body)
{
    static const QStringList standard = {QStringLiteral("fields"), QStringLiteral("key"), QStringLiteral("alt"),
                                         QStringLiteral("prettyPrint"), QStringLiteral("quotaUser"), QStringLiteral("userIp"),
                                         QStringLiteral("oauth_token")};
    // The first entry that fits both the method and the whole path decides which parameters are
    // allowed. The same path has different lists under different methods: "maxResults" is fine on
    // a GET of ".../events" but refused on a POST.
    const MethodContract *contract = nullptr;
    for (const MethodContract &c : methodContracts())
        if (method == c.httpMethod && c.path.match(path).hasMatch()) {
            contract = &c;
            break;
        }
    // No violation means only that there is nothing to refuse here, not that the path is known.
    // The request goes on to the later steps of api().
    if (!contract)
        return std::nullopt; // not a method: the router's 404
    // Repeated parameters are checked one by one, and the first one that breaks a rule decides the
    // answer.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        const QString &name = item.first;
        const QString &value = item.second;
        if (!standard.contains(name) && !contract->query.contains(name))
            return Violation{QStringLiteral("badRequest"),
                             QStringLiteral("Invalid JSON payload received. Unknown name \"%1\": Cannot bind query "
                                            "parameter. Field '%1' could not be found in request message.")
                                 .arg(name)};
        // At least one character is required, so an empty "fields=" is refused, as is "id,
        // summary" for its blank. Only the characters are checked, not whether the brackets
        // balance.
        static const QRegularExpression mask(QStringLiteral("^[A-Za-z0-9_/(),*]+$"));
        if (name == QLatin1String("fields") && !mask.match(value).hasMatch())
            return Violation{QStringLiteral("invalidParameter"), QStringLiteral("Invalid field selection ") + value};
        static const QStringList booleans = {QStringLiteral("showDeleted"), QStringLiteral("showHidden"),
                                             QStringLiteral("showCompleted"), QStringLiteral("sendNotifications"),
                                             QStringLiteral("singleEvents"), QStringLiteral("showHiddenInvitations")};
        // Just the two lower-case words pass; "True" and "1" are refused.
        if (booleans.contains(name) && value != QLatin1String("true") && value != QLatin1String("false"))
            return Violation{QStringLiteral("invalidParameter"), QStringLiteral("Invalid boolean value: ") + name};
        // Digits only: "-5" and an empty value are refused, while "0" passes and later makes api()
        // use the default page size.
        static const QRegularExpression integer(QStringLiteral("^[0-9]+$"));
        if (name == QLatin1String("maxResults") && !integer.match(value).hasMatch())
            return Violation{QStringLiteral("invalidParameter"), QStringLiteral("Invalid value for maxResults")};
        // Checks the shape and not the ranges: a time needs "Z" or an offset such as "+02:00" at
        // its end, but an hour of 99 would pass.
        static const QRegularExpression time(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
        static const QStringList times = {QStringLiteral("updatedMin"), QStringLiteral("timeMin"), QStringLiteral("timeMax"),
                                          QStringLiteral("completedMin"), QStringLiteral("completedMax"),
                                          QStringLiteral("dueMin"), QStringLiteral("dueMax")};
        if (times.contains(name) && !time.match(value).hasMatch())
            return Violation{QStringLiteral("invalid"), QStringLiteral("Bad Request: ") + name};
    }
    // Looks at the parsed strings, so an escaped line break in the JSON is caught too. A body that
    // is not JSON, or has no "recurrence" array, yields an empty array here and passes.
    if ((method == "POST" || method == "PATCH" || method == "PUT") && path.contains(QLatin1String("/events"))) {
        for (const QJsonValue &line : QJsonDocument::fromJson(body).object().value(QStringLiteral("recurrence")).toArray())
            if (line.toString().contains(QLatin1Char('\n')) || line.toString().contains(QLatin1Char('\r')))
                return Violation{QStringLiteral("invalid"), QStringLiteral("Invalid recurrence rule.")};
    }
    return std::nullopt;
}

} // namespace

// All that the fake remembers. The mutex is not recursive: token(), api() and the public methods
// of FakeGoogleApi lock it themselves, while now(), newEtag() and authorized() take no lock and
// expect the caller to hold it where they touch guarded fields.
struct FakeGoogleApi::State {
    mutable std::mutex mutex;
    QString clientID = QStringLiteral("client-id");
    QString clientSecret = QStringLiteral("client-secret");
    QList<Grant> grants;
    QMap<QString, AccessToken> accessTokens;
    double lifetime = 3600;
    bool rotate = false;
    int tokenRequests = 0;
    QString lastAccessToken;
    // Resources by the decoded path of their collection, such as "/tasks/v1/lists/L1/tasks", in
    // the order they were added. A key with an empty list differs from a missing key: the first is
    // listed as an empty page, the second gives 404.
    QMap<QString, QList<QJsonObject>> collections;
    QList<Injection> injections;
    int pageSize = 100;
    // Number of batch answers still to be withheld, one per batch request and not per part.
    int batchRepliesToDrop = 0;
    int etagCounter = 0;
    // Not owned: FakeGoogleApi holds the server. The routes in the server hold this State by
    // shared pointer, so an owning pointer back would form a cycle.
    FakeHttpServer *server = nullptr;
    FakeGoogleApi::Extension extension;
    QStringList refusals;

    double now() const { return server->serverNow(); }

    // The quotes are part of the value, as in the HTTP header: the first etag is "1" with its
    // quotes. One counter serves all collections, so no two calls give the same etag.
    QString newEtag() { return QStringLiteral("\"%1\"").arg(++etagCounter); }

    Reply token(const HttpExchange &x)
    {
        std::lock_guard lock(mutex);
        // Counted before any check, so refused requests count as well.
        ++tokenRequests;
        const QUrlQuery form(QString::fromUtf8(x.body));
        // OAuth errors have a flat body with "error" and "error_description", unlike the nested
        // envelope() of the API calls.
        auto oauthError = [](int status, const char *error, const char *description) {
            Reply r;
            r.status = status;
            r.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(error)},
                                               {QStringLiteral("error_description"), QString::fromLatin1(description)}})
                         .toJson(QJsonDocument::Compact);
            return r;
        };
        if (queryValue(form, QStringLiteral("client_id")) != clientID || queryValue(form, QStringLiteral("client_secret")) != clientSecret)
            return oauthError(401, "invalid_client", "The OAuth client was not found.");
        if (queryValue(form, QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
            return oauthError(400, "unsupported_grant_type", "Invalid grant_type.");
        const QString refresh = queryValue(form, QStringLiteral("refresh_token"));
        Grant *grant = nullptr;
        for (Grant &g : grants)
            if (g.refreshToken == refresh)
                grant = &g;
        // An unknown and a revoked refresh token get the same answer, so the client cannot tell
        // them apart.
        if (!grant || grant->revoked)
            return oauthError(400, "invalid_grant", "Token has been expired or revoked.");
        const QString access = QStringLiteral("ya29.") + QUuid::createUuid().toString(QUuid::Id128);
        QJsonObject answer{{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), lifetime},
                           {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                           {QStringLiteral("scope"), QStringLiteral("https://www.googleapis.com/auth/calendar")}};
        // The new refresh token replaces the old one in the grant, so a client that keeps using
        // the old one gets "invalid_grant" next time.
        if (rotate) {
            grant->refreshToken = QStringLiteral("1//") + QUuid::createUuid().toString(QUuid::Id128);
            answer.insert(QStringLiteral("refresh_token"), grant->refreshToken);
        }
        // Stored after the rotation, so that the access token is tied to the current refresh token
        // and a revoke() of that one reaches it. With a lifetime of 3600, a token issued at 1000
        // expires at 4600.
        accessTokens.insert(access, {grant->refreshToken, now() + lifetime, true});
        lastAccessToken = access;
        Reply r;
        r.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        return r;
    }

    // The scheme must be spelled "Bearer " exactly; its 7 characters are cut off to get the token.
    // A token is already refused at the very second it expires, so a lifetime of 0 gives one that
    // never works.
    bool authorized(const QByteArray &authorization)
    {
        if (!authorization.startsWith("Bearer "))
            return false;
        const QString token = QString::fromLatin1(authorization.mid(7));
        const auto it = accessTokens.constFind(token);
        if (it == accessTokens.constEnd() || !it->valid || it->expires <= now())
            return false;
        for (const Grant &g : grants)
            if (g.refreshToken == it->refreshToken && g.revoked)
                return false;
        return true;
    }

    // One API request (also a batch part).
    Reply api(const QByteArray &method, const QByteArray &target, const QByteArray &authorization, const QByteArray &body)
    {
        // The lock is held for the whole request, the extension included, so no other request sees
        // a half-made change. The order of the checks matters: a request refused for its token or
        // its form uses up no injected error and never reaches the extension.
        std::lock_guard lock(mutex);
        Reply r;
        if (!authorized(authorization)) {
            r.status = 401;
            r.body = envelope(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
            r.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"https://accounts.google.com/\""));
            return r;
        }
        const QString path = decodedPath(target);
        const QUrlQuery query = queryOf(target);
        if (const std::optional<Violation> v = contractViolation(method, path, query, body)) {
            // Recorded for contractRefusals() with the target as it was sent, before decoding, so
            // a test can see what the client wrote.
            refusals << QString::fromLatin1(method) + u' ' + QString::fromUtf8(target) + QStringLiteral(": ") + v->message;
            r.status = 400;
            r.body = envelope(400, v->reason, v->message);
            return r;
        }
        // The first matching entry that is not spent answers, in the order of the injectError()
        // calls. With times at 2, two matching requests fail and the third goes on. The store is
        // not touched by a request that fails here.
        for (Injection &i : injections) {
            if (i.times != 0 && (i.method.isEmpty() || i.method == method) && path.startsWith(i.prefix)) {
                if (i.times > 0)
                    --i.times;
                r.status = i.status;
                r.body = envelope(i.status, i.reason, i.message);
                return r;
            }
        }
        QJsonValue answer;
        if (extension) {
            FakeGoogleApi::Resources resources(*this);
            // The extension sees the request before the store and may change the collections
            // through resources. If it returns no value, the store below handles the request as if
            // there were no extension.
            if (const std::optional<FakeGoogleApi::ApiReply> reply = extension({method, path, query, body}, resources)) {
                r.status = reply->status;
                if (reply->status >= 400) {
                    r.body = envelope(reply->status, reply->reason, reply->message);
                    return r;
                }
                const QString fields = queryValue(query, QStringLiteral("fields"));
                r.body = QJsonDocument(fields.isEmpty() ? reply->body : FakeGoogleApi::applyFields(reply->body, fields).toObject())
                             .toJson(QJsonDocument::Compact);
                return r;
            }
        }
        // Splits the path into a collection and an id: ".../calendars/work/events/e1" becomes
        // ".../calendars/work/events" and "e1". The same split on a collection's own path finds no
        // item as a rule, which is how the branches below tell a list from a single resource.
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString parent = path.left(slash);
        const QString last = path.mid(slash + 1);
        // Returns a pointer into the stored list, so a write through it changes the store. It must
        // not be used after the list gains or loses an entry.
        auto findIn = [this](const QString &collection, const QString &id) -> QJsonObject * {
            auto it = collections.find(collection);
            if (it == collections.end())
                return nullptr;
            for (QJsonObject &o : *it)
                if (o.value(QStringLiteral("id")).toString() == id)
                    return &o;
            return nullptr;
        };
        QJsonObject *item = findIn(parent, last);
        if (method == "GET" && !item && collections.contains(path)) {
            const QList<QJsonObject> &all = collections[path];
            // A page token is simply the index of the next item. With 250 items and a size of 100
            // the pages start at 0, 100 and 200; the last holds 50 items and has no
            // "nextPageToken", as 300 is past the end. A missing token reads as 0.
            const int size = queryValue(query, QStringLiteral("maxResults")).toInt() > 0 ? queryValue(query, QStringLiteral("maxResults")).toInt() : pageSize;
            const int from = queryValue(query, QStringLiteral("pageToken")).toInt();
            QJsonArray items;
            for (int i = from; i < all.size() && i < from + size; ++i)
                items.append(all[i]);
            QJsonObject page{{QStringLiteral("kind"), QStringLiteral("api#list")}, {QStringLiteral("etag"), newEtag()},
                             {QStringLiteral("items"), items}};
            if (from + size < all.size())
                page.insert(QStringLiteral("nextPageToken"), QString::number(from + size));
            answer = page;
        } else if (method == "GET" && item) {
            answer = *item;
        } else if (method == "POST" && !item) {
            // A body that is not JSON counts as an empty object, so a resource with just the
            // generated fields is created. An id sent by the client is kept.
            QJsonObject o = QJsonDocument::fromJson(body).object();
            if (!o.contains(QStringLiteral("id")))
                o.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128));
            o.insert(QStringLiteral("etag"), newEtag());
            o.insert(QStringLiteral("updated"), rfc3339(now()));
            // Creates the collection if this is its first resource, after which a GET of the path
            // lists it.
            collections[path].append(o);
            answer = o;
        } else if ((method == "PATCH" || method == "PUT") && item) {
            const QJsonObject patch = QJsonDocument::fromJson(body).object();
            // PATCH starts from the stored resource and PUT from the id alone, so fields that a
            // PUT leaves out are gone. With a=1 and b=2 stored, a body of a=null and c=3 gives
            // b=2, c=3 for PATCH but only c=3 for PUT, besides the fields set below.
            QJsonObject o = method == "PUT" ? QJsonObject{{QStringLiteral("id"), last}} : *item;
            // Merges the top level only: a nested object in the body replaces the stored one as a
            // whole.
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                if (it.value().isNull())
                    o.remove(it.key());
                else
                    o.insert(it.key(), it.value());
            }
            // Set after the merge so that values the client sent for these two fields do not
            // survive.
            o.insert(QStringLiteral("etag"), newEtag());
            o.insert(QStringLiteral("updated"), rfc3339(now()));
            *item = o;
            answer = o;
        } else if (method == "DELETE" && item) {
            auto &list = collections[parent];
            // Removes each entry with this id, not just the one that was found. The collection's
            // key stays, so it is then listed as empty.
            list.removeIf([&](const QJsonObject &o) { return o.value(QStringLiteral("id")).toString() == last; });
            r.status = 204;
            r.contentType.clear();
            return r;
        } else {
            r.status = 404;
            r.body = envelope(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
            return r;
        }
        // Cuts down only the answer; the store keeps the full resource. Error answers have
        // returned before this point and are not masked.
        const QString fields = queryValue(query, QStringLiteral("fields"));
        if (!fields.isEmpty())
            answer = FakeGoogleApi::applyFields(answer, fields);
        r.body = QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact);
        return r;
    }

    // Takes no lock around the parts, because api() locks for each one and a second lock on the
    // same thread would hang. Parts run in order, so a later one sees what an earlier one changed,
    // and requests from elsewhere may come in between.
    HttpAnswer batch(const HttpExchange &x)
    {
        const QByteArray type = x.header("Content-Type");
        const qsizetype at = type.indexOf("boundary=");
        if (at < 0)
            return HttpAnswer::text("no boundary", 400);
        // Drops further parameters after a semicolon and then the quotes, if the boundary has
        // them.
        QByteArray boundary = type.mid(at + 9).split(';').value(0).trimmed();
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray delimiter = "--" + boundary;
        QByteArray out;
        const QByteArray replyBoundary = "batch_fake_" + QByteArray::number(qHash(x.body), 16);
        QByteArray whole = x.body;
        qsizetype pos = whole.indexOf(delimiter);
        // At the top of the loop pos stands on a delimiter. Two dashes right behind it mark the
        // end of the batch.
        while (pos >= 0) {
            pos += delimiter.size();
            if (whole.mid(pos, 2) == "--")
                break;
            const qsizetype next = whole.indexOf("\r\n" + delimiter, pos);
            // A part counts only if another delimiter follows it; a last part without one is not
            // applied and gets no answer.
            if (next < 0)
                break;
            // Skips the line break after the delimiter. Below, pos moves past the one before the
            // next delimiter, so that the loop starts on the delimiter itself.
            const QByteArray part = whole.mid(pos + 2, next - pos - 2);
            pos = next + 2;
            // Part headers, blank line, the request line, its headers, blank line, body.
            const qsizetype headEnd = part.indexOf("\r\n\r\n");
            QByteArray contentId;
            for (const QByteArray &line : part.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-id:"))
                    contentId = line.mid(11).trimmed();
            const QByteArray inner = part.mid(headEnd + 4);
            const qsizetype requestLineEnd = inner.indexOf("\r\n");
            const QList<QByteArray> requestLine = inner.left(requestLineEnd).split(' ');
            const qsizetype innerHeadEnd = inner.indexOf("\r\n\r\n");
            const QByteArray innerBody = innerHeadEnd < 0 ? QByteArray() : inner.mid(innerHeadEnd + 4);
            // The parts share the Authorization header of the outer request; one inside a part is
            // not read.
            const Reply r = api(requestLine.value(0), requestLine.value(1), x.header("Authorization"), innerBody.trimmed());
            QByteArray id = contentId;
            // Takes off the angle brackets so that they are not doubled: "<item1>" comes back as
            // "<response-item1>", by which the client matches answers to its parts.
            if (id.startsWith('<'))
                id = id.mid(1, id.size() - 2);
            out += "--" + replyBoundary + "\r\nContent-Type: application/http\r\nContent-ID: <response-" + id + ">\r\n\r\n";
            out += "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 204 ? " No Content" : " OK") + "\r\n";
            if (!r.contentType.isEmpty())
                out += "Content-Type: " + r.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body + "\r\n";
        }
        out += "--" + replyBoundary + "--\r\n";
        HttpAnswer a;
        a.body = out;
        a.headers << qMakePair(QByteArray("Content-Type"), "multipart/mixed; boundary=" + replyBoundary);
        {
            std::lock_guard lock(mutex);
            // Checked after the parts have run, so a client that repeats the batch meets its own
            // earlier changes.
            if (batchRepliesToDrop > 0) {
                --batchRepliesToDrop; // applied, and the connection closes without the answer
                a.drop = true;
            }
        }
        return a; // an unauthorised batch answers 401 in every part
    }
};

FakeGoogleApi::FakeGoogleApi(LoopbackHttpServer::Mode mode) : m_state(std::make_shared<State>())
{
    // The State needs the server pointer before any handler runs, since now() reads the clock
    // through it.
    m_server = std::make_unique<FakeHttpServer>(mode);
    m_state->server = m_server.get();
    // The handlers capture the State and not this object, so they keep it alive for as long as the
    // server holds them.
    std::shared_ptr<State> s = m_state;
    auto toAnswer = [](const Reply &r) {
        HttpAnswer a;
        a.status = r.status;
        a.body = r.body;
        a.headers = r.headers;
        if (!r.contentType.isEmpty())
            a.headers << qMakePair(QByteArray("Content-Type"), r.contentType);
        return a;
    };
    m_server->route("POST", "/token", [s, toAnswer](const HttpExchange &x) { return toAnswer(s->token(x)); });
    m_server->route("POST", "/batch/calendar/v3", [s](const HttpExchange &x) { return s->batch(x); });
    m_server->route("POST", "/batch/tasks/v1", [s](const HttpExchange &x) { return s->batch(x); });
    for (const QByteArray prefix : {"/calendar/v3/*", "/tasks/v1/*"})
        m_server->route("", prefix, [s, toAnswer](const HttpExchange &x) {
            return toAnswer(s->api(x.method, x.target, x.header("Authorization"), x.body));
        });
}

FakeGoogleApi::~FakeGoogleApi() = default;

FakeHttpServer &FakeGoogleApi::server() { return *m_server; }
QByteArray FakeGoogleApi::root() const { return m_server->base(); }
QByteArray FakeGoogleApi::tokenEndpoint() const { return m_server->base() + "/token"; }

void FakeGoogleApi::setClient(const QString &clientID, const QString &clientSecret)
{
    std::lock_guard lock(m_state->mutex);
    m_state->clientID = clientID;
    m_state->clientSecret = clientSecret;
}

// Without an access token the client has to ask the token endpoint first. The lifetime applies to
// this access token alone; tokens issued later use the one from setAccessTokenLifetime().
void FakeGoogleApi::addGrant(const QString &refreshToken, const QString &accessToken, double lifetime)
{
    std::lock_guard lock(m_state->mutex);
    m_state->grants.append({refreshToken, false});
    if (!accessToken.isEmpty())
        m_state->accessTokens.insert(accessToken, {refreshToken, m_state->now() + lifetime, true});
}

// Affects tokens issued from now on; those already handed out keep their expiry.
void FakeGoogleApi::setAccessTokenLifetime(double seconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lifetime = seconds;
}

void FakeGoogleApi::setRotateRefreshTokens(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->rotate = on;
}

// Hits both sides: token() refuses the refresh token, and authorized() refuses access tokens tied
// to it, even unexpired ones.
void FakeGoogleApi::revoke(const QString &refreshToken)
{
    std::lock_guard lock(m_state->mutex);
    for (Grant &g : m_state->grants)
        if (g.refreshToken == refreshToken)
            g.revoked = true;
}

// Leaves the grants alone, so the client gets 401 but can recover by asking for a new token.
void FakeGoogleApi::invalidateAccessTokens()
{
    std::lock_guard lock(m_state->mutex);
    for (AccessToken &t : m_state->accessTokens)
        t.valid = false;
}

int FakeGoogleApi::tokenRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tokenRequests;
}

QString FakeGoogleApi::lastIssuedAccessToken() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastAccessToken;
}

// Stores the resource as given and adds only an etag if it has none; unlike a POST it makes no id
// and no "updated". The collection must be named by its decoded path, or requests will not find
// it.
void FakeGoogleApi::putResource(const QString &collection, const QJsonObject &resource)
{
    std::lock_guard lock(m_state->mutex);
    QJsonObject o = resource;
    if (!o.contains(QStringLiteral("etag")))
        o.insert(QStringLiteral("etag"), m_state->newEtag());
    m_state->collections[collection].append(o);
}

QList<QJsonObject> FakeGoogleApi::resources(const QString &collection) const
{
    std::lock_guard lock(m_state->mutex);
    // An unknown collection gives an empty list and is not created by asking, so a GET of it still
    // answers 404.
    return m_state->collections.value(collection);
}

// Applies to single requests and to batch parts, where each matching part uses up one of the
// times. The token endpoint does not consult these entries.
void FakeGoogleApi::injectError(const QByteArray &method, const QString &pathPrefix, int status, const QString &reason,
                                const QString &message, int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->injections.append({method, pathPrefix, status, reason, message, times});
}

void FakeGoogleApi::dropBatchRepliesAfterApplying(int times)
{
    std::lock_guard lock(m_state->mutex);
    // Replaces the count left from an earlier call; it does not add to it.
    m_state->batchRepliesToDrop = times;
}

void FakeGoogleApi::setPageSize(int n)
{
    std::lock_guard lock(m_state->mutex);
    // Used when a request has no positive "maxResults"; otherwise the request decides.
    m_state->pageSize = n;
}

// Creates an empty collection if the path has none, so that a GET then lists it instead of giving
// 404. Like the other methods of Resources it takes no lock, because the lock is already held when
// an extension or withResources() gets to use it.
QList<QJsonObject> &FakeGoogleApi::Resources::collection(const QString &path) { return m_state.collections[path]; }

QString FakeGoogleApi::Resources::newEtag() { return m_state.newEtag(); }

QString FakeGoogleApi::Resources::now() const { return rfc3339(m_state.now()); }

void FakeGoogleApi::setExtension(Extension extension)
{
    std::lock_guard lock(m_state->mutex);
    // Replaces the previous extension; an empty one hands all requests back to the store.
    m_state->extension = std::move(extension);
}

// Runs fn under the lock, so several changes appear to the requests as one step. Inside fn, and
// likewise inside an extension, use only the Resources: a call such as putResource() on the same
// object would lock the mutex a second time.
void FakeGoogleApi::withResources(const std::function<void(Resources &)> &fn)
{
    std::lock_guard lock(m_state->mutex);
    Resources resources(*m_state);
    fn(resources);
}

// Does not check the syntax; for requests contractViolation() has done so before. The mask
// "items(id),etag" keeps "etag" and, for each item, its id.
QJsonValue FakeGoogleApi::applyFields(const QJsonValue &value, const QString &fields)
{
    FieldTree tree;
    qsizetype at = 0;
    parseFields(fields, at, tree);
    return applyTree(value, tree);
}

} // namespace km::test

namespace km::test {

// Returns a copy with one entry for each request refused by the contract, batch parts included.
// Injected errors and 404 answers do not show up here.
QStringList FakeGoogleApi::contractRefusals() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->refusals;
}

} // namespace km::test
