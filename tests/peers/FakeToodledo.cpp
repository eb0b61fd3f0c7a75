/*
 * Plays the Toodledo web service over a local HTTP server, with accounts, tokens, folders,
 * contexts, tasks and notes held in memory. Two routes lead into a shared State: token() trades
 * refresh tokens for access tokens, and api() records a request, applies injected answers, checks
 * the access token and the form, then reads or changes the items. Tests use the public methods to
 * prepare grants and items, to inject failures and to read back what was requested. Handlers and
 * test calls reach the same data, so both go through State's mutex. Changes move the "lastedit"
 * and "lastdelete" stamps that the account information reports.
 */
#include "peers/FakeToodledo.h"

#include "platform/base/Date.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace km::test {

namespace {

// One code for a breach of the form contract, so a test can tell it from the service errors
// answered further down.
constexpr int kUnknownParameterError = FakeToodledo::kContractErrorCode;

QMap<QString, QString> decodeForm(const QByteArray &body)
{
    // Pairs are split before anything is decoded, so an encoded '&' or '=' stays part of its
    // value: "id=5&name=a%26b" gives id "5" and name "a&b". A key without '=' gets an empty value,
    // and of repeated keys the last one wins.
    QMap<QString, QString> out;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

HttpAnswer jsonAnswer(const QJsonValue &value, int status = 200)
{
    // Anything that is not an array is written as an object, so a bare number or string would come
    // out as an empty object; callers pass arrays and objects only.
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return FakeHttpServer::json(body, status);
}

HttpAnswer errorAnswer(int code, const QString &desc, int status)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("errorCode"), code}, {QStringLiteral("errorDesc"), desc}}, status);
}

// The form fields each path takes besides "access_token" and "f" (tests/sync/toodledo/contract.md);
// the required ones first, up to the bar.
struct PathContract {
    // Relative to "/3/" and without a leading slash, the form in which api() cuts the request
    // path.
    const char *path;
    QStringList required;
    QStringList optional;
};

const QList<PathContract> &contracts()
{
    // A new path needs a row here as well as a branch in State::api(): without the row its form
    // goes unchecked, and without the branch it ends in the 404 answer.
    static const QList<PathContract> table = {
        {"account/get.php", {}, {}},
        {"folders/get.php", {}, {}},
        {"contexts/get.php", {}, {}},
        {"folders/add.php", {QStringLiteral("name")}, {QStringLiteral("private")}},
        {"contexts/add.php", {QStringLiteral("name")}, {QStringLiteral("private")}},
        {"folders/edit.php", {QStringLiteral("id")}, {QStringLiteral("name"), QStringLiteral("private"), QStringLiteral("archived")}},
        {"contexts/edit.php", {QStringLiteral("id")}, {QStringLiteral("name"), QStringLiteral("private")}},
        {"folders/delete.php", {QStringLiteral("id")}, {}},
        {"contexts/delete.php", {QStringLiteral("id")}, {}},
        {"tasks/get.php", {}, {QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("comp"), QStringLiteral("id"),
                               QStringLiteral("start"), QStringLiteral("num"), QStringLiteral("fields")}},
        {"tasks/deleted.php", {}, {QStringLiteral("after")}},
        {"tasks/add.php", {QStringLiteral("tasks")}, {QStringLiteral("fields")}},
        {"tasks/edit.php", {QStringLiteral("tasks")}, {QStringLiteral("fields"), QStringLiteral("reschedule")}},
        {"tasks/delete.php", {QStringLiteral("tasks")}, {}},
        {"notes/get.php", {}, {QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("id"), QStringLiteral("start"),
                               QStringLiteral("num")}},
        {"notes/deleted.php", {}, {QStringLiteral("after")}},
        {"notes/add.php", {QStringLiteral("notes")}, {QStringLiteral("fields")}},
        {"notes/edit.php", {QStringLiteral("notes")}, {QStringLiteral("fields")}},
        {"notes/delete.php", {QStringLiteral("notes")}, {}},
    };
    return table;
}

// The optional task fields "fields" may name (the "Tasks" page's list).
const QStringList &optionalTaskFields()
{
    static const QStringList names = {
        QStringLiteral("folder"), QStringLiteral("context"), QStringLiteral("goal"), QStringLiteral("location"),
        QStringLiteral("tag"), QStringLiteral("startdate"), QStringLiteral("duedate"), QStringLiteral("duedatemod"),
        QStringLiteral("starttime"), QStringLiteral("duetime"), QStringLiteral("remind"), QStringLiteral("repeat"),
        QStringLiteral("status"), QStringLiteral("star"), QStringLiteral("priority"), QStringLiteral("length"),
        QStringLiteral("timer"), QStringLiteral("added"), QStringLiteral("note"), QStringLiteral("parent"),
        QStringLiteral("children"), QStringLiteral("order"), QStringLiteral("meta"), QStringLiteral("previous"),
        QStringLiteral("attachment"), QStringLiteral("shared"), QStringLiteral("addedby"), QStringLiteral("via"),
        QStringLiteral("attachments")};
    return names;
}

bool isUnsigned(const QString &text)
{
    bool ok = false;
    text.toULongLong(&ok);
    // Digits such as "15" pass; an empty text and "-1" fail the conversion, and a leading '+' is
    // turned down here.
    return ok && !text.startsWith(QLatin1Char('+'));
}

// An error object when the form breaks the path's contract: an unknown or missing field, or a
// value not of its documented form.
std::optional<HttpAnswer> contractError(const QString &path, const QMap<QString, QString> &form)
{
    const auto c = std::find_if(contracts().begin(), contracts().end(),
                                [&](const PathContract &p) { return path == QLatin1String(p.path); });
    if (c == contracts().end())
        return std::nullopt; // the router answers unknown paths
    // Unknown fields are looked for before missing ones, so a misspelt required field is reported
    // as unknown under the name the client sent.
    for (auto it = form.constBegin(); it != form.constEnd(); ++it) {
        const QString &key = it.key();
        if (key != QLatin1String("access_token") && key != QLatin1String("f") && !c->required.contains(key) &&
            !c->optional.contains(key))
            return errorAnswer(kUnknownParameterError, QStringLiteral("Unknown parameter: ") + key, 400);
    }
    for (const QString &key : c->required)
        if (!form.contains(key))
            return errorAnswer(kUnknownParameterError, QStringLiteral("Missing parameter: ") + key, 400);
    // Only fields that are present are checked, and paths ending in edit.php are left out. The one
    // negative value let through is "-1" for "comp".
    for (const char *number : {"after", "before", "start", "num", "id", "comp"})
        if (form.contains(QLatin1String(number)) && !path.endsWith(QLatin1String("edit.php")) &&
            !isUnsigned(form.value(QLatin1String(number))) && !(QLatin1String(number) == QLatin1String("comp") &&
                                                                 form.value(QStringLiteral("comp")) == QLatin1String("-1")))
            return errorAnswer(kUnknownParameterError, QStringLiteral("Not a number: ") + QLatin1String(number), 400);
    // 1000 itself is allowed, the same page size that api() uses when "num" is absent.
    if (form.contains(QStringLiteral("num")) && form.value(QStringLiteral("num")).toInt() > 1000)
        return errorAnswer(kUnknownParameterError, QStringLiteral("num above 1000"), 400);
    if (path == QLatin1String("tasks/get.php") && !form.value(QStringLiteral("fields")).isEmpty())
        for (const QString &name : form.value(QStringLiteral("fields")).split(QLatin1Char(',')))
            if (!optionalTaskFields().contains(name))
                return errorAnswer(kUnknownParameterError, QStringLiteral("Unknown field: ") + name, 400);
    return std::nullopt;
}

// A task as tasks/get.php answers it: id, title, modified and completed, then what "fields" names.
QJsonObject withRequestedFields(const QJsonObject &task, const QString &fields)
{
    const QStringList asked = fields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QJsonObject out;
    // Goes through the stored fields, not the asked ones, so a requested field the task does not
    // have is left out. With "tag,star" and a task that has only a tag, the answer holds tag but
    // no star.
    for (auto it = task.begin(); it != task.end(); ++it)
        if (it.key() == QLatin1String("id") || it.key() == QLatin1String("title") || it.key() == QLatin1String("modified") ||
            it.key() == QLatin1String("completed") || asked.contains(it.key()))
            out.insert(it.key(), it.value());
    // A task stored without "completed" is answered as not completed, so the key is present in
    // each answer.
    if (!out.contains(QStringLiteral("completed")))
        out.insert(QStringLiteral("completed"), 0);
    return out;
}

} // namespace

// All the service's data. token() and api() take the mutex themselves, while now(), authorized(),
// info() and indexOf() do not and rely on the caller for it. The mutex is not recursive, so a
// helper that locked it again would hang.
struct FakeToodledo::State {
    // A refresh token the service accepts, until it is revoked or replaced by rotation.
    struct Grant {
        QString refreshToken;
        bool revoked = false;
    };
    // The value stored under an access token: the refresh token it belongs to and the Unix second
    // at which it ends.
    struct Token {
        QString refreshToken;
        double expires = 0;
    };
    // A prepared answer for one path, given in place of the real one for the next "times"
    // requests.
    struct Injection {
        QString path;
        HttpAnswer answer;
        int times = 1;
    };
    mutable std::mutex mutex;
    // Not owned: the server's handlers hold this State, so an owning pointer back would form a
    // cycle. now() needs it set.
    FakeHttpServer *server = nullptr;
    QString clientID, clientSecret;
    QList<Grant> grants;
    QMap<QString, Token> tokens;
    bool rotate = false;
    int tokenRequests = 0;
    QString lastAccessToken;
    QString email = QStringLiteral("user@example.com");
    int pro = 0;
    QMap<QString, double> stamps; // "lastedit_task"...
    QMap<QString, QList<QJsonObject>> items;
    // Filled for tasks and notes only; deleting a folder or context just moves its edit stamp.
    QMap<QString, QList<QPair<QString, double>>> deleted; // kind -> (id, stamp)
    // Raised before use, so the first id given out is 1001. All kinds draw from the same sequence.
    qint64 nextID = 1000;
    QList<Injection> injections;
    QList<FakeToodledo::Request> requests;
    QStringList refusals;

    // Toodledo's times are Unix seconds: stamps, "modified" and token lifetimes alike.
    double now() const { return std::floor(server->serverNow() + km::Date::kUnixOffset); }

    HttpAnswer token(const HttpExchange &x)
    {
        std::lock_guard lock(mutex);
        // Counted before any check, so refused requests count as well.
        ++tokenRequests;
        auto oauthError = [](int status, const char *error) {
            return jsonAnswer(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(error)}}, status);
        };
        if (!x.hasBasicCredentials(clientID.toUtf8(), clientSecret.toUtf8()))
            return oauthError(401, "invalid_client");
        const QMap<QString, QString> form = decodeForm(x.body);
        if (form.value(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
            return oauthError(400, "unsupported_grant_type");
        // Points into the grants list, which must not grow or shrink before the last use below.
        Grant *grant = nullptr;
        for (Grant &g : grants)
            if (g.refreshToken == form.value(QStringLiteral("refresh_token")))
                grant = &g;
        if (!grant || grant->revoked)
            return oauthError(400, "invalid_grant");
        const QString access = QStringLiteral("at-") + QUuid::createUuid().toString(QUuid::Id128);
        QJsonObject answer{{QStringLiteral("access_token"), access},
                           {QStringLiteral("expires_in"), 7200},
                           {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                           {QStringLiteral("scope"), QStringLiteral("basic tasks notes write")}};
        // Rotation comes before the answer and the token entry are built, so both carry the new
        // refresh token. Access tokens issued earlier still name the old one, match no grant from
        // then on and are refused by authorized().
        if (rotate)
            grant->refreshToken = QStringLiteral("rt-") + QUuid::createUuid().toString(QUuid::Id128);
        answer.insert(QStringLiteral("refresh_token"), grant->refreshToken);
        // Agrees with the "expires_in" told to the client: issued at 1000000, the token ends at
        // 1007200.
        tokens.insert(access, {grant->refreshToken, now() + 7200});
        lastAccessToken = access;
        return jsonAnswer(answer);
    }

    bool authorized(const QString &token) const
    {
        const auto it = tokens.constFind(token);
        // The end second itself no longer counts: a token that ends at 1007200 is last accepted at
        // 1007199.
        if (it == tokens.constEnd() || it->expires <= now())
            return false;
        // The grant is looked up on each request, so revoking it cuts off its access tokens at
        // once, however long they had left.
        for (const Grant &g : grants)
            if (g.refreshToken == it->refreshToken)
                return !g.revoked;
        return false;
    }

    QJsonObject info() const
    {
        QJsonObject o{{QStringLiteral("userid"), QStringLiteral("td1")},
                      {QStringLiteral("email"), email},
                      {QStringLiteral("pro"), pro}};
        // The stamps sit beside the account fields at the top level, where a client compares them
        // to see which kinds have changed.
        for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
            o.insert(it.key(), it.value());
        return o;
    }

    // "tasks" -> "lastedit_task".
    static QString editKey(const QString &kind)
    {
        if (kind == QLatin1String("folders"))
            return QStringLiteral("lastedit_folder");
        if (kind == QLatin1String("contexts"))
            return QStringLiteral("lastedit_context");
        return kind == QLatin1String("tasks") ? QStringLiteral("lastedit_task") : QStringLiteral("lastedit_note");
    }

    HttpAnswer api(const HttpExchange &x)
    {
        std::lock_guard lock(mutex);
        // "/3/tasks/get.php" becomes "tasks/get.php". The number of characters cut goes with the
        // prefix in the constructor's routes and in apiBase().
        const QString path = QString::fromUtf8(x.path()).mid(3); // past "/3/"
        const QMap<QString, QString> form = decodeForm(x.body);
        // Recorded before anything can refuse the request, so apiRequests() also shows injected,
        // unauthorized and malformed ones.
        requests.append({path, form, x.body});
        // Injected answers come before the token and form checks, so they reach a client whatever
        // it sent. Several for one path are used up in the order they were added.
        for (qsizetype i = 0; i < injections.size(); ++i)
            if (injections[i].path == path) {
                // Copied first, because removeAt() below may destroy the entry.
                const HttpAnswer a = injections[i].answer;
                // With times 2 the first request leaves 1 and the second removes the entry. A
                // count of 0 or less still serves one request.
                if (--injections[i].times <= 0)
                    injections.removeAt(i);
                return a;
            }
        if (!form.contains(QStringLiteral("access_token")))
            return errorAnswer(1, QStringLiteral("No access token was given"), 401);
        if (!authorized(form.value(QStringLiteral("access_token"))))
            return errorAnswer(2, QStringLiteral("Unauthorized"), 401);
        // Checked only once the token is accepted, so an unauthorized request never shows up among
        // the refusals.
        if (const std::optional<HttpAnswer> refused = contractError(path, form)) {
            refusals << path;
            return *refused;
        }
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QString kind = path.left(slash);
        const QString verb = path.mid(slash + 1);
        if (path == QLatin1String("account/get.php"))
            return jsonAnswer(info());
        if ((kind == QLatin1String("folders") || kind == QLatin1String("contexts")) && verb == QLatin1String("get.php")) {
            QJsonArray out;
            for (const QJsonObject &o : items.value(kind))
                out.append(o);
            // Folders and contexts come as a plain list, without the leading count object that
            // tasks and notes have.
            return jsonAnswer(out);
        }
        if ((kind == QLatin1String("tasks") || kind == QLatin1String("notes")) && verb == QLatin1String("get.php")) {
            const double after = form.value(QStringLiteral("after")).toDouble();
            const bool uncompletedOnly = form.contains(QStringLiteral("comp")) && form.value(QStringLiteral("comp")) == u"0";
            QList<QJsonObject> matching;
            for (const QJsonObject &o : items.value(kind)) {
                // The bound is exclusive: with "after" 100, an item modified at 100 is skipped and
                // one at 101 is sent. Without "after" the bound is 0.
                if (o.value(QStringLiteral("modified")).toDouble() <= after)
                    continue;
                if (uncompletedOnly && o.value(QStringLiteral("completed")).toDouble() > 0)
                    continue;
                matching << o;
            }
            const int start = std::max(0, form.value(QStringLiteral("start")).toInt());
            int num = form.contains(QStringLiteral("num")) ? form.value(QStringLiteral("num")).toInt() : 1000;
            num = std::clamp(num, 0, 1000);
            QJsonArray out;
            // With five matches, start 2 and num 2, the page holds the third and fourth, and the
            // first element reads num 2, total 5. A start past the end gives an empty page with
            // the same total.
            const QList<QJsonObject> page = matching.mid(start, num);
            out.append(QJsonObject{{QStringLiteral("num"), int(page.size())}, {QStringLiteral("total"), int(matching.size())}});
            for (const QJsonObject &o : page)
                out.append(kind == QLatin1String("tasks") ? withRequestedFields(o, form.value(QStringLiteral("fields"))) : o);
            return jsonAnswer(out);
        }
        if ((kind == QLatin1String("tasks") || kind == QLatin1String("notes")) && verb == QLatin1String("deleted.php")) {
            const double after = form.value(QStringLiteral("after")).toDouble();
            QJsonArray out;
            // Collected apart from the answer because the count has to stand in front of the
            // entries.
            QJsonArray gone;
            for (const auto &d : deleted.value(kind))
                if (d.second > after)
                    gone.append(QJsonObject{{QStringLiteral("id"), d.first.toLongLong()}, {QStringLiteral("stamp"), d.second}});
            out.append(QJsonObject{{QStringLiteral("num"), int(gone.size())}});
            for (const QJsonValue &g : gone)
                out.append(g);
            return jsonAnswer(out);
        }
        if ((kind == QLatin1String("folders") || kind == QLatin1String("contexts")) &&
            (verb == QLatin1String("add.php") || verb == QLatin1String("edit.php"))) {
            const QString name = form.value(QStringLiteral("name"));
            // The name is needed for an edit too, although the contract table lists it as optional
            // there. Like the other item errors, this one comes with HTTP status 200, so a client
            // has to look into the body to notice it.
            if (name.isEmpty())
                return errorAnswer(kind == QLatin1String("folders") ? 202 : 302, QStringLiteral("Missing name"), 200);
            QJsonObject item{{QStringLiteral("name"), name}};
            if (kind == QLatin1String("folders"))
                item.insert(QStringLiteral("archived"), 0);
            if (verb == QLatin1String("edit.php")) {
                // The position holds only until the list changes; the lock held throughout api()
                // keeps it valid.
                const qsizetype at = indexOf(kind, form.value(QStringLiteral("id")));
                if (at < 0)
                    return errorAnswer(kind == QLatin1String("folders") ? 205 : 305, QStringLiteral("Not found"), 200);
                item.insert(QStringLiteral("id"), form.value(QStringLiteral("id")).toLongLong());
                items[kind][at] = item;
            } else {
                item.insert(QStringLiteral("id"), ++nextID);
                items[kind].append(item);
            }
            // Reached only after a successful change, so a refused one leaves the stamp as it was.
            stamps.insert(editKey(kind), now());
            return jsonAnswer(QJsonArray{item});
        }
        if ((kind == QLatin1String("folders") || kind == QLatin1String("contexts")) && verb == QLatin1String("delete.php")) {
            const qsizetype at = indexOf(kind, form.value(QStringLiteral("id")));
            if (at < 0)
                return errorAnswer(kind == QLatin1String("folders") ? 205 : 305, QStringLiteral("Not found"), 200);
            items[kind].removeAt(at);
            stamps.insert(editKey(kind), now());
            return jsonAnswer(QJsonArray{QJsonObject{{QStringLiteral("deleted"), form.value(QStringLiteral("id")).toLongLong()}}});
        }
        if ((kind == QLatin1String("tasks") || kind == QLatin1String("notes")) &&
            (verb == QLatin1String("add.php") || verb == QLatin1String("edit.php") || verb == QLatin1String("delete.php"))) {
            // The items come as a JSON array inside the form field named after the kind. Text that
            // is not such an array counts as no items and is answered with an empty list.
            const QJsonArray in = QJsonDocument::fromJson(form.value(kind).toUtf8()).array();
            // Checked before the loop, so a batch of 51 changes nothing at all, while 50 are still
            // taken.
            if (in.size() > 50)
                return errorAnswer(kind == QLatin1String("tasks") ? 603 : 703, QStringLiteral("Too many items"), 200);
            QJsonArray out;
            // Each item succeeds or fails by itself: an error entry takes its place in the answer,
            // and the items around it are still applied.
            for (const QJsonValue &v : in) {
                if (verb == QLatin1String("delete.php")) {
                    // Goes through a variant because the id may be a JSON number or a string, and
                    // QJsonValue::toString() gives nothing for a number.
                    const QString id = v.toVariant().toString();
                    const qsizetype at = indexOf(kind, id);
                    if (at < 0) {
                        out.append(QJsonObject{{QStringLiteral("errorCode"), 605}, {QStringLiteral("errorDesc"), QStringLiteral("Invalid ID")}, {QStringLiteral("ref"), id}});
                        continue;
                    }
                    items[kind].removeAt(at);
                    // Kept with its time for deleted.php, which is how a client learns of the
                    // removal.
                    deleted[kind].append({id, now()});
                    stamps.insert(kind == QLatin1String("tasks") ? QStringLiteral("lastdelete_task") : QStringLiteral("lastdelete_note"), now());
                    out.append(id.toLongLong());
                    continue;
                }
                QJsonObject item = v.toObject();
                const QString ref = item.value(QStringLiteral("ref")).toVariant().toString();
                // "ref" is the client's own label for matching answers to what it sent; it is
                // echoed back but not stored.
                item.remove(QStringLiteral("ref"));
                // The task datatype bounds: tag 250 characters, meta 1024 bytes, title 255 characters.
                if (item.value(QStringLiteral("tag")).toString().size() > 250 ||
                    item.value(QStringLiteral("meta")).toString().toUtf8().size() > 1024 ||
                    item.value(QStringLiteral("title")).toString().size() > 255) {
                    // Listed with the contract breaches, with a suffix that tells it from a
                    // refusal of the whole request.
                    refusals << path + QStringLiteral(" (a field over its length)");
                    out.append(QJsonObject{{QStringLiteral("errorCode"), kUnknownParameterError},
                                           {QStringLiteral("errorDesc"), QStringLiteral("Field too long")},
                                           {QStringLiteral("ref"), ref}});
                    continue;
                }
                // Applies to edits as well, so an edit has to send the title even when it stays
                // the same.
                if (item.value(QStringLiteral("title")).toString().isEmpty()) {
                    out.append(QJsonObject{{QStringLiteral("errorCode"), 601}, {QStringLiteral("errorDesc"), QStringLiteral("Missing title")}, {QStringLiteral("ref"), ref}});
                    continue;
                }
                // Set by the service whatever the client sent, since get.php picks items by this
                // time.
                item.insert(QStringLiteral("modified"), now());
                if (verb == QLatin1String("edit.php")) {
                    const qsizetype at = indexOf(kind, item.value(QStringLiteral("id")).toVariant().toString());
                    if (at < 0) {
                        out.append(QJsonObject{{QStringLiteral("errorCode"), 605}, {QStringLiteral("errorDesc"), QStringLiteral("Invalid ID")}, {QStringLiteral("ref"), ref}});
                        continue;
                    }
                    // The sent object takes the stored one's place as a whole and keeps its
                    // position in the list.
                    items[kind][at] = item;
                } else {
                    item.insert(QStringLiteral("id"), ++nextID);
                    // "added": the day only, at noon GMT, as the service keeps it.
                    item.insert(QStringLiteral("added"), std::floor(now() / 86400) * 86400 + 43200);
                    items[kind].append(item);
                }
                stamps.insert(editKey(kind), now());
                // "ref" goes into a copy, so the stored item stays without it.
                QJsonObject echoed = item;
                if (!ref.isEmpty())
                    echoed.insert(QStringLiteral("ref"), ref);
                out.append(echoed);
            }
            if (verb == QLatin1String("delete.php"))
                return jsonAnswer(out);
            return jsonAnswer(out);
        }
        // Reached by paths with no branch above, such as "tasks/other.php", which contractError()
        // lets pass.
        return errorAnswer(4, QStringLiteral("Unknown request"), 404);
    }

    qsizetype indexOf(const QString &kind, const QString &id) const
    {
        const QList<QJsonObject> list = items.value(kind);
        for (qsizetype i = 0; i < list.size(); ++i)
            if (!id.isEmpty() && list[i].value(QStringLiteral("id")).toVariant().toString() == id)
                return i;
        return -1;
    }
};

FakeToodledo::FakeToodledo() : m_state(std::make_shared<State>()), m_server(std::make_unique<FakeHttpServer>())
{
    // Set before the routes exist, because the handlers need the server's clock.
    m_state->server = m_server.get();
    // Every stamp is in the account information from the start (0 before any change).
    for (const char *key : {"lastedit_folder", "lastedit_context", "lastedit_task", "lastdelete_task", "lastedit_note",
                            "lastdelete_note"})
        m_state->stamps.insert(QString::fromLatin1(key), 0);
    // The handlers hold shared ownership of the State, so it lives as long as the server can call
    // them.
    auto s = m_state;
    // The token path also fits the wildcard below, but needs a handler of its own: it checks
    // client credentials, where api() asks for an access token.
    m_server->route("POST", "/3/account/token.php", [s](const HttpExchange &x) { return s->token(x); });
    m_server->route("POST", "/3/*", [s](const HttpExchange &x) { return s->api(x); });
}

FakeToodledo::~FakeToodledo() = default;

FakeHttpServer &FakeToodledo::server() { return *m_server; }

QString FakeToodledo::apiBase() const { return QString::fromUtf8(m_server->base()) + QStringLiteral("/3"); }

QByteArray FakeToodledo::tokenEndpoint() const { return m_server->base() + "/3/account/token.php"; }

void FakeToodledo::setClient(const QString &clientID, const QString &clientSecret)
{
    // Both values change under one lock, so a token request never sees a new id with an old
    // secret.
    std::lock_guard lock(m_state->mutex);
    m_state->clientID = clientID;
    m_state->clientSecret = clientSecret;
}

void FakeToodledo::addGrant(const QString &refreshToken, const QString &accessToken, double lifetime)
{
    std::lock_guard lock(m_state->mutex);
    m_state->grants.append({refreshToken, false});
    // The access token works at once, without a token request, and does not count as issued by
    // one. A lifetime of 0 makes it expired from the start, which leads a client to refresh; added
    // at 500 with a lifetime of 10, it is accepted up to 509.
    m_state->tokens.insert(accessToken, {refreshToken, m_state->now() + lifetime});
}

void FakeToodledo::setRotateRefreshTokens(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->rotate = on;
}

void FakeToodledo::revoke(const QString &refreshToken)
{
    std::lock_guard lock(m_state->mutex);
    // Takes the refresh token as it stands now: after a rotation the earlier one matches no grant.
    // A revoked grant answers "invalid_grant" to a refresh, and its access tokens are refused too.
    for (State::Grant &g : m_state->grants)
        if (g.refreshToken == refreshToken)
            g.revoked = true;
}

int FakeToodledo::tokenRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tokenRequests;
}

QString FakeToodledo::lastIssuedAccessToken() const
{
    std::lock_guard lock(m_state->mutex);
    // Set by token() alone, so an access token given through addGrant() does not appear here.
    return m_state->lastAccessToken;
}

void FakeToodledo::setAccount(const QString &email, int pro)
{
    std::lock_guard lock(m_state->mutex);
    m_state->email = email;
    m_state->pro = pro;
}

QJsonObject FakeToodledo::accountInfo() const
{
    std::lock_guard lock(m_state->mutex);
    // Built by the same function that answers account/get.php, so a test sees what a client would.
    return m_state->info();
}

// Stores an item directly, without the form, length and title checks of api(), as if it had been
// changed by another client. An item whose id is already stored replaces that one whole; otherwise
// it is appended. Returns the id used.
QString FakeToodledo::putItem(const QString &kind, QJsonObject item)
{
    std::lock_guard lock(m_state->mutex);
    QList<QJsonObject> &list = m_state->items[kind];
    QString id = item.value(QStringLiteral("id")).toVariant().toString();
    // A missing id or 0 asks for a new one.
    if (id.isEmpty() || id == QLatin1String("0")) {
        id = QString::number(++m_state->nextID);
        item.insert(QStringLiteral("id"), id.toLongLong());
    }
    const double stamp = m_state->now();
    // Overwrites a time given by the caller, so the item and the stamp set below agree.
    if (kind == QLatin1String("tasks") || kind == QLatin1String("notes"))
        item.insert(QStringLiteral("modified"), stamp);
    // At second 1000000, day 11 begins at 950400, so "added" becomes 993600, noon of that day. A
    // value the caller gave is kept.
    if ((kind == QLatin1String("tasks") || kind == QLatin1String("notes")) && !item.contains(QStringLiteral("added")))
        item.insert(QStringLiteral("added"), std::floor(stamp / 86400) * 86400 + 43200);
    const auto same = std::find_if(list.begin(), list.end(), [&](const QJsonObject &o) {
        return o.value(QStringLiteral("id")).toVariant().toString() == id;
    });
    if (same != list.end())
        *same = item;
    else
        list.append(item);
    m_state->stamps.insert(State::editKey(kind), stamp);
    return id;
}

// Unlike the service's own delete, this does not ask whether the id exists: the deletion is
// recorded and the stamp moves either way.
void FakeToodledo::deleteItem(const QString &kind, const QString &id)
{
    std::lock_guard lock(m_state->mutex);
    QList<QJsonObject> &list = m_state->items[kind];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const QJsonObject &o) { return o.value(QStringLiteral("id")).toVariant().toString() == id; }),
               list.end());
    const double stamp = m_state->now();
    if (kind == QLatin1String("tasks") || kind == QLatin1String("notes")) {
        m_state->deleted[kind].append({id, stamp});
        m_state->stamps.insert(kind == QLatin1String("tasks") ? QStringLiteral("lastdelete_task")
                                                              : QStringLiteral("lastdelete_note"),
                               stamp);
    } else {
        // Folders and contexts have no deletion list, so a client notices only the moved edit
        // stamp and has to fetch the list again.
        m_state->stamps.insert(State::editKey(kind), stamp);
    }
}

QList<QJsonObject> FakeToodledo::items(const QString &kind) const
{
    std::lock_guard lock(m_state->mutex);
    // A snapshot: later requests do not change the returned list.
    return m_state->items.value(kind);
}

void FakeToodledo::injectError(const QString &path, int errorCode, int status, int times)
{
    std::lock_guard lock(m_state->mutex);
    // The path is written as in the contract table, for example "tasks/get.php". The error body is
    // built now, in the same form as the service's own errors.
    m_state->injections.append({path, errorAnswer(errorCode, QStringLiteral("Injected error"), status), times});
}

void FakeToodledo::injectBody(const QString &path, const QByteArray &body, int times)
{
    std::lock_guard lock(m_state->mutex);
    // The body is passed on as given and need not be valid JSON, which lets a test try out a
    // client's handling of broken answers.
    m_state->injections.append({path, FakeHttpServer::json(body), times});
}

QList<FakeToodledo::Request> FakeToodledo::apiRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

QStringList FakeToodledo::contractRefusals() const
{
    std::lock_guard lock(m_state->mutex);
    // Holds the path of each request that broke the form contract and an entry for each over-long
    // item; an empty list means that neither has happened.
    return m_state->refusals;
}

QStringList FakeToodledo::apiPaths() const
{
    QStringList out;
    // Takes no lock here, because apiRequests() does so itself and returns a copy; holding the
    // mutex around that call would hang.
    for (const Request &r : apiRequests())
        out << r.path;
    return out;
}

} // namespace km::test
