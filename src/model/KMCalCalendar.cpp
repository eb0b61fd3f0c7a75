/*
 * Finds the built-in calendars by their internalID, creating them on first use, and holds the
 * calendar's colour, time zone and save-time behaviour. Lookups run from the store-less forms to
 * the UsingStore forms and on to internalCalendars, which fetches and, when nothing is found,
 * calls createKMBuiltInCalendarUsingStore. A lookup can therefore insert and even save. Several
 * calendars may share one internalID, so the single-calendar getters also select by type. The
 * store hooks supply a uid, pass icon changes on to the items and announce alarm changes.
 */
#include "model/KMCalCalendar.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/ItemContainers.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

const QString kTaskColorKey = QStringLiteral("KMTaskBuiltInCalendarColor");

KMCalCalendar *asCalendar(ManagedObject *object)
{
    return dynamic_cast<KMCalCalendar *>(object);
}

// The colour a built-in calendar takes from its setting, repairing the setting where needed.
km::Color builtInColor(const QString &key)
{
    // Calendars created without a colour key start black, and no setting is read or written for
    // them.
    if (key.isEmpty())
        return km::Color::blackColor();
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    QString text = defaults->stringForKey(key);
    // Rewrites the older separator: "0.2~0.4~0.6~1" becomes "{0.2, 0.4, 0.6, 1}". The result is
    // stored back, so the conversion runs once per setting.
    if (!text.isEmpty() && text.contains(u'~')) {
        KM_LOG_INFO(QStringLiteral("KMCalCalendar - updating color format for %1").arg(key));
        text = QStringLiteral("{%1}").arg(text.replace(u'~', QStringLiteral(", ")));
        defaults->setObjectForKey(text, key);
    }
    // A missing setting gives black but is not written back, unlike the clear colour below.
    const km::Color color = text.isEmpty() ? km::Color::blackColor() : km::Color::colorWithString(text);
    // Clear in any colour space (the stored text is RGB, the clear colour is grey).
    if (color.canProvideRGBComponents() && color.alpha() == 0 && color.red() == 0 && color.green() == 0 &&
        color.blue() == 0) {
        KM_LOG_INFO(QStringLiteral("KMCalCalendar - default color came back as clear.  Changing to black"));
        defaults->setObjectForKey(km::Color::blackColor().stringFromColor(), key);
        return km::Color::blackColor();
    }
    return color;
}

// The type check matters because the task list can hold both the plain task calendar and the one
// for reminders, under the same internalID.
KMCalCalendar *firstOfType(const ObjectList &calendars, const QString &type)
{
    for (const ObjectRef<> &c : calendars)
        if (c->value(u"type").toString() == type)
            return asCalendar(c.get());
    return nullptr;
}

ObjectList internalCalendars(KMCalCalendarStore *store, qint64 id, const QString &titleKey,
                             const QString &colorKey)
{
    const ObjectList found = ItemContainers::fetch(store, QStringLiteral("KMInternalCalendar"), true,
                                                   QStringLiteral("internalID = %d"), {id});
    // Creation happens only when no calendar at all has this id; one of another type is enough to
    // prevent it. Without a store there is nothing to create in.
    if (!found.isEmpty() || !store)
        return found;
    KMCalCalendar *created = KMCalCalendar::createKMBuiltInCalendarUsingStore(store, titleKey, id, colorKey);
    if (!created)
        return {};
    // Applied only to a travel calendar created just now; one that was fetched keeps the zone and
    // conflict setting it has.
    if (id == KMCalCalendar::TravelCalendarID) {
        created->setValue(u"timeZone", QVariant::fromValue(km::TimeZone::system()));
        created->setValue(u"allowConflictChecking", false);
    }
    return {ObjectRef<>(created)};
}

} // namespace

// The store must not be null here; internalCalendars checks it before calling, and any other
// caller has to do the same.
KMCalCalendar *KMCalCalendar::createKMBuiltInCalendarUsingStore(KMCalCalendarStore *store,
                                                                const QString &titleKey, qint64 internalID,
                                                                const QString &defaultColorKey)
{
    KM_LOG_VERBOSE(QStringLiteral("Creating Built-In Calendar: %1").arg(titleKey));
    // Read before the insert, which itself counts as a change. It decides below whether this
    // method may save.
    const bool hadChanges = store->hasChanges();
    const km::Color color = builtInColor(defaultColorKey);
    KMCalCalendar *calendar = asCalendar(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMInternalCalendar")));
    if (!calendar)
        return nullptr;
    calendar->setValue(u"title", KMLocalizedString(titleKey));
    calendar->setColor(color);
    calendar->setValue(u"type", CalCalendarTypeInternal);
    // The key of the later lookups: without it the next call would find nothing and create another
    // calendar.
    calendar->setValue(u"internalID", internalID);
    calendar->setValue(u"readOnly", false);
    // Saves at once only if the store was clean. With edits pending, saving would commit the
    // caller's unfinished work too, so the new calendar waits for the caller's save.
    if (!hadChanges)
        store->saveChanges();
    return calendar;
}

ObjectList KMCalCalendar::internalTaskCalendarsUsingStore(KMCalCalendarStore *store)
{
    // The only built-in calendar whose colour comes from a setting; notes, travel and sample
    // calendars pass no key.
    return internalCalendars(store, TaskCalendarID, QStringLiteral("Default Task Calendar"), kTaskColorKey);
}

ObjectList KMCalCalendar::internalNotesCalendarsUsingStore(KMCalCalendarStore *store)
{
    return internalCalendars(store, NotesCalendarID, QStringLiteral("Default Notes Calendar"), {});
}

ObjectList KMCalCalendar::internalTravelCalendarsUsingStore(KMCalCalendarStore *store)
{
    return internalCalendars(store, TravelCalendarID, QStringLiteral("Default Travel Calendar"), {});
}

ObjectList KMCalCalendar::internalSampleCalendarsUsingStore(KMCalCalendarStore *store)
{
    return internalCalendars(store, SampleCalendarID, QStringLiteral("Default Sample Calendar"), {});
}

ObjectList KMCalCalendar::internalTaskCalendars()
{
    return internalTaskCalendarsUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

ObjectList KMCalCalendar::internalNotesCalendars()
{
    return internalNotesCalendarsUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

ObjectList KMCalCalendar::internalSampleCalendars()
{
    return internalSampleCalendarsUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

KMCalCalendar *KMCalCalendar::KMBuiltInReminderCalendarUsingStore(KMCalCalendarStore *store)
{
    // This lookup also creates the plain task calendar if the id is not in use yet, so one call on
    // an empty store can insert two calendars.
    if (KMCalCalendar *found =
            firstOfType(internalTaskCalendarsUsingStore(store), CalCalendarTypeInternalForReminders))
        return found;
    KMCalCalendar *calendar = asCalendar(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMInternalCalendar")));
    if (!calendar)
        return nullptr;
    // Both parts are localized separately; untranslated, the title reads "Default Task Calendar
    // (iOS Reminders)".
    calendar->setValue(
        u"title", QStringLiteral("%1 (%2)").arg(KMLocalizedString(QStringLiteral("Default Task Calendar")),
                                                KMLocalizedString(QStringLiteral("iOS Reminders"))));
    calendar->setColor(km::Color::blackColor());
    calendar->setValue(u"type", CalCalendarTypeInternalForReminders);
    // Shares the task calendar's id, so the lookup above finds it next time and the type tells the
    // two apart. This method does not save; that is left to the caller.
    calendar->setValue(u"internalID", qint64(TaskCalendarID));
    calendar->setValue(u"readOnly", false);
    return calendar;
}

KMCalCalendar *KMCalCalendar::KMBuiltInTaskCalendarUsingStore(KMCalCalendarStore *store)
{
    // Null is possible even after the lookup: if the id is held only by the reminders calendar,
    // nothing new is created and no type matches.
    KMCalCalendar *found = firstOfType(internalTaskCalendarsUsingStore(store), CalCalendarTypeInternal);
    if (!found)
        KM_LOG_WARN(QStringLiteral("Couldn't find KMBuiltInTaskCalendar!"));
    return found;
}

KMCalCalendar *KMCalCalendar::KMBuiltInNotesCalendarUsingStore(KMCalCalendarStore *store)
{
    KMCalCalendar *found = firstOfType(internalNotesCalendarsUsingStore(store), CalCalendarTypeInternal);
    if (!found)
        KM_LOG_WARN(QStringLiteral("Couldn't find KMBuiltInNotesCalendar!"));
    return found;
}

KMCalCalendar *KMCalCalendar::KMBuiltInTravelCalendarUsingStore(KMCalCalendarStore *store)
{
    // Unlike the task and notes getters, this one returns null without a warning.
    return firstOfType(internalTravelCalendarsUsingStore(store), CalCalendarTypeInternal);
}

KMCalCalendar *KMCalCalendar::KMBuiltInTaskCalendar()
{
    return KMBuiltInTaskCalendarUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

KMCalCalendar *KMCalCalendar::KMBuiltInNotesCalendar()
{
    return KMBuiltInNotesCalendarUsingStore(KMCalCalendarStore::defaultCalendarStore());
}

KMCalCalendar *KMCalCalendar::KMSampleDataCalendar()
{
    return firstOfType(internalSampleCalendars(), CalCalendarTypeInternal);
}

qint64 KMCalCalendar::countOfInternalSyncAccountCalendarsWithInternalID(qint64 internalID,
                                                                        KMCalCalendarStore *store)
{
    // Counts without creating anything, unlike the lookups above, and covers calendars that belong
    // to a sync account rather than the built-in ones.
    KMFetchRequest request(QStringLiteral("KMInternalCalendar"));
    request.predicate = km::pred::Predicate::parse(u"type = %@ AND internalID = %d",
                                                   {CalCalendarTypeInternalForSyncAccount, internalID});
    return KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request);
}

std::optional<km::Color> KMCalCalendar::color() const
{
    const QVariant c = value(u"color");
    // The stored type is checked because value<km::Color>() on an unset or foreign value would
    // yield a default colour that looks like a real one.
    if (c.metaType() != QMetaType::fromType<km::Color>())
        return std::nullopt;
    return c.value<km::Color>();
}

km::TimeZone KMCalCalendar::effectiveTimeZone() const
{
    const QVariant zone = value(u"timeZone");
    // A calendar without a zone of its own follows the default zone, so its result can change when
    // that default does.
    if (zone.metaType() == QMetaType::fromType<km::TimeZone>())
        return zone.value<km::TimeZone>();
    return cachedDefaultTimeZone();
}

bool KMCalCalendar::isGoogleCalendar() const
{
    const ObjectList accounts = toMany(u"syncAccounts");
    // The first account decides; later ones are not looked at.
    return !accounts.isEmpty() && accounts.first()->isKindOfEntity(u"KMSyncAccountGoogleCalendar");
}

std::optional<ObjectList> KMCalCalendar::calendarItems() const
{
    return ItemContainers::calendarItems(this);
}

bool KMCalCalendar::shouldUpdateSyncInfoRecordsOnSave() const
{
    // A change to these keys alone, such as adding an event, does not mark the calendar for sync;
    // a new title does.
    static const QSet<QString> ignored{QStringLiteral("syncAccounts"), QStringLiteral("type"),
                                       QStringLiteral("events"),       QStringLiteral("tasks"),
                                       QStringLiteral("calNotes"),     QStringLiteral("syncInfo")};
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMCalCalendar::calendarStoreWillSave(KMCalCalendarStore *)
{
    if (isDeleted())
        return;
    const QStringList changed = changedKeys();
    // The items hold icon strings of their own, which would go stale if the calendar's icon
    // changed alone.
    if (changed.contains(QStringLiteral("icon")))
        ItemContainers::updateIconStringsOfItems(this);
    if (changed.contains(QStringLiteral("generateAlarmsForThisDevice")))
        km::NotificationCenter::defaultCenter().post(
            QStringLiteral("KMAlarmNotificationsNeedsToBeResetNotification"), this);
    // Repeats the check made on insert, for a calendar that reaches a save still without a uid; an
    // existing one is never replaced.
    if (uid().isEmpty())
        setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMCalCalendar::calendarStoreWillInsert(KMCalCalendarStore *)
{
    if (uid().isEmpty())
        setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMCalCalendar::willSave()
{
    ManagedObject::willSave();
    // Gives a calendar saved without a colour white, whereas built-in ones already got theirs,
    // black by default, on creation.
    if (!isDeleted() && !primitiveValue(u"color").isValid())
        setPrimitiveValue(u"color", QVariant::fromValue(km::Color::whiteColor()));
}

void KMInternalCalendar::awakeFromInsert()
{
    KMCalCalendar::awakeFromInsert();
    // A placeholder title: the creating methods above set the real one after the insert. The
    // creation date they leave as it is.
    setPrimitiveValue(u"title", KMLocalizedString(QStringLiteral("Untitled Calendar")));
    setPrimitiveValue(u"createdDate", QVariant::fromValue(km::Date::now()));
}
