// Fetching objects, their IDs and counts: the request translated to one SQL statement (its plan kept
// per connection), in-memory filtering of what SQL cannot express, pending changes, sorting, paging
// and the prefetching of relationship key paths.
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/ValueKind.h"
#include "platform/objectstore/FetchPlanKey.h"
#include "platform/objectstore/FetchSupport.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSqlSchema.h"
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlFunctions.h"
#include "platform/predicate/SqlTranslator.h"

#include <QCollator>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace km::ostore {

namespace {

bool kindMatches(const ManagedObject *o, const EntityDesc *e, bool sub)
{
    return sub ? o->entity()->isKindOf(e) : o->entity() == e;
}

int compareForSort(const QVariant &a, const QVariant &b, Comparator c)
{
    const bool na = pred::isNil(a), nb = pred::isNil(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);   // nil first, as SQLite orders NULL
    if (c == Comparator::LocalizedCaseInsensitive && a.metaType().id() == QMetaType::QString
        && b.metaType().id() == QMetaType::QString) {
        thread_local QCollator collator = [] {
            QCollator k;
            k.setCaseSensitivity(Qt::CaseInsensitive);
            return k;
        }();
        return collator.compare(a.toString(), b.toString());
    }
    const int opts = c == Comparator::Compare ? 0 : pred::CaseInsensitive;
    return pred::compareValues(a, b, opts).value_or(0);
}

} // namespace

namespace fetch {

bool andsIn(const pred::Predicate &p, const pred::Predicate &made)
{
    if (p == made)
        return true;
    if (p.isCompound() && p.compoundType() == pred::Predicate::CompoundType::And)
        for (const pred::Predicate &sub : p.subpredicates())
            if (andsIn(sub, made))
                return true;
    return false;
}

QString storedRowBoundsSql(const FetchRequest &req, const EntityDesc *entity, const Coordinator &coordinator,
                           pred::SqlTranslator &t, QVariantList *binds)
{
    const auto &bounds = req.storedRowBounds;
    if (!bounds || bounds->impliedBy.isNull() || !andsIn(req.predicate, bounds->impliedBy))
        return {};
    QString sql;
    for (const QString &name : bounds->setToOneKeys) {
        const RelationshipDesc *r = entity->relationship(name);
        if (!r || r->toMany || coordinator.schema()->mapping(r).storage != RelStorage::ForeignKey)
            continue;
        // Any stored key is an integer, so the range leaves out only the rows without one (two
        // bounds: the planner thinks a one-sided range too wide to prefer it).
        sql += QStringLiteral(" AND t0.%1 >= ? AND t0.%1 <= ?").arg(coordinator.schema()->mapping(r).column);
        binds->append(qlonglong(std::numeric_limits<qint64>::min()));
        binds->append(qlonglong(std::numeric_limits<qint64>::max()));
    }
    if (bounds->spanStart.isEmpty() || !coordinator.keepsSpans())
        return sql;
    const QString table = Schema::keptSpanTable(entity->root(), bounds->spanStart);
    const auto column = table.isEmpty() ? std::nullopt : t.columnForKeyPath(bounds->spanStart);
    if (!column)
        return sql;
    QStringList window;
    if (bounds->from.isValid()) {
        window << QStringLiteral("%1 >= ? - (SELECT longest FROM %2)").arg(*column, table);
        binds->append(bounds->from);
    }
    if (bounds->to.isValid()) {
        window << QStringLiteral("%1 <= ?").arg(*column);
        binds->append(bounds->to);
    }
    if (window.isEmpty())
        return sql;
    // Rows the span leaves out come through the entity column's index (as a range: the planner
    // takes an equality on it for a large part of the table).
    QStringList branches{window.join(QStringLiteral(" AND "))};
    const QList<int> fetched = coordinator.schema()->entityNumbersOf(entity, req.includesSubentities);
    for (int n : coordinator.schema()->keptSpanApartNumbers(entity->root(), bounds->spanStart)) {
        if (!fetched.contains(n))
            continue;
        branches << QStringLiteral("t0._ent >= ? AND t0._ent <= ?");
        binds->append(n);
        binds->append(n);
    }
    return sql + QStringLiteral(" AND (%1)").arg(branches.join(QStringLiteral(" OR ")));
}

} // namespace fetch

// What a fetch of objects sends to SQLite: the statement, its values, and what SQL already did.
struct FetchPlan {
    QString sql;
    QVariantList binds;
    bool exact = true, sortedInSql = false, pagedInSql = false, withRows = false, tree = false, keyOrderHere = false;
    qsizetype rows = 0;   // how many rows it read the last time: room is made for as many
};

// The plans of the fetches a connection ran, by FetchPlanKey: requests are rebuilt with the same
// conditions (and mostly the same values) on every load; the translation is the same then.
struct FetchPlanMemo {
    static constexpr qsizetype kPlans = 32;
    QHash<QByteArray, FetchPlan> plans;
};

// ---------------------------------------------------------------------------------------------------

struct FetchRunner {
    Context *ctx;
    const FetchRequest &req;
    km::Error err;
    const EntityDesc *entity = nullptr;
    ObjectList fetched;   // the objects of the query's rows, when it read them

    bool fail(const km::Error &e)
    {
        err = e;
        return false;
    }

    // The pending entries of the fetched entities, of the lists asked for, in list order.
    QList<Context::PendingEntry> pendingEntries(bool updated, bool inserted, bool deleted) const
    {
        QList<const EntityDesc *> entities{entity};
        if (req.includesSubentities)
            entities += entity->subEntities(true);
        QList<Context::PendingEntry> entries;
        for (const EntityDesc *e : entities)
            for (const Context::PendingEntry &p : ctx->pendingByEntity().value(e))
                if ((p.list == 0 && updated) || (p.list == 1 && inserted) || (p.list == 2 && deleted))
                    entries.append(p);
        std::sort(entries.begin(), entries.end(), [](const Context::PendingEntry &a, const Context::PendingEntry &b) {
                return a.list != b.list ? a.list < b.list : a.position < b.position;
            });
        return entries;
    }

    // Objects with unsaved changes that the fetch must see instead of their rows.
    bool pendingRelevant() const
    {
        if (!req.includesPendingChanges)
            return false;
        for (const Context::PendingEntry &p : pendingEntries(true, true, true))
            if (p.object->context() == ctx && p.object->hasChanges() &&
                kindMatches(p.object, entity, req.includesSubentities))
                return true;
        return false;
    }

    bool matches(ManagedObject *o, const pred::Predicate &p) const
    {
        return p.isNull() || p.evaluate(fetch::asObject(o));
    }

    // Translates the request to the statement queryIds runs.
    bool planQuery(bool wantPaging, FetchPlan *plan)
    {
        const Schema *schema = ctx->m_coordinator->schema();
        StoreSqlSchema sqlSchema(*schema, ctx->m_coordinator->storeUuid());
        pred::SqlTranslator t(sqlSchema, entity->name());
        if (!req.predicate.isNull() && !t.addPredicate(req.predicate))
            return fail(t.error());
        // In a table of several entities the entity test is kept off the entity-column index ("+"):
        // without statistics the planner takes an equality on it over any range, and walks every row
        // of the entity instead of the few a date or key index finds.
        const bool sharedTable = !entity->root()->subEntities().isEmpty();
        if (!sharedTable)
            t.restrictToEntity(req.includesSubentities);
        QVariantList binds = t.binds();
        const QString where = (sharedTable ? QStringLiteral("(%1) AND +t0._ent IN (%2)")
                                                 .arg(t.whereClause(), schema->entityNumberList(entity, req.includesSubentities))
                                           : t.whereClause())
                              + fetch::storedRowBoundsSql(req, entity, *ctx->m_coordinator, t, &binds);
        QStringList order;
        bool sortable = true;
        for (const SortDescriptor &sd : req.sortDescriptors) {
            const auto col = t.columnForKeyPath(sd.keyPath);
            if (!col) {
                sortable = false;
                break;
            }
            order.append(*col + fetch::collationFor(sd.comparator) + (sd.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        if (!t.error().isNull() && sortable)
            return fail(t.error());
        plan->exact = t.isExact();
        plan->sortedInSql = sortable;
        // Objects that will be fired anyway (wanted whole, filtered in memory, or prefetched from
        // with nothing cut in memory) come with their rows: no second query. With sub-entities the
        // row holds the columns of all of them.
        // (Not when refetched objects are refreshed: a fault read here would be refreshed as well.)
        const bool inMemoryPaging = req.fetchLimit > 0 || req.fetchOffset > 0;
        plan->withRows = !req.returnsObjectsAsFaults
                         || (!req.shouldRefreshRefetchedObjects
                             && (!plan->exact || (!req.relationshipKeyPathsForPrefetching.isEmpty() && !inMemoryPaging)));
        plan->tree = req.includesSubentities && !entity->subEntities().isEmpty();
        const EntityLayout &layout = schema->layout(entity);
        QString sql = QStringLiteral("SELECT t0._pk, t0._ent%1 FROM %2 WHERE %3")
                          .arg(plan->withRows ? QStringLiteral(", ") + (plan->tree ? layout.treeRowColumns : layout.rowColumns)
                                              : QString(),
                               t.fromClause(), where);
        plan->pagedInSql = wantPaging && sortable && plan->exact && (req.fetchLimit > 0 || req.fetchOffset > 0);
        // Rows in key order alone are sorted here, after the steps: SQLite's sorter would copy every
        // selected column of each row into a temporary tree first.
        plan->keyOrderHere = sortable && order.isEmpty() && !plan->pagedInSql;
        if (sortable && !plan->keyOrderHere) {
            order.append(QStringLiteral("t0._pk"));
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        }
        if (plan->pagedInSql) {
            sql += QStringLiteral(" LIMIT ? OFFSET ?");
            binds.append(qlonglong(req.fetchLimit > 0 ? req.fetchLimit : -1));
            binds.append(qlonglong(std::max(0, req.fetchOffset)));
        }
        plan->sql = std::move(sql);
        plan->binds = std::move(binds);
        return true;
    }

    // Runs the SQL part; IDs in row order. sortedInSql/pagedInSql say what SQL already did.
    bool queryIds(QList<ObjectID> *ids, bool wantPaging, bool *exact, pred::Predicate *residual, bool *sortedInSql,
                  bool *pagedInSql)
    {
        const Schema *schema = ctx->m_coordinator->schema();
        SqliteConnection *c = ctx->conn(&err);
        if (!c)
            return false;
        const QString uuid = ctx->m_coordinator->storeUuid();
        fetch::FetchPlanKey key(uuid);
        key.request(req, entity, wantPaging, ctx->m_coordinator->keepsSpans());
        std::shared_ptr<FetchPlanMemo> &memo = c->fetchPlans();
        FetchPlan plan;
        const FetchPlan *known = nullptr;
        if (key.ok && memo) {
            const auto it = memo->plans.constFind(key.view());
            if (it != memo->plans.constEnd())
                known = &*it;
        }
        if (known) {
            plan = *known;
        } else {
            if (!planQuery(wantPaging, &plan))
                return false;
            if (key.ok) {
                if (!memo)
                    memo = std::make_shared<FetchPlanMemo>();
                if (memo->plans.size() >= FetchPlanMemo::kPlans)
                    memo->plans.clear();
                memo->plans.insert(key.copy(), plan);
            }
        }
        *exact = plan.exact;
        *residual = plan.exact ? pred::Predicate() : req.predicate;   // the one predicate translated
        *sortedInSql = plan.sortedInSql;
        *pagedInSql = plan.pagedInSql;
        const bool withRows = plan.withRows, tree = plan.tree;
        const EntityLayout &layout = schema->layout(entity);
        Statement s = c->prepare(plan.sql, &err);
        if (!s.isValid())
            return false;
        pred::bindSqlValues(s.handle(), plan.binds);
        int rc = 0;
        // Which rows' objects were read here, by row from `first` on: their awakeFromFetch follows
        // the loop, in key order when the rows are sorted here.
        std::vector<bool> loadedRows;
        qsizetype loadedCount = 0;
        const qsizetype first = ids->size();
        ids->reserve(first + plan.rows);
        if (withRows) {
            fetched.reserve(first + plan.rows);
            loadedRows.reserve(size_t(plan.rows));
            ctx->m_registered.reserve(plan.rows);
        }
        while (s.step(&rc)) {
            const EntityDesc *e = schema->entityForNumber(int(s.columnInt(1)));
            if (!e)
                continue;
            ids->append(ObjectID::permanent(e, uuid, s.columnInt(0)));
            if (!withRows)
                continue;
            // Kept for run(), which would look each one up again.
            fetched.append(ctx->fault(ids->last(), true));
            ManagedObject *o = fetched.constLast().get();
            loadedRows.push_back(false);
            if (!tree && e != entity)
                continue;
            const QList<int> *positions = nullptr;
            if (tree) {
                const auto p = layout.treePositions.constFind(e);
                if (p == layout.treePositions.constEnd())
                    continue;
                positions = &*p;
            }
            if (o && o->isFault() && o->entity() == e) {
                ctx->loadFault(o, s, 2, positions);
                loadedRows.back() = true;
                ++loadedCount;
            }
        }
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("fetch of %1 failed").arg(entity->name())));
        if (key.ok && memo)
            if (const auto it = memo->plans.find(key.view()); it != memo->plans.end())
                it->rows = ids->size() - first;
        if (plan.keyOrderHere)
            sortByKey(ids, first, withRows, &loadedRows);
        ObjectList loaded;
        loaded.reserve(loadedCount);
        for (size_t k = 0; k < loadedRows.size() && loaded.size() < loadedCount; ++k)
            if (loadedRows[k])
                loaded.append(fetched[first + qsizetype(k)]);
        Context::awakeFromFetch(loaded);
        return true;
    }

    // The rows read from `first` on (their objects, and which were read, by row) in primary-key
    // order. The keys are compared in the list of IDs: the objects themselves are not touched.
    void sortByKey(QList<ObjectID> *ids, qsizetype first, bool withRows, std::vector<bool> *loadedRows)
    {
        const auto byKey = [](const ObjectID &a, const ObjectID &b) { return a.primaryKey() < b.primaryKey(); };
        if (std::is_sorted(ids->begin() + first, ids->end(), byKey))
            return;
        QList<qsizetype> order(ids->size() - first);
        std::iota(order.begin(), order.end(), first);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return byKey(ids->at(a), ids->at(b)); });
        QList<ObjectID> sortedIds;
        sortedIds.reserve(ids->size());
        sortedIds.append(ids->mid(0, first));
        for (qsizetype i : order)
            sortedIds.append(ids->at(i));
        *ids = std::move(sortedIds);
        if (withRows) {
            ObjectList sortedObjects;
            sortedObjects.reserve(fetched.size());
            sortedObjects.append(fetched.mid(0, first));
            std::vector<bool> sortedLoaded;
            sortedLoaded.reserve(loadedRows->size());
            for (qsizetype i : order) {
                sortedObjects.append(fetched[i]);
                sortedLoaded.push_back((*loadedRows)[size_t(i - first)]);
            }
            fetched = std::move(sortedObjects);
            *loadedRows = std::move(sortedLoaded);
        }
    }

    void sortObjects(ObjectList *objects) const
    {
        if (req.sortDescriptors.isEmpty())
            return;
        // Read the keys once per object.
        QList<QPair<QVariantList, ObjectRef<>>> keyed;
        keyed.reserve(objects->size());
        for (const auto &o : *objects) {
            QVariantList keys;
            for (const SortDescriptor &sd : req.sortDescriptors)
                keys.append(o->valueForKeyPath(sd.keyPath));
            keyed.append({keys, o});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            for (qsizetype i = 0; i < req.sortDescriptors.size(); ++i) {
                const SortDescriptor &sd = req.sortDescriptors[i];
                int c = compareForSort(a.first[i], b.first[i], sd.comparator);
                if (!sd.ascending)
                    c = -c;
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        objects->clear();
        for (const auto &k : keyed)
            objects->append(k.second);
    }

    bool run(ObjectList *out)
    {
        if (!ctx->m_coordinator || !ctx->m_coordinator->hasStore())
            return fail(makeError(GenericError, QStringLiteral("no store is open")));
        entity = ctx->m_coordinator->model()->entity(req.entityName);
        if (!entity)
            return fail(makeError(GenericError, QStringLiteral("fetch of unknown entity %1").arg(req.entityName)));
        const bool pending = pendingRelevant();
        QList<ObjectID> ids;
        bool exact = true, sortedInSql = false, pagedInSql = false;
        pred::Predicate residual;
        if (!queryIds(&ids, !pending, &exact, &residual, &sortedInSql, &pagedInSql))
            return false;

        ObjectList objects;
        objects.reserve(ids.size());
        const bool made = fetched.size() == ids.size();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            ObjectRef<> o = made ? fetched[i] : ctx->fault(ids[i]);
            if (!o)
                continue;
            if (req.shouldRefreshRefetchedObjects && !o->isFault())
                ctx->refresh(o.get(), true);
            if (pending && o->hasChanges())
                continue;   // judged below by its current values
            objects.append(std::move(o));
        }
        if (!exact || !req.returnsObjectsAsFaults)
            ctx->fireFaults(objects);
        if (!exact) {
            ObjectList kept;
            for (const auto &o : objects)
                if (!o->isInaccessible() && matches(o.get(), residual))
                    kept.append(o);
            objects = kept;
        }
        if (pending) {
            for (const Context::PendingEntry &p : pendingEntries(true, true, false)) {
                ObjectRef<> o(p.object);
                if (o->context() == ctx && !o->isDeleted() && (o->isUpdated() || o->isInserted())
                    && kindMatches(o.get(), entity, req.includesSubentities) && !objects.contains(o)
                    && matches(o.get(), req.predicate))
                    objects.append(o);
            }
            // Objects touched only through their relationships are in the updated list too.
        }
        if (pending || !sortedInSql)
            sortObjects(&objects);
        if (!pagedInSql) {
            const qsizetype off = std::clamp<qsizetype>(req.fetchOffset, 0, objects.size());
            objects = objects.mid(off, req.fetchLimit > 0 ? req.fetchLimit : -1);
        }
        prefetch(objects, req.relationshipKeyPathsForPrefetching);
        *out = objects;
        return true;
    }

    // Loads relationship paths for all objects, then fires the reached objects in batches. Paths
    // that begin with the same key walk it once. `via`: the relationships that reached the objects.
    void prefetch(const ObjectList &objects, const QStringList &paths, const QSet<const RelationshipDesc *> &via = {})
    {
        // The first keys in the order they first appear, each with the rests of its paths.
        QList<std::pair<QString, QStringList>> groups;
        for (const QString &path : paths) {
            const qsizetype dot = path.indexOf(QLatin1Char('.'));
            const QString key = dot < 0 ? path : path.left(dot);
            auto group = std::find_if(groups.begin(), groups.end(), [&key](const auto &g) { return g.first == key; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {key, {}});
            if (dot >= 0)
                group->second << path.mid(dot + 1);
        }
        for (const auto &[key, rests] : std::as_const(groups)) {
            QSet<const RelationshipDesc *> walked;
            const ObjectList reached = prefetchStep(objects, key, via, &walked);
            if (!rests.isEmpty())
                prefetch(reached, rests, walked);
        }
    }

    // Whether the targets of r from these owners are mostly objects already read: the way back to
    // the objects the owners were reached from, or a relationship within the owners' own table
    // (an event's occurrences begin with the event itself). Their rows are then not read again
    // with the keys; the few targets not read yet are fired after.
    static bool targetsMostlyRead(const RelationshipDesc *r, const QSet<const RelationshipDesc *> &via)
    {
        return (r->inverse && via.contains(r->inverse)) || r->destination->root() == r->entity->root();
    }

    // One key of a path: the objects' rows, the key's relationship of all of them, the reached
    // objects' rows; returns the reached objects (the relationships walked into *walked).
    ObjectList prefetchStep(const ObjectList &level, const QString &key, const QSet<const RelationshipDesc *> &via,
                            QSet<const RelationshipDesc *> *walked)
    {
        // Rows first, then each relationship of all of them in one query.
        ctx->fireFaults(level);
        // The key's relationship per entity, looked up once for the objects of one entity.
        const EntityDesc *lastEntity = nullptr;
        const RelationshipDesc *lastRel = nullptr;
        const auto relationshipOf = [&](const ManagedObject *o) {
            if (o->entity() != lastEntity) {
                lastEntity = o->entity();
                lastRel = lastEntity->relationship(key);
            }
            return lastRel;
        };
        // To-ones kept on the other side (an inverse key) too; a key in the row needs no query.
        QHash<const RelationshipDesc *, QList<ManagedObject *>> batched;
        const RelationshipDesc *listed = nullptr;
        QList<ManagedObject *> *list = nullptr;
        for (const auto &o : level)
            if (const RelationshipDesc *r = relationshipOf(o.get())) {
                if (r != listed) {
                    list = &batched[listed = r];
                    if (list->isEmpty())
                        list->reserve(level.size());
                    walked->insert(r);
                }
                list->append(o.get());
            }
        for (auto it = batched.cbegin(); it != batched.cend(); ++it)
            ctx->loadRelationshipBatch(it.value(), it.key(), !targetsMostlyRead(it.key(), via));
        ObjectList next;
        next.reserve(level.size());
        for (const auto &o : level) {
            const RelationshipDesc *r = relationshipOf(o.get());
            if (!r)
                continue;
            if (r->toMany)
                next.append(o->toMany(r));
            else if (ManagedObject *t = o->toOne(r))
                next.append(ObjectRef<>(t));
        }
        ctx->fireFaults(next);
        return next;
    }
};

ObjectList Context::fetch(const FetchRequest &request, km::Error *error)
{
    checkThread();
    FetchRunner r{this, request, {}, nullptr, {}};
    ObjectList out;
    if (!r.run(&out)) {
        KM_LOG_ERROR(QStringLiteral("fetch failed: %1").arg(r.err.toString()));
        if (error)
            *error = r.err;
        return {};
    }
    return out;
}

void Context::prefetch(const ObjectList &objects, const QStringList &keyPaths)
{
    checkThread();
    ObjectList own;
    own.reserve(objects.size());
    for (const ObjectRef<> &o : objects)
        if (o && o->context() == this)
            own.append(o);
    if (own.isEmpty() || keyPaths.isEmpty() || !m_coordinator || !m_coordinator->hasStore())
        return;
    const FetchRequest none;
    FetchRunner r{this, none, {}, nullptr, {}};
    r.prefetch(own, keyPaths);
}

QList<ObjectID> Context::fetchIDs(const FetchRequest &request, km::Error *error)
{
    const ObjectList objects = fetch(request, error);
    QList<ObjectID> ids;
    ids.reserve(objects.size());
    for (const auto &o : objects)
        ids.append(o->objectID());
    return ids;
}

qint64 Context::count(const FetchRequest &request, km::Error *error)
{
    checkThread();
    FetchRunner r{this, request, {}, nullptr, {}};
    if (!m_coordinator || !m_coordinator->hasStore()) {
        if (error)
            *error = makeError(GenericError, QStringLiteral("no store is open"));
        return -1;
    }
    r.entity = m_coordinator->model()->entity(request.entityName);
    if (r.entity && !r.pendingRelevant()) {
        StoreSqlSchema sqlSchema(*m_coordinator->schema(), m_coordinator->storeUuid());
        pred::SqlTranslator t(sqlSchema, r.entity->name());
        const bool ok = request.predicate.isNull() || t.addPredicate(request.predicate);
        if (ok && t.isExact()) {
            t.restrictToEntity(request.includesSubentities);
            km::Error err;
            QVariantList binds = t.binds();
            const QString window = fetch::storedRowBoundsSql(request, r.entity, *m_coordinator, t, &binds);
            SqliteConnection *c = conn(&err);
            Statement s = c ? c->prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2%3").arg(t.fromClause(), t.whereClause(), window), &err)
                            : Statement();
            if (s.isValid()) {
                pred::bindSqlValues(s.handle(), binds);
                int rc = 0;
                if (s.step(&rc)) {
                    qint64 n = s.columnInt(0) - std::max(0, request.fetchOffset);
                    n = std::max<qint64>(0, n);
                    return request.fetchLimit > 0 ? std::min<qint64>(n, request.fetchLimit) : n;
                }
                err = c->errorForCode(rc, QStringLiteral("count failed"));
            }
            if (error)
                *error = err;
            return -1;
        }
        if (!ok) {
            if (error)
                *error = t.error();
            return -1;
        }
    }
    km::Error err;
    const ObjectList l = fetch(request, &err);
    if (!err.isNull()) {
        if (error)
            *error = err;
        return -1;
    }
    return l.size();
}

} // namespace km::ostore
