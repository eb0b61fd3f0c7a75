// The objects a context holds by permanent ID. Most live in a hash; the objects one save inserted
// have consecutive keys (per root entity), and a long stretch of them is kept as a run: an array
// indexed by key, filled in key order, which costs one slot per object instead of a hash node
// placed at random. A key is in at most one of the two. Every key is a permanent ID, and each
// object is registered under its own ID.
#pragma once

#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/ObjectRef.h"

#include <QHash>
#include <QList>
#include <utility>
#include <vector>

namespace km::ostore {

class ManagedObject;
class EntityDesc;

class ObjectRegistry {
public:
    // A save's objects of one root make a run from this many on; fewer go to the hash.
    static constexpr qsizetype kMinRun = 64;

    ObjectRegistry() = default;
    ObjectRegistry(const ObjectRegistry &) = delete;
    ObjectRegistry &operator=(const ObjectRegistry &) = delete;

    ManagedObject *find(const ObjectID &id) const;
    ObjectRef<> value(const ObjectID &id) const;
    bool contains(const ObjectID &id) const { return find(id) != nullptr; }
    // The object of id, or make() registered under it when there is none (nothing when make()
    // gives none).
    template<class Make> ObjectRef<> findOrMake(const ObjectID &id, Make &&make)
    {
        // Most registries hold no run: no call to look for one.
        if (ObjectRef<> *s = m_runs.empty() && m_building.empty() ? nullptr : runSlot(id)) {
            if (!*s && (*s = make()))
                ++runOf(id)->live;
            return *s;
        }
        bool made = false;
        ObjectRef<> o = m_hash.findOrMake(id, make, &made);
        if (made)
            noteHashKey(id);
        return o;
    }
    // Registers o under id (in place of an object registered there before).
    void insert(const ObjectID &id, ObjectRef<> o);
    bool remove(const ObjectID &id);
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Room for n more objects outside the runs.
    void reserve(qsizetype n)
    {
        if (n > 0)   // QHash::reserve(0) squeezes
            m_hash.reserve(m_hash.size() + n);
    }
    void clear();
    ObjectList values() const;
    // Every object handed out (moved, not copied): the runs' in key order, then the others in the
    // order they were registered (near the order they were made in); the registry is empty after.
    void takeAll(std::vector<ObjectRef<>> &out);
    template<class F> void forEach(F &&f) const
    {
        for (const auto &o : m_hash.objects())
            f(o);
        for (const std::vector<Run> *runs : {&m_runs, &m_building})
            for (const Run &r : *runs)
                for (const auto &o : r.held)
                    if (o)
                        f(o);
    }

    // A save's inserted objects, with their permanent IDs, in the order their keys were given;
    // registered at endSaved().
    void addSaved(ManagedObject *o);
    void endSaved();

    // The runs kept (tests).
    qsizetype runCount() const { return qsizetype(m_runs.size()); }

private:
    // The hash: open addressing over 16-byte slots, each a key (its number, and its root entity and
    // store as a small number of this table) and the place of its object in a list kept in
    // registration order. A lookup compares slots only, and the list is walked without a sort.
    class Table {
    public:
        ManagedObject *find(const ObjectID &id) const;
        bool contains(const ObjectID &id) const { return find(id) != nullptr; }
        // Registers o under id (its ID); the object registered there before is handed back.
        ObjectRef<> insert(const ObjectID &id, ObjectRef<> o);
        // The object of id, or make() registered under it (*made set) when there is none: one probe
        // finds the object or the empty slot the new one takes.
        template<class Make> ObjectRef<> findOrMake(const ObjectID &id, Make &&make, bool *made)
        {
            const quint32 kind = kindOf(id);
            qsizetype hole = -1;
            if (kind && !m_slots.empty()) {
                const size_t mask = m_slots.size() - 1;
                for (size_t i = hashOf(id.primaryKey(), kind) & mask;; i = (i + 1) & mask) {
                    const Slot &s = m_slots[i];
                    if (!s.place) {
                        hole = qsizetype(i);
                        break;
                    }
                    if (s.pk == id.primaryKey() && s.kind == kind)
                        return ObjectRef<>(m_objects[s.place - 1].get());
                }
            }
            const quint64 changes = m_changes;
            ObjectRef<> o = make();
            if (!o)
                return {};
            *made = true;
            // make() may have changed the table meanwhile, or the table may have to grow: then the
            // place is looked for again.
            if (hole < 0 || changes != m_changes || 2 * (m_objects.size() + 1) > m_slots.size()) {
                insert(id, o);
                return o;
            }
            ++m_changes;
            m_lastKind = kind;
            m_objects.push_back(o);
            m_slots[size_t(hole)] = {id.primaryKey(), quint32(m_objects.size()), kind};
            return o;
        }
        // The object registered under id, taken out (null for none).
        ObjectRef<> take(const ObjectID &id);
        qsizetype size() const { return qsizetype(m_objects.size()); }
        void reserve(qsizetype n);
        void clear();
        const std::vector<ObjectRef<>> &objects() const { return m_objects; }
        // The objects, moved out in registration order; the table is empty after.
        void takeAll(std::vector<ObjectRef<>> &out);

    private:
        struct Slot {
            qint64 pk = 0;
            quint32 place = 0;   // 0: empty; else the object's index in m_objects + 1
            quint32 kind = 0;
        };
        // The number of id's root and store (from 1); 0 for a pair not seen yet. A lookup only
        // reads; addKind numbers a new pair.
        quint32 kindOf(const ObjectID &id) const;
        quint32 addKind(const ObjectID &id);
        static size_t hashOf(qint64 pk, quint32 kind);
        qsizetype slotOf(qint64 pk, quint32 kind) const;   // -1 for none
        void grow(size_t capacity);
        void place(const Slot &slot);
        void eraseSlot(size_t slot);

        std::vector<Slot> m_slots;
        std::vector<ObjectRef<>> m_objects;   // registration order
        std::vector<std::pair<const EntityDesc *, const QString *>> m_kinds;
        quint32 m_lastKind = 0;   // the kind registered last
        quint64 m_changes = 0;    // counts the changes to the slots
    };

    struct Run {
        const EntityDesc *root = nullptr;
        const QString *store = nullptr;
        qint64 first = 0;                 // key of held[0]
        std::vector<ObjectRef<>> held;
        qsizetype live = 0;               // held holding an object
        qint64 end() const { return first + qint64(held.size()); }
    };
    Run *runOf(const ObjectID &id) const;
    ObjectRef<> *runSlot(const ObjectID &id) const;
    void noteHashKey(const ObjectID &id);
    // Whether no key of [first, end) of root in store is registered already.
    bool rangeFree(const Run &r) const;
    void placeRun(Run &&r);
    void dropRun(Run *r);

    Table m_hash;
    mutable std::vector<Run> m_runs;        // by (root, store, first)
    mutable std::vector<Run> m_building;    // the runs of the save being registered
    // The highest key of each root ever put into the hash: a run above it cannot meet a hash key.
    std::vector<std::pair<const EntityDesc *, qint64>> m_hashMax;
};

} // namespace km::ostore
