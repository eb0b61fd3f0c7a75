// Fetching: predicates translated to bound SQL, in-memory filtering of what SQL cannot express,
// pending changes, sorting, paging, counts and dictionary/aggregate results.
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/ValueKind.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSqlSchema.h"

#include <algorithm>
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlFunctions.h"
#include "platform/predicate/SqlTranslator.h"

#include <QCollator>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

namespace km::ostore {

namespace {

// With sub set, an object of a descendant entity counts as the fetched entity; without it the
// entity descriptions must be the same pointer. Pending objects go through this test because they
// never pass the entity test in the SQL.
bool kindMatches(const ManagedObject *o, const EntityDesc *e, bool sub)
{
    return sub ? o->entity()->isKindOf(e) : o->entity() == e;
}

QVariant asObject(ManagedObject *o)
{
    return QVariant::fromValue(ObjectRef<>(o));
}

// Orders two values as the SQL collations are meant to, so that a list sorted here agrees with one
// sorted by SQLite. Values that cannot be compared count as equal, which leaves the decision to
// the next sort descriptor.
int compareForSort(const QVariant &a, const QVariant &b, Comparator c)
{
    const bool na = pred::isNil(a), nb = pred::isNil(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);   // nil first, as SQLite orders NULL
    if (c == Comparator::LocalizedCaseInsensitive && a.metaType().id() == QMetaType::QString
        && b.metaType().id() == QMetaType::QString) {
        // Each thread keeps its own collator, set up on first use, so that a sort does not build
        // one for each comparison.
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

// The suffix for an ORDER BY term. Compare gets none and so keeps the column's own collation; the
// two KM_ collations must be registered on the connection, or preparing the statement fails.
QString collationFor(Comparator c)
{
    switch (c) {
    case Comparator::Compare:
        return {};
    case Comparator::CaseInsensitive:
        return QStringLiteral(" COLLATE KM_CI");
    case Comparator::LocalizedCaseInsensitive:
        return QStringLiteral(" COLLATE KM_LOCALIZED_CI");
    }
    return {};
}

// Gives a value the type the model declares, since SQLite has no boolean or date type: an integer
// 1 becomes true for Bool, and a number becomes a km::Date. Nil becomes an invalid QVariant, which
// the callers take as "leave this key out of the row".
QVariant convertResult(const QVariant &v, AttrType t)
{
    if (pred::isNil(v))
        return QVariant();
    switch (t) {
    case AttrType::Bool:
        return v.toLongLong() != 0;
    case AttrType::Int16:
    case AttrType::Int32:
        return int(v.toLongLong());
    case AttrType::Int64:
        return qlonglong(v.toLongLong());
    case AttrType::Float:
        return float(v.toDouble());
    case AttrType::Double:
        return v.toDouble();
    case AttrType::Date:
        if (v.metaType() == QMetaType::fromType<km::Date>())
            return v;
        return QVariant::fromValue(km::Date(v.toDouble()));
    default:
        return v;
    }
}

// Whether made is p or one of the conditions p ANDs.
bool andsIn(const pred::Predicate &p, const pred::Predicate &made)
{
    if (p == made)
        return true;
    // Only AND is descended, because each of its parts holds wherever the whole holds. For A AND
    // (B AND C) the condition C is found; for A OR C it is not, as a row may match through A
    // alone.
    if (p.isCompound() && p.compoundType() == pred::Predicate::CompoundType::And)
        for (const pred::Predicate &sub : p.subpredicates())
            if (andsIn(sub, made))
                return true;
    return false;
}

// The request's bounds on stored rows as SQL (empty when it has none, or its predicate no longer
// implies them), their values appended to binds.
QString storedRowBoundsSql(const FetchRequest &req, const EntityDesc *entity, const Coordinator &coordinator,
                           pred::SqlTranslator &t, QVariantList *binds)
{
    // The bounds narrow the rows by a condition that follows from impliedBy. If the predicate was
    // replaced and no longer contains it, they would drop rows that match, so they are left out
    // entirely.
    const auto &bounds = req.storedRowBounds;
    if (!bounds || bounds->impliedBy.isNull() || !andsIn(req.predicate, bounds->impliedBy))
        return {};
    QString sql;
    for (const QString &name : bounds->setToOneKeys) {
        const RelationshipDesc *r = entity->relationship(name);
        // Only a to-one whose key is a column of this very row can be tested on t0; other names
        // add no condition, which merely leaves the query wider.
        if (!r || r->toMany || coordinator.schema()->mapping(r).storage != RelStorage::ForeignKey)
            continue;
        // Any stored key is an integer, so the range leaves out only the rows without one (two
        // bounds: the planner thinks a one-sided range too wide to prefer it).
        sql += QStringLiteral(" AND t0.%1 >= ? AND t0.%1 <= ?").arg(coordinator.schema()->mapping(r).column);
        // Placeholders are positional, so values are appended in the order their question marks
        // appear in the text. The caller must likewise put the returned SQL after everything its
        // own binds belong to.
        binds->append(qlonglong(std::numeric_limits<qint64>::min()));
        binds->append(qlonglong(std::numeric_limits<qint64>::max()));
    }
    // From here on the to-one conditions already gathered are returned whenever the span part
    // cannot be built; each part works without the other.
    if (bounds->spanStart.isEmpty() || !coordinator.keepsSpans())
        return sql;
    const QString table = Schema::keptSpanTable(entity->root(), bounds->spanStart);
    const auto column = table.isEmpty() ? std::nullopt : t.columnForKeyPath(bounds->spanStart);
    if (!column)
        return sql;
    QStringList window;
    if (bounds->from.isValid()) {
        // A row may start before the window and still reach into it, by at most the longest span
        // kept. With from at 1000 and longest at 50 the start must be at least 950: a row from 960
        // to 1010 stays, one starting at 940 cannot reach 1000. The subquery is evaluated at run
        // time, so a remembered plan sees the current value.
        window << QStringLiteral("%1 >= ? - (SELECT longest FROM %2)").arg(*column, table);
        binds->append(bounds->from);
    }
    if (bounds->to.isValid()) {
        window << QStringLiteral("%1 <= ?").arg(*column);
        binds->append(bounds->to);
    }
    // With neither end given there is no window, and OR-ing the entity branches alone would
    // wrongly leave out all the other rows.
    if (window.isEmpty())
        return sql;
    // Rows the span leaves out come through the entity column's index (as a range: the planner
    // takes an equality on it for a large part of the table).
    QStringList branches{window.join(QStringLiteral(" AND "))};
    // Numbers outside the fetch are skipped because the entity test would reject their rows
    // anyway. For a fetched number 7 the branch reads _ent >= 7 AND _ent <= 7, hence the value
    // bound twice.
    const QList<int> fetched = coordinator.schema()->entityNumbersOf(entity, req.includesSubentities);
    for (int n : coordinator.schema()->keptSpanApartNumbers(entity->root(), bounds->spanStart)) {
        if (!fetched.contains(n))
            continue;
        branches << QStringLiteral("t0._ent >= ? AND t0._ent <= ?");
        binds->append(n);
        binds->append(n);
    }
    // AND binds tighter than OR, so the branches need no brackets of their own, but the joined
    // list does: without them an OR branch would escape the predicate and entity test in front of
    // it.
    return sql + QStringLiteral(" AND (%1)").arg(branches.join(QStringLiteral(" OR ")));
}

// The attribute a key path through to-one steps ends at (null when it is no attribute).
const AttributeDesc *attributeAtPath(const EntityDesc *e, const QString &path)
{
    // In "a.b.c" the parts a and b must be to-one relationships, each moving e to its destination,
    // and c is looked up as an attribute of the entity reached. A to-many or unknown step ends the
    // walk with null.
    const QStringList parts = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size() && e; ++i) {
        if (i == parts.size() - 1)
            return e->attribute(parts[i]);
        const RelationshipDesc *r = e->relationship(parts[i]);
        if (!r || r->toMany)
            return nullptr;
        e = r->destination;
    }
    return nullptr;
}

// Everything that decides a fetch's plan, as bytes: the request's fields that reach the SQL, its
// predicate's tree with each constant's type and exact value, and for stored objects what the
// translator reads of them (the row they name, or none). ok is false where the plan may depend on
// more: functions (now()), custom comparisons, a comparison of two constants, value types not
// listed here, or a key too long to keep.
class FetchPlanKey {
public:
    // The limit is reached by long value lists: an integer in a list takes 20 bytes (4 for its
    // type, 8 signed, 8 unsigned), so 10000 of them need 200000 bytes and the fetch is translated
    // anew each time.
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    // The uuid is held by reference, so the caller's string must outlive the key.
    explicit FetchPlanKey(const QString &storeUuid) : m_uuid(storeUuid) {}

    // Once false it stays false, and the bytes written so far are a mere prefix. Test it before
    // using view() or copy(): a cut-off key could equal that of a different fetch and return its
    // plan.
    bool ok = true;
    // The key over the builder's buffer (valid while it lives and writes nothing more), and a copy.
    QByteArray view() const { return QByteArray::fromRawData(m_data, m_size); }
    QByteArray copy() const { return QByteArray(m_data, m_size); }

    // Writes the fields in a fixed order, with a count or length before anything of variable size,
    // so that different requests cannot run together into the same bytes. Whatever planQuery() or
    // storedRowBoundsSql() newly reads from the request must be added here, or a plan made for
    // another request would be reused.
    void request(const FetchRequest &req, const EntityDesc *entity, bool wantPaging, bool keepsSpans)
    {
        pod(entity);
        // The yes/no inputs packed into one byte. With sub-entities, paging and no prefetch paths,
        // and the rest off, it is 1 + 2 + 16 = 19. Of the prefetch paths only their absence
        // matters, since planQuery() asks no more of them.
        pod(quint8(req.includesSubentities | wantPaging << 1 | req.returnsObjectsAsFaults << 2
                   | req.shouldRefreshRefetchedObjects << 3 | req.relationshipKeyPathsForPrefetching.isEmpty() << 4
                   | keepsSpans << 5));
        // Limit and offset are part of the key although they are bound values, because the plan
        // keeps its values along with the statement.
        pod(req.fetchLimit);
        pod(req.fetchOffset);
        pod(qint32(req.sortDescriptors.size()));
        for (const SortDescriptor &sd : req.sortDescriptors) {
            text(sd.keyPath);
            pod(quint8(sd.ascending));
            pod(quint8(sd.comparator));
        }
        const auto &bounds = req.storedRowBounds;
        // The same test as in storedRowBoundsSql(). Bounds that do not apply leave the SQL alone,
        // so they are not written, and such requests can share a plan with those that have no
        // bounds.
        const bool boundsApply = bounds && !bounds->impliedBy.isNull() && andsIn(req.predicate, bounds->impliedBy);
        pod(quint8(boundsApply));
        if (boundsApply) {
            pod(qint32(bounds->setToOneKeys.size()));
            for (const QString &k : bounds->setToOneKeys)
                text(k);
            text(bounds->spanStart);
            value(bounds->from);
            value(bounds->to);
        }
        predicate(req.predicate);
    }

private:
    void put(const void *p, qsizetype n)
    {
        // A key past the limit is not kept: nothing more is written for it.
        if (!ok || m_size + n > kMaxBytes) {
            // The failure is sticky: later and shorter writes are refused too, so that no key with
            // a gap in it can arise.
            ok = false;
            return;
        }
        if (m_size + n > m_capacity) {
            // Doubling keeps the number of copies low; the max covers a single write bigger than
            // that. From 1024 full bytes, 8 more give a buffer of 2048, while 5000 more give 6024.
            m_capacity = std::max(2 * m_capacity, m_size + n);
            auto grown = std::unique_ptr<char[]>(new char[size_t(m_capacity)]);
            // Copy before m_heap is replaced: m_data may point into the old heap block, which the
            // move assignment frees.
            std::memcpy(grown.get(), m_data, size_t(m_size));
            m_heap = std::move(grown);
            m_data = m_heap.get();
        }
        std::memcpy(m_data + m_size, p, size_t(n));
        m_size += n;
    }
    // Writes the raw bytes of v, so T must be a plain scalar or pointer. A struct with padding
    // would bring undefined bytes into the key and make equal requests differ.
    template<class T> void pod(const T &v) { put(&v, qsizetype(sizeof v)); }
    // The length in front keeps neighbours apart: "ab","c" and "a","bc" would otherwise give the
    // same bytes. A null string is written as -1 and an empty one as 0, though QString's == holds
    // them equal.
    void text(const QString &s)
    {
        pod(qint64(s.isNull() ? -1 : s.size()));
        put(s.constData(), s.size() * qsizetype(sizeof(QChar)));
    }

    void object(const ObjectID &id)
    {
        // The translator reads an object only as the row it names in this store, if any.
        const QString &store = id.storeUuid();
        // Comparing the data pointers first spares the text comparison when both strings share one
        // buffer, as implicitly shared QStrings do.
        if (id.isNull() || id.isTemporary() || (store.constData() != m_uuid.constData() && store != m_uuid)) {
            // All objects without a row in this store are written alike, so predicates that differ
            // only in such objects share one plan.
            pod('x');
            return;
        }
        pod('k');
        pod(id.entity());
        pod(id.primaryKey());
    }

    // The type id goes first, so that true, 1 and 1.0 give three different keys. Two keys for what
    // is really one condition merely cost a second translation, whereas one key for two conditions
    // would return wrong rows; in doubt this errs towards the former.
    void value(const QVariant &v)
    {
        const int type = v.typeId();
        pod(qint32(type));
        switch (km::classify(v)) {
        case km::ValueKind::Bool:
        case km::ValueKind::Integer:
            // Written both signed and unsigned, so that large unsigned and negative numbers are
            // each covered exactly.
            pod(v.toLongLong());
            pod(v.toULongLong());
            return;
        case km::ValueKind::Real:
            // The bits are compared, not the numbers: 0.0 and -0.0 get separate keys, which is
            // harmless.
            pod(v.toDouble());
            return;
        case km::ValueKind::Other:
            break;
        }
        switch (type) {
        // No value follows; the type id already says that there is none.
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return;
        case QMetaType::QString:
            text(*static_cast<const QString *>(v.constData()));
            return;
        case QMetaType::QStringList: {
            const auto &l = *static_cast<const QStringList *>(v.constData());
            pod(qint64(l.size()));
            for (const QString &s : l)
                text(s);
            return;
        }
        case QMetaType::QByteArray: {
            const auto &b = *static_cast<const QByteArray *>(v.constData());
            pod(qint64(b.isNull() ? -1 : b.size()));
            put(b.constData(), b.size());
            return;
        }
        case QMetaType::QVariantList: {
            const auto &l = *static_cast<const QVariantList *>(v.constData());
            pod(qint64(l.size()));
            // Stops once the key has failed, so that a huge list is not walked to its end for
            // nothing.
            for (qsizetype i = 0; i < l.size() && ok; ++i)
                value(l[i]);
            return;
        }
        default:
            break;
        }
        // These types are registered at run time, so their ids cannot be case labels; the statics
        // look them up once.
        static const int dateType = qMetaTypeId<km::Date>(), refType = qMetaTypeId<ObjectRef<>>(),
                         idType = qMetaTypeId<ObjectID>();
        if (type == dateType) {
            pod(static_cast<const km::Date *>(v.constData())->seconds());
        } else if (type == refType) {
            const ManagedObject *o = static_cast<const ObjectRef<> *>(v.constData())->get();
            pod(quint8(o != nullptr));
            if (o)
                object(o->objectID());
        } else if (type == idType) {
            object(*static_cast<const ObjectID *>(v.constData()));
        } else {
            // An unlisted type cannot be told apart by value here, so the fetch gets no key and is
            // translated each time.
            ok = false;
        }
    }

    // An aggregate counts as a constant whatever its elements are. That can refuse a key without
    // need, but never grants one wrongly.
    static bool isConstant(const pred::Expression &e)
    {
        return e.kind() == pred::ExprKind::Constant || e.kind() == pred::ExprKind::Aggregate;
    }

    // Writes the tree from the top down: kind, name, number of arguments, then each argument.
    // Because the count comes before the arguments, trees of different shape cannot give the same
    // bytes.
    void expression(const pred::Expression &e)
    {
        const pred::Expression::Node *n = e.node();
        pod(qint32(n->kind));
        switch (n->kind) {
        case pred::ExprKind::Constant:
            value(n->value);
            return;
        case pred::ExprKind::Self:
            return;
        case pred::ExprKind::Function:
            // The plan stores finished values. Were a function's result among them, a later fetch
            // would get the result of the earlier time.
            ok = false;
            return;
        case pred::ExprKind::Subquery:
            // A subquery carries a predicate of its own beside its arguments. It is written here,
            // and the break leads on to the arguments below.
            text(n->name);
            predicate(n->predicate);
            break;
        default:
            text(n->name);
            break;
        }
        pod(qint32(n->args.size()));
        for (const pred::Expression &a : n->args)
            expression(a);
    }

    void predicate(const pred::Predicate &p)
    {
        // Ends the recursion through large compounds once the key has failed.
        if (!ok)
            return;
        const pred::Predicate::Node *n = p.node();
        if (!n) {
            pod('-');
            return;
        }
        pod(qint32(n->kind));
        if (n->kind == pred::Predicate::Kind::Comparison) {
            // Comparing two constants may be settled during translation instead of reaching SQL as
            // values, so its outcome is not tied to a key.
            if (n->op == pred::Op::CustomSelector || (isConstant(n->left) && isConstant(n->right))) {
                ok = false;
                return;
            }
            pod(qint32(n->op));
            pod(qint32(n->modifier));
            pod(qint32(n->options));
            expression(n->left);
            expression(n->right);
            return;
        }
        // The order of the parts counts: A AND B and B AND A get two keys and two plans with the
        // same result.
        pod(qint32(n->subs.size()));
        for (const pred::Predicate &sub : n->subs)
            predicate(sub);
    }

    const QString &m_uuid;
    // Ordinary keys fit here and need no heap allocation. The array is not initialised; only the
    // first m_size bytes mean anything. m_data points into this array until the first growth, so a
    // key has to stay where it was built.
    char m_inline[1024];
    std::unique_ptr<char[]> m_heap;
    char *m_data = m_inline;
    qsizetype m_capacity = sizeof m_inline, m_size = 0;
};

} // namespace

// What a fetch of objects sends to SQLite: the statement, its values, and what SQL already did.
struct FetchPlan {
    // The text has one question mark for each entry of binds, in the same order; both must be
    // changed together.
    QString sql;
    QVariantList binds;
    // exact says that the SQL settles the whole predicate. sortedInSql is also true with
    // keyOrderHere, where queryIds() does the sorting before it returns. withRows says the
    // attribute columns are selected too, and tree that they cover the sub-entities as well.
    bool exact = true, sortedInSql = false, pagedInSql = false, withRows = false, tree = false, keyOrderHere = false;
};

// The plans of the fetches a connection ran, by FetchPlanKey: requests are rebuilt with the same
// conditions (and mostly the same values) on every load; the translation is the same then.
struct FetchPlanMemo {
    // There is no ageing: when 32 plans are held, the next new one empties the memo first.
    // Forgetting a plan costs one translation.
    static constexpr qsizetype kPlans = 32;
    QHash<QByteArray, FetchPlan> plans;
};

// ---------------------------------------------------------------------------------------------------

struct FetchRunner {
    Context *ctx;
    const FetchRequest &req;
    km::Error err;
    // Null until run() looks it up. count() sets it itself, because it calls pendingRelevant()
    // without run(), and that needs it.
    const EntityDesc *entity = nullptr;
    ObjectList fetched;   // the objects of the query's rows, when it read them

    // Returns false so that a step can record its error and give up in one statement.
    bool fail(const km::Error &e)
    {
        err = e;
        return false;
    }

    // The pending entries of the fetched entities, of the lists asked for, in list order.
    QList<Context::PendingEntry> pendingEntries(bool updated, bool inserted, bool deleted) const
    {
        // The pending lists are asked for by exact entity, so the sub-entities have to be named
        // one by one.
        QList<const EntityDesc *> entities{entity};
        if (req.includesSubentities)
            entities += entity->subEntities(true);
        QList<Context::PendingEntry> entries;
        // The list number is 0 for updated, 1 for inserted and 2 for deleted.
        for (const EntityDesc *e : entities)
            for (const Context::PendingEntry &p : ctx->pendingByEntity().value(e))
                if ((p.list == 0 && updated) || (p.list == 1 && inserted) || (p.list == 2 && deleted))
                    entries.append(p);
        // The entries were gathered entity by entity; this restores the order of the lists. As
        // (list, position), the entries (1,0), (0,5), (0,2) become (0,2), (0,5), (1,0). Without
        // it, unsorted results would depend on the order of the entities.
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
        // Deleted objects are asked for too, since their rows are still in the store until a save.
        // A true result has a price: paging moves into memory, and count() has to fetch the
        // objects.
        for (const Context::PendingEntry &p : pendingEntries(true, true, true))
            if (p.object->context() == ctx && p.object->hasChanges() &&
                kindMatches(p.object, entity, req.includesSubentities))
                return true;
        return false;
    }

    bool matches(ManagedObject *o, const pred::Predicate &p) const
    {
        // A null predicate accepts every object, as a fetch without conditions does.
        return p.isNull() || p.evaluate(asObject(o));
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
        // A copy, taken after the predicate and the entity test have added their values. The
        // stored-row bounds append to this copy, and their text stands last in the WHERE clause to
        // match.
        QVariantList binds = t.binds();
        // The brackets keep an OR inside the predicate from slipping past the entity test.
        const QString where = (sharedTable ? QStringLiteral("(%1) AND +t0._ent IN (%2)")
                                                 .arg(t.whereClause(), schema->entityNumberList(entity, req.includesSubentities))
                                           : t.whereClause())
                              + storedRowBoundsSql(req, entity, *ctx->m_coordinator, t, &binds);
        QStringList order;
        // One key path without a column makes the whole order unusable in SQL: rows sorted by the
        // other keys would have to be sorted again anyway, so sortObjects() does it all.
        bool sortable = true;
        for (const SortDescriptor &sd : req.sortDescriptors) {
            const auto col = t.columnForKeyPath(sd.keyPath);
            if (!col) {
                sortable = false;
                break;
            }
            order.append(*col + collationFor(sd.comparator) + (sd.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        // A sort key that has no column is no failure of the fetch, as it can be read from the
        // objects. An error counts only when all the sort columns were found.
        if (!t.error().isNull() && sortable)
            return fail(t.error());
        plan->exact = t.isExact();
        plan->sortedInSql = sortable;
        // Objects that will be fired anyway (wanted whole, filtered in memory, or prefetched from
        // with nothing cut in memory) come with their rows: no second query. With sub-entities the
        // row holds the columns of all of them.
        // (Not when refetched objects are refreshed: a fault read here would be refreshed as well.)
        const bool inMemoryPaging = req.fetchLimit > 0 || req.fetchOffset > 0;
        // Example: faults wanted, an exact predicate and one prefetch path. Without a limit the
        // rows come along, since prefetchStep() would read them next; with a limit of 20 they do
        // not, and prefetchStep() fires just the objects that are left.
        plan->withRows = !req.returnsObjectsAsFaults
                         || (!req.shouldRefreshRefetchedObjects
                             && (!plan->exact || (!req.relationshipKeyPathsForPrefetching.isEmpty() && !inMemoryPaging)));
        plan->tree = req.includesSubentities && !entity->subEntities().isEmpty();
        const EntityLayout &layout = schema->layout(entity);
        // queryIds() reads by position: _pk is column 0, _ent is column 1, and the row's columns
        // start at 2, where loadFault() expects the _opt value. A column added in front would
        // shift them all.
        QString sql = QStringLiteral("SELECT t0._pk, t0._ent%1 FROM %2 WHERE %3")
                          .arg(plan->withRows ? QStringLiteral(", ") + (plan->tree ? layout.treeRowColumns : layout.rowColumns)
                                              : QString(),
                               t.fromClause(), where);
        // SQL may cut the page only if nothing is filtered, added or reordered afterwards. With a
        // limit of 10 on an inexact predicate, SQLite might return ten candidates of which three
        // match, while further matches lie beyond the cut.
        plan->pagedInSql = wantPaging && sortable && plan->exact && (req.fetchLimit > 0 || req.fetchOffset > 0);
        // Rows in key order alone are sorted here, after the steps: SQLite's sorter would copy every
        // selected column of each row into a temporary tree first.
        plan->keyOrderHere = sortable && order.isEmpty() && !plan->pagedInSql;
        // The primary key as last term gives rows with equal sort keys a fixed order. Otherwise
        // two pages of the same data could repeat one row and miss another.
        if (sortable && !plan->keyOrderHere) {
            order.append(QStringLiteral("t0._pk"));
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        }
        if (plan->pagedInSql) {
            // SQLite takes an OFFSET only together with a LIMIT, and a negative limit means none:
            // offset 40 without a limit becomes LIMIT -1 OFFSET 40. These two values are bound
            // last, as they stand last in the text.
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
        // The key refers to uuid, so uuid has to be a named local that lives as long as the key
        // does.
        FetchPlanKey key(uuid);
        key.request(req, entity, wantPaging, ctx->m_coordinator->keepsSpans());
        // A reference to the connection's own pointer: it is null until the first plan is kept,
        // and setting it below makes the memo last beyond this fetch.
        std::shared_ptr<FetchPlanMemo> &memo = c->fetchPlans();
        FetchPlan plan;
        const FetchPlan *known = nullptr;
        if (key.ok && memo) {
            // The lookup uses the key's buffer directly; a copy of the bytes is made only when a
            // plan is inserted.
            const auto it = memo->plans.constFind(key.view());
            if (it != memo->plans.constEnd())
                known = &*it;
        }
        if (known) {
            // Copied, because known points into the memo, which another fetch on this connection
            // may clear or rearrange.
            plan = *known;
        } else {
            // A failed translation is not remembered, so its error is produced afresh each time.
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
        ObjectList loaded;
        const qsizetype first = ids->size();
        while (s.step(&rc)) {
            // The row names its own entity, which may be a sub-entity of the one fetched. A number
            // the schema does not know is skipped before anything is appended, which keeps ids and
            // fetched in step.
            const EntityDesc *e = schema->entityForNumber(int(s.columnInt(1)));
            if (!e)
                continue;
            ids->append(ObjectID::permanent(e, uuid, s.columnInt(0)));
            if (!withRows)
                continue;
            // Kept for run(), which would look each one up again.
            ObjectRef<> o = ctx->fault(ids->last());
            // Appended even when null: run() pairs fetched with ids by index and skips the nulls
            // itself.
            fetched.append(o);
            // Without tree the selected columns are those of the fetched entity, so a row of
            // another entity cannot be read from them; its object stays a fault.
            if (!tree && e != entity)
                continue;
            // Null means that the columns stand in the entity's own order. In a tree query the
            // columns of all the sub-entities are in one row, and positions says where those of e
            // are.
            const QList<int> *positions = nullptr;
            if (tree) {
                const auto p = layout.treePositions.constFind(e);
                if (p == layout.treePositions.constEnd())
                    continue;
                positions = &*p;
            }
            // Only a fault is filled. An object already loaded keeps its present values, unsaved
            // changes included.
            if (o && o->isFault() && o->entity() == e) {
                ctx->loadFault(o.get(), s, 2, positions);
                loaded.append(o);
            }
        }
        // The loop ends in the same way after the last row and on an error; rc tells the two
        // apart. On an error run() returns before using the rows read so far.
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("fetch of %1 failed").arg(entity->name())));
        // Sorted before the objects are woken, so that they are woken in the order of the result.
        if (plan.keyOrderHere)
            sortByKey(ids, first, withRows, &loaded);
        Context::awakeFromFetch(loaded);
        return true;
    }

    // The rows read from `first` on (and their objects) in primary-key order.
    void sortByKey(QList<ObjectID> *ids, qsizetype first, bool withRows, ObjectList *loaded)
    {
        const auto byKey = [](const ObjectID &a, const ObjectID &b) { return a.primaryKey() < b.primaryKey(); };
        // When the rows already arrive in key order, this one pass is all the work.
        if (std::is_sorted(ids->begin() + first, ids->end(), byKey))
            return;
        // Sorts positions instead of the rows, so that the same order can be applied to both ids
        // and fetched. With first = 0 and keys 30, 10, 20 the order becomes 1, 2, 0. Sorting the
        // two lists separately could break their pairing.
        QList<qsizetype> order(ids->size() - first);
        std::iota(order.begin(), order.end(), first);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return byKey(ids->at(a), ids->at(b)); });
        QList<ObjectID> sortedIds;
        sortedIds.reserve(ids->size());
        sortedIds.append(ids->mid(0, first));
        for (qsizetype i : order)
            sortedIds.append(ids->at(i));
        *ids = std::move(sortedIds);
        // Without rows fetched is empty, and indexing it would run past its end.
        if (withRows) {
            ObjectList sortedObjects;
            sortedObjects.reserve(fetched.size());
            sortedObjects.append(fetched.mid(0, first));
            for (qsizetype i : order)
                sortedObjects.append(fetched[i]);
            fetched = std::move(sortedObjects);
        }
        // loaded holds just the objects that were filled, so the positions above do not fit it and
        // it is sorted by its own keys.
        std::sort(loaded->begin(), loaded->end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
            return a->objectID().primaryKey() < b->objectID().primaryKey();
        });
    }

    void sortObjects(ObjectList *objects) const
    {
        // Without descriptors the order stays as it came: rows by primary key, then the pending
        // objects appended by run().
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
        // Stable, so objects equal in every descriptor keep the order they arrived in.
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            for (qsizetype i = 0; i < req.sortDescriptors.size(); ++i) {
                const SortDescriptor &sd = req.sortDescriptors[i];
                int c = compareForSort(a.first[i], b.first[i], sd.comparator);
                // Turning the sign round also moves nil values to the end, which is where SQLite
                // puts NULL in a descending order.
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
        // Asked before the query, since the answer decides whether SQL may do the paging.
        const bool pending = pendingRelevant();
        QList<ObjectID> ids;
        bool exact = true, sortedInSql = false, pagedInSql = false;
        pred::Predicate residual;
        if (!queryIds(&ids, !pending, &exact, &residual, &sortedInSql, &pagedInSql))
            return false;

        ObjectList objects;
        objects.reserve(ids.size());
        // queryIds() appends to both lists for each row when it reads the rows, so equal sizes
        // mean that they match by index. Otherwise fetched is empty and the faults are made here.
        const bool made = fetched.size() == ids.size();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            ObjectRef<> o = made ? fetched[i] : ctx->fault(ids[i]);
            if (!o)
                continue;
            if (req.shouldRefreshRefetchedObjects && !o->isFault())
                ctx->refresh(o.get(), true);
            if (pending && o->hasChanges())
                continue;   // judged below by its current values
            objects.append(o);
        }
        // Reads the faults in batches now; evaluating the predicate would otherwise fire them one
        // at a time, with a query each.
        if (!exact || !req.returnsObjectsAsFaults)
            ctx->fireFaults(objects);
        // The SQL of an inexact predicate may let through too many rows, so the whole predicate is
        // applied again. Objects whose row has vanished are inaccessible and have no values to
        // judge, so they are dropped first.
        if (!exact) {
            ObjectList kept;
            for (const auto &o : objects)
                if (!o->isInaccessible() && matches(o.get(), residual))
                    kept.append(o);
            objects = kept;
        }
        if (pending) {
            // Changed objects are tested against the full predicate even when the SQL was exact,
            // because SQLite saw their stored values and not the current ones. An object can thus
            // leave the result or join it without having been saved.
            for (const Context::PendingEntry &p : pendingEntries(true, true, false)) {
                ObjectRef<> o(p.object);
                if (o->context() == ctx && !o->isDeleted() && (o->isUpdated() || o->isInserted())
                    && kindMatches(o.get(), entity, req.includesSubentities) && !objects.contains(o)
                    && matches(o.get(), req.predicate))
                    objects.append(o);
            }
            // Objects touched only through their relationships are in the updated list too.
        }
        // The pending objects were appended at the end, so even rows that SQL had sorted need
        // sorting again.
        if (pending || !sortedInSql)
            sortObjects(&objects);
        if (!pagedInSql) {
            // An offset past the end gives an empty result instead of an invalid range: with 50
            // objects an offset of 60 becomes 50, and one of -5 becomes 0. A length of -1 takes
            // all the rest.
            const qsizetype off = std::clamp<qsizetype>(req.fetchOffset, 0, objects.size());
            objects = objects.mid(off, req.fetchLimit > 0 ? req.fetchLimit : -1);
        }
        // After the paging, so that relationships are loaded just for the objects returned.
        prefetch(objects, req.relationshipKeyPathsForPrefetching);
        *out = objects;
        return true;
    }

    // Loads relationship paths for all objects, then fires the reached objects in batches. Paths
    // that begin with the same key walk it once.
    void prefetch(const ObjectList &objects, const QStringList &paths)
    {
        // The first keys in the order they first appear, each with the rests of its paths.
        QList<std::pair<QString, QStringList>> groups;
        // The paths "a.b", "a.c" and "d" give two groups, a with the rests b and c, and d with
        // none. A path without a dot still makes its group, so its single step is walked.
        for (const QString &path : paths) {
            const qsizetype dot = path.indexOf(QLatin1Char('.'));
            const QString key = dot < 0 ? path : path.left(dot);
            auto group = std::find_if(groups.begin(), groups.end(), [&key](const auto &g) { return g.first == key; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {key, {}});
            if (dot >= 0)
                group->second << path.mid(dot + 1);
        }
        // Each recursion passes on paths that are one key shorter, so it ends when no rests are
        // left.
        for (const auto &[key, rests] : std::as_const(groups)) {
            const ObjectList reached = prefetchStep(objects, key);
            if (!rests.isEmpty())
                prefetch(reached, rests);
        }
    }

    // One key of a path: the objects' rows, the key's relationship of all of them, the reached
    // objects' rows; returns the reached objects.
    ObjectList prefetchStep(const ObjectList &level, const QString &key)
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
            // Null for an entity without this relationship; such objects are passed over, which
            // lets one path serve a list of mixed entities.
            return lastRel;
        };
        // To-ones kept on the other side (an inverse key) too; a key in the row needs no query.
        QHash<const RelationshipDesc *, QList<ManagedObject *>> batched;
        const RelationshipDesc *listed = nullptr;
        QList<ManagedObject *> *list = nullptr;
        for (const auto &o : level)
            if (const RelationshipDesc *r = relationshipOf(o.get())) {
                // The list pointer is fetched again whenever the relationship changes. Inserting
                // into the hash may move its lists, so a pointer must not be used across an
                // insert.
                if (r != listed) {
                    list = &batched[listed = r];
                    if (list->isEmpty())
                        list->reserve(level.size());
                }
                list->append(o.get());
            }
        for (auto it = batched.cbegin(); it != batched.cend(); ++it)
            ctx->loadRelationshipBatch(it.value(), it.key(), true);
        // One object may be reached from several others and then appears several times;
        // fireFaults() copes with such lists.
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

// Loads all the faults of the list with one query per entity instead of one per object. Nulls,
// loaded objects and objects of other contexts are passed over.
void Context::fireFaults(const ObjectList &objects)
{
    const auto firable = [this](const ObjectRef<> &o) { return o && o->m_fault && o->m_context == this; };
    // Lists already read (a prefetch walks one level once per key) need no grouping.
    const auto firstFault = std::find_if(objects.begin(), objects.end(), firable);
    if (firstFault == objects.end())
        return;
    // Grouped by exact entity, since each entity has its own column list and possibly its own
    // table.
    QHash<const EntityDesc *, QList<ManagedObject *>> byEntity;
    for (auto it = firstFault; it != objects.end(); ++it)
        if (firable(*it))
            byEntity[(*it)->m_entity].append(it->get());
    km::Error err;
    SqliteConnection *c = conn(&err);
    // Without a connection nothing is loaded and the objects stay faults.
    if (!c)
        return;
    for (auto it = byEntity.begin(); it != byEntity.end(); ++it) {
        const EntityLayout &l = m_coordinator->schema()->layout(it.key());
        QHash<qint64, ManagedObject *> byPk;
        byPk.reserve(it.value().size());
        QList<qint64> pks;
        pks.reserve(it.value().size());
        for (ManagedObject *o : it.value()) {
            // A list may name one object many times (the targets of a prefetched to-one).
            const qsizetype before = byPk.size();
            byPk.insert(o->m_id.primaryKey(), o);
            // The hash grows only for a new key, so each key is asked for once: objects with the
            // keys 5, 9, 5 leave 5 and 9 in pks.
            if (byPk.size() != before)
                pks.append(o->m_id.primaryKey());
        }
        // All the keys travel as one JSON array in a single bound value. The statement text is
        // thus the same for any number of keys, and SQLite's limit on bound variables does not
        // matter.
        Statement s = c->prepare(QStringLiteral("SELECT _pk, _ent, _opt%1%2 FROM %3 WHERE _pk IN (SELECT value FROM json_each(?))")
                                     .arg(l.columnList.isEmpty() ? QString() : QStringLiteral(", "), l.columnList,
                                          Schema::tableName(it.key())),
                                 &err);
        // A statement that cannot be prepared leaves its own entity's objects as faults; the other
        // entities are still tried.
        if (!s.isValid())
            continue;
        s.bindText(1, jsonIntegerList(pks));
        int rc = 0;
        ObjectList loaded;
        while (s.step(&rc)) {
            ManagedObject *o = byPk.value(s.columnInt(0));
            const EntityDesc *e = m_coordinator->schema()->entityForNumber(int(s.columnInt(1)));
            // The row's entity may be more special than the object's, but not unrelated to it. The
            // fault test keeps an object that has been loaded in the meantime from being
            // overwritten.
            if (!o || !o->m_fault || !e || !e->isKindOf(o->m_entity))
                continue;
            loadFault(o, s, 2);
            loaded.append(ObjectRef<>(o));
        }
        // Woken after all rows of the entity are in, so that code run by awakeFromFetch() finds
        // the other objects of the batch loaded.
        awakeFromFetch(loaded);
        // Rows that vanished: the normal path marks them inaccessible.
        for (ManagedObject *o : it.value())
            if (o->m_fault)
                fireFault(o, nullptr);
    }
}

// Returns the objects whose rows exist, in the order of ids; null IDs and those without a row are
// left out.
ObjectList Context::existingObjects(const QList<ObjectID> &ids)
{
    checkThread();
    ObjectList candidates;
    // The IDs whose objects were created by this call. Just these are removed again if no row
    // turns up; an object registered before may be in use elsewhere and stays.
    QSet<ObjectID> made;
    candidates.reserve(ids.size());
    for (const ObjectID &id : ids) {
        if (id.isNull())
            continue;
        ObjectRef<> o = registeredObject(id);
        if (!o && (o = newFault(id)))
            made.insert(id);
        if (o)
            candidates.append(o);
    }
    // One batch for all of them; the loop below fires singly whatever is still a fault afterwards.
    fireFaults(candidates);
    ObjectList found;
    found.reserve(candidates.size());
    for (const auto &o : candidates) {
        if (o->m_fault)
            fireFault(o.get(), nullptr);
        if (o->m_inaccessible) {
            // Otherwise each ID asked for in vain would leave an inaccessible object behind in
            // m_registered.
            if (made.contains(o->m_id))
                m_registered.remove(o->m_id);
            continue;
        }
        found.append(o);
    }
    return found;
}

// Fills a fault from the row that s stands on. The _opt value must be at optColumn and the
// entity's columns right after it, unless positions says where they are. Both callers, queryIds()
// and fireFaults(), select _pk and _ent first and therefore pass 2.
void Context::loadFault(ManagedObject *o, Statement &s, int optColumn, const QList<int> *positions)
{
    o->m_fault = false;
    o->m_opt = s.columnInt(optColumn);
    loadRow(o, s, optColumn + 1, positions);
}

// Calls each object's hook with m_inAwakeFromFetch set just for that call. The objects must have
// been loaded before.
void Context::awakeFromFetch(const ObjectList &loaded)
{
    for (const auto &o : loaded) {
        o->m_inAwakeFromFetch = true;
        o->awakeFromFetch();
        o->m_inAwakeFromFetch = false;
    }
}

// Writes error only on failure, so a caller that tells "no matches" from "failed" must pass in a
// fresh error and test it, as count() does.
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

// Goes through fetch(), so filtering, pending changes, order and paging are the same as for
// objects; it saves no loading.
QList<ObjectID> Context::fetchIDs(const FetchRequest &request, km::Error *error)
{
    const ObjectList objects = fetch(request, error);
    QList<ObjectID> ids;
    ids.reserve(objects.size());
    for (const auto &o : objects)
        ids.append(o->objectID());
    return ids;
}

// Lets SQLite count when the rows alone give the answer, and otherwise fetches the objects and
// counts those. Returns -1 on failure, so that an error differs from a count of 0.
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
        // An inexact predicate would count rows that the filtering in memory rejects, so it falls
        // through to the fetch at the end.
        if (ok && t.isExact()) {
            t.restrictToEntity(request.includesSubentities);
            km::Error err;
            QVariantList binds = t.binds();
            const QString window = storedRowBoundsSql(request, r.entity, *m_coordinator, t, &binds);
            SqliteConnection *c = conn(&err);
            Statement s = c ? c->prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2%3").arg(t.fromClause(), t.whereClause(), window), &err)
                            : Statement();
            if (s.isValid()) {
                pred::bindSqlValues(s.handle(), binds);
                int rc = 0;
                if (s.step(&rc)) {
                    // The count is that of the objects the fetch would return. With 25 rows,
                    // offset 10 and limit 20 it is 15; with offset 30 it is 0 and not -5.
                    qint64 n = s.columnInt(0) - std::max(0, request.fetchOffset);
                    n = std::max<qint64>(0, n);
                    return request.fetchLimit > 0 ? std::min<qint64>(n, request.fetchLimit) : n;
                }
                // A count(*) yields one row even for an empty table, so getting none means that
                // the statement failed.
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
    // Reached with pending changes, an inexact predicate or an unknown entity, which fetch() then
    // reports. The local error is needed because the caller's pointer may be null.
    km::Error err;
    const ObjectList l = fetch(request, &err);
    if (!err.isNull()) {
        if (error)
            *error = err;
        return -1;
    }
    return l.size();
}

namespace {

// The SQL result columns of a dictionary fetch, their names in the rows and how each value is
// converted; none when a property has no exact form in SQL.
struct DictionaryColumns {
    // Three parallel lists: entry i of each describes result column i, so they are always appended
    // to together.
    QStringList cols, names;
    QList<std::function<QVariant(const QVariant &)>> converters;
};

std::optional<DictionaryColumns> dictionaryColumns(const FetchRequest &request, const EntityDesc *entity,
                                                   pred::SqlTranslator &t)
{
    DictionaryColumns c;
    // Rows of a dictionary fetch are not filtered afterwards, so an inexact predicate rules out
    // SQL from the start.
    bool sqlOk = t.isExact();
    for (const auto &p : request.propertiesToFetch) {
        if (const QString *kp = std::get_if<QString>(&p)) {
            const auto col = t.columnForKeyPath(*kp);
            const AttributeDesc *a = attributeAtPath(entity, *kp);
            // A path needs a column to be selected and an attribute to know its type. One property
            // failing either test sends the whole fetch to the objects, as a row cannot come half
            // from each.
            if (!col || !a) {
                sqlOk = false;
                break;
            }
            c.cols.append(*col);
            c.names.append(*kp);
            // Copied, so that the converter holds the plain value and no pointer to the
            // description.
            const AttrType type = a->type;
            c.converters.append([type](const QVariant &v) { return convertResult(v, type); });
        } else {
            const auto &ed = std::get<ExpressionDescription>(p);
            const auto sql = t.sqlForExpression(ed.expression);
            if (!sql) {
                sqlOk = false;
                break;
            }
            c.cols.append(*sql);
            c.names.append(ed.name);
            const AttrType type = ed.resultType;
            c.converters.append([type](const QVariant &v) { return convertResult(v, type); });
        }
    }
    if (!sqlOk || c.cols.isEmpty())
        return std::nullopt;
    return c;
}

// The SELECT of a dictionary fetch (distinct, order, limit and offset); its values go to binds.
QString dictionarySelect(const FetchRequest &request, pred::SqlTranslator &t, const QStringList &cols,
                         QVariantList *binds)
{
    QString sql = QStringLiteral("SELECT %1%2 FROM %3 WHERE %4")
                      .arg(request.returnsDistinctResults ? QStringLiteral("DISTINCT ") : QString(),
                           cols.join(QStringLiteral(", ")), t.fromClause(), t.whereClause());
    QStringList order;
    for (const SortDescriptor &sd : request.sortDescriptors)
        if (const auto col = t.columnForKeyPath(sd.keyPath))
            order.append(*col + collationFor(sd.comparator) + (sd.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    *binds = t.binds();
    // SQLite applies LIMIT after DISTINCT: of six rows with three different values, a limit of 2
    // returns two different ones.
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        binds->append(qlonglong(request.fetchLimit > 0 ? request.fetchLimit : -1));
        binds->append(qlonglong(std::max(0, request.fetchOffset)));
    }
    return sql;
}

// Does the fetch ask for an aggregate (a function over all the fetched objects)?
bool fetchesAggregate(const FetchRequest &request)
{
    return std::any_of(request.propertiesToFetch.begin(), request.propertiesToFetch.end(), [](const auto &p) {
        return std::holds_alternative<ExpressionDescription>(p)
            && std::get<ExpressionDescription>(p).expression.kind() == pred::ExprKind::Function;
    });
}

// The dictionaries of fetched objects, their values read per object (one row of the functions
// applied to all of them for an aggregate).
QList<QVariantMap> dictionariesOfObjects(const FetchRequest &request, const ObjectList &objects, bool aggregate)
{
    QVariantList objectValues;
    for (const auto &o : objects)
        objectValues.append(asObject(o.get()));
    // An aggregate gives one row, even for no objects. Plain key paths have no single value there
    // and are left out.
    if (aggregate) {
        QVariantMap row;
        for (const auto &p : request.propertiesToFetch) {
            if (const auto *ed = std::get_if<ExpressionDescription>(&p)) {
                // The function applied to the list of fetched objects.
                const QVariant v = pred::evaluateExpression(ed->expression, QVariant(objectValues));
                if (v.isValid())
                    row.insert(ed->name, convertResult(v, ed->resultType));
            }
        }
        return {row};
    }
    QList<QVariantMap> rows;
    QSet<QString> seen;
    for (const auto &o : objects) {
        QVariantMap row;
        for (const auto &p : request.propertiesToFetch) {
            if (const QString *kp = std::get_if<QString>(&p)) {
                const QVariant v = o->valueForKeyPath(*kp);
                // A missing value leaves its key out of the row, as NULL does on the SQL path.
                if (v.isValid())
                    row.insert(*kp, v);
            } else {
                const auto &ed = std::get<ExpressionDescription>(p);
                const QVariant v = pred::evaluateExpression(ed.expression, asObject(o.get()));
                if (v.isValid())
                    row.insert(ed.name, convertResult(v, ed.resultType));
            }
        }
        if (request.returnsDistinctResults) {
            // QVariantMap keeps its keys sorted, so rows with equal contents give the same text
            // and the first of them is kept.
            const QString key = QString::fromUtf8(QJsonDocument::fromVariant(row).toJson(QJsonDocument::Compact));
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

// Tries to have SQLite compute the rows and falls back to reading objects when the predicate or a
// property has no exact SQL form. A predicate that cannot be translated at all fails the fetch
// instead of falling back.
QList<QVariantMap> Context::fetchDictionaries(const FetchRequest &request, km::Error *error)
{
    checkThread();
    // Logs the error, hands it out if asked for, and returns the empty list for the caller's
    // return statement.
    auto fail = [&](const km::Error &e) {
        KM_LOG_ERROR(QStringLiteral("fetch failed: %1").arg(e.toString()));
        if (error)
            *error = e;
        return QList<QVariantMap>();
    };
    if (!m_coordinator || !m_coordinator->hasStore())
        return fail(makeError(GenericError, QStringLiteral("no store is open")));
    const EntityDesc *entity = m_coordinator->model()->entity(request.entityName);
    if (!entity)
        return fail(makeError(GenericError, QStringLiteral("fetch of unknown entity %1").arg(request.entityName)));
    StoreSqlSchema sqlSchema(*m_coordinator->schema(), m_coordinator->storeUuid());
    pred::SqlTranslator t(sqlSchema, entity->name());
    if (!request.predicate.isNull() && !t.addPredicate(request.predicate))
        return fail(t.error());
    t.restrictToEntity(request.includesSubentities);
    if (const auto columns = dictionaryColumns(request, entity, t)) {
        QVariantList binds;
        const QString sql = dictionarySelect(request, t, columns->cols, &binds);
        km::Error err;
        SqliteConnection *c = conn(&err);
        if (!c)
            return fail(err);
        Statement s = c->prepare(sql, &err);
        if (!s.isValid())
            return fail(err);
        pred::bindSqlValues(s.handle(), binds);
        QList<QVariantMap> rows;
        int rc = 0;
        while (s.step(&rc)) {
            QVariantMap row;
            for (int i = 0; i < columns->cols.size(); ++i) {
                const QVariant v = columns->converters[i](pred::sqlColumnToVariant(s.handle(), i));
                if (v.isValid())
                    row.insert(columns->names[i], v);
            }
            rows.append(row);
        }
        if (rc != SQLITE_DONE)
            return fail(c->errorForCode(rc, QStringLiteral("fetch failed")));
        return rows;
    }
    // In memory: objects of the store (no pending changes), values read per object.
    FetchRequest objectsRequest = request;
    objectsRequest.includesPendingChanges = false;
    objectsRequest.resultType = ResultType::Objects;
    const bool aggregate = fetchesAggregate(request);
    // The function must see all the matching objects. With a limit of 1 over 100 objects it would
    // be given a single one, so limit and offset are lifted for the fetch.
    if (aggregate) {
        objectsRequest.fetchLimit = 0;
        objectsRequest.fetchOffset = 0;
    }
    km::Error err;
    const ObjectList objects = fetch(objectsRequest, &err);
    // An empty list is also a valid result, so the error decides whether the fetch failed.
    if (!err.isNull())
        return fail(err);
    return dictionariesOfObjects(request, objects, aggregate);
}

} // namespace km::ostore
