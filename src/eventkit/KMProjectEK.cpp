/*
 * Keeps a project row and a system reminder list in step in both directions. Towards the row,
 * setEkCalendarWithKey and updateDataIfNecessaryFromEkCalendar copy title and colour; towards the
 * list, the insert and save hooks pass the row to the registered controller, and
 * saveChangesToEKStoreCommit does the writing. The externalIdentifier value is the lasting link
 * between the two, while the held list is only a cache that goes stale when the reminder store
 * changes. The hooks do nothing during the controller's own store operations, so data copied from
 * a list is not sent back to it.
 */
#include "eventkit/KMProjectEK.h"

#include "eventkit/EKMirrorHost.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/EKEventStore.h"
#include "settings/Color.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::syscal::EKCalendar;
using km::syscal::EKCalendarPtr;

namespace {

EKMirrorHost *controller()
{
    return EKMirrorHost::registered();
}

// The list's colour; none for a list without one or a black one.
std::optional<km::Color> listColor(const EKCalendar &calendar)
{
    const QColor c = calendar.color();
    if (!c.isValid() || (c.red() == 0 && c.green() == 0 && c.blue() == 0))
        return std::nullopt;
    return km::Color::fromQColor(c);
}

// Gives an untitled list a localized name, so that the row's title is not left blank.
QString listTitle(const EKCalendar &calendar)
{
    const QString title = calendar.title();
    return title.isEmpty() ? KMLocalizedString(QStringLiteral("Default Reminder")) : title;
}

} // namespace

void KMProjectEK::registerEntityClass()
{
    km::ostore::EntityClassRegistry::add<KMProjectEK>(kEntityName);
}

EKCalendarPtr KMProjectEK::EkCalendarFromIdentifier(const QString &identifier)
{
    EKMirrorHost *c = controller();
    if (!c || !c->eventKitReminderStore() || identifier.isEmpty())
        return nullptr;
    return c->eventKitReminderStore()->calendarWithIdentifier(identifier);
}

QString KMProjectEK::EKIdentifierStringFromURI(const QUrl &uri)
{
    return KMCalCalendarEK::EKIdentifierStringFromURI(uri);
}

// Built from the identifier value alone, so the address changes when externalIdentifier does.
QUrl KMProjectEK::objectURI() const
{
    const auto hash = static_cast<long>(EKMirrorHost::ekPrimaryKeyHasher(value(u"externalIdentifier").toString()));
    return QUrl(QStringLiteral("kmek://calendar/%1").arg(hash));
}

void KMProjectEK::setEkCalendarWithKey(const EKCalendarPtr &calendar, const QString &key)
{
    // The list already held ends the call here, before key is looked at; a new identifier for the
    // same list is not taken over this way.
    if (calendar == m_ekCalendar)
        return;
    m_ekCalendar = calendar;
    // A null key leaves the stored identifier alone, whereas an empty but non-null one overwrites
    // it.
    if (!key.isNull())
        setValue(u"externalIdentifier", key);
    _updateCoreDataPropertiesFromEK();
    // The time goes with the held list: ekObjectIsStale compares it with the last change of the
    // reminder store.
    m_timeEKObjectCached = km::Date::now();
}

bool KMProjectEK::updateDataIfNecessaryFromEkCalendar(const EKCalendarPtr &calendar)
{
    // A list that is already held stays, and the comparison below runs against it; the argument
    // counts only when nothing is held.
    if (!m_ekCalendar) {
        m_ekCalendar = calendar;
        m_timeEKObjectCached = km::Date::now();
    }
    if (!_coreDataPropertiesNeedUpdating())
        return false;
    _updateCoreDataPropertiesFromEK();
    return true;
}

void KMProjectEK::_updateCoreDataPropertiesFromEK()
{
    if (!m_ekCalendar)
        return;
    setValue(u"title", listTitle(*m_ekCalendar));
    const std::optional<km::Color> color = listColor(*m_ekCalendar);
    // A list without a usable colour clears the row's own colour by writing a null value.
    setValue(u"itemColor", color ? QVariant::fromValue(*color) : QVariant());
}

bool KMProjectEK::_coreDataPropertiesNeedUpdating() const
{
    if (!m_ekCalendar)
        return false;
    if (title() != m_ekCalendar->title())
        return true;
    const std::optional<km::Color> theirs = listColor(*m_ekCalendar);
    // With no colour on the list's side, only a row that has its own colour differs. For example,
    // a list turned black gives none here, so a red row reports true; the update clears its
    // colour, and the next colour check reports false.
    if (!theirs)
        return itemColor().has_value();
    return !color().isEqualToColor(*theirs);
}

EKCalendarPtr KMProjectEK::ekCalendar()
{
    const QString identifier = value(u"externalIdentifier").toString();
    // Other threads neither read nor fill the held list, so the cache needs no lock in this
    // method.
    if (!km::MainQueue::isCurrent())
        return EkCalendarFromIdentifier(identifier);
    // Dropping a stale list first makes the lookup below run again. Without an identifier there is
    // nothing to look up, and the result is null.
    if (m_ekCalendar && ekObjectIsStale())
        m_ekCalendar.reset();
    if (!m_ekCalendar && !identifier.isEmpty()) {
        m_ekCalendar = EkCalendarFromIdentifier(identifier);
        m_timeEKObjectCached = km::Date::now();
    }
    return m_ekCalendar;
}

// A missing time counts as 0. With a change at 100, a list cached at 90 is stale and one cached at
// 100 is not; when no change is known, a list cached at 90 stays valid.
bool KMProjectEK::ekObjectIsStale() const
{
    EKMirrorHost *c = controller();
    const std::optional<km::Date> changed = c ? c->timeOfLastEKReminderStoreChange() : std::nullopt;
    return changed.value_or(km::Date(0)) > m_timeEKObjectCached.value_or(km::Date(0));
}

int KMProjectEK::calendarSourceType()
{
    // The value -1 marks "not read yet". A result of 0 for a missing list or source is kept as
    // well, until one of the awake methods sets -1 again.
    if (m_calendarSourceType == -1) {
        const EKCalendarPtr calendar = ekCalendar();
        m_calendarSourceType = (calendar && calendar->source()) ? calendar->source()->sourceType() : 0;
    }
    return m_calendarSourceType;
}

km::Error KMProjectEK::saveChangesToEKStoreCommit(km::syscal::EKEventStore *store, bool commit)
{
    // Authorization is tested before the store, so a row saved too early is queued with the
    // controller and reported as no error, even when store is null.
    EKMirrorHost *c = controller();
    if (c && !c->ekReminderAuthorizationCheckComplete()) {
        KM_LOG_WARN(QStringLiteral("attempt to save KMProjectEK prior to EKController checking authorization (%1): %2")
                        .arg(title(), AlmanderID::AlmanderIDFromObject(this).stringValue()));
        c->registerToSaveWhenAuthorized(this);
        return {};
    }
    if (!store)
        return km::Error::make(QStringLiteral("KMProjectEK"), 1, QStringLiteral("no reminder store"));
    // A row made in another context (a background store's insert merged here) holds nothing yet:
    // its identifier finds its calendar, so only a row without one becomes a new calendar.
    EKCalendarPtr list = ekCalendar();
    if (!list) {
        list = EKCalendar::calendarForEntityTypeEventStore(km::syscal::EKEntityTypeReminder, store);
        km::syscal::EKSourcePtr source;
        // The source is chosen in three steps: that of the default reminder list, else the first
        // one the store knows, else a newly made empty one.
        if (const EKCalendarPtr standard = store->defaultCalendarForNewReminders())
            source = standard->source();
        const QList<km::syscal::EKSourcePtr> sources = store->sources();
        if (!source && !sources.isEmpty())
            source = sources.first();
        if (!source) {
            KM_LOG_VERBOSE(QStringLiteral("Inserting new Reminder List.  Can't find any sources - making a new one."));
            source = std::make_shared<km::syscal::EKSource>(QString(), 0, QString(), QString());
        }
        list->setSource(source);
        KM_LOG_VERBOSE(QStringLiteral("SAVE NEW: Project (EKCalendar) is now being inserted from a KMProjectEK:\nTitle: %1")
                           .arg(title()));
    } else {
        KM_LOG_VERBOSE(QStringLiteral("SAVE: Project (EKCalendar) is now being saved from a KMProjectEK:\nTitle: %1")
                           .arg(title()));
    }
    // An immutable list gets neither title nor colour but still goes to the save below. A row
    // without its own colour leaves the list's colour as it is.
    if (!list->isImmutable()) {
        list->setTitle(title());
        if (const auto own = itemColor())
            list->setColor(own->toQColor());
    }
    km::Error error;
    if (!store->saveCalendarCommit(list, commit, &error))
        KM_LOG_INFO(QStringLiteral("ERROR (KMProjectEK): %1 save failed: %2").arg(title(), error.toString()));
    // A list not held before is kept with the current time, so only later changes of the reminder
    // store make it stale.
    if (list != m_ekCalendar) {
        m_ekCalendar = list;
        m_timeEKObjectCached = km::Date::now();
    }
    setValue(u"externalIdentifier", list->calendarIdentifier());
    return error;
}

km::ostore::ManagedObject *KMProjectEK::syncCalendar() const
{
    return KMCalCalendar::KMBuiltInReminderCalendarUsingStore(KMCalCalendarStore::storeReferenceForContext(context()));
}

// During a controller operation the row comes from a list that exists already, so passing it on
// would write the list back to where it was just read.
void KMProjectEK::calendarStoreWillInsert(KMCalCalendarStore *store)
{
    KMProject::calendarStoreWillInsert(store);
    if (store && store->isEventKitControllerOperation())
        return;
    if (EKMirrorHost *c = controller())
        c->updateProject(this);
}

void KMProjectEK::calendarStoreWillSave(KMCalCalendarStore *store)
{
    KMProject::calendarStoreWillSave(store);
    if (isDeleted() || (store && store->isEventKitControllerOperation()))
        return;
    // Only these two values are written to a list. A save that changes nothing but
    // externalIdentifier, which saveChangesToEKStoreCommit sets itself, therefore does not start
    // another update.
    const QStringList changed = changedKeys();
    if (!changed.contains(QStringLiteral("title")) && !changed.contains(QStringLiteral("itemColor")))
        return;
    if (EKMirrorHost *c = controller())
        c->updateProject(this);
}

// Resets the source kind, as the other awake methods do, so that it is read again from the list,
// and marks the new row as holding tasks only.
void KMProjectEK::awakeFromInsert()
{
    KMProject::awakeFromInsert();
    m_calendarSourceType = -1;
    setPrimitiveValue(u"externalTypeInteger", qlonglong(TasksOnly));
}

void KMProjectEK::awakeFromFetch()
{
    KMProject::awakeFromFetch();
    m_calendarSourceType = -1;
}

void KMProjectEK::awakeFromRefresh()
{
    KMProject::awakeFromRefresh();
    m_calendarSourceType = -1;
}

void KMProjectEK::prepareForDeletion()
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    // The deletion is passed on only when it began on the row's side: not when the controller is
    // removing the row itself, and not while a migration runs.
    if (store && !store->isEventKitControllerOperation() && !KMCalCalendarStore::MigrationIsInProgress())
        KMCalCalendarStoreLookups::deleteReminderForTaskOnSave(store, this);
    KMProject::prepareForDeletion();
}
