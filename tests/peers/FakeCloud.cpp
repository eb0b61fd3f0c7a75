/*
 * Serves a sync service's HTTP paths from memory, so that a client can be tested against known
 * accounts, records, files and faults. The constructor registers one handler per method and path.
 * Each request takes the state's mutex, is first offered to the queue of injected replies, and
 * only then reaches its handler. The methods called by the test take the same mutex to prepare
 * that state or read it back. Times are kept as seconds since 2001 and become UTC text in replies.
 * Handlers that need a session ask sessionProblem before they touch anything.
 */
#include "peers/FakeCloud.h"

#include <QCryptographicHash>
#include <cstring>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTimeZone>
#include <algorithm>
#include <optional>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>

namespace km::test {

// Shared by the route handlers and FakeCloud's methods. Nothing in here locks: the caller already
// holds the mutex, which is not recursive, so a lock taken inside one of these helpers would hang.
struct FakeCloud::State {
    struct User {
        QString id;
        QString email;
        // Lower-case hex of the MD5, compared letter for letter with the request's "phash".
        QString passwordHash;
        QString dorudoze;
        int dorudozeGeneration = 0;
    };
    // A canned reply that is sent instead of running the handler, so a request answered this way
    // changes no sessions, records or files.
    struct Injection {
        QString prefix;
        QByteArray body;
        // Counts down while positive; 0 or a negative number is never counted and stays in force.
        int times;
    };

    mutable std::mutex mutex;
    // Not owned: it points at the server in m_server, and is set before the first route is added.
    FakeHttpServer *server = nullptr;
    QString apiKey;
    QMap<QString, User> usersByEmail;
    QMap<QString, QString> sessions; // session ID -> user ID
    // These IDs stay in sessions as well, so this list has to be asked first.
    QStringList expired;
    // The starting content of each session reply. Dates and "serverTime" found here win over the
    // computed ones; "sessionID" does not.
    QJsonObject sessionValues;
    // Optional, so that an override with an empty object still differs from no override.
    std::optional<QJsonObject> sessionOverride;
    QList<Injection> injections;
    QJsonObject statistics{{QStringLiteral("tasks"), 3}, {QStringLiteral("events"), 2}};
    QStringList started, ended, deleted;
    QList<QJsonObject> created;
    // Used by both addUser and PUT /users, so the two ways of making a user never give out the
    // same ID.
    int nextUser = 1;
    int nextSession = 1;

    // The collections: records and tombstones with their server times (seconds since 2001).
    struct Record {
        // Left empty for a tombstone, which needs only its uid and time.
        QJsonObject json;
        QString uid;
        double time = 0;
        bool deleted = false;
    };
    // Each list holds a uid at most once, as a live record or as a tombstone, because writers
    // remove the old entry before they append.
    QMap<QString, QList<Record>> collections;
    QStringList droppedPages;

    int uploadURLLimit = -1;
    int nextToken = 1;
    int nextBlob = 1;
    // Addresses handed out and not yet used; an upload takes its token out.
    QStringList uploadTokens;
    QMap<QString, QJsonObject> blobInfo;
    QMap<QString, QByteArray> blobBytes;
    // Replacement bodies by blob key. They count only for keys that are also in blobBytes.
    QMap<QString, QByteArray> downloadBodies;
    QJsonObject contactCards;
    QList<QJsonArray> contactPosts;
    QJsonObject preferences;
    // Unset until preferences are stored; until then neither the session reply nor GET
    // /preferences gets a date from here.
    std::optional<double> preferencesTime;
    bool omitLastSeen = false;

    // Files the information and the bytes under the same new key, "blob-1" first. The information
    // is returned exactly as stored, so blobs() later shows the same object, with or without
    // "size".
    QJsonObject storeBlob(const QString &fileName, const QByteArray &bytes, bool withSize)
    {
        const QString key = QStringLiteral("blob-%1").arg(nextBlob++);
        QJsonObject info{{QStringLiteral("blobKey"), key}, {QStringLiteral("fileName"), fileName}};
        if (withSize)
            info.insert(QStringLiteral("size"), qint64(bytes.size()));
        blobInfo.insert(key, info);
        blobBytes.insert(key, bytes);
        return info;
    }

    // Pairs the collection name, which is both URL path and JSON key, with the word used in the
    // session's date keys: "tasks" is served at /tasks and dated by "lastTaskEdit". An entry added
    // here gets its routes and its dates without further code.
    static const QList<QPair<QString, QString>> &collectionWords()
    {
        static const QList<QPair<QString, QString>> words = {
            {"calendars", "Calendar"}, {"contexts", "Context"}, {"beacons", "Beacon"}, {"tags", "Tag"},
            {"folders", "Folder"}, {"smartGroups", "SmartGroup"}, {"tasks", "Task"}, {"events", "Event"},
            {"notes", "Note"}, {"voiceNotes", "VoiceNote"}, {"kmTemplates", "KMTemplate"},
            {"taskTemplates", "TaskTemplate"}, {"eventTemplates", "EventTemplate"}, {"exceptions", "Exception"},
            {"alarms", "Alarm"}, {"attendees", "Attendee"}, {"delegates", "Delegate"}, {"locations", "Location"},
            {"attachments", "Attachment"}};
        return words;
    }
    static QString timeText(double time)
    {
        // 978307200 is the number of seconds from 1970 to 2001 in UTC, so time 0 gives
        // "2001-01-01T00:00:00Z". Fractions of a second are cut off.
        return QDateTime::fromSecsSinceEpoch(qint64(time + 978307200.0), Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    }
    // The inverse of timeText. Empty or malformed text gives no value, which callers treat as "not
    // given" and not as an error.
    static std::optional<double> textTime(const QString &text)
    {
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        if (!dt.isValid())
            return std::nullopt;
        // The "Z" is matched as a plain letter, so the text was read as local time. This keeps the
        // clock reading and declares it UTC; without it the result would be off by the machine's
        // UTC offset.
        dt.setTimeZone(QTimeZone::utc());
        return double(dt.toSecsSinceEpoch()) - 978307200.0;
    }
    // The session's last-edit and last-delete dates of every collection that has any.
    void addCollectionDates(QJsonObject &session) const
    {
        for (const auto &[name, word] : collectionWords()) {
            // -1 stands for "none found", so a date is reported only for times of 0 or later. The
            // conditional below picks which of the two variables is both read and assigned.
            double edit = -1, del = -1;
            for (const Record &r : collections.value(name))
                (r.deleted ? del : edit) = std::max(r.deleted ? del : edit, r.time);
            // A value set by the test is kept, so a test can announce a date that differs from the
            // stored records.
            if (edit >= 0 && !session.contains(QStringLiteral("last%1Edit").arg(word)))
                session.insert(QStringLiteral("last%1Edit").arg(word), timeText(edit));
            if (del >= 0 && !session.contains(QStringLiteral("last%1Delete").arg(word)))
                session.insert(QStringLiteral("last%1Delete").arg(word), timeText(del));
        }
    }
    // Filters by kind and date, sorts by time and cuts out one page. With 5 matches and
    // bucketSize=2 the replies hold 2, 2 and 1 records; the first two carry offset "2" and "4",
    // and the last has none, which tells the client to stop.
    HttpAnswer fetch(const QString &name, const HttpExchange &x) const
    {
        const QUrlQuery q = query(x);
        if (std::optional<HttpAnswer> problem = sessionProblem(value(q, "sessionID")))
            return *problem;
        // The first page has no offset and is still served, so the client loses the connection
        // with part of the collection already received.
        if (droppedPages.contains(name) && !value(q, "offset").isEmpty()) {
            HttpAnswer dropped;
            dropped.drop = true;
            return dropped;
        }
        const bool deletedOnly = value(q, "deleted") == u"1";
        // A missing, unreadable or negative size becomes 1, so every page moves the offset
        // forward.
        const int bucket = std::max(1, value(q, "bucketSize").toInt());
        // Without a readable modAfter there is no lower limit. The limit itself is included, so a
        // record stored in the same second as the client's last "lastSeen" is sent again and not
        // missed.
        const std::optional<double> after = textTime(value(q, "modAfter"));
        QList<Record> matching;
        for (const Record &r : collections.value(name))
            if (r.deleted == deletedOnly && (!after || r.time >= *after))
                matching << r;
        // The offset is an index into this sorted list, which is built anew for each request. A
        // stable sort keeps records of the same second in stored order, so pages neither repeat
        // nor skip any while the data is unchanged.
        std::stable_sort(matching.begin(), matching.end(),
                         [](const Record &a, const Record &b) { return a.time < b.time; });
        const int from = std::max(0, value(q, "offset").toInt());
        QJsonArray page;
        // Tombstones go out as bare UID texts, live records as whole objects.
        for (int i = from; i < matching.size() && i < from + bucket; ++i)
            page.append(deletedOnly ? QJsonValue(matching[i].uid) : QJsonValue(matching[i].json));
        QJsonObject reply{{deletedOnly ? QStringLiteral("ids") : name, page}};
        if (from + bucket < matching.size())
            reply.insert(QStringLiteral("offset"), QString::number(from + bucket));
        return ok(reply);
    }

    // The server's clock to the second: a record's time and the "lastSeen" of its request.
    double serverSecond() const { return double(qint64(server->serverNow())); }
    // Replaces whatever the collection holds under this uid, so a posted record takes the place of
    // its tombstone and a deletion that of its record.
    void store(const QString &name, QJsonObject json, double time, bool deleted)
    {
        Record r;
        r.uid = json.value(u"uid").toString();
        r.time = time;
        r.deleted = deleted;
        if (!deleted) {
            // Overwrites any "lastUpdated" the client sent: the server's clock decides, and the
            // text agrees with the time used for filtering.
            json.insert(QStringLiteral("lastUpdated"), timeText(time));
            r.json = json;
        }
        QList<Record> &list = collections[name];
        list.removeIf([&](const Record &old) { return old.uid == r.uid; });
        list << r;
    }
    // {"<collection>": [records]}: each stored by "uid" at the server time.
    HttpAnswer post(const QString &name, const HttpExchange &x)
    {
        if (std::optional<HttpAnswer> problem = sessionProblem(value(query(x), "sessionID")))
            return *problem;
        // A body that is not JSON ends up as an empty object here, so it fails the same array test
        // as a missing key.
        const QJsonValue list = QJsonDocument::fromJson(x.body).object().value(name);
        if (!list.isArray())
            return error(0, QStringLiteral("No JSON object could be decoded"));
        // Read once for the whole request, so each stored record has exactly the time returned as
        // "lastSeen".
        const double now = serverSecond();
        // Entries that are not objects or have no "uid" text are passed over without an error; the
        // others are still stored.
        for (const QJsonValue &v : list.toArray())
            if (v.isObject() && !v.toObject().value(u"uid").toString().isEmpty())
                store(name, v.toObject(), now, false);
        return ok({{QStringLiteral("lastSeen"), timeText(now)}});
    }
    // One "id" per deleted record; each becomes a tombstone at the server time.
    HttpAnswer remove(const QString &name, const HttpExchange &x)
    {
        const QUrlQuery q = query(x);
        if (std::optional<HttpAnswer> problem = sessionProblem(value(q, "sessionID")))
            return *problem;
        const double now = serverSecond();
        // The parameter may be repeated. An ID the collection never held gets a tombstone too, and
        // a request without any ID succeeds and changes nothing.
        const QStringList ids = q.allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded);
        for (const QString &id : ids)
            store(name, QJsonObject{{QStringLiteral("uid"), id}}, now, true);
        return ok({{QStringLiteral("lastSeen"), timeText(now)}});
    }

    // Used for real errors and for injectError, so the client cannot tell an injected error from
    // one raised by a handler.
    static QByteArray envelope(int id, const QString &msg)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                          QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("msg"), msg}}}})
            .toJson(QJsonDocument::Compact);
    }
    static HttpAnswer ok(const QJsonObject &o) { return FakeHttpServer::json(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
    static HttpAnswer error(int id, const QString &msg) { return FakeHttpServer::json(envelope(id, msg)); }

    static QUrlQuery query(const HttpExchange &x)
    {
        // Blanks are restored before percent decoding, so an encoded plus survives: "a+b%2Bc"
        // reads as "a b+c". A target without "?" gives an empty query.
        const int q = x.target.indexOf('?');
        QUrlQuery out;
        // Form decoding, as the service's framework reads a query: "+" is a blank.
        if (q >= 0)
            out.setQuery(QString::fromUtf8(x.target.mid(q + 1)).replace(QLatin1Char('+'), QStringLiteral("%20")));
        return out;
    }
    // A missing parameter and an empty one both give empty text; of repeated ones the first
    // counts.
    static QString value(const QUrlQuery &q, const char *name)
    {
        return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }

    // Caller holds the mutex.
    std::optional<HttpAnswer> injected(const HttpExchange &x)
    {
        // Decoded first, because prefixes are given in plain text. The earliest injection that
        // matches wins, so several for one path are used up in the order they were added.
        const QString path = QUrl::fromPercentEncoding(x.path());
        for (int i = 0; i < injections.size(); ++i) {
            Injection &inj = injections[i];
            if (!path.startsWith(inj.prefix))
                continue;
            // Copied out because inj refers to the list element, which removeAt may destroy before
            // the reply is made.
            const QByteArray body = inj.body;
            // With times 2 the first request leaves 1, and the second reaches 0 and removes the
            // entry.
            if (inj.times > 0 && --inj.times == 0)
                injections.removeAt(i);
            return FakeHttpServer::json(body);
        }
        return std::nullopt;
    }

    // The pointer leads into usersByEmail: use it only under the same lock and before the map
    // changes. Null covers both an unknown e-mail and a wrong hash.
    const User *signedIn(const QUrlQuery &q) const
    {
        auto it = usersByEmail.find(value(q, "email"));
        if (it == usersByEmail.end() || it->passwordHash != value(q, "phash"))
            return nullptr;
        return &*it;
    }

    // "" for a live session, else the error reply.
    std::optional<HttpAnswer> sessionProblem(const QString &sessionID) const
    {
        // Asked before sessions, which still lists expired IDs; in the other order they would pass
        // as live. An ended or unknown session answers 32 instead.
        if (expired.contains(sessionID))
            return error(33, QStringLiteral("Session timed out"));
        if (!sessions.contains(sessionID))
            return error(32, QStringLiteral("Invalid session"));
        return std::nullopt;
    }

    QString serverTimeText() const
    {
        const qint64 unix = qint64(server->serverNow() + 978307200.0);
        return QDateTime::fromSecsSinceEpoch(unix, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    }
};

FakeCloud::FakeCloud(LoopbackHttpServer::Mode mode)
    : m_state(std::make_shared<State>()), m_server(std::make_unique<FakeHttpServer>(mode))
{
    m_state->server = m_server.get();
    // Each route keeps its own reference to the state. The state holds only a plain pointer back
    // to the server, so there is no ownership cycle.
    std::shared_ptr<State> s = m_state;
    using H = std::function<HttpAnswer(State &, const HttpExchange &)>;
    auto add = [&](const char *method, const char *path, H handler) {
        m_server->route(method, path, [s, handler](const HttpExchange &x) {
            // Held until the handler returns, so requests and the test's calls run one at a time.
            // A handler must therefore work on State directly and never call a locking FakeCloud
            // method.
            std::lock_guard lock(s->mutex);
            if (std::optional<HttpAnswer> a = s->injected(x))
                return *a;
            return handler(*s, x);
        });
    };

    add("GET", "/users/auth", [](State &st, const HttpExchange &x) {
        const State::User *user = st.signedIn(State::query(x));
        if (!user)
            return State::error(22, QStringLiteral("Failed user authorization"));
        return State::ok({{QStringLiteral("user"),
                           QJsonObject{{QStringLiteral("id"), user->id}, {QStringLiteral("email"), user->email}}}});
    });
    add("GET", "/session/start", [](State &st, const HttpExchange &x) {
        const QUrlQuery q = State::query(x);
        const QString userID = State::value(q, "userID");
        // Users are keyed by e-mail, so finding one by ID means looking through them all.
        bool known = false;
        for (const State::User &u : st.usersByEmail)
            known = known || u.id == userID;
        if (!known)
            return State::error(22, QStringLiteral("Unknown user"));
        if (!st.apiKey.isEmpty() && State::value(q, "apiKey") != st.apiKey)
            return State::error(0, QStringLiteral("Invalid API key"));
        if (State::value(q, "ver").isEmpty())
            return State::error(0, QStringLiteral("Missing version"));
        // The session is registered before the override is looked at. The real ID is then live and
        // listed in sessionsStarted(), while the client sees only what the override contains.
        const QString id = QStringLiteral("s%1").arg(st.nextSession++);
        st.sessions.insert(id, userID);
        st.started << id;
        if (st.sessionOverride)
            return State::ok({{QStringLiteral("session"), *st.sessionOverride}});
        // The order matters: the test's values come first, the computed dates fill the gaps, and
        // "sessionID" is written over any value set by the test.
        QJsonObject session = st.sessionValues;
        st.addCollectionDates(session);
        session.insert(QStringLiteral("sessionID"), id);
        if (st.preferencesTime && !session.contains(QStringLiteral("lastPreferencesEdit")))
            session.insert(QStringLiteral("lastPreferencesEdit"), State::timeText(*st.preferencesTime));
        if (!session.contains(QStringLiteral("serverTime")))
            session.insert(QStringLiteral("serverTime"), st.serverTimeText());
        return State::ok({{QStringLiteral("session"), session}});
    });
    add("GET", "/session/end", [](State &st, const HttpExchange &x) {
        const QString id = State::value(State::query(x), "sessionID");
        // An expired session cannot be ended: it answers 33 and does not appear in
        // sessionsEnded().
        if (std::optional<HttpAnswer> problem = st.sessionProblem(id))
            return *problem;
        st.sessions.remove(id);
        st.ended << id;
        return State::ok({{QStringLiteral("session"), QJsonObject{{QStringLiteral("sessionID"), id}}}});
    });
    add("PUT", "/users", [](State &st, const HttpExchange &x) {
        const QJsonObject user = QJsonDocument::fromJson(x.body).object().value(u"user").toObject();
        const QString email = user.value(u"email").toString();
        if (email.isEmpty())
            return State::error(0, QStringLiteral("No JSON object could be decoded"));
        if (st.usersByEmail.contains(email))
            return State::error(25, QStringLiteral("User already exists"));
        State::User u;
        u.id = QStringLiteral("u%1").arg(st.nextUser++);
        u.email = email;
        // Hashed in the form that signedIn compares, so the new user can sign in at once. A
        // missing password is hashed as empty text.
        u.passwordHash = QString::fromLatin1(
            QCryptographicHash::hash(user.value(u"password").toString().toUtf8(), QCryptographicHash::Md5).toHex());
        st.usersByEmail.insert(email, u);
        // The object is kept as the client sent it, for createdUsers().
        st.created << user;
        return State::ok({{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), u.id}}}});
    });
    add("GET", "/users/dataStatistics", [](State &st, const HttpExchange &x) {
        if (!st.signedIn(State::query(x)))
            return State::error(22, QStringLiteral("Failed user authorization"));
        return State::ok(st.statistics);
    });
    add("GET", "/users/doruDoze", [](State &st, const HttpExchange &x) {
        const QUrlQuery q = State::query(x);
        const State::User *found = st.signedIn(q);
        if (!found)
            return State::error(22, QStringLiteral("Failed user authorization"));
        // signedIn gives read access only, so the user is fetched again for writing. The key is
        // known to exist, so this inserts nothing.
        State::User &user = st.usersByEmail[found->email];
        if (user.dorudoze.isEmpty() || State::value(q, "generateNew") == QStringLiteral("yes"))
            user.dorudoze = QStringLiteral("%1-%2@dorudoze.invalid").arg(user.id).arg(++user.dorudozeGeneration);
        return State::ok({{QStringLiteral("doruDoze"), user.dorudoze}});
    });
    add("POST", "/users/deleteData", [](State &st, const HttpExchange &x) {
        const QJsonObject body = QJsonDocument::fromJson(x.body).object();
        // This request carries its session ID in the JSON body and not in the query.
        const QString sessionID = body.value(u"sessionID").toString();
        if (std::optional<HttpAnswer> problem = st.sessionProblem(sessionID))
            return *problem;
        // A live session is not enough; it must belong to the user named in the body.
        if (st.sessions.value(sessionID) != body.value(u"userID").toString())
            return State::error(22, QStringLiteral("Session of another user"));
        st.deleted << body.value(u"userID").toString();
        return State::ok({{QStringLiteral("deleteData"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}}});
    });
    add("GET", "/users/getUploadURLs", [](State &st, const HttpExchange &x) {
        const QUrlQuery q = State::query(x);
        // The parameter is spelled "userid" here but "userID" in session/start, and no session is
        // asked for.
        bool known = false;
        for (const State::User &u : st.usersByEmail)
            known = known || u.id == State::value(q, "userid");
        if (!known)
            return State::error(22, QStringLiteral("Unknown user"));
        // A missing or negative count gives an empty list. With count=5 and a limit of 2 the
        // client gets two addresses and has to ask again for the rest.
        int count = std::max(0, State::value(q, "count").toInt());
        if (st.uploadURLLimit >= 0)
            count = std::min(count, st.uploadURLLimit);
        QJsonArray urls;
        for (int i = 0; i < count; ++i) {
            const QString token = QStringLiteral("t%1").arg(st.nextToken++);
            st.uploadTokens << token;
            urls.append(QString::fromUtf8(st.server->base()) + QStringLiteral("/upload/") + token);
        }
        return State::ok({{QStringLiteral("uploadURLs"), urls}});
    });
    add("POST", "/upload/*", [](State &st, const HttpExchange &x) {
        const QString token = QString::fromUtf8(x.path().mid(int(strlen("/upload/"))));
        // The token is spent before the body is read, so an upload without a usable "file" part
        // uses up its address too.
        if (!st.uploadTokens.removeOne(token))
            return HttpAnswer{404, {}, "unknown upload address"};
        const std::optional<QList<FormDataPart>> parts = FakeHttpServer::parseFormData(x);
        if (parts)
            for (const FormDataPart &part : *parts)
                if (part.name == "file")
                    return State::ok(st.storeBlob(QString::fromUtf8(part.fileName), part.data, true));
        return State::error(0, QStringLiteral("No file"));
    });
    add("GET", "/download/*", [](State &st, const HttpExchange &x) {
        const QString key = QUrl::fromPercentEncoding(x.path().mid(int(strlen("/download/"))));
        // Existence is decided by the stored blob, so a replacement body for an unknown key still
        // answers 404.
        if (!st.blobBytes.contains(key))
            return HttpAnswer{404, {}, "no such blob"};
        HttpAnswer a;
        a.headers = {{"Content-Type", "application/octet-stream"}};
        a.body = st.downloadBodies.value(key, st.blobBytes.value(key));
        return a;
    });
    add("GET", "/contacts", [](State &st, const HttpExchange &x) {
        const QUrlQuery q = State::query(x);
        if (std::optional<HttpAnswer> problem = st.sessionProblem(State::value(q, "sessionID")))
            return *problem;
        const QString uid = State::value(q, "id");
        // An unknown uid leaves this array empty, which is a normal reply and not an error.
        QJsonArray found;
        if (st.contactCards.contains(uid))
            found.append(QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("vCard"), st.contactCards.value(uid)}});
        return State::ok({{QStringLiteral("contacts"), found}});
    });
    add("POST", "/contacts", [](State &st, const HttpExchange &x) {
        if (std::optional<HttpAnswer> problem = st.sessionProblem(State::value(State::query(x), "sessionID")))
            return *problem;
        const QJsonValue list = QJsonDocument::fromJson(x.body).object().value(u"contacts");
        if (!list.isArray())
            return State::error(0, QStringLiteral("No JSON object could be decoded"));
        // Recorded whole before filtering, so contactPosts() also shows entries without a uid,
        // which are not stored.
        st.contactPosts << list.toArray();
        for (const QJsonValue &v : list.toArray())
            if (const QString uid = v.toObject().value(u"uid").toString(); !uid.isEmpty())
                st.contactCards.insert(uid, v.toObject().value(u"vCard").toString());
        return State::ok({});
    });
    add("GET", "/preferences", [](State &st, const HttpExchange &x) {
        if (std::optional<HttpAnswer> problem = st.sessionProblem(State::value(State::query(x), "sessionID")))
            return *problem;
        QJsonObject reply{{QStringLiteral("preferences"), st.preferences}};
        if (st.preferencesTime)
            reply.insert(QStringLiteral("lastSeen"), State::timeText(*st.preferencesTime));
        return State::ok(reply);
    });
    add("POST", "/preferences", [](State &st, const HttpExchange &x) {
        if (std::optional<HttpAnswer> problem = st.sessionProblem(State::value(State::query(x), "sessionID")))
            return *problem;
        const QJsonValue prefs = QJsonDocument::fromJson(x.body).object().value(u"preferences");
        if (!prefs.isObject())
            return State::error(0, QStringLiteral("No JSON object could be decoded"));
        // The new object replaces the old one; keys missing from the post are gone.
        st.preferences = prefs.toObject();
        st.preferencesTime = st.serverSecond();
        // Only the reply lacks the date. The edit time is already stored, so the next GET and the
        // next session start still report it.
        if (st.omitLastSeen)
            return State::ok({});
        return State::ok({{QStringLiteral("lastSeen"), State::timeText(*st.preferencesTime)}});
    });
    for (const auto &[name, word] : State::collectionWords()) {
        const QByteArray path = "/" + name.toUtf8();
        // The name is captured by copy, so each handler keeps its own text after the loop.
        add("GET", path.constData(), [name](State &st, const HttpExchange &x) { return st.fetch(name, x); });
        add("POST", path.constData(), [name](State &st, const HttpExchange &x) { return st.post(name, x); });
        add("DELETE", path.constData(), [name](State &st, const HttpExchange &x) { return st.remove(name, x); });
    }
}

// Unlike a client's post, this respects a "lastUpdated" in the record, so a test can place records
// in the past. Text that cannot be read counts as not given.
void FakeCloud::putRecord(const QString &collection, QJsonObject record)
{
    std::lock_guard lock(m_state->mutex);
    State::Record r;
    r.uid = record.value(u"uid").toString();
    const std::optional<double> given = State::textTime(record.value(u"lastUpdated").toString());
    r.time = given ? *given : double(qint64(m_server->serverNow()));
    // Written back in every case, so the text and the time used for filtering agree.
    record.insert(QStringLiteral("lastUpdated"), State::timeText(r.time));
    r.json = record;
    QList<State::Record> &list = m_state->collections[collection];
    list.removeIf([&](const State::Record &old) { return old.uid == r.uid; });
    list << r;
}

// Needs no existing record: an unknown uid gets a tombstone as well.
void FakeCloud::deleteRecord(const QString &collection, const QString &uid)
{
    std::lock_guard lock(m_state->mutex);
    m_state->store(collection, QJsonObject{{QStringLiteral("uid"), uid}}, m_state->serverSecond(), true);
}

void FakeCloud::dropLaterPages(const QString &collection)
{
    std::lock_guard lock(m_state->mutex);
    m_state->droppedPages << collection;
}

QStringList FakeCloud::tombstones(const QString &collection) const
{
    std::lock_guard lock(m_state->mutex);
    QStringList out;
    for (const State::Record &r : m_state->collections.value(collection))
        if (r.deleted)
            out << r.uid;
    return out;
}

QList<QJsonObject> FakeCloud::records(const QString &collection) const
{
    std::lock_guard lock(m_state->mutex);
    QList<QJsonObject> out;
    for (const State::Record &r : m_state->collections.value(collection))
        if (!r.deleted)
            out << r.json;
    return out;
}

void FakeCloud::setUploadURLLimit(int limit)
{
    std::lock_guard lock(m_state->mutex);
    m_state->uploadURLLimit = limit;
}

QJsonObject FakeCloud::putBlob(const QString &fileName, const QByteArray &bytes, bool withSize)
{
    std::lock_guard lock(m_state->mutex);
    return m_state->storeBlob(fileName, bytes, withSize);
}

// Returns the bytes as stored, even when setDownloadBody changes what a download answers; empty
// for an unknown key.
QByteArray FakeCloud::blob(const QString &blobKey) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->blobBytes.value(blobKey);
}

// Ordered by key as text, not by age: "blob-10" comes before "blob-2".
QList<QJsonObject> FakeCloud::blobs() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->blobInfo.values();
}

void FakeCloud::setDownloadBody(const QString &blobKey, const QByteArray &bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->downloadBodies.insert(blobKey, bytes);
}

void FakeCloud::putContact(const QString &uid, const QString &vCard)
{
    std::lock_guard lock(m_state->mutex);
    m_state->contactCards.insert(uid, vCard);
}

QJsonObject FakeCloud::contacts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->contactCards;
}

QList<QJsonArray> FakeCloud::contactPosts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->contactPosts;
}

// The time is in seconds since 2001, and from now on new sessions announce it as
// "lastPreferencesEdit".
void FakeCloud::setPreferences(const QJsonObject &preferences, double time)
{
    std::lock_guard lock(m_state->mutex);
    m_state->preferences = preferences;
    m_state->preferencesTime = time;
}

QJsonObject FakeCloud::preferences() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->preferences;
}

void FakeCloud::omitPreferencesLastSeen(bool omit)
{
    std::lock_guard lock(m_state->mutex);
    m_state->omitLastSeen = omit;
}

// m_server is declared after m_state and so is destroyed first; the state's pointer to the server
// is not left dangling while the server still exists.
FakeCloud::~FakeCloud() = default;

FakeHttpServer &FakeCloud::server() { return *m_server; }
QByteArray FakeCloud::base() const { return m_server->base(); }

// Checked only when a session starts, so sessions already running go on.
void FakeCloud::setApiKey(const QString &key)
{
    std::lock_guard lock(m_state->mutex);
    m_state->apiKey = key;
}

// Does not look for an existing user: the same e-mail again replaces the entry, with a new ID and
// password.
QString FakeCloud::addUser(const QString &email, const QString &password)
{
    std::lock_guard lock(m_state->mutex);
    State::User u;
    u.id = QStringLiteral("u%1").arg(m_state->nextUser++);
    u.email = email;
    u.passwordHash = QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
    m_state->usersByEmail.insert(email, u);
    return u.id;
}

void FakeCloud::setSessionValue(const QString &key, const QJsonValue &value)
{
    std::lock_guard lock(m_state->mutex);
    m_state->sessionValues.insert(key, value);
}

void FakeCloud::setSessionOverride(const QJsonObject &session)
{
    std::lock_guard lock(m_state->mutex);
    m_state->sessionOverride = session;
}

// Affects only the sessions known now; one started later is live. The check below keeps the list
// free of duplicates when this is called twice.
void FakeCloud::expireSessions()
{
    std::lock_guard lock(m_state->mutex);
    for (auto it = m_state->sessions.constBegin(); it != m_state->sessions.constEnd(); ++it)
        if (!m_state->expired.contains(it.key()))
            m_state->expired << it.key();
}

void FakeCloud::injectError(const QString &pathPrefix, int id, const QString &msg, int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->injections.append({pathPrefix, State::envelope(id, msg), times});
}

// The path is matched as a prefix, just as in injectError: "/users" would also catch
// "/users/auth".
void FakeCloud::injectReply(const QString &path, const QByteArray &body, int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->injections.append({path, body, times});
}

void FakeCloud::setDataStatistics(const QJsonObject &statistics)
{
    std::lock_guard lock(m_state->mutex);
    m_state->statistics = statistics;
}

// Holds each ID handed out, including sessions that have since ended or expired.
QStringList FakeCloud::sessionsStarted() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->started;
}

QStringList FakeCloud::sessionsEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

// Only users made through PUT /users; those from addUser are not listed.
QList<QJsonObject> FakeCloud::createdUsers() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->created;
}

QStringList FakeCloud::deletedData() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->deleted;
}

// Takes no lock, as it reads the server's own request list and not the state. The whole path must
// be equal, unlike the prefixes of injections.
QList<HttpExchange> FakeCloud::requestsTo(const QString &path) const
{
    QList<HttpExchange> out;
    for (const HttpExchange &x : m_server->requests())
        if (QUrl::fromPercentEncoding(x.path()) == path)
            out << x;
    return out;
}

} // namespace km::test
