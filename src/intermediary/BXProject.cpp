/*
 * Makes project snapshots from store objects or system calendars, writes them back and loads their
 * tasks on demand. The store route settles a calendar first, because the snapshot's identifier is
 * built from project and calendar together, then reads the attributes and, if asked, the
 * relationships. A snapshot taken from a system calendar has no store object behind it, so its
 * tasks are not looked up. The inbox and system-calendar flags steer which store class is named,
 * how the original object is found and which image is shown. The task list is kept after its first
 * load, guarded by a mutex.
 */
#include "intermediary/BXProject.h"

#include "intermediary/BXCoding.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/NSManagedObjectExtensions.h"
#include "model/KMUIDProtocol.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKCalendar.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::ostore::ObjectRef;

namespace {

// Lets the error messages below name an object even when it is null.
QString describe(const km::ostore::ManagedObject *object)
{
    return object ? ::objectURI(object).toString() : QStringLiteral("(null)");
}

} // namespace

BXProject::Ptr BXProject::initWithKmProjectOnCalendarPreFetchRelationships(ManagedObject *project, ManagedObject *calendar,
                                                                            bool preFetchRelationships)
{
    if (!project)
        return nullptr;
    auto s = std::make_shared<BXProject>();
    auto *store = KMCalCalendarStore::storeReferenceForContext(project->context());
    // The calendar is chosen in three steps: the one passed in, the project's own sync calendar,
    // then the store's default task calendar. An earlier choice is not replaced by a later one.
    if (!calendar)
        if (auto *p = dynamic_cast<KMProject *>(project))
            calendar = p->syncCalendar();
    // The project's own store: this runs on its context's thread, whichever thread that is.
    if (!calendar && store)
        calendar = KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store);
    s->setAlmanderID(AlmanderID::AlmanderIDFromProject(project, calendar));
    // The uid is copied only from objects that have one; others leave it unset.
    if (auto *withUid = dynamic_cast<KMUIDProtocol *>(project))
        s->setUid(withUid->uid());
    s->setObjectURI(::objectURI(project));
    s->_commonInit();
    s->_initializeWithPropertiesFromManagedObject(project);
    // A project without a context has no store to load from, so the prefetch is skipped.
    if (preFetchRelationships && project->context())
        s->_doFireRelationshipFaultWithStore(store, project);
    return s;
}

BXProject::Ptr BXProject::initWithManagedObject(ManagedObject *object, bool preFetchRelationships)
{
    // Rejects null and objects of other entities with a null result, so callers have to check it.
    if (!object || !object->isKindOfEntity(u"KMProject"))
        return nullptr;
    return initWithKmProjectOnCalendarPreFetchRelationships(object, nullptr, preFetchRelationships);
}

BXProject::Ptr BXProject::initWithEKObject(const km::syscal::EKCalendar &calendar)
{
    auto s = std::make_shared<BXProject>();
    s->_commonInit();
    s->_markInitializedDirectlyFromEKObject();
    // An untitled calendar gets the localized default name, so the title is not left blank.
    s->m_title = calendar.title().isEmpty() ? KMLocalizedString(QStringLiteral("Default Reminder")) : calendar.title();
    s->m_isInbox = false;
    const km::Color color = km::Color::fromQColor(calendar.color());
    // Black is treated as no colour at all; any other colour is kept as it is.
    s->m_color = color.isEqualToColor(km::Color::blackColor()) ? std::nullopt : std::optional<km::Color>(color);
    return s;
}

QString BXProject::specificCoreDataClass() const
{
    // Tested before the inbox flag, so a system-calendar project is named KMProjectEK even if
    // m_isInbox is set.
    if (isEventKitObject())
        return QStringLiteral("KMProjectEK");
    return m_isInbox ? QStringLiteral("KMInternalProject") : QStringLiteral("KMProject");
}

km::ostore::ManagedObject *BXProject::originalManagedObjectWithStore(KMCalCalendarStore *store) const
{
    // The inbox is asked of the store directly instead of being looked up by the snapshot's
    // identity, so it resolves to the given store's own inbox.
    if (m_isInbox)
        return store ? KMProject::InboxUsingCalendarStore(store) : nullptr;
    return BXIntermediaryObject::originalManagedObjectWithStore(store);
}

void BXProject::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    auto *project = dynamic_cast<KMProject *>(object);
    // A wrong object is logged and the snapshot stays with its defaults; the caller gets no
    // failure result.
    if (!project) {
        KM_LOG_ERROR(QStringLiteral("Attempt to initialize an BXProject with wrong object type %1").arg(describe(object)));
        return;
    }
    m_title = project->title();
    m_itemColor = project->itemColor();
    m_color = project->color();
    m_type = project->type();
    m_icon = project->icon();
    m_iconString = project->iconString();
    m_contentType = project->contentType();
    m_isInbox = project->isInbox();
    m_autoComplete = project->value(u"automaticallyCompleteProjectWithLastTask").toBool();
    // Set from the entity so that specificCoreDataClass and the image methods give the right
    // answer for store objects too.
    setIsEventKitObject(project->isKindOfEntity(u"KMProjectEK"));
}

void BXProject::_doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object)
{
    if (object && object->isKindOfEntity(u"KMProject")) {
        // Of several sync accounts only the first is kept; without one the member is left alone.
        const km::ostore::ObjectList accounts = object->toMany(u"syncAccounts");
        if (!accounts.isEmpty())
            m_syncAccount = BXSyncAccount::initWithKMSyncAccount(accounts.first().get());
    }
    BXIntermediaryObject::_doFireRelationshipFaultWithStore(store, object);
}

void BXProject::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    auto *project = dynamic_cast<KMProject *>(object);
    // Checked before the base call, so an object of the wrong type is left wholly untouched.
    if (!project) {
        KM_LOG_ERROR(
            QStringLiteral("Attempt to apply values of an BXProject to the wrong object type %1").arg(describe(object)));
        return;
    }
    BXIntermediaryObject::_applyValuesToManagedObject(object, includingUID, store);
    project->setTitle(m_title);
    project->setValue(u"itemColor", m_itemColor ? QVariant::fromValue(*m_itemColor) : QVariant());
    project->setType(m_type);
    // An empty icon name is written as no value, so the attribute is cleared and does not hold an
    // empty string.
    project->setValue(u"icon", m_icon.isEmpty() ? QVariant() : QVariant(m_icon));
    project->setContentType(m_contentType);
    project->setValue(u"automaticallyCompleteProjectWithLastTask", m_autoComplete);
}

std::shared_ptr<BXSyncAccount> BXProject::syncAccount() const
{
    _fireRelationshipFaultIfNecessary();
    return m_syncAccount;
}

// Returns the project's members as snapshots built by make. The maker matters only to the load
// whose result is kept: later calls return that list whatever maker they pass.
BXProject::TaskSet BXProject::tasks(TaskMaker make) const
{
    if (wasInitializedDirectlyFromEKObject()) {
        KM_LOG_ERROR(QStringLiteral("BXProject was initialized directly from an EK object.  I don't ever expect that. %1")
                         .arg(m_title));
        return {};
    }
    {
        std::lock_guard lock(m_tasksMutex);
        // Tests whether a list was stored, not whether it has entries, so an empty project is not
        // loaded again on each call.
        if (m_tasks)
            return *m_tasks;
    }
    // Loaded outside the lock: the store block may wait for the main thread.
    TaskSet result;
    // Capturing result by reference works because the call is synchronous: the block has finished
    // before result is read.
    performSynchronousBlockWithRepresentedManagedObject([&result, make](ManagedObject *object, KMCalCalendarStore *) {
        if (!object || !object->isKindOfEntity(u"KMProject"))
            return;
        const km::ostore::ObjectList members = object->toMany(u"tasks");
        // All members are checked before the first is converted, so a single member that is not a
        // task yields an empty list and not a partial one.
        for (const ObjectRef<> &m : members)
            if (!dynamic_cast<KMCalTask *>(m.get()))
                return;
        for (const ObjectRef<> &m : members)
            if (auto t = make(m.get()))
                result.append(t);
    });
    std::lock_guard lock(m_tasksMutex);
    // The mutex was free during the load, so two threads may both have loaded. If A stores its
    // list first, B drops its own and returns A's, and both callers see the same snapshots.
    if (!m_tasks)
        m_tasks = result; // the first load to finish is the one kept
    return *m_tasks;
}

bool BXProject::isEvernoteProject() const
{
    const auto account = syncAccount();
    // Matches by prefix, so any account type whose name begins this way counts. Asking for the
    // account may trigger the relationship load.
    return account && account->objectType().startsWith(QStringLiteral("KMSyncAccountEvernote"));
}

QString BXProject::folderImage() const
{
    if (m_isInbox)
        return QStringLiteral("inbox");
    // Types 0 to 2 decide before the origin is considered: a system-calendar project of type 1
    // shows "Folders", and only other types reach the reminder image.
    switch (m_type) {
    case 2: return QStringLiteral("Folders_Single_Action");
    case 1: return QStringLiteral("Folders");
    case 0: return QStringLiteral("Folders_Parallel");
    default: break;
    }
    if (isEventKitObject())
        return QStringLiteral("Folders_Reminder");
    // Comes last, as this is the one test that may have to load the sync account.
    return isEvernoteProject() ? QStringLiteral("Folders_Evernote") : QStringLiteral("project_TaskGroup");
}

QString BXProject::smallImageRepresentation() const
{
    return isEventKitObject() ? QStringLiteral("Folders_Reminder") : QStringLiteral("project_TaskGroup");
}

QString BXProject::titleWithIcon() const
{
    // Both values go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside the icon text stays as typed. Without an icon there is no leading space.
    return m_iconString.isEmpty() ? m_title : QStringLiteral("%1 %2").arg(m_iconString, m_title);
}

void BXProject::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    bxcoding::encodeColor(coder, m_itemColor, QStringLiteral("itemColor"));
    bxcoding::encodeColor(coder, m_color, QStringLiteral("color"));
    // Goes through the getter, so an account not loaded so far is fetched before archiving; a
    // missing one leaves the key out.
    if (const auto account = syncAccount())
        coder.encodeObject(std::static_pointer_cast<km::Codable>(account), QStringLiteral("syncAccount"));
    coder.encodeInt64(m_type, QStringLiteral("type"));
    coder.encodeInt64(m_contentType, QStringLiteral("contentType"));
    coder.encodeBool(m_isInbox, QStringLiteral("isInbox"));
    coder.encodeBool(m_autoComplete, QStringLiteral("automaticallyCompleteProjectWithLastTask"));
}

bool BXProject::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    // The title, type and content type are replaced only if their key is present, so an archive
    // without them leaves the current values standing.
    if (coder.containsValueForKey(QStringLiteral("title")))
        m_title = coder.decodeString(QStringLiteral("title"));
    m_itemColor = bxcoding::decodeColor(coder, QStringLiteral("itemColor"));
    m_color = bxcoding::decodeColor(coder, QStringLiteral("color"));
    m_syncAccount = coder.decodeObjectOfClass<BXSyncAccount>(BXSyncAccount::kArchiveClassName, QStringLiteral("syncAccount"));
    if (coder.containsValueForKey(QStringLiteral("type")))
        m_type = coder.decodeInt64(QStringLiteral("type"));
    if (coder.containsValueForKey(QStringLiteral("contentType")))
        m_contentType = coder.decodeInt64(QStringLiteral("contentType"));
    m_isInbox = coder.decodeBool(QStringLiteral("isInbox"));
    m_autoComplete = coder.decodeBool(QStringLiteral("automaticallyCompleteProjectWithLastTask"));
    return true;
}

const BXPropertyTable &BXProject::properties() const
{
    using T = BXProject;
    // Created on the first call and shared by all projects, so it must hold nothing that belongs
    // to one snapshot. The inbox flag and the combined title are registered without a setter.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<qint64, T>("type", &T::type, &T::setType),
        bxProperty<qint64, T>("contentType", &T::contentType, &T::setContentType),
        bxProperty<T>("isInbox", &T::isInbox),
        bxProperty<T>("titleWithIcon", &T::titleWithIcon),
    };
    return table;
}
