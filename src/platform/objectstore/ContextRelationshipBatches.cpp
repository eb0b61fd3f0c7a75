// Relationships of many objects: one relationship's committed value for every listed object, in one
// query (and with the destinations' rows, when asked).
#include "platform/objectstore/Context.h"

#include "platform/base/Log.h"
#include "platform/objectstore/SqliteConnection.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace km::ostore {

// One loadRelationshipBatch: its owners, how their rows are picked out of the relationship's, and the
// rows read (links), each naming its owner.
struct Context::RelationshipBatch {
    Context &ctx;
    const RelationshipDesc *r;
    const RelMapping &m;
    const Schema *schema;
    bool withRows;
    SqliteConnection *c = nullptr;
    QString uuid{};
    // The owners whose committed value is not known yet, once each, by key.
    std::vector<std::pair<qint64, ManagedObject *>> owners{};
    // Owners that are most rows of their table (scan): every row of the relationship is read and the
    // others' skipped, cheaper than a key lookup per owner. Owners that fill most of their key range
    // (range; rows read together are mostly neighbours): one walk of the range. Else a lookup per
    // owner, of the keys in pks.
    bool scan = false, range = false, filtered = false;
    qint64 lowest = 0, highest = 0;
    QList<qint64> pks{};
    // Every owner's rows, ordered by handOut by owner, then by order column and destination (join
    // table) or by destination key.
    struct Link {
        qint64 owner, order, pk;
        const EntityDesc *entity;
    };
    std::vector<Link> links{};

    static bool byKey(const std::pair<qint64, ManagedObject *> &a, const std::pair<qint64, ManagedObject *> &b)
    {
        return a.first < b.first;
    }

    void collectOwners(const QList<ManagedObject *> &objects)
    {
        owners.reserve(size_t(objects.size()));
        for (ManagedObject *o : objects) {
            const auto &committed = o->m_relCommitted[size_t(r->index)];
            if (committed.loaded || o->m_inserted || o->m_id.isTemporary())
                continue;
            owners.emplace_back(o->m_id.primaryKey(), o);
        }
        if (!std::is_sorted(owners.begin(), owners.end(), byKey))
            std::sort(owners.begin(), owners.end(), byKey);
        owners.erase(std::unique(owners.begin(), owners.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                     owners.end());
    }

    void chooseSelection(km::Error *err)
    {
        if (owners.size() >= 256) {
            Statement top = c->prepare(QStringLiteral("SELECT max(_pk) FROM %1").arg(Schema::tableName(r->entity)), err);
            int rc = 0;
            scan = top.isValid() && top.step(&rc) && qint64(owners.size()) * 2 >= top.columnInt(0);
        }
        lowest = owners.front().first;
        highest = owners.back().first;
        range = !scan && quint64(highest - lowest) < quint64(owners.size()) * 2;
        filtered = scan || range;
        if (!filtered) {
            pks.reserve(qsizetype(owners.size()));
            for (const auto &owner : owners)
                pks.append(owner.first);
        }
    }

    bool isOwner(qint64 pk) const
    {
        return std::binary_search(owners.begin(), owners.end(), std::pair<qint64, ManagedObject *>(pk, nullptr), byKey);
    }

    void bindOwners(Statement &s) const
    {
        if (range) {
            s.bindInt(1, lowest);
            s.bindInt(2, highest);
        } else if (!scan) {
            s.bindText(1, jsonIntegerList(pks));
        }
    }

    void failed(int rc) const
    {
        KM_LOG_ERROR(QStringLiteral("cannot load %1.%2: %3")
                         .arg(r->entity->name(), r->name, c->errorForCode(rc, QString()).toString()));
    }

    // The row of destination pk (entity t) read from s's columns from first on into its fault, which
    // joins loaded; a row of another entity than the destination's (or its tree's) is left.
    void loadDestinationRow(Statement &s, int first, const EntityLayout &destLayout, bool tree, const EntityDesc *t,
                            qint64 pk, ObjectList &loaded)
    {
        const QList<int> *positions = nullptr;
        if (tree) {
            const auto p = destLayout.treePositions.constFind(t);
            if (p == destLayout.treePositions.constEnd())
                return;
            positions = &*p;
        } else if (t != r->destination) {
            return;
        }
        ObjectRef<> o = ctx.fault(ObjectID::permanent(t, uuid, pk), true);
        if (o && o->m_fault && o->m_entity == t) {
            ctx.loadFault(o.get(), s, first, positions);
            loaded.append(o);
        }
    }

    // The entities of the distinct destinations whose rows exist, into *targets; with rows wanted,
    // their rows in the same query (they fill the destinations' faults). False when the query failed.
    bool readDestinations(const QList<qint64> &targetPks, QHash<qint64, const EntityDesc *> *targets, km::Error *err)
    {
        const EntityDesc *dest = r->destination;
        const EntityLayout &destLayout = schema->layout(dest);
        const bool tree = !dest->subEntities().isEmpty();
        const QString rowColumns =
            withRows ? QStringLiteral(", ") + (tree ? destLayout.treeRowColumns : destLayout.rowColumns) : QString();
        // The keys in the list's order, each looked up (no list subquery to sort them first).
        Statement d = c->prepare(QStringLiteral("SELECT t0._pk, t0._ent%2 FROM json_each(?) k CROSS JOIN %1 t0 ON t0._pk = k.value")
                                     .arg(Schema::tableName(dest), rowColumns),
                                 err);
        if (!d.isValid())
            return false;
        d.bindText(1, jsonIntegerList(targetPks));
        ObjectList loaded;
        int rc = 0;
        while (d.step(&rc)) {
            const EntityDesc *t = schema->entityForNumber(int(d.columnInt(1)));
            const qint64 pk = d.columnInt(0);
            const auto target = targets->find(pk);
            if (!t || !t->isKindOf(dest) || target == targets->end())
                continue;
            *target = t;
            if (!withRows)
                continue;
            loadDestinationRow(d, 2, destLayout, tree, t, pk, loaded);
        }
        Context::awakeFromFetch(loaded);
        if (rc != SQLITE_DONE) {
            failed(rc);
            return false;
        }
        return true;
    }

    // The links alone, then the distinct destinations whose rows exist (the links a join with their
    // table would keep), with their rows when wanted. (The links come in key order either way: the
    // list's values are looked up in order.) False when a query failed.
    bool readJoinTable(km::Error *err)
    {
        // An unordered side's position is never written (always 0): without it the other side's key
        // index holds every column read, and the rows need no lookup. Keys of a list come first, each
        // looked up in that index.
        const QString from = scan    ? QStringLiteral("%1 j").arg(m.joinTable)
                             : range ? QStringLiteral("%1 j WHERE j.%2 >= ?1 AND j.%2 <= ?2").arg(m.joinTable, m.selfColumn)
                                     : QStringLiteral("json_each(?1) k CROSS JOIN %1 j ON j.%2 = k.value").arg(m.joinTable, m.selfColumn);
        Statement s = c->prepare(QStringLiteral("SELECT j.%1, %2, j.%3 FROM %4")
                                     .arg(m.selfColumn, r->ordered ? QStringLiteral("j.") + m.orderColumn : QStringLiteral("0"),
                                          m.otherColumn, from),
                                 err);
        if (!s.isValid())
            return false;
        bindOwners(s);
        QHash<qint64, const EntityDesc *> targets;
        QList<qint64> targetPks;
        int rc = 0;
        while (s.step(&rc)) {
            const qint64 owner = s.columnInt(0);
            if (filtered && !isOwner(owner))
                continue;
            const qint64 pk = s.columnInt(2);
            links.push_back({owner, s.columnInt(1), pk, nullptr});
            const qsizetype before = targets.size();
            targets.emplace(pk, nullptr);
            if (targets.size() != before)
                targetPks.append(pk);
        }
        if (rc != SQLITE_DONE) {
            failed(rc);
            return false;
        }
        if (!targetPks.isEmpty() && !readDestinations(targetPks, &targets, err))
            return false;
        for (Link &l : links)
            l.entity = targets.value(l.pk);
        return true;
    }

    // The destinations' rows that hold the owners' keys, with the destinations' columns after the
    // owner's key when their rows are wanted too (they fill the destinations' faults). False when the
    // query failed.
    bool readInverseKeys(km::Error *err)
    {
        const EntityDesc *dest = r->destination;
        const EntityLayout &destLayout = schema->layout(dest);
        const bool tree = !dest->subEntities().isEmpty();
        const QString rowColumns =
            withRows ? QStringLiteral(", ") + (tree ? destLayout.treeRowColumns : destLayout.rowColumns) : QString();
        // The owners' key index, not the entity column's ("+"): without statistics SQLite takes the
        // entity test over the key list and walks every row of the entity. Statistics of a key that
        // most rows leave empty (one huge NULL group) make each key look like most of the table and
        // SQLite walks all of it instead: the key list comes first (CROSS JOIN) and the key's
        // equality is marked selective (unlikely()).
        // A range of keys is marked selective the same way.
        const QString from = scan    ? QStringLiteral("%1 t0 WHERE t0.%2 IS NOT NULL AND ")
                             : range ? QStringLiteral("%1 t0 WHERE unlikely(t0.%2 >= ?1) AND unlikely(t0.%2 <= ?2) AND +")
                                     : QStringLiteral("json_each(?1) k CROSS JOIN %1 t0 ON unlikely(t0.%2 = k.value) WHERE +");
        // The links are sorted by owner then key in handOut: rows looked up by key come unsorted (a
        // sort of the whole rows in SQLite would cost more); a walk of the whole table keeps to its
        // key order (not the owner key's index for every row).
        const QString sql = QStringLiteral("SELECT t0._pk, t0._ent, t0.%2%4 FROM %1t0._ent IN (%3)%5")
                                .arg(from.arg(Schema::tableName(dest), m.column), m.column,
                                     schema->entityNumberList(r->inverse->entity, true), rowColumns,
                                     scan ? QStringLiteral(" ORDER BY t0._pk") : QString());
        Statement s = c->prepare(sql, err);
        if (!s.isValid())
            return false;
        bindOwners(s);
        ObjectList loaded;
        int rc = 0;
        while (s.step(&rc)) {
            const EntityDesc *t = schema->entityForNumber(int(s.columnInt(1)));
            if (!t || !t->isKindOf(dest))
                continue;
            const qint64 owner = s.columnInt(2);
            if (filtered && !isOwner(owner))
                continue;
            const qint64 pk = s.columnInt(0);
            links.push_back({owner, pk, pk, t});
            if (!withRows)
                continue;
            loadDestinationRow(s, 3, destLayout, tree, t, pk, loaded);
        }
        Context::awakeFromFetch(loaded);
        if (rc != SQLITE_DONE) {
            failed(rc);
            return false;
        }
        return true;
    }

    // Owners and links both by owner key: one pass hands each owner its run of links.
    void handOut()
    {
        std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) {
            return std::tie(a.owner, a.order, a.pk) < std::tie(b.owner, b.order, b.pk);
        });
        auto link = links.cbegin();
        for (const auto &[pk, o] : owners) {
            while (link != links.cend() && link->owner < pk)
                ++link;
            auto &committed = o->m_relCommitted[size_t(r->index)];
            committed.loaded = true;
            committed.one = ObjectID();
            committed.many.clear();
            auto end = link;
            while (end != links.cend() && end->owner == pk)
                ++end;
            QList<ObjectID> ids;
            if (end != link)
                ids.reserve(end - link);
            for (; link != end; ++link)
                if (link->entity)
                    ids.append(ObjectID::permanent(link->entity, uuid, link->pk));
            if (r->toMany)
                committed.many = std::move(ids);
            else if (!ids.isEmpty())
                committed.one = ids.first();
        }
    }
};

void Context::loadRelationshipBatch(const QList<ManagedObject *> &objects, const RelationshipDesc *r, bool withRows)
{
    const Schema *schema = m_coordinator->schema();
    const RelMapping &m = schema->mapping(r);
    if (m.storage == RelStorage::ForeignKey)
        return; // read with the row
    RelationshipBatch batch{*this, r, m, schema, withRows};
    batch.collectOwners(objects);
    if (batch.owners.size() < 2 && !withRows) {
        for (const auto &owner : batch.owners)
            loadRelationship(owner.second, r);
        return;
    }
    if (batch.owners.empty())
        return;
    km::Error err;
    batch.c = conn(&err);
    if (!batch.c)
        return;
    // The same rows and order as loadRelationship (a to-one takes the first), every owner at once.
    batch.chooseSelection(&err);
    batch.uuid = m_coordinator->storeUuid();
    const bool read = m.storage == RelStorage::JoinTable ? batch.readJoinTable(&err) : batch.readInverseKeys(&err);
    if (!read)
        return; // left unloaded: each object reads its own on first use
    batch.handOut();
}

} // namespace km::ostore
