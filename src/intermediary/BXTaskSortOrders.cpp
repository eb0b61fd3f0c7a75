#include "intermediary/BXTaskSortOrders.h"

#include "intermediary/BXTask.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"

#include <QSet>

namespace {

int sgn(double r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

int directionOf(KMTaskOrderTag c)
{
    return c == KMTaskOrderTag::Descending || c == KMTaskOrderTag::DescendingSkipSubtaskProcessing ? -1 : 1;
}

bool runsHierarchyStep(KMTaskOrderTag c) { return c == KMTaskOrderTag::None || c == KMTaskOrderTag::Descending; }

// Nearest first; a cycle of hand-set parents ends the walk.
QList<const BXTask *> ancestorsOf(const BXTask &t)
{
    QList<const BXTask *> chain;
    QSet<const BXTask *> seen{&t};
    std::shared_ptr<BXTask> p = t.parentTask();
    while (p && !seen.contains(p.get())) {
        seen.insert(p.get());
        chain.append(p.get());
        p = p->parentTask();
    }
    return chain;
}

bool isAncestor(const QList<const BXTask *> &ancestorsOfB, const BXTask &a)
{
    for (const BXTask *x : ancestorsOfB)
        if (x == &a || x->almanderID().isEqual(a.almanderID()))
            return true;
    return false;
}

bool sameTask(const BXTask *x, const BXTask *y) { return x == y || (x && y && x->almanderID().isEqual(y->almanderID())); }

} // namespace

int compareBXTasksByHierarchy(const BXTask &a, const BXTask &b, BXTaskOrder criteria, KMTaskOrderTag context)
{
    const QList<const BXTask *> ua = ancestorsOf(a), ub = ancestorsOf(b);
    if (isAncestor(ub, a))
        return -1;
    if (isAncestor(ua, b))
        return 1;
    const int dir = directionOf(context);
    constexpr KMTaskOrderTag parent = KMTaskOrderTag::Parent;
    if (ua.isEmpty() && ub.isEmpty())
        return 0;
    if (!ua.isEmpty() && ub.isEmpty())
        return dir * criteria(*ua.last(), b, parent);
    if (ua.isEmpty())
        return dir * criteria(a, *ub.last(), parent);
    if (sameTask(ua.first(), ub.first())) {
        if (a.type() != BXTask::kChecklistType)
            return 0;
        return a.sequence() < b.sequence() ? -1 : a.sequence() > b.sequence() ? 1 : 0;
    }
    if (!sameTask(ua.last(), ub.last()))
        return dir * criteria(*ua.last(), *ub.last(), parent);
    // Same top ancestor: align the deeper task's branch to the other's depth.
    const qsizetype da = ua.size(), db = ub.size();
    if (da > db)
        return dir * criteria(*ua.at(da - db - 1), b, parent);
    if (db > da)
        return dir * criteria(a, *ub.at(db - da - 1), parent);
    return dir * criteria(*ua.first(), *ub.first(), parent);
}

int compareBXTasksByPriority(const BXTask &a, const BXTask &b, KMTaskOrderTag context)
{
    if (runsHierarchyStep(context))
        if (const int h = compareBXTasksByHierarchy(a, b, compareBXTasksByPriority, context))
            return h;
    const int dir = directionOf(context);
    const auto fa = a.FCPriority(), fb = b.FCPriority();
    if (fa) {
        // A letter-number priority against none sorts first.
        if (const int c = fb ? sgn(fa->compare(*fb)) : -1)
            return dir * c;
    } else if (fb) {
        return dir;
    }
    if (a.flagged() != b.flagged())
        return a.flagged() ? -dir : dir;
    auto rank = [](const BXTask &t) { return t.priority() == 0 ? qint64(1000) : t.priority(); };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -dir : dir;
    if (a.action() != b.action())
        return a.action() < b.action() ? -dir : dir;
    int h = 0;
    if (context == KMTaskOrderTag::CompareDueDate) {
        h = compareBXTasksByTitle(a, b, KMTaskOrderTag::NonNilContext);
    } else {
        h = compareBXTasksByDueDate(a, b, KMTaskOrderTag::ComparePriority);
        if (!h)
            h = compareBXTasksByTitle(a, b, KMTaskOrderTag::NonNilContext);
    }
    return dir * h;
}

int compareBXTasksByDueDate(const BXTask &a, const BXTask &b, KMTaskOrderTag context)
{
    if (runsHierarchyStep(context))
        if (const int h = compareBXTasksByHierarchy(a, b, compareBXTasksByDueDate, context))
            return h;
    const int dir = directionOf(context);
    if (a.isCompleted() != b.isCompleted())
        return a.isCompleted() ? 1 : -1;
    const auto ea = a.endDate(), eb = b.endDate();
    if (a.dueTime() != b.dueTime()) {
        if (ea && !eb)
            return -dir;
        if (!ea && eb)
            return dir;
        return dir * sgn(ea->seconds() - eb->seconds());
    }
    if (context == KMTaskOrderTag::ComparePriority)
        return 0;
    return dir * compareBXTasksByPriority(a, b, KMTaskOrderTag::CompareDueDate);
}

int compareBXTasksByTitle(const BXTask &a, const BXTask &b, KMTaskOrderTag context)
{
    if (runsHierarchyStep(context))
        if (const int h = compareBXTasksByHierarchy(a, b, compareBXTasksByTitle, context))
            return h;
    constexpr int fold = km::pred::CaseInsensitive | km::pred::DiacriticInsensitive;
    int c = sgn(km::pred::codePointCompare(km::pred::foldString(a.title(), fold), km::pred::foldString(b.title(), fold)));
    if (!c)
        c = sgn(km::pred::codePointCompare(a.objectURI().path(), b.objectURI().path()));
    return c * directionOf(context);
}

void sortBXTasks(QList<std::shared_ptr<BXTask>> &tasks, BXTaskOrder order, KMTaskOrderTag context)
{
    // Bottom-up merge: every comparison is between two valid elements, whatever the order answers.
    QList<std::shared_ptr<BXTask>> buffer(tasks.size());
    for (qsizetype width = 1; width < tasks.size(); width *= 2) {
        for (qsizetype lo = 0; lo < tasks.size(); lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, tasks.size()), hi = std::min(lo + 2 * width, tasks.size());
            qsizetype i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = order(*tasks[j], *tasks[i], context) < 0 ? tasks[j++] : tasks[i++];
            while (i < mid)
                buffer[k++] = tasks[i++];
            while (j < hi)
                buffer[k++] = tasks[j++];
        }
        tasks.swap(buffer);
    }
}
