// The task snapshot orders (declared in BXTask.h).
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

// Top ancestor first, the task last; a cycle of hand-set parents ends the walk.
QList<const BXTask *> pathOf(const BXTask &t)
{
    QList<const BXTask *> path{&t};
    QSet<const BXTask *> seen{&t};
    for (std::shared_ptr<BXTask> p = t.parentTask(); p && !seen.contains(p.get()); p = p->parentTask()) {
        seen.insert(p.get());
        path.prepend(p.get());
    }
    return path;
}

bool sameTask(const BXTask *x, const BXTask *y) { return x == y || x->almanderID().isEqual(y->almanderID()); }

// Siblings: checklist items by sequence, and before the other subtasks (keeps the sibling order
// transitive when both kinds share a parent); 0 leaves the order to the criteria.
int checklistOrder(const BXTask &x, const BXTask &y)
{
    const bool cx = x.type() == BXTask::kChecklistType, cy = y.type() == BXTask::kChecklistType;
    if (cx != cy)
        return cx ? -1 : 1;
    if (!cx)
        return 0;
    return x.sequence() < y.sequence() ? -1 : x.sequence() > y.sequence() ? 1 : 0;
}

} // namespace

// The tasks are placed by the two branches where their paths from the top part, compared as the
// caller compares them directly, so that a whole subtree sorts as its root does (a strict weak
// order on trees).
int compareBXTasksByHierarchy(const BXTask &a, const BXTask &b, BXTaskOrder criteria, KMTaskOrderTag context)
{
    const QList<const BXTask *> pa = pathOf(a), pb = pathOf(b);
    qsizetype i = 0;
    while (i < pa.size() && i < pb.size() && sameTask(pa[i], pb[i]))
        ++i;
    if (i == pa.size())
        return i == pb.size() ? 0 : -1; // a is b's ancestor
    if (i == pb.size())
        return 1;
    if (pa.size() == 1 && pb.size() == 1)
        return 0; // two top-level tasks: the caller's own keys
    const BXTask &x = *pa[i], &y = *pb[i];
    if (&x == &a && &y == &b)
        return i > 0 ? checklistOrder(x, y) : 0; // siblings or two tops: the caller's own keys
    // Two branches sort as their roots do when compared directly.
    return criteria(x, y, context);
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
    // Distinct tasks never tie, so that the hierarchy step orders whole branches consistently.
    if (!c && &a != &b)
        c = sgn(km::pred::codePointCompare(a.almanderID().stringValue(), b.almanderID().stringValue()));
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
