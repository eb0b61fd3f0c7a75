// The objects a context holds by permanent ID. Most live in a hash; the objects one save inserted
// have consecutive keys (per root entity), and a long stretch of them is kept as a run: an array
// indexed by key, filled in key order, which costs one slot per object instead of a hash node
// placed at random. A key is in at most one of the two.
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
        if (ObjectRef<> *s = runSlot(id)) {
            if (!*s && (*s = make()))
                ++runOf(id)->live;
            return *s;
        }
        ObjectRef<> &s = m_hash[id];
        if (!s) {
            s = make();
            if (!s) {
                m_hash.remove(id);
                return {};
            }
            noteHashKey(id);
        }
        return s;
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
    // Every object handed out (moved, not copied), the runs' first, in key order; the registry is
    // empty after. Returns how many came from runs (each object once).
    size_t takeAll(std::vector<ObjectRef<>> &out);
    template<class F> void forEach(F &&f) const
    {
        for (const auto &o : m_hash)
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

    QHash<ObjectID, ObjectRef<>> m_hash;
    mutable std::vector<Run> m_runs;        // by (root, store, first)
    mutable std::vector<Run> m_building;    // the runs of the save being registered
    // The highest key of each root ever put into the hash: a run above it cannot meet a hash key.
    std::vector<std::pair<const EntityDesc *, qint64>> m_hashMax;
};

} // namespace km::ostore
