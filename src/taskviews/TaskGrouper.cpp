/*
 * Splits a flat list of tasks into titled sections, each carrying its tasks, a membership test
 * and, where a drop has a meaning, the way to make a dropped task fit. The class grouping fetches
 * candidate objects, distributes the tasks over them and turns the candidates that got tasks into
 * sections, with one more for the tasks left over. Date grouping collects runs of same-day tasks,
 * while the remaining groupings test the list once per section. Sections are built in ascending
 * order and reversed by prepending, except day sections, which are sorted by day number.
 */
#include "taskviews/TaskGrouper.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMTaskValueNames.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/predicate/KeyValue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QHash>
#include <algorithm>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::Predicate;

namespace {

// The time an undated task reports, so comparing with it is the test for "no date".
constexpr double kNone = Date::kDistantFuture;

// Predicate arguments and the objects predicates are evaluated on are both passed in this wrapped
// form.
QVariant objectArgument(ManagedObject *o) { return QVariant::fromValue(ObjectRef<>(o)); }

// The const is cast away because the reference wrapper is built from a non-const pointer.
QVariant taskValue(const KMCalTask &task) { return objectArgument(const_cast<KMCalTask *>(&task)); }

// Stands in for a to-many relation where one member is enough, as with sync accounts below; null
// when the list is empty.
ManagedObject *anyOf(const ObjectList &list) { return list.isEmpty() ? nullptr : list.first().get(); }

// The object of the section, looked up in the task's own store.
ManagedObject *sectionObjectForTask(const KMCalTask *task, const ObjectID &id)
{
    // Going through the task's own context keeps both ends of the relation set later in one store.
    // A null task or a context without a store gives null, and the drop functions then leave the
    // task as it is.
    KMCalCalendarStore *store = task ? KMCalCalendarStore::storeReferenceForContext(task->context()) : nullptr;
    return store ? store->objectWithID(id) : nullptr;
}

// A task moving to a project or context of another sync account than its calendar's leaves its
// project and context and moves to that account's default task calendar.
void reconcileSyncAccounts(KMCalTask *task, ManagedObject *target)
{
    // Here a is the account of the drop target and b the account of the task's present calendar;
    // either may be missing.
    ManagedObject *a = target ? anyOf(target->toMany(u"syncAccounts")) : nullptr;
    ManagedObject *calendar = task->toOne(u"calendar");
    ManagedObject *b = calendar ? anyOf(calendar->toMany(u"syncAccounts")) : nullptr;
    // With no account on either side there is nothing to reconcile, and with the same account on
    // both the task keeps its project and context.
    if (!a && !b)
        return;
    if (a && b && a->objectID() == b->objectID())
        return;
    // Reached when the accounts differ or only one side has one. Both relations are cleared, so a
    // caller must set its new project or context after this call; set before, it would be lost
    // again.
    task->setToOne(u"project", nullptr);
    task->setToOne(u"context", nullptr);
    task->setIsEKReminder(false);
    // A target without an account leaves the task with no calendar.
    task->setToOne(u"calendar", a ? a->toOne(u"defaultTaskCalendar") : nullptr);
}

// The title of a calendar section: "Default Task Calendar (Account)" reads "Account".
QString calendarSectionTitle(const QString &title)
{
    // The phrase is looked up in the user's language, so it matches titles written in that
    // language.
    const QString phrase = KMLocalizedString(QStringLiteral("Default Task Calendar"));
    const qsizetype at = title.indexOf(phrase);
    if (at < 0 || title == phrase)
        return title;
    // Skips the phrase and the two characters " (", then leaves out the closing bracket. For
    // "Default Task Calendar (Work)" the phrase has 21 characters, so start is 23, end is 27 and
    // the four characters "Work" remain.
    const qsizetype start = at + phrase.size() + 2;
    const qsizetype end = title.size() - 1;
    // A title too short to hold " (x)" after the phrase keeps its text.
    if (start >= end)
        return title;
    return title.mid(start, end - start);
}

// Candidates tested as "keyPath == object" (or ANY) are matched by the identity of the task's value
// at that key path, read once per task; any other predicate is evaluated as it is.
struct IdentityIndex {
    // Candidates share an index only when both the key path and the ANY flag agree.
    km::pred::Expression keyPath;
    bool any = false;
    // Maps an object's identity to positions in the candidate list; it holds a list because
    // several candidates may test for the same object.
    QHash<QString, QList<int>> candidates;
};

// Decides whether a predicate can be replaced by a hash lookup. "project == %@" filled with a
// project qualifies with any false, "ANY tags == %@" with any true. A compound such as "calendar
// == %@ AND externalTypeInteger == 1" is no single comparison and is refused. The left and any
// results are set only when the answer is true.
bool identityForm(const Predicate &p, km::pred::Expression *left, bool *any, QString *identity)
{
    // Comparison options could change what counts as equal, which a lookup by identity would not
    // follow.
    if (!p.isComparison() || p.op() != km::pred::Op::Equal || p.options() != 0)
        return false;
    const km::pred::Modifier m = p.modifier();
    if (m != km::pred::Modifier::Direct && m != km::pred::Modifier::Any)
        return false;
    const km::pred::Expression l = p.left(), r = p.right();
    // The index reads the left side from the task and takes its key from the right side, so the
    // two may not be swapped; "%@ == project" is evaluated the ordinary way.
    if (l.kind() != km::pred::ExprKind::KeyPath || l.hasOperand() || r.kind() != km::pred::ExprKind::Constant)
        return false;
    const QVariant constant = r.constantValue();
    // Numbers, strings and other plain constants have no object identity to look up.
    if (!km::pred::objectAdapter(constant))
        return false;
    *identity = km::pred::objectIdentity(constant);
    // An empty identity as a key would throw unrelated candidates together.
    if (identity->isEmpty())
        return false;
    *left = l;
    *any = m == km::pred::Modifier::Any;
    return true;
}

} // namespace

bool TaskSectionPredicate::evaluate(const KMCalTask &task) const
{
    // The function wins when both forms are set. With neither, the null predicate makes the answer
    // false, so an unfilled section accepts no task.
    if (block)
        return block(task);
    return !predicate.isNull() && predicate.evaluate(taskValue(task));
}

KMCalCalendarStore *TaskGrouper::calendarStore()
{
    // The default store is taken and remembered only on the main thread. Elsewhere the result
    // stays null until a store is set, and the class grouping then finds no candidates.
    if (!m_calendarStore && km::MainQueue::isCurrent())
        m_calendarStore = KMCalCalendarStore::defaultCalendarStore();
    return m_calendarStore;
}

void TaskGrouper::addObjectToArrayInProperPosition(const TaskGroupSection &section, Sections &sections) const
{
    // Prepending reverses the order of the calls: sections added as 1, 2, 3 come out as 3, 2, 1.
    // Callers therefore add them in ascending order whatever the setting.
    if (m_sortAscending)
        sections.append(section);
    else
        sections.prepend(section);
}

// ---- due predicates ----------------------------------------------------------------------------

TaskGrouper::TaskPredicate TaskGrouper::todosPredicateWithDueInDays(qint64 days)
{
    // Zone, present time and day limits are read once and copied into the predicate. It keeps
    // judging by the moment it was made, so a new day needs a new predicate.
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double now = Date::now().seconds();
    const double todayStart = beginningOfDayInTimeZone(zone, now);
    const double todayEnd = endOfDayInTimeZone(zone, now);
    return [=](const KMCalTask &task) {
        const double due = task.dueTime();
        // A timed task is overdue as soon as its time has passed, one without a time only when its
        // whole day has. At 15:00 a task due at 14:00 today counts, while an untimed one due today
        // does not.
        if (days < 0)
            return task.dueDateIncludesTime() ? due < now : due < todayStart;
        // Keeps today apart from overdue. At 15:00 a task timed 14:00 has day offset 0 as well,
        // but is refused here because it already counts as overdue; one timed 16:00 is accepted.
        if (days == 0 && task.dueDateIncludesTime())
            return now <= due && due <= todayEnd;
        // The due time comes first, so later days count as positive: a task due tomorrow gives 1.
        return daysBetweenInTimeZone(zone, due, now) == days;
    };
}

TaskGrouper::TaskPredicate TaskGrouper::todoPredicatesInBetweenInDaysAndInDays(qint64 first, qint64 last)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double now = Date::now().seconds();
    return [=](const KMCalTask &task) {
        // The offset counts days in the zone, not spans of 24 hours, so the time of day does not
        // decide the bucket.
        const qint64 offset = daysBetweenInTimeZone(zone, task.dueTime(), now);
        return first <= offset && offset <= last;
    };
}

// ---- progress ----------------------------------------------------------------------------------

TaskGrouper::Sections TaskGrouper::groupForProgress() const
{
    // Builds one bucket by testing the whole list, and keeps the same predicate in the section, so
    // a later membership test follows the rule that chose the items.
    auto section = [this](const char *title, TaskPredicate predicate, std::function<void(KMCalTask *)> move) {
        TaskGroupSection s;
        s.title = KMLocalizedString(QString::fromLatin1(title));
        for (const ObjectRef<> &o : m_rawTaskList)
            if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && predicate(*t))
                s.items << o;
        // The predicate is moved only now, since the loop above still calls it.
        s.sectionPredicate.block = std::move(predicate);
        s.ddValueBlock = std::move(move);
        return s;
    };
    // Takes a function instead of a date, so the date is worked out when the task is dropped and
    // not when the sections were made.
    auto moveDue = [](std::function<Date()> date) {
        return [date](KMCalTask *task) {
            if (task)
                KMCalTask::ChangeDueDatesWithDateWithTasks(date(), {ObjectRef<>(task)});
        };
    };
    Sections sections;
    // Overdue appears only when it has tasks and has no move function. The other buckets are made
    // even when empty, so they can still show up as sections.
    TaskGroupSection overdue = section("Overdue", todosPredicateWithDueInDays(-1), nullptr);
    if (!overdue.items.isEmpty())
        addObjectToArrayInProperPosition(overdue, sections);
    addObjectToArrayInProperPosition(
        section("Due today", todosPredicateWithDueInDays(0), moveDue([] { return Date::now(); })), sections);
    addObjectToArrayInProperPosition(section("Due Tomorrow", todosPredicateWithDueInDays(1),
                                             moveDue([] { return Date(Date::now().seconds() + 86400); })),
                                     sections);
    // The ranges 2 to 7, 8 to 30 and 31 to 32000 join without gap or overlap. A range names no
    // single day, so these three sections get no move function.
    addObjectToArrayInProperPosition(section("Due within a week", todoPredicatesInBetweenInDaysAndInDays(2, 7), nullptr),
                                     sections);
    addObjectToArrayInProperPosition(
        section("Due within 30 days", todoPredicatesInBetweenInDaysAndInDays(8, 30), nullptr), sections);
    addObjectToArrayInProperPosition(
        section("Due in more than 30 days", todoPredicatesInBetweenInDaysAndInDays(31, 32000), nullptr), sections);
    // A drop writes the distant future, the same value the section's test reads as undated.
    addObjectToArrayInProperPosition(section("Undated", [](const KMCalTask &t) { return t.dueTime() == kNone; },
                                             moveDue([] { return Date::distantFuture(); })),
                                     sections);
    return sections;
}

// ---- class grouping ----------------------------------------------------------------------------

namespace {

// The kind of object the class grouping makes sections of.
struct GroupClass {
    // At most one flag is set. A class name not listed leaves all of them false; its sections are
    // still made but get no drop functions.
    bool isCalendar, isProject, isContext, isTag;

    explicit GroupClass(const QString &className)
        : isCalendar(className == QLatin1String("KMCalCalendar")),
          isProject(className == QLatin1String("KMProject") || className == QLatin1String("KMInternalProject") ||
                    className == QLatin1String("KMProjectEK")),
          isContext(className == QLatin1String("KMContext")), isTag(className == QLatin1String("KMTag"))
    {
    }
};

// One object tasks may be grouped under: a fixed title (else the object's), its predicate and the
// tasks that meet it.
struct Candidate {
    // Null, not merely empty, means that the object's own title is used.
    QString text;
    ObjectRef<> object;
    // The format predicate with this candidate's object already filled in.
    Predicate predicate;
    // Filled by distributeTasks in the order of the task list; a candidate left without items gets
    // no section.
    ObjectList items;
};

// Every object of the class (projects by sequence, then all by title), the built-in reminder
// calendar first among calendars; none without a store.
QList<Candidate> classCandidates(KMCalCalendarStore *store, const QString &className, const QString &predicateFormat,
                                 const GroupClass &kind)
{
    // With an empty answer all tasks end up in the "None" section.
    QList<Candidate> candidates;
    if (!store)
        return candidates;
    if (std::optional<KMFetchRequest> request = KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(
            className, kind.isCalendar || className == QLatin1String("KMProject"))) {
        const km::ostore::SortDescriptor byTitle{QStringLiteral("title"), true,
                                                 km::ostore::Comparator::LocalizedCaseInsensitive};
        // The request's own order is replaced, because the order of the candidates becomes the
        // order of the sections.
        request->sortDescriptors.clear();
        // The sequence leads for projects, and the title added next only settles equal sequences.
        if (kind.isProject)
            request->sortDescriptors << km::ostore::SortDescriptor{QStringLiteral("sequence"), true};
        request->sortDescriptors << byTitle;
        for (const ObjectRef<> &o : store->objectsForFetchRequest(*request))
            candidates.append({QString(), o, Predicate::parse(predicateFormat, {objectArgument(o.get())}), {}});
    }
    // Prepending shifts all positions, so it has to happen before distributeTasks records them.
    // The added predicate is a compound one and so is evaluated for each task instead of being
    // looked up.
    if (kind.isCalendar)
        if (KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
            candidates.prepend({KMLocalizedString(QStringLiteral("Reminders")), ObjectRef<>(reminders),
                                Predicate::parse(u"calendar == %@ AND externalTypeInteger == 1",
                                                 {objectArgument(reminders)}),
                                {}});
    return candidates;
}

// Adds each task to every candidate whose predicate it meets, in candidate order; the tasks that
// meet none are answered. Candidates of the identity form are looked up by key path, the rest
// evaluated one by one.
ObjectList distributeTasks(const ObjectList &tasks, QList<Candidate> &candidates)
{
    // Fetched candidates share one format, so they normally fall into a single index. Each task
    // then costs one key path read and a lookup instead of one evaluation per candidate.
    QList<IdentityIndex> indexes;
    QList<int> evaluated;
    for (int i = 0; i < candidates.size(); ++i) {
        km::pred::Expression left;
        bool any = false;
        QString identity;
        if (!identityForm(candidates[i].predicate, &left, &any, &identity)) {
            evaluated << i;
            continue;
        }
        // Linear search is enough here, as there is one entry per distinct key path and ANY flag,
        // not one per candidate.
        auto it = std::find_if(indexes.begin(), indexes.end(),
                               [&](const IdentityIndex &x) { return x.any == any && x.keyPath == left; });
        if (it == indexes.end()) {
            indexes.append({left, any, {}});
            // Appending can move the list's storage, so the iterator is taken anew.
            it = indexes.end() - 1;
        }
        it->candidates[identity] << i;
    }

    ObjectList none;
    QList<int> matched;
    for (const ObjectRef<> &o : tasks) {
        auto *task = dynamic_cast<KMCalTask *>(o.get());
        // Objects that are not tasks are dropped altogether; they do not reach the "None" list
        // either.
        if (!task)
            continue;
        matched.clear();
        const QVariant self = objectArgument(task);
        for (const IdentityIndex &index : std::as_const(indexes)) {
            const QVariant value = km::pred::evaluateExpression(index.keyPath, self);
            if (index.any) {
                // A to-many value may name the same object twice; without this set the task would
                // be listed twice in that section.
                QSet<int> seen;
                // For a task with tags A and B, where A is candidate 2 and B is candidate 0, this
                // collects 2 and 0, and the sort below makes it 0 and 2.
                for (const QVariant &element : value.toList())
                    for (int c : index.candidates.value(km::pred::objectIdentity(element)))
                        if (!seen.contains(c)) {
                            seen.insert(c);
                            matched << c;
                        }
            } else if (km::pred::isObjectValue(value)) {
                // An unset relation is no object value and matches nothing here; an object without
                // a candidate yields an empty list.
                matched << index.candidates.value(km::pred::objectIdentity(value));
            }
        }
        // A candidate is either in one index or in this list, never in both, so no position can be
        // matched twice across the two passes.
        for (int c : std::as_const(evaluated))
            if (!candidates[c].predicate.isNull() && candidates[c].predicate.evaluate(self))
                matched << c;
        if (matched.isEmpty()) {
            none << o;
            continue;
        }
        // Indexed matches were collected ahead of evaluated ones; sorting brings back candidate
        // order.
        std::sort(matched.begin(), matched.end());
        for (int c : std::as_const(matched))
            candidates[c].items << o;
    }
    return none;
}

// The section of a candidate: a checklist project's tasks by sequence; a drop sets the task's
// context, project or tag to the section's object.
TaskGroupSection candidateSection(const Candidate &c, const GroupClass &kind)
{
    TaskGroupSection s;
    // A null text means a fetched object, whose title is read from the store.
    s.title = !c.text.isNull() ? c.text : c.object->value(u"title").toString();
    if (kind.isCalendar)
        s.title = calendarSectionTitle(s.title);
    s.items = c.items;
    auto *project = kind.isProject ? dynamic_cast<KMCalTask *>(c.object.get()) : nullptr;
    // Type 1 marks a checklist. The stable sort leaves tasks with equal sequence in list order.
    if (project && project->type() == 1)
        std::stable_sort(s.items.begin(), s.items.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
            return a->value(u"sequence").toLongLong() < b->value(u"sequence").toLongLong();
        });
    s.sectionPredicate.predicate = c.predicate;
    // The drop functions keep the ID and not the object, and look it up at drop time in the store
    // of the dropped task.
    const ObjectID id = c.object->objectID();
    // Contexts, projects and tags accept any task. Calendar sections get neither this test nor a
    // move function.
    if (kind.isContext || kind.isProject || kind.isTag)
        s.ddCondBlock = [](KMCalTask *) { return true; };
    if (kind.isContext) {
        s.ddValueBlock = [id](KMCalTask *task) {
            ManagedObject *context = sectionObjectForTask(task, id);
            if (!context)
                return;
            // Must come before the new context is set, because it may clear project and context. A
            // task of account A with a project, dropped on a context of account B, loses the
            // project, moves to B's default task calendar and then gets the context.
            reconcileSyncAccounts(task, context);
            task->setToOne(u"context", context);
        };
    } else if (kind.isProject) {
        s.ddValueBlock = [id](KMCalTask *task) {
            ManagedObject *project = sectionObjectForTask(task, id);
            if (!project)
                return;
            reconcileSyncAccounts(task, project);
            task->setToOne(u"project", project);
            // Set in either direction from the kind of project, also when the accounts agreed and
            // reconcileSyncAccounts left the flag alone.
            task->setIsEKReminder(project->entity()->name() == QLatin1String("KMProjectEK"));
        };
    } else if (kind.isTag) {
        // Adds to the tags the task already has, and unlike the two cases above does not touch its
        // calendar or account.
        s.ddValueBlock = [id](KMCalTask *task) {
            if (ManagedObject *tag = sectionObjectForTask(task, id))
                task->addToMany(u"tags", tag);
        };
    }
    return s;
}

// The "None" section; beside other sections a drop clears the task's context, tags, or moves it to
// its store's inbox.
TaskGroupSection noneSection(const ObjectList &none, const Predicate &notPredicate, const GroupClass &kind,
                             bool besideOthers)
{
    TaskGroupSection noneSection;
    noneSection.title = KMLocalizedString(QStringLiteral("None"));
    noneSection.items = none;
    noneSection.sectionPredicate.predicate = notPredicate;
    // When "None" is the only section there is no other group to leave, so it gets no drop
    // function.
    if (besideOthers) {
        if (kind.isContext)
            noneSection.ddValueBlock = [](KMCalTask *task) { task->setToOne(u"context", nullptr); };
        else if (kind.isProject)
            noneSection.ddValueBlock = [](KMCalTask *task) {
                // The inbox comes from the dropped task's own store; without a store or an inbox
                // the task stays where it is.
                KMCalCalendarStore *own = KMCalCalendarStore::storeReferenceForContext(task->context());
                if (KMProject *inbox = own ? KMProject::InboxUsingCalendarStore(own) : nullptr)
                    task->setProjectAndUpdateSyncAccountForProject(inbox);
            };
        else if (kind.isTag)
            noneSection.ddValueBlock = [](KMCalTask *task) { task->setToMany(u"tags", {}); };
    }
    return noneSection;
}

} // namespace

TaskGrouper::Sections TaskGrouper::groupByClassPredicateStringNotPredicate(const QString &className,
                                                                           const QString &predicateFormat,
                                                                           const Predicate &notPredicate)
{
    const GroupClass kind(className);
    // The order of these steps matters: positions recorded while distributing refer to this list,
    // so it must not be reordered or extended afterwards.
    QList<Candidate> candidates = classCandidates(calendarStore(), className, predicateFormat, kind);
    const ObjectList none = distributeTasks(m_rawTaskList, candidates);
    Sections sections;
    bool madeSection = false;
    for (const Candidate &c : std::as_const(candidates)) {
        // Objects without tasks give no section.
        if (c.items.isEmpty())
            continue;
        addObjectToArrayInProperPosition(candidateSection(c, kind), sections);
        madeSection = true;
    }
    // "None" is added last, even when empty, so it ends the list in ascending order and leads it
    // in descending order.
    addObjectToArrayInProperPosition(noneSection(none, notPredicate, kind, madeSection), sections);
    return sections;
}

// ---- action and priority -----------------------------------------------------------------------

TaskGrouper::Sections TaskGrouper::groupByAction() const
{
    Sections sections;
    // Makes all eleven sections, empty ones included; a task whose action lies outside 0 to 10
    // appears in none of them.
    for (qint64 action = 0; action <= 10; ++action) {
        TaskGroupSection s;
        s.title = taskActionDisplayName(action);
        // The stored attribute behind "action".
        s.sectionPredicate.predicate = Predicate::parse(u"actionInteger = %d", {action});
        for (const ObjectRef<> &o : m_rawTaskList)
            if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && t->action() == action)
                s.items << o;
        // These sections carry no move function; a drop is described by the property name and the
        // value it should take.
        s.ddProp = QStringLiteral("action");
        s.ddValue = action;
        addObjectToArrayInProperPosition(s, sections);
    }
    return sections;
}

TaskGrouper::Sections TaskGrouper::groupByPriority() const
{
    Sections sections;
    if (m_taskMode == 1 || m_taskMode == 2) {
        // The list fixes the order, with 1 first and 0 last when ascending. A task with another
        // value, such as 3, falls into no section.
        for (qint64 priority : {1, 5, 10, 15, 0}) {
            TaskGroupSection s;
            s.title = taskPriorityDisplayName(priority);
            s.sectionPredicate.predicate = Predicate::parse(u"priorityInteger = %d", {priority});
            for (const ObjectRef<> &o : m_rawTaskList)
                if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && t->priority() == priority)
                    s.items << o;
            s.ddProp = QStringLiteral("priority");
            s.ddValue = priority;
            addObjectToArrayInProperPosition(s, sections);
        }
        return sections;
    }
    // A stored value that cannot be read as such a priority is treated like a default-made one.
    auto letterOf = [](const KMCalTask &t) {
        return KMCalFCPriority::fromValue(t.value(u"FCPriority")).value_or(KMCalFCPriority()).abcComponent();
    };
    QStringList letters{QString(QLatin1String(""))};
    for (char c = 'A'; c <= 'Z'; ++c)
        letters << QString(QLatin1Char(c));
    for (const QString &letter : std::as_const(letters)) {
        TaskGroupSection s;
        s.title = letter;
        // Comparing through isEmpty on both sides makes a null and an empty letter count as the
        // same.
        s.sectionPredicate.block = [letter, letterOf](const KMCalTask &t) {
            const QString mine = letterOf(t);
            return letter.isEmpty() ? mine.isEmpty() : mine == letter;
        };
        // Uses the section's own test, so the items and later membership checks follow one rule.
        for (const ObjectRef<> &o : m_rawTaskList)
            if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && s.sectionPredicate.block(*t))
                s.items << o;
        s.ddProp = QStringLiteral("FCAlphaPriority");
        s.ddValue = letter;
        addObjectToArrayInProperPosition(s, sections);
    }
    return sections;
}

// ---- date grouping -----------------------------------------------------------------------------

TaskGrouper::Sections TaskGrouper::groupByDateTypeDateFormatterType(int dateType, unsigned formatterType) const
{
    // A formatter of its own with relative day names: the shared one stays as it is.
    const std::shared_ptr<const KMDateFormatter> formatter =
        KMDateFormatterCacheController::sharedController()->formatterForTypeUsingRelativeDates(formatterType, true);
    const km::TimeZone zone = cachedDefaultTimeZone();
    // For type 2 only a completed task has a time; an open one counts as undated whatever its
    // other dates are. Numbers other than 0 and 2 read the due date.
    auto timeOf = [dateType](const KMCalTask &t) {
        switch (dateType) {
        case 0:
            return t.startTime();
        case 2:
            return t.isCompleted() ? t.completedTime() : kNone;
        default:
            return t.dueTime();
        }
    };

    TaskGroupSection noDates;
    noDates.title = KMLocalizedString(QStringLiteral("No Dates"));
    noDates.sectionPredicate.block = [timeOf](const KMCalTask &t) { return timeOf(t) == kNone; };
    // Dropping here undoes what the grouping is based on: it clears the start or due date, or
    // marks the task as not completed.
    noDates.ddValueBlock = [dateType](KMCalTask *task) {
        if (!task)
            return;
        if (dateType == 0)
            task->setStartDate(std::nullopt);
        else if (dateType == 1)
            task->setDueDate(std::nullopt);
        else if (dateType == 2)
            task->setIsCompleted(false);
    };

    Sections days;
    // Maps a day number to a position in days. Positions survive the list growing, where pointers
    // would not, but they are void once the list is sorted.
    QHash<qint64, qsizetype> sectionOfKey;
    // Neighbouring tasks of one day are gathered here and handed over together, so the day number
    // is computed once per run and not once per task.
    ObjectList run;
    // Has no meaning while run is empty; the loop checks for that first.
    double runTime = -kNone;
    auto closeRun = [&] {
        if (run.isEmpty())
            return;
        const qint64 key = dayNumberInTimeZone(zone, runTime);
        // The day may have been seen earlier in the list. Monday, Monday, Tuesday, Monday makes
        // three runs, and the third joins the first one's section, giving three tasks on Monday
        // and one on Tuesday.
        if (auto it = sectionOfKey.constFind(key); it != sectionOfKey.constEnd()) {
            days[*it].items << run;
        } else {
            TaskGroupSection s;
            // The title comes from the first task of the first run of that day; without a
            // formatter it stays empty.
            s.title = formatter ? formatter->stringFromDate(Date(runTime)) : QString();
            s.items = run;
            // This is the first task's full time and not midnight. The membership test compares
            // only the day, while a drop passes this value on.
            const double day = runTime;
            s.sectionPredicate.block = [timeOf, zone, day](const KMCalTask &t) {
                return isSameDayInTimeZone(zone, timeOf(t), day);
            };
            s.sortOrder = key;
            // Under completion dates a drop on a day does nothing; only start and due dates are
            // moved.
            s.ddValueBlock = [dateType, day](KMCalTask *task) {
                if (!task)
                    return;
                if (dateType == 1)
                    KMCalTask::ChangeDueDatesWithDateWithTasks(Date(day), {ObjectRef<>(task)});
                else if (dateType == 0)
                    KMCalTask::ChangeStartDatesWithDateWithTasks(Date(day), {ObjectRef<>(task)});
            };
            // Recorded before the append, when the size is still the position the new section will
            // get.
            sectionOfKey.insert(key, days.size());
            days << s;
        }
        run.clear();
    };
    for (const ObjectRef<> &o : m_rawTaskList) {
        auto *task = dynamic_cast<KMCalTask *>(o.get());
        if (!task)
            continue;
        const double t = timeOf(*task);
        if (t == kNone) {
            // An undated task does not end the run, so two Monday tasks with an undated one
            // between them stay together.
            noDates.items << o;
        } else if (!run.isEmpty() && isSameDayInTimeZone(zone, runTime, t)) {
            run << o;
        } else {
            // The old run has to be closed before runTime changes, since closing reads the day
            // from it.
            closeRun();
            run << o;
            runTime = t;
        }
    }
    // The last run has no following task to close it.
    closeRun();

    // Direction is applied here and not by prepending. Each day section has had its sortOrder set,
    // so reading it is valid; "No Dates" has none and is added only afterwards.
    std::stable_sort(days.begin(), days.end(), [this](const TaskGroupSection &a, const TaskGroupSection &b) {
        return m_sortAscending ? *a.sortOrder < *b.sortOrder : *a.sortOrder > *b.sortOrder;
    });
    // "No Dates" always ends last.
    days << noDates;
    return days;
}
