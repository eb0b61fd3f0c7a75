/*
 * Fills a task snapshot from a store task, a system reminder or an archive, and writes it back to
 * a store task. Plain fields are copied at once, while project, context, parent, subtasks and
 * locations wait until an accessor fires the relationship load, so code that needs them should
 * read through the accessors. Reading from the store, write-back and coding run the BXCalendarItem
 * step before their own. The overdue test and the next-action rule are worked out from this state
 * on demand.
 */
#include "intermediary/BXTask.h"

#include "intermediary/BXCoding.h"
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXTaskReminderLogic.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalTask.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "model/ModelKey.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKReminder.h"

#include <algorithm>
#include <cmath>

using namespace km::model::literals;

using km::Date;
using km::ostore::ObjectRef;

namespace {

// Not owned: whoever registers a logic must keep it alive until another one, or nullptr, is
// registered. Null is a normal state, and initWithEKObject has a fallback for it.
BXTaskReminderLogic *g_reminderLogic = nullptr;

std::optional<Date> dateOf(const QVariant &v) { return KMCalCalendarItem::dateFrom(v); }

// Whole seconds: the store keeps these as numbers whose fraction is dropped.
double wholeSeconds(const QVariant &v) { return std::trunc(v.toDouble()); }

// A missing date becomes an invalid QVariant, so it stays distinct from a date at zero seconds.
QVariant dateValue(std::optional<Date> d) { return d ? QVariant::fromValue(*d) : QVariant(); }

} // namespace

void BXTaskReminderLogic::setRegistered(BXTaskReminderLogic *logic) { g_reminderLogic = logic; }
BXTaskReminderLogic *BXTaskReminderLogic::registered() { return g_reminderLogic; }

// ---- creation ----

BXTask::Ptr BXTask::initWithEKObject(const km::syscal::EKReminder &reminder)
{
    auto s = std::make_shared<BXTask>();
    s->_commonInit();
    s->_markInitializedDirectlyFromEKObject();
    // The reminder is copied because its project and locations are read from it later, when the
    // relationships are first asked for, by which time the caller's object may be gone.
    s->m_ekReminder = std::make_shared<const km::syscal::EKReminder>(reminder);
    const km::syscal::EKCalendarPtr calendar = reminder.calendar();
    BXTaskReminderLogic *logic = BXTaskReminderLogic::registered();
    // Without a registered logic the reminder's own identifier is used, and the start and due
    // dates are not set here at all.
    s->setExternalIdentifier(logic ? logic->safeExternalCalendarIdentifier(reminder)
                                   : reminder.calendarItemExternalIdentifier());
    if (logic) {
        logic->setStartDateInfoFromEKReminder(*s, reminder);
        logic->setDueDateInfoFromEKReminder(*s, reminder);
    }
    // isCompleted() only asks whether this date is set, so a date left on a reminder that is not
    // completed must not be copied.
    s->m_completedDate = reminder.isCompleted() ? reminder.completionDate() : std::nullopt;
    s->m_externalType = kSystemReminderType;
    const QVariantMap extra = logic ? logic->extraDictionaryValuesForKeysFromEkReminder(
                                          {QStringLiteral("iconString"), QStringLiteral("itemColor")}, reminder)
                                    : QVariantMap();
    s->setIcon(extra.value(QStringLiteral("iconString")).toString());
    // The colour is chosen in order: the item's own colour from the extra values, then that of the
    // reminder's calendar. With neither, no colour is set here.
    const QVariant color = extra.value(QStringLiteral("itemColor"));
    if (color.canConvert<km::Color>() && color.isValid())
        s->setColor(color.value<km::Color>());
    else if (calendar)
        s->setColor(BXCalendar::initWithEKObject(*calendar)->color());
    return s;
}

// Null unless the snapshot was read directly from a system reminder.
const km::syscal::EKCalendarItem *BXTask::ekCalendarItem() const { return m_ekReminder.get(); }

void BXTask::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    BXCalendarItem::_initializeWithPropertiesFromManagedObject(object);
    auto *task = dynamic_cast<KMCalTask *>(object);
    if (!task)
        return;
    // Read for every snapshot: the descriptors are kept per entity.
    static const struct {
        // The slots are requested once, on the first call, and reused for every later snapshot.
        // Each one is paired with a single key below; a further memoized attribute needs a slot of
        // its own.
        int completedDate = km::ostore::EntityDesc::attributeMemoSlot();
        int FCPriority = km::ostore::EntityDesc::attributeMemoSlot();
        int globalSortOrder = km::ostore::EntityDesc::attributeMemoSlot();
        int estimatedTimeToComplete = km::ostore::EntityDesc::attributeMemoSlot();
        int actualTimeToComplete = km::ostore::EntityDesc::attributeMemoSlot();
        int relativeOffsetToProjectDueDate = km::ostore::EntityDesc::attributeMemoSlot();
    } memo;
    setIsEventKitObject(task->isEKReminder());
    m_completedDate = dateOf(task->memoizedValue(u"completedDate"_key, memo.completedDate));
    m_FCPriority = KMCalFCPriority::fromValue(task->memoizedValue(u"FCPriority"_key, memo.FCPriority));
    m_percentComplete = task->percentComplete();
    m_dueDateIncludesTime = task->dueDateIncludesTime();
    m_startDateIncludesTime = task->startDateIncludesTime();
    m_action = task->action();
    m_flagged = task->flagged();
    m_priority = task->priority();
    m_recurrenceType = task->recurrenceType();
    m_type = task->type();
    m_hasChildren = task->hasChildren();
    // Only the fact that a parent exists is recorded here; its snapshot is built on relationship
    // load. isChecklistItem() and the write-back rely on this flag without needing the parent.
    m_hasParent = task->parentTask() != nullptr;
    m_externalType = task->externalType();
    // Kept as a QVariant so that "no order" stays different from order 0; encodeWithCoder leaves
    // the key out in the first case.
    m_globalSortOrder = task->memoizedValue(u"globalSortOrder"_key, memo.globalSortOrder);
    // Truncation is toward zero: 90.7 becomes 90 and -90.7 becomes -90. That matters most for the
    // project offset below, should it be negative.
    m_estimatedTimeToComplete =
        wholeSeconds(task->memoizedValue(u"estimatedTimeToComplete"_key, memo.estimatedTimeToComplete));
    m_actualTimeToComplete =
        wholeSeconds(task->memoizedValue(u"actualTimeToComplete"_key, memo.actualTimeToComplete));
    m_relativeOffsetToProjectDueDate = wholeSeconds(
        task->memoizedValue(u"relativeOffsetToProjectDueDate"_key, memo.relativeOffsetToProjectDueDate));
}

// ---- relationships ----

void BXTask::_doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object)
{
    if (auto *task = dynamic_cast<KMCalTask *>(object)) {
        if (KMProject *project = task->project())
            m_project = BXProject::initWithProject(project, task->calendar());
        else
            KM_LOG_INFO(QStringLiteral("BXTask: Has no project!!!!"));
        if (ManagedObject *context = task->toOne(u"context"_key))
            m_context = BXContext::initWithContext(context);
        // Parent and subtasks are made without prefetching their relationships. Parent and child
        // point at each other, so prefetching on both sides would go round without end.
        if (KMCalTask *parent = task->parentTask())
            m_parentTask = initWithKMCalTask(parent);
        if (m_hasChildren) {
            // Subtasks are appended one by one, so the list is emptied first to keep entries
            // already there from appearing twice.
            m_subTasks.clear();
            for (const ObjectRef<> &child : task->toMany(u"subTasks"_key))
                if (auto s = initWithKMCalTask(child.get()))
                    m_subTasks.append(s);
        }
        if (hasLocation()) {
            LocationSet own;
            for (const ObjectRef<> &location : task->toMany(u"locations"_key))
                own.append(BXLocation::initWithKMLocation(location.get()));
            BXCalendarItem::setLocations(own);
        }
    }
    BXCalendarItem::_doFireRelationshipFaultWithStore(store, object);
}

void BXTask::_doFireRelationshipFaultWithEKObject()
{
    // Here the base step runs first, and the locations set below replace whatever it left; the
    // store variant above runs its base step last.
    BXCalendarItem::_doFireRelationshipFaultWithEKObject();
    if (!m_ekReminder)
        return;
    // A system reminder has no project object, so the calendar holding it stands in as the
    // project. Without a calendar the project is left as it was.
    if (const km::syscal::EKCalendarPtr calendar = m_ekReminder->calendar())
        m_project = BXProject::initWithEKObject(*calendar);
    LocationSet own;
    for (const km::syscal::EKAlarm &alarm : m_ekReminder->alarms())
        own.append(BXLocation::initWithEKAlarm(alarm));
    BXCalendarItem::setLocations(own);
}

std::shared_ptr<BXProject> BXTask::project() const
{
    _fireRelationshipFaultIfNecessary();
    return m_project;
}

std::shared_ptr<BXContext> BXTask::context() const
{
    _fireRelationshipFaultIfNecessary();
    return m_context;
}

BXTask::Ptr BXTask::parentTask() const
{
    _fireRelationshipFaultIfNecessary();
    return m_parentTask;
}

BXTask::TaskSet BXTask::subTasks() const
{
    // A task without children skips the load, which would otherwise build project, context and
    // parent snapshots just to return an empty list. Anything stored through setSubTasks is
    // returned either way.
    if (m_hasChildren)
        _fireRelationshipFaultIfNecessary();
    return m_subTasks;
}

BXCalendarItem::LocationSet BXTask::locations() const
{
    // The same shortcut as for subtasks: with no location flagged, the base's list is returned
    // without loading anything.
    if (hasLocation())
        _fireRelationshipFaultIfNecessary();
    return BXCalendarItem::locations();
}

// ---- write-back ----

void BXTask::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    BXCalendarItem::_applyValuesToManagedObject(object, includingUID, store);
    auto *task = dynamic_cast<KMCalTask *>(object);
    if (!task)
        return;
    task->setValue(u"completedDate"_key, dateValue(m_completedDate));
    task->setValue(u"FCPriority"_key, m_FCPriority ? QVariant::fromValue(*m_FCPriority) : QVariant());
    task->setValue(u"percentComplete"_key, qlonglong(m_percentComplete));
    // The store holds the opposite of the snapshot's flag: a due date with a time (true) is
    // written as isAllDay false.
    task->setValue(u"isAllDay"_key, !m_dueDateIncludesTime);
    task->setValue(u"startDateIncludesTimeInteger"_key, m_startDateIncludesTime);
    task->setAction(m_action);
    task->setFlagged(m_flagged);
    task->setPriority(m_priority);
    task->setRecurrenceType(m_recurrenceType);
    task->setType(m_type);
    task->setExternalType(m_externalType);
    task->setValue(u"globalSortOrder"_key, m_globalSortOrder);
    task->setValue(u"estimatedTimeToComplete"_key, m_estimatedTimeToComplete);
    task->setValue(u"actualTimeToComplete"_key, m_actualTimeToComplete);
    task->setValue(u"relativeOffsetToProjectDueDate"_key, m_relativeOffsetToProjectDueDate);

    // Read through the accessor, as are the other relationships below, so that one not loaded yet
    // is loaded first. The bare member could still be null and would then clear an existing link.
    // The project also names its own entity class, with KMProject used when there is none.
    const std::shared_ptr<BXProject> ownProject = project();
    task->setToOne(u"project"_key, _oneToOneManagedObjectRelationshipFor(
                                   ownProject, ownProject ? ownProject->specificCoreDataClass() : QStringLiteral("KMProject"),
                                   true, includingUID, store));
    task->setToOne(u"context"_key, _oneToOneManagedObjectRelationshipFor(context(), QStringLiteral("KMContext"), true,
                                                                     includingUID, store));
    // The parent is only relinked: applying its snapshot would write its subtasks again, and
    // theirs their parent, without end. A decoded subtask carries no parent: it keeps its own.
    const Ptr parent = parentTask();
    // A parent already in this store is linked directly, and the helper is asked only when that
    // lookup finds nothing. With no parent snapshot, the link is cleared only if m_hasParent is
    // false too.
    if (parent) {
        ManagedObject *parentObject = parent->originalManagedObjectWithStore(store);
        if (!parentObject)
            parentObject = _oneToOneManagedObjectRelationshipFor(parent, QStringLiteral("KMCalTask"), false,
                                                                 includingUID, store);
        task->setParentTask(dynamic_cast<KMCalTask *>(parentObject));
    } else if (!m_hasParent) {
        task->setParentTask(nullptr);
    }
    // Unlike the parent, the subtasks are passed with true, so their own values are written as
    // well, and through them those of deeper levels. The tree is thus written downwards only.
    const TaskSet children = subTasks();
    task->setSubTasks(_oneToManyManagedObjectRelationshipFor(QList<BXIntermediaryObjectPtr>(children.begin(), children.end()),
                                                             QStringLiteral("KMCalTask"), true, includingUID, store));
    const LocationSet own = locations();
    task->setToMany(u"locations"_key,
                    _oneToManyManagedObjectRelationshipFor(QList<BXIntermediaryObjectPtr>(own.begin(), own.end()),
                                                           QStringLiteral("KMLocation"), true, includingUID, store));
}

// ---- derived ----

bool BXTask::overdue() const
{
    const std::optional<Date> due = dueDate();
    if (isCompleted() || !due)
        return false;
    // With a time, a task due at 15:00 is overdue as soon as now is past 15:00. Date-only, now is
    // moved back to 00:00 today: a task due today at 00:00 compares equal and is not overdue,
    // while yesterday's is.
    double now = Date::now().seconds();
    if (!m_dueDateIncludesTime)
        now = beginningOfDayInTimeZone(cachedDefaultTimeZone(), now);
    return now > due->seconds();
}

namespace {

// The project's open tasks without a parent, in the order of its task list.
BXTask::TaskSet activeTopLevelTasksOf(const BXProject &project)
{
    // Each task's parentTask() call loads that snapshot's relationships, so the cost grows with
    // the project's whole task list, not just with its open part.
    BXTask::TaskSet open;
    const auto make = [](km::ostore::ManagedObject *task) { return BXTask::initWithKMCalTask(task); };
    for (const auto &t : project.tasks(make))
        if (!t->parentTask() && !t->isCompleted())
            open.append(t);
    return open;
}

} // namespace

// Answers whether the action fits the task's place in a sequential project. Actions above 2, tasks
// without a project and other project types are not restricted. Example: of siblings with sequence
// 1 (completed), 2 and 3, the task at 2 is the first open one, so action 2 is refused for it and
// allowed for the task at 3.
bool BXTask::canBeAssignedAction(qint64 action) const
{
    const std::shared_ptr<BXProject> own = project();
    if (action > 2 || !own || own->type() != KMCalTask::kSequentialProjectType)
        return true;
    // A task with subtasks may take any action except the next action, whatever its place among
    // its siblings.
    if (m_hasChildren)
        return action != kNextAction;
    // Any task without subtasks may become the next action, so the search for the first open
    // sibling is needed only for the remaining low actions.
    if (action == kNextAction)
        return true;
    // Siblings are the parent's subtasks or, for a task without a parent, the project's open
    // top-level tasks.
    TaskSet siblings;
    if (const Ptr parent = parentTask())
        siblings = parent->subTasks();
    else
        siblings = activeTopLevelTasksOf(*own);
    // A parent's subtasks include completed ones, which must not count as first. Null entries go
    // too, since the comparison below dereferences both sides.
    siblings.removeIf([](const Ptr &t) { return !t || t->isCompleted(); });
    // Lowest sequence wins, and equal sequences go to the earlier creation date. A missing
    // creation date counts as 0 seconds, so it comes before any date with a positive value.
    const auto first = std::min_element(siblings.begin(), siblings.end(), [](const Ptr &a, const Ptr &b) {
        if (a->sequence() != b->sequence())
            return a->sequence() < b->sequence();
        const double ca = a->createdDate() ? a->createdDate()->seconds() : 0;
        const double cb = b->createdDate() ? b->createdDate()->seconds() : 0;
        return ca < cb;
    });
    // Compared by identifier, not by pointer, because the siblings are separate snapshots and this
    // task is usually represented there by another object. With no open sibling nothing is
    // restricted.
    return first == siblings.end() || !(*first)->almanderID().isEqual(almanderID());
}

QString BXTask::description() const
{
    return QStringLiteral("%1 <%2>").arg(BXCalendarItem::description(),
                                         isCompleted() ? QStringLiteral("completed") : QStringLiteral("NOT complete"));
}

int BXTask::compare(const BXTask &other) const { return compareBXTasksByPriority(*this, other, KMTaskOrderTag::None); }

// ---- coding ----

void BXTask::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXCalendarItem::encodeWithCoder(coder);
    // A snapshot with an event dictionary is archived by the base class alone. initWithCoder makes
    // the same test after its own base step, so both must stop at the same point.
    if (hasEventDictionary())
        return;
    bxcoding::encodeOptionalDate(coder, m_completedDate, QStringLiteral("completedDate"));
    if (m_FCPriority)
        coder.encodeObject(std::make_shared<KMCalFCPriority>(*m_FCPriority), QStringLiteral("FCPriority"));
    // The key is written only for a real value; its absence is how the decoder recognises an unset
    // order.
    if (m_globalSortOrder.isValid() && !m_globalSortOrder.isNull())
        coder.encodeInt64(m_globalSortOrder.toLongLong(), QStringLiteral("globalSortOrder"));
    // The accessors load the relationships if needed, so the archive holds them even when nobody
    // had asked for them before.
    if (const auto p = project())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(p), QStringLiteral("project"));
    if (const auto c = context())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(c), QStringLiteral("context"));
    // Subtasks are archived inside their parent, but the parent itself is not: only the hasParent
    // flag at the end tells of it. The write-back depends on that flag to leave a decoded
    // subtask's parent link in place.
    if (m_hasChildren)
        bxcoding::encodeObjects(coder, subTasks(), QStringLiteral("subTasks"));
    coder.encodeInt64(m_percentComplete, QStringLiteral("percentComplete"));
    coder.encodeInt64(m_action, QStringLiteral("action"));
    coder.encodeInt64(m_priority, QStringLiteral("priority"));
    coder.encodeInt64(m_recurrenceType, QStringLiteral("recurrenceType"));
    coder.encodeInt64(m_type, QStringLiteral("type"));
    coder.encodeInt64(m_externalType, QStringLiteral("externalType"));
    coder.encodeDouble(m_estimatedTimeToComplete, QStringLiteral("estimatedTimeToComplete"));
    coder.encodeDouble(m_actualTimeToComplete, QStringLiteral("actualTimeToComplete"));
    coder.encodeDouble(m_relativeOffsetToProjectDueDate, QStringLiteral("relativeOffsetToProjectDueDate"));
    coder.encodeBool(m_dueDateIncludesTime, QStringLiteral("dueDateIncludesTime"));
    coder.encodeBool(m_startDateIncludesTime, QStringLiteral("startDateIncludesTime"));
    coder.encodeBool(m_flagged, QStringLiteral("flagged"));
    coder.encodeBool(m_hasChildren, QStringLiteral("hasChildren"));
    coder.encodeBool(m_hasParent, QStringLiteral("hasParent"));
}

bool BXTask::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXCalendarItem::initWithCoder(coder))
        return false;
    // Stops where the encoder stopped. The fields below were not archived in this case and keep
    // their initial values.
    if (hasEventDictionary())
        return true;
    m_completedDate = bxcoding::decodeOptionalDate(coder, QStringLiteral("completedDate"));
    // An archive without this key yields null, and the priority then stays unset instead of
    // becoming a default one.
    if (auto p = coder.decodeObjectOfClass<KMCalFCPriority>(KMCalFCPriority::kArchiveClassName, QStringLiteral("FCPriority")))
        m_FCPriority = *p;
    // Without this check a missing key would be stored as a number, and an unset order could no
    // longer be told from a real one.
    if (coder.containsValueForKey(QStringLiteral("globalSortOrder")))
        m_globalSortOrder = qlonglong(coder.decodeInt64(QStringLiteral("globalSortOrder")));
    // Assigned straight to the members, as no accessor is needed while decoding. The parent has no
    // key, so parentTask is not restored from the archive.
    m_project = coder.decodeObjectOfClass<BXProject>(BXProject::kArchiveClassName, QStringLiteral("project"));
    m_context = coder.decodeObjectOfClass<BXContext>(BXContext::kArchiveClassName, QStringLiteral("context"));
    m_subTasks = bxcoding::decodeObjects<BXTask>(coder, kArchiveClassName, QStringLiteral("subTasks"));
    m_percentComplete = coder.decodeInt64(QStringLiteral("percentComplete"));
    m_action = coder.decodeInt64(QStringLiteral("action"));
    m_priority = coder.decodeInt64(QStringLiteral("priority"));
    m_recurrenceType = coder.decodeInt64(QStringLiteral("recurrenceType"));
    m_type = coder.decodeInt64(QStringLiteral("type"));
    m_externalType = coder.decodeInt64(QStringLiteral("externalType"));
    m_estimatedTimeToComplete = coder.decodeDouble(QStringLiteral("estimatedTimeToComplete"));
    m_actualTimeToComplete = coder.decodeDouble(QStringLiteral("actualTimeToComplete"));
    m_relativeOffsetToProjectDueDate = coder.decodeDouble(QStringLiteral("relativeOffsetToProjectDueDate"));
    m_dueDateIncludesTime = coder.decodeBool(QStringLiteral("dueDateIncludesTime"));
    m_startDateIncludesTime = coder.decodeBool(QStringLiteral("startDateIncludesTime"));
    m_flagged = coder.decodeBool(QStringLiteral("flagged"));
    // Has to agree with the decoded subtasks: the flag, not the list, decides whether subTasks()
    // may load and whether a later encode writes the list.
    m_hasChildren = coder.decodeBool(QStringLiteral("hasChildren"));
    m_hasParent = coder.decodeBool(QStringLiteral("hasParent"));
    return true;
}

const BXPropertyTable &BXTask::properties() const
{
    using T = BXTask;
    // The base table comes first and this class's entries are added to it, once for all tasks.
    // Entries without a setter are derived or, like hasChildren, readable only through the table.
    static const BXPropertyTable table = BXCalendarItem::properties() + BXPropertyTable{
        bxProperty<qint64, T>("percentComplete", &T::percentComplete, &T::setPercentComplete),
        bxProperty<qint64, T>("action", &T::action, &T::setAction),
        bxProperty<qint64, T>("priority", &T::priority, &T::setPriority),
        bxProperty<qint64, T>("type", &T::type, &T::setType),
        bxProperty<bool, T>("flagged", &T::flagged, &T::setFlagged),
        bxProperty<T>("isCompleted", &T::isCompleted),
        bxProperty<T>("overdue", &T::overdue),
        bxProperty<T>("hasChildren", &T::hasChildren),
        bxProperty<T>("isChecklistItem", &T::isChecklistItem),
    };
    return table;
}
