// One save of a context (ContextPrivate, a friend of Context and ManagedObject): the rows it writes in
// one transaction (ContextSaveRows.cpp) and the steps Context::save takes around it (ContextSave.cpp).
#pragma once

#include "platform/objectstore/Context.h"
#include "platform/objectstore/SqliteConnection.h"

#include <QSet>
#include <string>
#include <unordered_map>
#include <vector>

namespace km::ostore {

struct ContextPrivate {
    // A large save walks lists of objects that lie far apart in memory (each with its values in yet
    // another block): asking early for the objects a few steps ahead hides most of the wait for them.
    static void prefetchAhead(const ObjectList &l, qsizetype i)
    {
        constexpr qsizetype kAhead = 8;
        if (i + kAhead < l.size()) {
            const char *p = reinterpret_cast<const char *>(l.at(i + kAhead).get());
            for (size_t line = 0; line < sizeof(ManagedObject); line += 64)
                __builtin_prefetch(p + line);
        }
        if (i + kAhead / 2 < l.size())
            __builtin_prefetch(l.at(i + kAhead / 2)->m_values.constData());
    }

    // The text of the values of an object a few steps ahead, for the rows written (its values
    // were asked for earlier by prefetchAhead).
    static void prefetchTextAhead(const ObjectList &l, qsizetype i)
    {
        constexpr qsizetype kAhead = 2;
        if (i + kAhead >= l.size())
            return;
        const QtPrivate::QMetaTypeInterface *text = QMetaType::fromType<QString>().iface();
        for (const QVariant &v : std::as_const(l.at(i + kAhead)->m_values))
            if (v.data_ptr().typeInterface() == text)
                __builtin_prefetch(static_cast<const QString *>(v.constData())->constData());
    }

    Context *ctx;
    SqliteConnection *c;
    const Schema *schema;
    std::unordered_map<const EntityDesc *, Statement> inserts;
    km::Error err;
    QSet<const ManagedObject *> unwritten;   // updated objects whose row this save left as it was
    // The entity of the last row inserted, with its layout and statement.
    const EntityDesc *lastEntity = nullptr;
    const EntityLayout *lastLayout = nullptr;
    Statement *lastInsert = nullptr;
    int lastEntityNumber = 0;
    // An update's statement by its entity and changed columns; an entity's delete statements.
    std::unordered_map<std::string, Statement> updates{};
    std::unordered_map<const EntityDesc *, std::vector<Statement>> deletes{};

    qint64 pkOf(const ManagedObject *o) const
    {
        if (!o)
            return 0;
        if (o->m_id.isTemporary())
            return o->m_savePk;
        return o->m_id.primaryKey();
    }

    bool fail(const km::Error &e)
    {
        err = e;
        return false;
    }

    // ---- Writing the rows (ContextSaveRows.cpp).

    bool allocatePks(const ObjectList &inserted);
    void bindKey(Statement &s, int &i, const ManagedObject *o, const RelationshipDesc *r);
    bool insertRow(const ManagedObject *o);
    // Rereads a row for the merge policy; false with a conflict error when it is gone.
    bool resolveConflict(ManagedObject *o, MergePolicy policy);
    // Whether a join row of o changes in this save (a to-many list kept in a join table).
    bool joinRowsChange(const ManagedObject *o) const;
    bool updateRow(ManagedObject *o, MergePolicy policy);
    bool exec(const QString &sql, qint64 a, qint64 b = -1, qint64 x = -1);
    bool writeJoins(const ManagedObject *o);
    bool deleteRow(const ManagedObject *o);

    // ---- The steps of Context::save, in order (ContextSave.cpp; writeTransaction in ContextSaveRows.cpp).

    // willSave rounds: again for objects changed by other objects' hooks. A round in which no object
    // was marked (changed, inserted or deleted) leaves nothing for another one.
    static bool runWillSaveRounds(Context &ctx, km::Error *error);

    struct Changes {
        ObjectList inserted, updated, deleted;
        ObjectList dropped;   // inserted and deleted before any save: never written
        bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    };

    static Changes collectChanges(Context &ctx);
    // Mandatory values and deny rules; a null error when everything may be saved.
    static km::Error validate(const Context &ctx, const Changes &ch);
    // One transaction for every row, join and the staged metadata; rolled back as a whole on failure.
    // Inside an open transaction (nested), a savepoint in it, rolled back to on failure.
    bool writeTransaction(const Changes &ch, const QVariantMap *metadata, MergePolicy policy, bool nested = false);
    // Temporary IDs become permanent; snapshots become the saved values; one pass per list (the
    // objects of a large save are far apart in memory). A relationship target not reached yet in
    // the pass still has its temporary ID: its permanent one comes from the key it was saved with.
    static SaveNotification commitSaved(Context &ctx, const Changes &ch);
    // The rows the save wrote, from the committed values and keys (every target has its permanent
    // ID by now). Only observers read them: a context nobody observes skips a table of every row.
    static void addSavedRows(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
                             SaveNotification &note);
    // The saved objects' didSave hooks.
    static void runDidSave(const Context &ctx, const Changes &ch);
    // A save inside an open transaction: the didSave hooks run, its IDs wait for the commit's
    // announcement, and the deleted objects leave the context.
    static void holdSaved(Context &ctx, const Changes &ch, const SaveNotification &note);
    // didSave hooks, then the observers in registration order; deleted objects leave the context last.
    static void announceSaved(Context &ctx, const Changes &ch, const QSet<const ManagedObject *> &unwritten,
                              SaveNotification &note);
};

} // namespace km::ostore
