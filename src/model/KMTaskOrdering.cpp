/*
 * Compares tasks pairwise, as live objects or as fetched rows, and sorts lists with the result; a
 * negative number puts the first task earlier. With the tags None and Descending a hierarchy step
 * runs first, keeping subtasks with their parents, and the key comparison decides what that step
 * leaves at 0. The key templates read both kinds of task through ObjectItem and RowItem, and they
 * hand ties on to one another, from dates to priority to title. The order tag carries the
 * direction and also marks nested calls, which is what ends those chains.
 */
#include "model/KMTaskOrdering.h"

#include "model/KMCalFCPriority.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using km::ostore::Context;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

namespace {

constexpr qint64 kChecklistType = 1;
constexpr qint64 kNoPriorityRank = 1000;

template<class T> int cmp3(const T &x, const T &y) { return x < y ? -1 : (y < x ? 1 : 0); }
int sgn(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Tags other than the two descending ones count as ascending. Nested calls use such tags, so their
// caller can apply the direction itself.
int directionOf(KMTaskOrderTag tag)
{
    return tag == KMTaskOrderTag::Descending || tag == KMTaskOrderTag::DescendingSkipSubtaskProcessing ? -1 : 1;
}

// With any other tag, the object and row orders compare the tasks' own keys and ignore parents.
bool runsHierarchyStep(KMTaskOrderTag tag) { return tag == KMTaskOrderTag::None || tag == KMTaskOrderTag::Descending; }

bool present(const QVariant &v) { return v.isValid() && !v.isNull(); }

// Accepts a km::Date or a valid QDateTime. Anything else, a null variant included, counts as no
// date.
std::optional<km::Date> dateOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return v.value<km::Date>();
    if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().isValid())
        return km::Date::fromQDateTime(v.toDateTime());
    return std::nullopt;
}

// An absent or unconvertible value gives nullopt, not 0, so each caller can choose between a
// default and sorting it last.
std::optional<qint64> integerOf(const QVariant &v)
{
    if (!present(v))
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Both present: their comparison; one absent: it goes after the present one whatever the direction.
template<class T> std::optional<int> absentLast(const std::optional<T> &x, const std::optional<T> &y)
{
    // Nullopt tells the caller that both values are there and may be dereferenced. A result of 0
    // means that both are absent.
    if (x && y)
        return std::nullopt;
    if (x || y)
        return x ? -1 : 1;
    return 0;
}

// Also used for folded titles. Reducing the result to -1, 0 or 1 lets callers multiply it by a
// direction.
int comparePaths(const QString &x, const QString &y) { return sgn(km::pred::codePointCompare(x, y)); }

// The key comparisons, shared by task objects and fetched rows.
class ObjectItem {
public:
    explicit ObjectItem(const ManagedObject *o) : m_o(o) {}
    QVariant value(QStringView key) const { return m_o->value(key); }
    QString uriPath() const { return objectURI(m_o).path(); }

private:
    const ManagedObject *m_o;
};

// Holds a reference to the row, so it must not outlive the map. The row has to contain "objectID",
// since its URI path breaks title ties.
class RowItem {
public:
    explicit RowItem(const QVariantMap &r) : m_r(r) {}
    QVariant value(QStringView key) const { return m_r.value(key.toString()); }
    QString uriPath() const { return m_r.value(QStringLiteral("objectID")).value<ObjectID>().uriRepresentation().path(); }

private:
    const QVariantMap &m_r;
};

// Declared ahead because priorityKeys and dueKeys call each other.
template<class I> int dueKeys(const I &a, const I &b, KMTaskOrderTag tag, int d, bool startDates);

template<class I> int titleKeys(const I &a, const I &b, KMTaskOrderTag tag)
{
    const QVariant ta = a.value(u"title"), tb = b.value(u"title");
    // This return skips the direction, so a task without a title goes last in descending order
    // too.
    if (present(ta) != present(tb))
        return present(ta) ? -1 : 1;
    // Folding makes "Élan" and "elan" equal. The URI path then decides, so two different tasks do
    // not tie by title.
    constexpr int fold = km::pred::CaseInsensitive | km::pred::DiacriticInsensitive;
    int r = present(ta) ? comparePaths(km::pred::foldString(ta.toString(), fold), km::pred::foldString(tb.toString(), fold))
                        : 0;
    if (!r)
        r = comparePaths(a.uriPath(), b.uriPath());
    return r * directionOf(tag);
}

template<class I> int priorityKeys(const I &a, const I &b, KMTaskOrderTag tag)
{
    const int d = directionOf(tag);
    const auto fa = KMCalFCPriority::fromValue(a.value(u"FCPriority"));
    const auto fb = KMCalFCPriority::fromValue(b.value(u"FCPriority"));
    // A task with an FCPriority comes before one without when ascending. Unlike a missing title, a
    // missing FCPriority follows the direction: with d = -1 the task without one comes first.
    // Equal values, or none on either side, fall through to the flag.
    if (fa) {
        if (const int r = fb ? sgn(fa->compare(*fb)) : -1)
            return r * d;
    } else if (fb) {
        return d;
    }
    const bool flagA = integerOf(a.value(u"flaggedInteger")).value_or(0) != 0;
    const bool flagB = integerOf(b.value(u"flaggedInteger")).value_or(0) != 0;
    if (flagA != flagB)
        return d * (flagA ? -1 : 1);
    // A stored or missing priority of 0 is ranked as 1000. Ascending, priorities 3, 0 and 1
    // therefore come out as 1, 3, 0.
    auto rank = [](const I &item) {
        const qint64 p = integerOf(item.value(u"priorityInteger")).value_or(0);
        return p == 0 ? kNoPriorityRank : p;
    };
    if (const int r = cmp3(rank(a), rank(b)))
        return d * r;
    if (const int r = cmp3(integerOf(a.value(u"actionInteger")).value_or(0), integerOf(b.value(u"actionInteger")).value_or(0)))
        return d * r;
    // With this tag the call comes from dueKeys, where the due dates have already tied, so the
    // title decides next. Going back to the dates would recurse without end.
    if (tag == KMTaskOrderTag::CompareDueDate)
        return d * titleKeys(a, b, KMTaskOrderTag::NonNilContext);
    // The ComparePriority tag makes dueKeys return 0 on equal dates instead of calling back here.
    // Both nested calls run ascending, and d is applied once at the end.
    int h = dueKeys(a, b, KMTaskOrderTag::ComparePriority, 1, false);
    if (!h)
        h = titleKeys(a, b, KMTaskOrderTag::NonNilContext);
    return d * h;
}

// Completed last in both directions, then the due (or start) dates, then the priority order.
template<class I> int dueKeys(const I &a, const I &b, KMTaskOrderTag tag, int d, bool startDates)
{
    // Any value present in "completedDate" counts as completed. The result is returned without d.
    const bool doneA = present(a.value(u"completedDate")), doneB = present(b.value(u"completedDate"));
    if (doneA != doneB)
        return doneA ? 1 : -1;
    const QStringView key = startDates ? u"startDateInternal" : u"endDateInternal";
    const auto da = dateOf(a.value(key)), db = dateOf(b.value(key));
    // A missing date stands in as the distant future, so two tasks without dates have equal times
    // and reach the tie-break below.
    double ta = (da ? *da : km::Date::distantFuture()).timeIntervalSinceReferenceDate();
    double tb = (db ? *db : km::Date::distantFuture()).timeIntervalSinceReferenceDate();
    // Start dates are compared in whole seconds: 100.2 and 100.9 both become 100 and tie. Due
    // dates keep their fractions.
    if (startDates) {
        ta = std::trunc(ta);
        tb = std::trunc(tb);
    }
    // The tags passed on are ascending, so d is applied once. They also tell priorityKeys where it
    // was called from.
    if (ta == tb) {
        if (tag == KMTaskOrderTag::ComparePriority)
            return 0;
        return d * priorityKeys(a, b, startDates ? KMTaskOrderTag::CompareStartDate : KMTaskOrderTag::CompareDueDate);
    }
    if (!da)
        return d;
    if (!db)
        return -d;
    return d * cmp3(ta, tb);
}

template<class I> int completedKeys(const I &a, const I &b, KMTaskOrderTag tag)
{
    const auto ca = dateOf(a.value(u"completedDate")), cb = dateOf(b.value(u"completedDate"));
    // Leaves early when just one task has a completion date, which puts the other last in both
    // directions. If both lack one, the inner value is 0 and the code goes on to the due dates.
    if (const auto r = absentLast(ca, cb); r && *r)
        return *r;
    int r = ca ? cmp3(*ca, *cb) : 0;
    // The direction goes into dueKeys and is applied again on return. For a descending tag the two
    // factors of -1 cancel, so equal completion dates are still ordered by ascending due date.
    // Dropping either factor would reverse that tie-break.
    if (!r)
        r = dueKeys(a, b, tag, directionOf(tag), false);
    return r * directionOf(tag);
}

template<class I> int sequenceKeys(const I &a, const I &b, KMTaskOrderTag tag)
{
    const auto sa = integerOf(a.value(u"sequence")), sb = integerOf(b.value(u"sequence"));
    // Returns for any absent number, including 0 when both are absent, so the dereferences below
    // it have values.
    if (const auto r = absentLast(sa, sb))
        return *r;
    return cmp3(*sa, *sb) * directionOf(tag);
}

// One task of the checklist type is enough for the sequence numbers to count. No direction is
// taken, so sequences 2 and 5 give -1 in descending order as well. A result of 0 leaves the
// decision to the keys.
int checklistSequences(const QVariant &typeA, const QVariant &typeB, const QVariant &seqA, const QVariant &seqB)
{
    if (integerOf(typeA) != kChecklistType && integerOf(typeB) != kChecklistType)
        return 0;
    const auto sa = integerOf(seqA), sb = integerOf(seqB);
    if (const auto r = absentLast(sa, sb))
        return *r;
    return cmp3(*sa, *sb);
}

// Compares identifiers, not pointers. Null is not the same as anything, not even another null.
bool sameObject(const ManagedObject *x, const ManagedObject *y) { return x && y && x->objectID() == y->objectID(); }

// The parent, grandparent and so on up to the root.
// The parents from the nearest up, or nothing when they run into a loop (stored data can hold one):
// such a task has no place in a hierarchy.
std::optional<std::vector<const ManagedObject *>> ancestorsOf(const ManagedObject *task)
{
    // An empty chain means a root task, which is different from nullopt, the sign of a loop. For
    // parents running B, C, B the second B is found in the chain and ends the walk, which would
    // otherwise go on forever.
    std::vector<const ManagedObject *> chain;
    for (const ManagedObject *p = task->toOne(u"parentTask"); p; p = p->toOne(u"parentTask")) {
        if (sameObject(p, task)
            || std::any_of(chain.begin(), chain.end(), [p](const ManagedObject *seen) { return sameObject(seen, p); }))
            return std::nullopt;
        chain.push_back(p);
    }
    return chain;
}

// Two tasks of different branches, as the order compares them as siblings, the tie broken by URI path.
int compareBranches(const ManagedObject *x, const ManagedObject *y, KMTaskOrder order, KMTaskOrderTag tag)
{
    // This may re-enter the hierarchy step through the order function. The recursion ends there,
    // because the two tasks passed in are roots or share a parent, and for those the step looks no
    // further up.
    if (const int r = order(x, y, tag))
        return r;
    return comparePaths(objectURI(x).path(), objectURI(y).path()) * directionOf(tag);
}

template<class Keys> int objectOrder(const ManagedObject *a, const ManagedObject *b, KMTaskOrder self, KMTaskOrderTag tag,
                                     Keys keys)
{
    // Nested comparisons and DescendingSkipSubtaskProcessing end here, and their ties are returned
    // as 0.
    if (!runsHierarchyStep(tag))
        return keys(ObjectItem(a), ObjectItem(b));
    if (const int h = compareTasksByHierarchy(a, b, self, tag))
        return h;
    // Total with the hierarchy step, so that siblings compare the same way as their subtrees do.
    if (const int r = keys(ObjectItem(a), ObjectItem(b)))
        return r;
    // The path settles what the keys leave equal. Without it, siblings could tie here while their
    // subtasks are told apart by compareBranches.
    return sameObject(a, b) ? 0 : comparePaths(objectURI(a).path(), objectURI(b).path()) * directionOf(tag);
}

template<class Keys> int rowOrder(const QVariantMap &a, const QVariantMap &b, KMTaskOrder plain, KMTaskOrderTag tag,
                                  Context *store, Keys keys)
{
    // Unlike the object version, rows get no final comparison by path, so equal keys can return 0
    // and the stable sort keeps their incoming order.
    if (runsHierarchyStep(tag))
        if (const int h = compareTaskRowsByHierarchy(a, b, plain, tag, store))
            return h;
    return keys(RowItem(a), RowItem(b));
}

// The one sort every ordering goes through: a stable merge, safe with comparisons that are not
// strict weak orderings.
template<class T, class Less> void mergeSort(QList<T> &list, Less less) { std::stable_sort(list.begin(), list.end(), less); }

} // namespace

int compareTasksByHierarchy(const ManagedObject *a, const ManagedObject *b, KMTaskOrder plain, KMTaskOrderTag tag)
{
    if (sameObject(a, b))
        return 0;
    const auto upChain = ancestorsOf(a), bpChain = ancestorsOf(b);
    if (!upChain || !bpChain)
        return 0;   // a task in or below a loop of parents: its own keys decide
    const auto &up = *upChain, &bp = *bpChain;
    auto has = [](const std::vector<const ManagedObject *> &chain, const ManagedObject *t) {
        return std::any_of(chain.begin(), chain.end(), [t](const ManagedObject *p) { return sameObject(p, t); });
    };
    // An ancestor comes before its descendants at any depth. No direction is applied, so parents
    // stay above their subtasks in descending order.
    if (has(bp, a))
        return -1;
    if (has(up, b))
        return 1;
    if (up.empty() && bp.empty())
        return 0;
    // For siblings just the checklist order is settled here. A 0 sends them back to the caller's
    // keys.
    if (!up.empty() && !bp.empty() && sameObject(up.front(), bp.front()))
        return checklistSequences(a->value(u"typeInteger"), b->value(u"typeInteger"), a->value(u"sequence"),
                                  b->value(u"sequence"));
    // The paths from the roots down; the first tasks where they part are siblings (or roots) and
    // decide, as the order itself would compare them, so every subtask stays with its branch.
    std::vector<const ManagedObject *> pa(up.rbegin(), up.rend()), pb(bp.rbegin(), bp.rend());
    pa.push_back(a);
    pb.push_back(b);
    // For Work > Jan > Report and Work > Feb, the shared Work is skipped and i becomes 1, so Jan
    // is compared with Feb. The ancestor checks above guarantee that the paths part before either
    // one ends.
    size_t i = 0;
    while (i + 1 < pa.size() && i + 1 < pb.size() && sameObject(pa[i], pb[i]))
        ++i;
    return compareBranches(pa[i], pb[i], plain, tag);
}

int compareTasksByTitle(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    // The function passes itself along, so parents of different branches are compared by the same
    // order as the tasks. The other orders here do likewise, except where noted.
    return objectOrder(a, b, compareTasksByTitle, tag, [tag](const auto &x, const auto &y) { return titleKeys(x, y, tag); });
}

int compareTasksByPriority(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    return objectOrder(a, b, compareTasksByPriority, tag, [tag](const auto &x, const auto &y) { return priorityKeys(x, y, tag); });
}

int compareTasksByDueDate(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    return objectOrder(a, b, compareTasksByDueDate, tag,
                       [tag](const auto &x, const auto &y) { return dueKeys(x, y, tag, directionOf(tag), false); });
}

int compareTasksByStartDate(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    return objectOrder(a, b, compareTasksByStartDate, tag,
                       [tag](const auto &x, const auto &y) { return dueKeys(x, y, tag, directionOf(tag), true); });
}

int compareTasksByDueDateDescendingOnly(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    // Just Descending reverses here, while directionOf would also reverse
    // DescendingSkipSubtaskProcessing. Branches are compared through compareTasksByDueDate.
    const int d = tag == KMTaskOrderTag::Descending ? -1 : 1;
    return objectOrder(a, b, compareTasksByDueDate, tag, [tag, d](const auto &x, const auto &y) { return dueKeys(x, y, tag, d, false); });
}

int compareTasksByCompletedDate(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    return objectOrder(a, b, compareTasksByCompletedDate, tag, [tag](const auto &x, const auto &y) { return completedKeys(x, y, tag); });
}

int compareTasksBySequence(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    return objectOrder(a, b, compareTasksBySequence, tag, [tag](const auto &x, const auto &y) { return sequenceKeys(x, y, tag); });
}

int compareTaskRowsByHierarchy(const QVariantMap &a, const QVariantMap &b, KMTaskOrder plain, KMTaskOrderTag tag, Context *store)
{
    const ObjectID idA = a.value(QStringLiteral("objectID")).value<ObjectID>();
    const ObjectID idB = b.value(QStringLiteral("objectID")).value<ObjectID>();
    const ObjectID parentA = a.value(QStringLiteral("parentTask")).value<ObjectID>();
    const ObjectID parentB = b.value(QStringLiteral("parentTask")).value<ObjectID>();
    // A row carries the ID of its direct parent alone, so this test sees one level up and not the
    // whole chain.
    if (!parentA.isNull() && parentA == idB)
        return 1;
    if (!parentB.isNull() && parentB == idA)
        return -1;
    if (parentA.isNull() && parentB.isNull())
        return 0;
    if (parentA == parentB)
        return checklistSequences(a.value(QStringLiteral("typeInteger")), b.value(QStringLiteral("typeInteger")),
                                  a.value(QStringLiteral("sequence")), b.value(QStringLiteral("sequence")));
    // Past this point the parents have to be loaded. Without a store, or when an object is not
    // found, the result is 0 and the rows' own keys decide.
    if (!store)
        return 0;
    // A root stands for its own branch and a subtask is represented by its parent. For a subtask
    // of Work and the root Home, Work is compared with Home.
    const auto x = store->existingObject(parentA.isNull() ? idA : parentA);
    const auto y = store->existingObject(parentB.isNull() ? idB : parentB);
    if (!x || !y)
        return 0;
    // The Parent tag is ascending and skips the hierarchy step, so the two objects are compared by
    // their own keys and the caller's direction is applied once, outside.
    return compareBranches(x.get(), y.get(), plain, KMTaskOrderTag::Parent) * directionOf(tag);
}

int compareTaskRowsByTitle(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, Context *store)
{
    return rowOrder(a, b, compareTasksByTitle, tag, store, [tag](const auto &x, const auto &y) { return titleKeys(x, y, tag); });
}

int compareTaskRowsByPriority(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, Context *store)
{
    return rowOrder(a, b, compareTasksByPriority, tag, store, [tag](const auto &x, const auto &y) { return priorityKeys(x, y, tag); });
}

int compareTaskRowsByDueDate(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, Context *store)
{
    return rowOrder(a, b, compareTasksByDueDate, tag, store,
                    [tag](const auto &x, const auto &y) { return dueKeys(x, y, tag, directionOf(tag), false); });
}

void sortTasks(km::ostore::ObjectList &tasks, KMTaskOrder order, KMTaskOrderTag tag)
{
    // Just a negative result counts as less, so tasks that compare as 0 keep their existing order.
    mergeSort(tasks, [order, tag](const auto &x, const auto &y) { return order(x.get(), y.get(), tag) < 0; });
}

void sortTaskRows(QList<QVariantMap> &rows, KMTaskRowOrder order, KMTaskOrderTag tag, Context *store)
{
    // A null store is accepted, but rows under different parents are then ordered by their own
    // keys and may be separated from their branch.
    mergeSort(rows, [order, tag, store](const QVariantMap &x, const QVariantMap &y) { return order(x, y, tag, store) < 0; });
}
