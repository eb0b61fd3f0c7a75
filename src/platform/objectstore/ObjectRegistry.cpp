#include "platform/objectstore/ObjectRegistry.h"

#include "platform/objectstore/ManagedObject.h"

#include <algorithm>
#include <tuple>

namespace km::ostore {

namespace {

auto runKey(const EntityDesc *root, const QString *store, qint64 pk)
{
    return std::make_tuple(quintptr(root), quintptr(store), pk);
}

} // namespace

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
    if (const ObjectRef<> *s = runSlot(id))
        return s->get();
    const auto it = m_hash.constFind(id);
    return it == m_hash.constEnd() ? nullptr : it->get();
}

ObjectRef<> ObjectRegistry::value(const ObjectID &id) const
{
    return ObjectRef<>(find(id));
}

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
    m_hash.insert(id, std::move(o));
    noteHashKey(id);
}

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
    return m_hash.remove(id);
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

size_t ObjectRegistry::takeAll(std::vector<ObjectRef<>> &out)
{
    out.reserve(out.size() + size_t(size()));
    const size_t before = out.size();
    for (std::vector<Run> *runs : {&m_runs, &m_building})
        for (Run &r : *runs)
            for (auto &o : r.held)
                if (o)
                    out.push_back(std::move(o));
    const size_t fromRuns = out.size() - before;
    for (auto it = m_hash.begin(); it != m_hash.end(); ++it)
        out.push_back(std::move(it.value()));
    clear();
    return fromRuns;
}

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
    std::vector<Run> building = std::move(m_building);
    m_building.clear();
    qsizetype toHash = 0;
    for (const Run &r : building)
        if (qsizetype(r.held.size()) < kMinRun)
            toHash += qsizetype(r.held.size());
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
                const ObjectID id = o->objectID();
                insert(id, std::move(o));
            }
    }
}

} // namespace km::ostore
