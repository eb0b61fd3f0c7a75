/*
 * Finds registered objects by ID through two structures: a hash table for scattered keys, and
 * runs, arrays indexed by primary key minus first key, for consecutive ones. A key that a run
 * covers is answered by that run alone, so lookups, inserts and removals ask runOf() first and
 * turn to the hash only when it finds none. A save passes its objects to addSaved(), which builds
 * runs aside, and then calls endSaved(), which files the long runs whose range is free and spreads
 * the others through insert(). Both structures identify an object by root entity, store and
 * primary key.
 */
#include "platform/objectstore/ObjectRegistry.h"

#include "platform/objectstore/ManagedObject.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace km::ostore {

namespace {

// The sort order of m_runs, which every binary search here must share. Pointers are compared as
// integers, so the order of roots and stores is arbitrary but fixed while the process runs.
auto runKey(const EntityDesc *root, const QString *store, qint64 pk)
{
    return std::make_tuple(quintptr(root), quintptr(store), pk);
}

} // namespace

// A kind is the 1-based position of a root and store pair in m_kinds; 0 means the pair was never
// added. Stores are compared by the address of their interned string, not by text. The ID must
// have an entity.
quint32 ObjectRegistry::Table::kindOf(const ObjectID &id) const
{
    const std::pair<const EntityDesc *, const QString *> key(id.entity()->root(), &id.storeUuid());
    // Lookups come mostly for one root after another.
    if (m_lastKind && m_kinds[m_lastKind - 1] == key)
        return m_lastKind;
    for (size_t k = 0; k < m_kinds.size(); ++k)
        if (m_kinds[k] == key)
            return quint32(k + 1);
    return 0;
}

quint32 ObjectRegistry::Table::addKind(const ObjectID &id)
{
    quint32 kind = kindOf(id);
    if (!kind) {
        m_kinds.emplace_back(id.entity()->root(), &id.storeUuid());
        kind = quint32(m_kinds.size());
    }
    return m_lastKind = kind;
}

size_t ObjectRegistry::Table::hashOf(qint64 pk, quint32 kind)
{
    return mixKey(quint64(pk) ^ (quint64(kind) * 0x9e3779b97f4a7c15ULL));
}

// Linear probing that wraps at the end: with 16 slots, a probe starting at 15 goes on at 0. The
// loop has no other bound than an empty slot, so it relies on the table never being more than half
// full. A place of 0 marks a slot as empty.
qsizetype ObjectRegistry::Table::slotOf(qint64 pk, quint32 kind) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hashOf(pk, kind) & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (!s.place)
            return -1;
        if (s.pk == pk && s.kind == kind)
            return qsizetype(i);
    }
}

ManagedObject *ObjectRegistry::Table::find(const ObjectID &id) const
{
    if (m_objects.empty())
        return nullptr;
    const quint32 kind = kindOf(id);
    if (!kind)
        return nullptr;
    const qsizetype s = slotOf(id.primaryKey(), kind);
    // Places are 1-based, hence the minus one.
    return s < 0 ? nullptr : m_objects[m_slots[size_t(s)].place - 1].get();
}

// Makes no check for an equal key and needs a free slot: callers make room first and pass only
// keys that are not in the table.
void ObjectRegistry::Table::place(const Slot &slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = hashOf(slot.pk, slot.kind) & mask;
    while (m_slots[i].place)
        i = (i + 1) & mask;
    m_slots[i] = slot;
}

// The capacity must be a power of two, since the probes wrap with a mask. Only the slots are
// rebuilt; the objects keep their index, so the stored places stay valid.
void ObjectRegistry::Table::grow(size_t capacity)
{
    ++m_changes;
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
    for (const Slot &s : old)
        if (s.place)
            place(s);
}

// Takes the total number of objects, not the number to add. From an empty table, 20 objects need
// 40 slots, so the capacity goes 16, 32, 64.
void ObjectRegistry::Table::reserve(qsizetype n)
{
    // At most half the slots are used.
    size_t capacity = std::max<size_t>(m_slots.size(), 16);
    while (capacity < 2 * size_t(n))
        capacity *= 2;
    if (capacity != m_slots.size())
        grow(capacity);
    m_objects.reserve(size_t(n));
}

// Returns the object that was registered under the key, or null, so that the caller decides when
// that handle goes.
ObjectRef<> ObjectRegistry::Table::insert(const ObjectID &id, ObjectRef<> o)
{
    ++m_changes;
    const quint32 kind = addKind(id);
    if (const qsizetype s = slotOf(id.primaryKey(), kind); s >= 0) {
        std::swap(m_objects[m_slots[size_t(s)].place - 1], o);
        return o;
    }
    // Counts the object about to be added: with 16 slots the ninth one gives 18 > 16 and doubles
    // the table to 32.
    if (2 * (m_objects.size() + 1) > m_slots.size())
        grow(std::max<size_t>(16, 2 * m_slots.size()));
    m_objects.push_back(std::move(o));
    // The size after the push is the new object's 1-based place.
    place({id.primaryKey(), quint32(m_objects.size()), kind});
    return {};
}

// Simply emptying the slot would cut off entries further along, because slotOf() stops at the
// first gap. With 16 slots and three entries of home 14 in slots 14, 15 and 0, erasing 14 moves
// the second to 14 and the third to 15, and slot 0 becomes the empty one.
void ObjectRegistry::Table::eraseSlot(size_t slot)
{
    // Backward shift: the entries after the hole move into it unless their home lies cyclically in
    // (hole, their slot].
    const size_t mask = m_slots.size() - 1;
    size_t hole = slot;
    for (size_t j = (slot + 1) & mask; m_slots[j].place; j = (j + 1) & mask) {
        const size_t home = hashOf(m_slots[j].pk, m_slots[j].kind) & mask;
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot();
}

// Keeps the objects dense by moving the last one into the gap. This needs the last object's
// objectID() to still be the ID it was registered under, otherwise its slot can't be found and its
// place would go stale.
ObjectRef<> ObjectRegistry::Table::take(const ObjectID &id)
{
    if (m_objects.empty())
        return {};
    const quint32 kind = kindOf(id);
    const qsizetype s = kind ? slotOf(id.primaryKey(), kind) : -1;
    if (s < 0)
        return {};
    ++m_changes;
    const size_t index = m_slots[size_t(s)].place - 1;
    ObjectRef<> out = std::move(m_objects[index]);
    // The last object fills the place (its slot found by its own ID, its key).
    const size_t last = m_objects.size() - 1;
    if (index != last) {
        const ObjectID &lastID = m_objects[last]->objectID();
        const qsizetype moved = slotOf(lastID.primaryKey(), kindOf(lastID));
        Q_ASSERT(moved >= 0 && m_slots[size_t(moved)].place == last + 1);
        m_slots[size_t(moved)].place = quint32(index + 1);
        m_objects[index] = std::move(m_objects[last]);
    }
    m_objects.pop_back();
    eraseSlot(size_t(s));
    return out;
}

void ObjectRegistry::Table::clear()
{
    // The handles go after the table is empty (an object's end may look into its context).
    ++m_changes;
    const std::vector<ObjectRef<>> objects = std::move(m_objects);
    m_objects.clear();
    m_slots.clear();
}

void ObjectRegistry::Table::takeAll(std::vector<ObjectRef<>> &out)
{
    std::vector<ObjectRef<>> objects = std::move(m_objects);
    clear();
    for (auto &o : objects)
        out.push_back(std::move(o));
}

// Looks in the sorted runs first, then in those being built, which are unsorted and so are
// scanned. With runs of keys 10 to 14 and 20 to 29, key 12 finds the second as the first run
// beyond it and steps back to the one that holds it; key 17 steps back too, but fails the test.
// Temporary and null IDs are never in a run.
ObjectRegistry::Run *ObjectRegistry::runOf(const ObjectID &id) const
{
    if ((m_runs.empty() && m_building.empty()) || id.isTemporary() || id.isNull())
        return nullptr;
    const EntityDesc *root = id.entity()->root();
    const QString *store = &id.storeUuid();
    const qint64 pk = id.primaryKey();
    const auto holds = [&](const Run &r) { return r.root == root && r.store == store && r.first <= pk && pk < r.end(); };
    // The last run beginning at or before the key.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), runKey(root, store, pk), [](const auto &k, const Run &r) {
        return k < runKey(r.root, r.store, r.first);
    });
    if (it != m_runs.begin() && holds(*(it - 1)))
        return &*(it - 1);
    // The save being registered (a hook may look its objects up meanwhile).
    for (Run &r : m_building)
        if (holds(r))
            return &r;
    return nullptr;
}

ObjectRef<> *ObjectRegistry::runSlot(const ObjectID &id) const
{
    Run *r = runOf(id);
    return r ? &r->held[size_t(id.primaryKey() - r->first)] : nullptr;
}

ManagedObject *ObjectRegistry::find(const ObjectID &id) const
{
    // An empty slot in a run is a final answer: the key is covered, so the hash is not asked.
    if (const ObjectRef<> *s = runSlot(id))
        return s->get();
    return m_hash.find(id);
}

ObjectRef<> ObjectRegistry::value(const ObjectID &id) const
{
    return ObjectRef<>(find(id));
}

// Keeps, per root and across stores, the highest key ever put in the hash. Removals don't lower
// it, so it is an upper bound that lets rangeFree() skip the lookups for newer keys.
void ObjectRegistry::noteHashKey(const ObjectID &id)
{
    if (id.isTemporary() || id.isNull())
        return;
    const EntityDesc *root = id.entity()->root();
    for (auto &[r, max] : m_hashMax)
        if (r == root) {
            max = std::max(max, id.primaryKey());
            return;
        }
    m_hashMax.emplace_back(root, id.primaryKey());
}

void ObjectRegistry::insert(const ObjectID &id, ObjectRef<> o)
{
    // Registering null means removing, so live counts and the hash deal only with real objects.
    if (!o) {
        remove(id);
        return;
    }
    if (Run *r = runOf(id)) {
        ObjectRef<> &s = r->held[size_t(id.primaryKey() - r->first)];
        if (!s)
            ++r->live;
        s = std::move(o);
        return;
    }
    // The object registered before goes after the table is consistent again.
    const ObjectRef<> replaced = m_hash.insert(id, std::move(o));
    noteHashKey(id);
}

// Returns whether an object was registered. In a run the slot is only emptied, leaving a gap that
// a later insert can refill; the run goes with its last live object, after which r must not be
// used.
bool ObjectRegistry::remove(const ObjectID &id)
{
    if (Run *r = runOf(id)) {
        ObjectRef<> &s = r->held[size_t(id.primaryKey() - r->first)];
        if (!s)
            return false;
        s = nullptr;
        if (--r->live == 0)
            dropRun(r);
        return true;
    }
    const ObjectRef<> removed = m_hash.take(id);
    return bool(removed);
}

void ObjectRegistry::dropRun(Run *r)
{
    // A run of the save being registered stays until endSaved().
    if (!m_runs.empty() && r >= m_runs.data() && r < m_runs.data() + m_runs.size())
        m_runs.erase(m_runs.begin() + (r - m_runs.data()));
}

qsizetype ObjectRegistry::size() const
{
    qsizetype n = m_hash.size();
    for (const std::vector<Run> *runs : {&m_runs, &m_building})
        for (const Run &r : *runs)
            n += r.live;
    return n;
}

void ObjectRegistry::clear()
{
    m_hash.clear();
    m_runs.clear();
    m_building.clear();
    m_hashMax.clear();
}

ObjectList ObjectRegistry::values() const
{
    ObjectList l;
    l.reserve(size());
    forEach([&l](const ObjectRef<> &o) { l.append(o); });
    return l;
}

// Hands over the handles without releasing the objects. The runs are left with null slots and
// outdated live counts until clear() drops them.
void ObjectRegistry::takeAll(std::vector<ObjectRef<>> &out)
{
    out.reserve(out.size() + size_t(size()));
    for (std::vector<Run> *runs : {&m_runs, &m_building})
        for (Run &r : *runs)
            for (auto &o : r.held)
                if (o)
                    out.push_back(std::move(o));
    m_hash.takeAll(out);
    clear();
}

// The object needs a permanent ID. Only the latest run of its root and store can grow, and only by
// the very next key: keys 5, 6, 7, 9 give one run of three and a new one starting at 9. Objects of
// other roots may come in between.
void ObjectRegistry::addSaved(ManagedObject *o)
{
    const ObjectID &id = o->objectID();
    const EntityDesc *root = id.entity()->root();
    const QString *store = &id.storeUuid();
    // The run of the object's root goes on (the save gives each root's keys in order).
    for (auto it = m_building.rbegin(); it != m_building.rend(); ++it)
        if (it->root == root && it->store == store) {
            if (it->end() == id.primaryKey()) {
                it->held.emplace_back(o);
                ++it->live;
                return;
            }
            break;
        }
    Run r;
    r.root = root;
    r.store = store;
    r.first = id.primaryKey();
    r.held.emplace_back(o);
    r.live = 1;
    m_building.push_back(std::move(r));
}

// Tells whether a run can be filed without overlapping another run or hiding an object in the
// hash. Since the filed runs are sorted and disjoint, checking the two neighbours is enough. A run
// ending just before the first key doesn't count as overlap; placeRun() joins the two.
bool ObjectRegistry::rangeFree(const Run &r) const
{
    // Runs: the neighbours of the range in key order.
    const auto begin = runKey(r.root, r.store, r.first);
    auto it = std::lower_bound(m_runs.begin(), m_runs.end(), begin, [](const Run &x, const auto &k) {
        return runKey(x.root, x.store, x.first) < k;
    });
    if (it != m_runs.end() && it->root == r.root && it->store == r.store && it->first < r.end())
        return false;
    if (it != m_runs.begin()) {
        const Run &before = *(it - 1);
        if (before.root == r.root && before.store == r.store && before.end() > r.first)
            return false;
    }
    // The hash: nothing of the root at or above the first key was ever put there, or none of the
    // range's keys is there now.
    for (const auto &[root, max] : m_hashMax)
        if (root == r.root && max >= r.first) {
            for (const auto &o : r.held)
                if (o && m_hash.contains(o->objectID()))
                    return false;
            return true;
        }
    return true;
}

// Expects a range that rangeFree() accepted. Keys 15 to 40 placed after a run of 10 to 14 make one
// run of 10 to 40; otherwise the run goes in at its sorted position.
void ObjectRegistry::placeRun(Run &&r)
{
    auto it = std::lower_bound(m_runs.begin(), m_runs.end(), runKey(r.root, r.store, r.first),
                               [](const Run &x, const auto &k) { return runKey(x.root, x.store, x.first) < k; });
    // Keys that go on from the run before (saves one after another) extend it.
    if (it != m_runs.begin()) {
        Run &before = *(it - 1);
        if (before.root == r.root && before.store == r.store && before.end() == r.first) {
            before.held.reserve(before.held.size() + r.held.size());
            for (auto &o : r.held)
                before.held.push_back(std::move(o));
            before.live += r.live;
            return;
        }
    }
    m_runs.insert(it, std::move(r));
}

void ObjectRegistry::endSaved()
{
    // The runs must leave m_building before the loop: insert() would otherwise find the key in the
    // run being taken apart and put the object back there instead of in the hash.
    std::vector<Run> building = std::move(m_building);
    m_building.clear();
    qsizetype toHash = 0;
    for (const Run &r : building)
        if (qsizetype(r.held.size()) < kMinRun)
            toHash += qsizetype(r.held.size());
    // Makes room once for all short runs, instead of growing step by step. Gaps are counted too,
    // so this may reserve slightly more than needed.
    if (toHash)
        m_hash.reserve(m_hash.size() + toHash);
    for (Run &r : building) {
        if (r.live == 0)
            continue;
        if (qsizetype(r.held.size()) >= kMinRun && rangeFree(r)) {
            placeRun(std::move(r));
            continue;
        }
        for (auto &o : r.held)
            if (o) {
                // Copied first, because the order in which call arguments are evaluated is
                // unspecified and the handle is moved away in the same call.
                const ObjectID id = o->objectID();
                insert(id, std::move(o));
            }
    }
}

} // namespace km::ostore
