/*
 * Answers whether a list holds an object, by linear scan for short lists and through a hash set of
 * member pointers for long ones. The first contains call on a long list builds its set, and added
 * and removed then carry it along one change at a time. A change that does not fit such a step
 * erases the set, and the next contains builds it anew. A mutex guards the table of sets, while an
 * atomic count lets the reporting calls return early when there are none.
 */
#include "platform/objectstore/MembershipIndex.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <mutex>

namespace km::ostore::membership {

namespace {

// Shorter lists are searched directly.
constexpr qsizetype kIndexedSize = 64;

struct Entry {
    QSet<const ManagedObject *> members;
    qsizetype size = 0;
    const void *buffer = nullptr;
};

std::mutex g_mutex;
QHash<const ObjectList *, Entry> &entries()
{
    static QHash<const ObjectList *, Entry> e;
    return e;
}
std::atomic<qsizetype> g_count{0};

// A size match alone would miss a list whose buffer was replaced, so both are compared.
bool current(const Entry &e, const ObjectList &list)
{
    return e.size == list.size() && e.buffer == static_cast<const void *>(list.constData());
}

void stamp(Entry &e, const ObjectList &list)
{
    e.size = list.size();
    e.buffer = list.constData();
}

void erase(const ObjectList &list)
{
    if (entries().remove(&list))
        g_count.store(entries().size(), std::memory_order_relaxed);
}

} // namespace

bool contains(const ObjectList &list, const ManagedObject *object)
{
    if (list.size() < kIndexedSize) {
        for (const auto &o : list)
            if (o.get() == object)
                return true;
        return false;
    }
    std::lock_guard lock(g_mutex);
    Entry &e = entries()[&list];
    if (!current(e, list)) {
        e.members.clear();
        e.members.reserve(list.size());
        for (const auto &o : list)
            e.members.insert(o.get());
        stamp(e, list);
        g_count.store(entries().size(), std::memory_order_relaxed);
    }
    return e.members.contains(object);
}

void added(const ObjectList &list, const ManagedObject *object)
{
    if (g_count.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard lock(g_mutex);
    auto it = entries().find(&list);
    // Nothing to keep up to date: sets are built by contains, not by additions.
    if (it == entries().end())
        return;
    // Trusted only when the list was current before this one addition.
    if (it->size + 1 == list.size()) {
        it->members.insert(object);
        stamp(*it, list);
    } else {
        erase(list);
    }
}

void removed(const ObjectList &list, const ManagedObject *object)
{
    if (g_count.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard lock(g_mutex);
    auto it = entries().find(&list);
    if (it == entries().end())
        return;
    // Going from 65 members to 64 updates the set; going from 64 to 63 erases it, because contains
    // scans a list that short directly.
    if (it->size - 1 == list.size() && list.size() >= kIndexedSize) {
        it->members.remove(object);
        stamp(*it, list);
    } else {
        erase(list);
    }
}

void dropped(const ObjectList &list)
{
    if (g_count.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard lock(g_mutex);
    erase(list);
}

} // namespace km::ostore::membership
