/*
 * Serves the Tasks paths from the JSON objects that FakeGoogleApi keeps in its resource
 * collections, one collection for the task lists and one per list for its tasks. Requests reach
 * State::answer through the extension set in the constructor, while the test's own calls change
 * the same collections inside withResources; both use the same State helpers for placing, stamping
 * and deleting. Deleted tasks stay stored with a flag. Sibling order lives in each task's
 * "position" text, whereas listings follow storage order. State's mutex covers just the request
 * log and the stuck page token.
 */
#include "peers/FakeGoogleTasks.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <mutex>

namespace km::test
{
namespace
{

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1StringView(key)).toString();
}

FakeGoogleApi::ApiReply error(int status, const char *reason, const char *message)
{
    return {status, {}, QString::fromLatin1(reason), QString::fromLatin1(message)};
}

QString tasksPath(const QString &tasklistId)
{
    return QStringLiteral("/tasks/v1/lists/") + tasklistId + QStringLiteral("/tasks");
}

// Returns a pointer into the list, or nullptr when no object has the id; on a duplicate the first
// match wins. The pointer must not be used after the list is appended to or has entries removed.
QJsonObject *find(QList<QJsonObject> &list, const QString &id)
{
    for (QJsonObject &o : list)
        if (str(o, "id") == id)
            return &o;
    return nullptr;
}

// Text that fits neither format, empty text included, gives an invalid QDateTime, which listTasks
// takes as no updatedMin and fromBody as no due date.
QDateTime parseTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
}

// Padding to 20 digits, the length of the largest quint64, makes text order equal number order,
// which siblings() relies on when it sorts: 5 becomes "00000000000000000005" and comes before 40.
QString position(quint64 n)
{
    return QStringLiteral("%1").arg(n, 20, 10, QLatin1Char('0'));
}

bool live(const QJsonObject &t)
{
    return !t.value(QStringLiteral("deleted")).toBool();
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(22);
}

} // namespace

// Shared by FakeGoogleTasks and the extension it installs. The mutex guards lines and
// stuckTaskPageToken; tasks and lists are not held here but in the Resources passed in.
struct FakeGoogleTasks::State {
    mutable std::mutex mutex;
    QStringList lines;
    // Upper bound for positions; 10^19 still fits a quint64. The first task of an empty list lands
    // in the middle, at 5 * 10^18, and the next one put before it at 2.5 * 10^18.
    quint64 space = 10000000000000000000ULL;
    QString stuckTaskPageToken;

    // Marks a write. The updatedMin filter compares "updated", so a change made without this call
    // stays invisible to a client that syncs by time.
    void touch(FakeGoogleApi::Resources &res, QJsonObject &t)
    {
        t.insert(QStringLiteral("etag"), res.newEtag());
        t.insert(QStringLiteral("updated"), res.now());
    }
    void touchList(FakeGoogleApi::Resources &res, const QString &listId)
    {
        if (QJsonObject *l = find(res.collection(kTasklists), listId)) {
            l->insert(QStringLiteral("etag"), res.newEtag());
            l->insert(QStringLiteral("updated"), res.now());
        }
    }

    // The live siblings under parent (empty: top level) by position, leaving out one task.
    QList<QJsonObject *> siblings(QList<QJsonObject> &tasks, const QString &parent, const QString &except = {})
    {
        QList<QJsonObject *> out;
        // Deleted tasks keep their position but are not counted, so their place can be taken
        // again. A missing "parent" reads as empty text and so matches the top level.
        for (QJsonObject &t : tasks)
            if (live(t) && str(t, "parent") == parent && str(t, "id") != except)
                out.append(&t);
        std::sort(out.begin(), out.end(),
                  [](const QJsonObject *a, const QJsonObject *b) { return str(*a, "position") < str(*b, "position"); });
        return out;
    }

    // Puts the task under parent after previous (empty: first), renumbering the siblings when no gap is left.
    void place(FakeGoogleApi::Resources &res, QList<QJsonObject> &tasks, const QString &id, const QString &parent,
               const QString &previous)
    {
        // The task must already be stored, as the lookup further down is not tested for nullptr.
        // It is left out of the siblings so that its old position does not count as a neighbour. A
        // previous that is not found leaves the index at 0, the first place, so callers that must
        // refuse it use checkPrevious beforehand. Only renumbered siblings are touched here;
        // stamping the task itself is up to the caller.
        QList<QJsonObject *> sibs = siblings(tasks, parent, id);
        int at = 0;
        if (!previous.isEmpty())
            for (int i = 0; i < sibs.size(); ++i)
                if (str(*sibs[i], "id") == previous)
                    at = i + 1;
        // Reads the positions on both sides of index at, with 0 and space standing in for a
        // missing neighbour. A free number exists only when they are more than 1 apart: between 3
        // and 5 there is 4, between 3 and 4 nothing.
        auto gap = [&](quint64 &lo, quint64 &hi) {
            lo = at > 0 ? str(*sibs[at - 1], "position").toULongLong() : 0;
            hi = at < sibs.size() ? str(*sibs[at], "position").toULongLong() : space;
            return hi > lo + 1;
        };
        quint64 lo = 0, hi = 0;
        if (!gap(lo, hi)) {
            // Spreads the siblings evenly and skips one slot for the task. With space 12 and
            // siblings at 1, 3 and 6, a task going first finds no number between 0 and 1; step is
            // 12 / 5 = 2, the siblings move to 4, 6 and 8, and the task gets 2.
            const quint64 step = space / quint64(sibs.size() + 2);
            for (int i = 0; i < sibs.size(); ++i) {
                sibs[i]->insert(QStringLiteral("position"), position(step * quint64(i + (i >= at ? 2 : 1))));
                // A renumbered sibling has changed for clients as well, so an updatedMin listing
                // has to report it.
                touch(res, *sibs[i]);
            }
            gap(lo, hi);
        }
        QJsonObject *t = find(tasks, id);
        t->insert(QStringLiteral("position"), position(lo + (hi - lo) / 2));
        // Top-level tasks carry no "parent" key at all, rather than an empty one.
        if (parent.isEmpty())
            t->remove(QStringLiteral("parent"));
        else
            t->insert(QStringLiteral("parent"), parent);
    }

    std::optional<FakeGoogleApi::ApiReply> answer(const FakeGoogleApi::ApiRequest &r, FakeGoogleApi::Resources &res)
    {
        if (!r.path.startsWith(QStringLiteral("/tasks/v1/")))
            return std::nullopt;
        {
            // The block releases the lock before a listing is made, because listTasks locks the
            // same non-recursive mutex. The line is logged before the request is judged, so
            // refused requests are counted too.
            std::lock_guard lock(mutex);
            const QString query = r.query.toString(QUrl::FullyDecoded);
            lines << QString::fromLatin1(r.method) + u' ' + r.path + (query.isEmpty() ? QString() : u'?' + query);
        }
        // A missing or malformed body parses to an empty object and so acts as a request without
        // fields.
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (r.path == kTasklists) {
            if (r.method == "GET")
                return page(res.collection(kTasklists), r, kDefaultListPageSize, 1000);
            if (r.method == "POST") {
                QJsonObject l{{QStringLiteral("kind"), QStringLiteral("tasks#taskList")},
                              {QStringLiteral("id"), newId()},
                              {QStringLiteral("title"), str(body, "title")}};
                touch(res, l);
                res.collection(kTasklists).append(l);
                return FakeGoogleApi::ApiReply{200, l, {}, {}};
            }
        }
        // A method other than GET or POST on the bare collection path matches neither this prefix
        // nor the one for tasks, so it ends in an empty optional instead of a 404.
        if (r.path.startsWith(kTasklists + u'/')) {
            const QString id = r.path.mid(kTasklists.size() + 1);
            QJsonObject *l = find(res.collection(kTasklists), id);
            if (!l)
                return error(404, "notFound", "Not Found");
            if (r.method == "GET")
                return FakeGoogleApi::ApiReply{200, *l, {}, {}};
            if (r.method == "PATCH" || r.method == "PUT") {
                // PATCH and PUT act alike: a body without a title keeps the old one, yet the list
                // still gets a new etag.
                if (body.contains(QStringLiteral("title")))
                    l->insert(QStringLiteral("title"), str(body, "title"));
                touch(res, *l);
                return FakeGoogleApi::ApiReply{200, *l, {}, {}};
            }
            if (r.method == "DELETE") {
                res.collection(kTasklists).removeIf([&](const QJsonObject &o) { return str(o, "id") == id; });
                // The tasks sit in a collection of their own, so removing only the list entry
                // would leave them to a later list made with the same id.
                res.collection(tasksPath(id)).clear();
                return FakeGoogleApi::ApiReply{204, {}, {}, {}};
            }
        }
        const QString listsPrefix = QStringLiteral("/tasks/v1/lists/");
        if (!r.path.startsWith(listsPrefix))
            return std::nullopt;
        // "/tasks/v1/lists/L/tasks/T/move" splits into L, tasks, T and move: two parts address the
        // collection, three a task, four an action on it.
        const QStringList parts = r.path.mid(listsPrefix.size()).split(u'/');
        if (parts.size() < 2 || parts[1] != QLatin1String("tasks"))
            return error(404, "notFound", "Not Found");
        const QString listId = parts[0];
        if (!find(res.collection(kTasklists), listId))
            return error(404, "notFound", "Not Found");
        QList<QJsonObject> &tasks = res.collection(tasksPath(listId));
        // Placement comes from the query alone; fromBody drops a "parent" sent in the body.
        const QString parentParam = r.query.queryItemValue(QStringLiteral("parent"), QUrl::FullyDecoded);
        const QString previousParam = r.query.queryItemValue(QStringLiteral("previous"), QUrl::FullyDecoded);
        if (parts.size() == 2 && r.method == "GET")
            return listTasks(tasks, r);
        if (parts.size() == 2 && r.method == "POST") {
            if (!parentParam.isEmpty() && !find(tasks, parentParam))
                return error(404, "notFound", "Not Found");
            QJsonObject t = fromBody(body);
            const QString id = newId();
            t.insert(QStringLiteral("id"), id);
            touch(res, t);
            // place needs the task stored, so it is appended first. When previous is refused,
            // removeLast takes back exactly this task and the list keeps its etag.
            tasks.append(t);
            if (!checkPrevious(tasks, parentParam, previousParam, id)) {
                tasks.removeLast();
                return error(400, "invalid", "Invalid Value");
            }
            place(res, tasks, id, parentParam, previousParam);
            touchList(res, listId);
            return FakeGoogleApi::ApiReply{200, *find(tasks, id), {}, {}};
        }
        if (parts.size() < 3)
            return error(404, "notFound", "Not Found");
        const QString id = parts[2];
        // Deleted tasks are still found here: GET returns them, a move or a patch answers 404 and
        // a second delete 410.
        QJsonObject *t = find(tasks, id);
        if (!t)
            return error(404, "notFound", "Not Found");
        if (parts.size() == 4 && parts[3] == QLatin1String("move") && r.method == "POST") {
            if (!live(*t))
                return error(404, "notFound", "Not Found");
            if (!parentParam.isEmpty()) {
                const QJsonObject *p = find(tasks, parentParam);
                // A task moved under itself or one of its own subtasks would close a loop of
                // parent links, cut off from the top level where outline starts.
                if (!p || !live(*p) || parentParam == id || isBelow(tasks, parentParam, id))
                    return error(400, "invalid", "Invalid Value");
            }
            if (!checkPrevious(tasks, parentParam, previousParam, id))
                return error(400, "invalid", "Invalid Value");
            // Subtasks follow without a write of their own, since they name their parent by id.
            place(res, tasks, id, parentParam, previousParam);
            t = find(tasks, id);
            touch(res, *t);
            touchList(res, listId);
            return FakeGoogleApi::ApiReply{200, *t, {}, {}};
        }
        if (parts.size() != 3)
            return error(404, "notFound", "Not Found");
        if (r.method == "GET")
            return FakeGoogleApi::ApiReply{200, *t, {}, {}};
        if (r.method == "PATCH" || r.method == "PUT") {
            if (!live(*t))
                return error(404, "notFound", "Not Found");
            // Nulls are let through so that they can remove a field. Fields that fromBody drops,
            // such as "id" or "position", cannot be changed this way. PUT merges just as PATCH
            // does.
            const QJsonObject patch = fromBody(body, true);
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                if (it.value().isNull())
                    t->remove(it.key());
                else
                    t->insert(it.key(), it.value());
            }
            // Keeps "completed" in step with the status: reopening drops the time, and completing
            // without one takes the server's now. A time sent along with the completed status
            // stays.
            if (str(*t, "status") == QLatin1String("needsAction"))
                t->remove(QStringLiteral("completed"));
            else if (str(*t, "status") == QLatin1String("completed") && !t->contains(QStringLiteral("completed")))
                t->insert(QStringLiteral("completed"), res.now());
            touch(res, *t);
            touchList(res, listId);
            return FakeGoogleApi::ApiReply{200, *t, {}, {}};
        }
        if (r.method == "DELETE") {
            if (!live(*t))
                return error(410, "deleted", "Resource has been deleted");
            markDeleted(res, tasks, id);
            touchList(res, listId);
            return FakeGoogleApi::ApiReply{204, {}, {}, {}};
        }
        return error(404, "notFound", "Not Found");
    }

    static bool isBelow(QList<QJsonObject> &tasks, QString candidate, const QString &ancestor)
    {
        // Climbs the parent links from candidate. With A over B over C, moving A under C climbs
        // from C to B to A and gives true. The candidate itself is not compared with ancestor at
        // the start, so the move tests that case separately. The guard ends the climb if the links
        // form a loop, which fields merged by changeTask could create.
        for (int guard = 0; guard < 1000 && !candidate.isEmpty(); ++guard) {
            const QJsonObject *c = find(tasks, candidate);
            if (!c)
                return false;
            candidate = str(*c, "parent");
            if (candidate == ancestor)
                return true;
        }
        return false;
    }

    bool checkPrevious(QList<QJsonObject> &tasks, const QString &parent, const QString &previous, const QString &self)
    {
        if (previous.isEmpty())
            return true;
        // For a top-level move both parents read as empty text, so the comparison holds there too.
        const QJsonObject *p = find(tasks, previous);
        return p && live(*p) && previous != self && str(*p, "parent") == parent;
    }

    void markDeleted(FakeGoogleApi::Resources &res, QList<QJsonObject> &tasks, const QString &id)
    {
        // The flag is set before the subtasks are visited and only live ones are collected, so the
        // recursion ends even on looped parent links, and subtasks deleted earlier keep their
        // "updated".
        if (QJsonObject *t = find(tasks, id)) {
            t->insert(QStringLiteral("deleted"), true);
            touch(res, *t);
        }
        QStringList children;
        for (const QJsonObject &c : tasks)
            if (str(c, "parent") == id && live(c))
                children << str(c, "id");
        for (const QString &c : children)
            markDeleted(res, tasks, c);
    }

    // The writable fields of a body; "due" keeps its date only.
    static QJsonObject fromBody(const QJsonObject &body, bool keepNulls = false)
    {
        // keepNulls marks a patch: nulls survive as orders to remove a field, and kind, status and
        // title get no defaults, which would overwrite stored values.
        QJsonObject t;
        if (!keepNulls)
            t.insert(QStringLiteral("kind"), QStringLiteral("tasks#task"));
        for (const char *key : {"title", "notes", "status", "due", "completed"}) {
            const QJsonValue v = body.value(QLatin1StringView(key));
            if (v.isUndefined() || (v.isNull() && !keepNulls))
                continue;
            if (QLatin1StringView(key) == QLatin1StringView("due") && v.isString()) {
                const QDateTime d = parseTime(v.toString());
                // The date is taken in UTC, so 23:30 at offset -02:00 is 01:30 of the next day and
                // that next day is stored, at midnight. Text that is no date turns into null,
                // which in a patch removes the field.
                t.insert(QStringLiteral("due"), d.isValid() ? d.toUTC().date().toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z")
                                                            : QJsonValue(QJsonValue::Null));
            } else {
                t.insert(QLatin1StringView(key), v);
            }
        }
        if (!keepNulls && !t.contains(QStringLiteral("status")))
            t.insert(QStringLiteral("status"), QStringLiteral("needsAction"));
        if (!keepNulls && !t.contains(QStringLiteral("title")))
            t.insert(QStringLiteral("title"), QString());
        return t;
    }

    FakeGoogleApi::ApiReply page(const QList<QJsonObject> &all, const FakeGoogleApi::ApiRequest &r, int defaultSize,
                                 int maximum)
    {
        // toInt() gives 0 for a missing or non-numeric value, so these take the default, as
        // negative ones do; larger values are cut to the maximum.
        int size = r.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        size = size > 0 ? std::min(size, maximum) : defaultSize;
        const QString token = r.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
        // A token is "p" and the offset of the next item. 45 items in pages of 20 give p20, then
        // p40; the third page holds 5 and has no token, as 60 is past the end.
        const int from = token.startsWith(QStringLiteral("p")) ? token.mid(1).toInt() : 0;
        QJsonArray items;
        for (int i = from; i < all.size() && i < from + size; ++i)
            items.append(all[i]);
        QJsonObject out{{QStringLiteral("kind"), QStringLiteral("tasks#taskLists")},
                        {QStringLiteral("etag"), QStringLiteral("\"list\"")},
                        {QStringLiteral("items"), items}};
        if (from + size < all.size())
            out.insert(QStringLiteral("nextPageToken"), QStringLiteral("p%1").arg(from + size));
        return {200, out, {}, {}};
    }

    FakeGoogleApi::ApiReply listTasks(const QList<QJsonObject> &tasks, const FakeGoogleApi::ApiRequest &r)
    {
        // An absent or empty parameter takes the fallback; of the values given, only the exact
        // text "true" switches the flag on.
        auto flag = [&](const char *name, bool fallback) {
            const QString v = r.query.queryItemValue(QLatin1StringView(name));
            return v.isEmpty() ? fallback : v == QLatin1String("true");
        };
        const bool showDeleted = flag("showDeleted", false);
        const bool showCompleted = flag("showCompleted", true);
        const bool showHidden = flag("showHidden", false);
        const QDateTime updatedMin = parseTime(r.query.queryItemValue(QStringLiteral("updatedMin"), QUrl::FullyDecoded));
        QList<QJsonObject> shown;
        // Filtering comes before paging, so maxResults counts shown tasks only. Each filter can
        // drop a task by itself: one both completed and deleted needs showDeleted and
        // showCompleted.
        for (const QJsonObject &t : tasks) {
            if (!live(t) && !showDeleted)
                continue;
            if (str(t, "status") == QLatin1String("completed") && !showCompleted)
                continue;
            // fromBody does not copy "hidden", so inserts and patches cannot set it; a test can
            // with changeTask.
            if (t.value(QStringLiteral("hidden")).toBool() && !showHidden)
                continue;
            if (updatedMin.isValid() && parseTime(str(t, "updated")) < updatedMin)
                continue;
            shown.append(t);
        }
        FakeGoogleApi::ApiReply reply = page(shown, r, kDefaultTaskPageSize, kMaximumTaskPageSize);
        // page() has filled in the kind for task lists, which would be wrong for tasks.
        reply.body.insert(QStringLiteral("kind"), QStringLiteral("tasks#tasks"));
        std::lock_guard lock(mutex);
        // Replaces the real token and adds one to the last page as well, so a client that follows
        // tokens never reaches an end.
        if (!stuckTaskPageToken.isEmpty())
            reply.body.insert(QStringLiteral("nextPageToken"), stuckTaskPageToken);
        return reply;
    }
};

FakeGoogleTasks::FakeGoogleTasks(LoopbackHttpServer::Mode mode) : m_api(mode), m_state(std::make_shared<State>())
{
    // The lambda holds the shared_ptr and not this, so State lives at least as long as the
    // extension.
    std::shared_ptr<State> state = m_state;
    m_api.setExtension(
        [state](const FakeGoogleApi::ApiRequest &r, FakeGoogleApi::Resources &res) { return state->answer(r, res); });
}

FakeGoogleTasks::~FakeGoogleTasks()
{
    // Members are destroyed in reverse order, m_state before m_api, so the extension is dropped
    // while both still exist.
    m_api.setExtension(nullptr);
}

// Like the other direct calls below, this writes without passing through answer, so it adds
// nothing to requestLines().
QString FakeGoogleTasks::addTasklist(const QString &title, const QString &id)
{
    const QString made = id.isEmpty() ? newId() : id;
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QJsonObject l{{QStringLiteral("kind"), QStringLiteral("tasks#taskList")},
                      {QStringLiteral("id"), made},
                      {QStringLiteral("title"), title}};
        m_state->touch(res, l);
        res.collection(kTasklists).append(l);
    });
    return made;
}

QString FakeGoogleTasks::addTask(const QString &tasklistId, const QJsonObject &task, const QString &parent,
                                 const QString &previous)
{
    QString id = str(task, "id");
    if (id.isEmpty())
        id = newId();
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QList<QJsonObject> &tasks = res.collection(tasksPath(tasklistId));
        // "id" and "deleted" are carried over by hand because fromBody drops them; a "parent" or
        // "position" in the resource gives way to the arguments. There is no checkPrevious here,
        // so a previous that does not match puts the task first.
        QJsonObject t = State::fromBody(task);
        t.insert(QStringLiteral("id"), id);
        if (task.value(QStringLiteral("deleted")).toBool())
            t.insert(QStringLiteral("deleted"), true);
        m_state->touch(res, t);
        tasks.append(t);
        m_state->place(res, tasks, id, parent, previous);
        m_state->touchList(res, tasklistId);
    });
    return id;
}

void FakeGoogleTasks::changeTask(const QString &tasklistId, const QString &taskId, const QJsonObject &fields)
{
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QList<QJsonObject> &tasks = res.collection(tasksPath(tasklistId));
        if (QJsonObject *t = find(tasks, taskId)) {
            // Merged raw, unlike a PATCH: a null is stored as null, and fields such as "hidden" or
            // "parent" can be set. touch runs afterwards, so an "etag" or "updated" among the
            // fields does not last.
            for (auto it = fields.begin(); it != fields.end(); ++it)
                t->insert(it.key(), it.value());
            m_state->touch(res, *t);
            m_state->touchList(res, tasklistId);
        }
    });
}

bool FakeGoogleTasks::moveTask(const QString &tasklistId, const QString &taskId, const QString &parent,
                               const QString &previous)
{
    bool ok = false;
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QList<QJsonObject> &tasks = res.collection(tasksPath(tasklistId));
        QJsonObject *t = find(tasks, taskId);
        // The return leaves only the lambda, with ok still false and nothing changed.
        if (!t || !m_state->checkPrevious(tasks, parent, previous, taskId))
            return;
        m_state->place(res, tasks, taskId, parent, previous);
        m_state->touch(res, *find(tasks, taskId));
        m_state->touchList(res, tasklistId);
        ok = true;
    });
    return ok;
}

bool FakeGoogleTasks::deleteTask(const QString &tasklistId, const QString &taskId)
{
    bool ok = false;
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        QList<QJsonObject> &tasks = res.collection(tasksPath(tasklistId));
        QJsonObject *t = find(tasks, taskId);
        // False covers both cases that the API tells apart, 404 for an unknown task and 410 for
        // one already deleted.
        if (!t || !live(*t))
            return;
        m_state->markDeleted(res, tasks, taskId);
        m_state->touchList(res, tasklistId);
        ok = true;
    });
    return ok;
}

void FakeGoogleTasks::removeTasklist(const QString &tasklistId)
{
    m_api.withResources([&](FakeGoogleApi::Resources &res) {
        res.collection(kTasklists).removeIf([&](const QJsonObject &o) { return str(o, "id") == tasklistId; });
        res.collection(tasksPath(tasklistId)).clear();
    });
}

QList<QJsonObject> FakeGoogleTasks::tasklists() const
{
    QList<QJsonObject> out;
    // The cast lets a const method call withResources; the lambda only copies the collection, so
    // the caller gets a snapshot that later writes do not change.
    const_cast<FakeGoogleApi &>(m_api).withResources([&](FakeGoogleApi::Resources &res) { out = res.collection(kTasklists); });
    return out;
}

QJsonObject FakeGoogleTasks::tasklist(const QString &id) const
{
    for (const QJsonObject &l : tasklists())
        if (str(l, "id") == id)
            return l;
    return {};
}

QList<QJsonObject> FakeGoogleTasks::tasks(const QString &tasklistId) const
{
    QList<QJsonObject> out;
    const_cast<FakeGoogleApi &>(m_api).withResources(
        [&](FakeGoogleApi::Resources &res) { out = res.collection(tasksPath(tasklistId)); });
    return out;
}

QJsonObject FakeGoogleTasks::task(const QString &tasklistId, const QString &taskId) const
{
    for (const QJsonObject &t : tasks(tasklistId))
        if (str(t, "id") == taskId)
            return t;
    return {};
}

QStringList FakeGoogleTasks::outline(const QString &tasklistId) const
{
    // siblings() returns pointers into this copy, so it must stay unchanged during the walk. A
    // deleted task is never entered, which hides everything below it too. walk is a std::function
    // so that it can call itself by name.
    QList<QJsonObject> all = tasks(tasklistId);
    QStringList out;
    std::function<void(const QString &, int)> walk = [&](const QString &parent, int depth) {
        for (QJsonObject *t : m_state->siblings(all, parent)) {
            out << QString(depth * 2, u' ') + str(*t, "title");
            walk(str(*t, "id"), depth + 1);
        }
    };
    walk(QString(), 0);
    return out;
}

void FakeGoogleTasks::setStuckTaskPageToken(const QString &token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->stuckTaskPageToken = token;
}

void FakeGoogleTasks::setPositionSpace(quint64 space)
{
    // Existing positions stay until a placement renumbers them. With space 4 in an empty list,
    // tasks that each go first get 2, then 1; the third finds no gap, moves the others to 2 and 3
    // and takes 1.
    m_state->space = std::max<quint64>(space, 4);
}

QStringList FakeGoogleTasks::requestLines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

int FakeGoogleTasks::requestCount(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    // A plain prefix match, so the path of a list's tasks also counts requests for single tasks
    // and moves below it.
    for (const QString &line : requestLines())
        if (line.startsWith(QString::fromLatin1(method) + u' ' + pathPrefix))
            ++n;
    return n;
}

} // namespace km::test
