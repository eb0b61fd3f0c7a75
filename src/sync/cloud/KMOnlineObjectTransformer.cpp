// The transformer's references to other objects, placeholders and calendars; all inside store blocks.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/ItemContainers.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/SyncOperation.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Resolves a UID to a local object, inserting one when the account does not know it yet, so that a
// reference can be stored before the record it points to arrives. The fallback is returned only
// when the value is not text, there is no operation, or the insertion fails; an unknown UID alone
// does not lead to it. `fill` runs on newly inserted objects only, so a found object keeps its own
// values.
ManagedObject *placeholder(const QJsonValue &value, const QString &entity, SyncOperation *op, KMCalCalendarStore *store,
                           ManagedObject *fallback, const std::function<void(ManagedObject *)> &fill, bool *made = nullptr)
{
    if (!value.isString() || !op)
        return fallback;
    // Null is passed as the default so that a miss can be told apart from a hit; with the caller's
    // fallback here, a miss would return it and nothing would be inserted.
    if (ManagedObject *found = KMOnlineObjectTransformer::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
            value, entity, op, store, nullptr))
        return found;
    ManagedObject *object = KMCalCalendarStoreLookups::insertNewObjectOfType(store, entity);
    if (!object)
        return fallback;
    if (fill)
        fill(object);
    if (ManagedObject *record = KMOnlineObjectTransformer::setUIDForObjectUsingOperation(op, value.toString(), object, store))
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::distantPast()));
    if (made)
        *made = true;
    return object;
}

} // namespace

QVariant KMOnlineObjectTransformer::defaultValueForAttributeWithInfo(const QString &attribute,
                                                                     const km::ostore::EntityDesc *entity)
{
    const km::ostore::AttributeDesc *desc = entity ? entity->attribute(attribute) : nullptr;
    if (!desc)
        return {};
    // The model's own default wins for every type, strings included; the empty text below only
    // serves string attributes that declare none.
    if (desc->defaultValue.isValid())
        return desc->defaultValue;
    if (desc->type == km::ostore::AttrType::String)
        return QString(u""_qs);
    return {};
}

QStringList KMOnlineObjectTransformer::uidArrayForOrderedSetSyncAccountUsingStore(const ObjectList &objects,
                                                                                 const ManagedObject *account)
{
    QStringList out;
    // The result can be shorter than the input: of three objects whose second has no UID for this
    // account, two UIDs remain, so positions in the two lists need not match.
    for (const ObjectRef<> &o : objects)
        if (const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(o.get(), account); !uid.isEmpty())
            out << uid;
    return out;
}

ManagedObject *KMOnlineObjectTransformer::jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(
    const QJsonValue &value, const QString &entity, const SyncOperation *op, KMCalCalendarStore *store,
    ManagedObject *fallback)
{
    if (!value.isString() || !op)
        return fallback;
    ManagedObject *object = sourceObjectForUIDUsingOperation(op, value.toString(), store);
    // An object of another kind counts as not found. A caller that passes an entity may therefore
    // cast the result accordingly, while one that passes an empty name must check the kind itself.
    if (!object || (!entity.isEmpty() && !object->isKindOfEntity(entity)))
        return fallback;
    return object;
}

ObjectList KMOnlineObjectTransformer::jsonToOrderedSetWithUidsOfTypeSyncOperationUsingStoreWithDefault(
    const QJsonValue &value, const QString &entity, const SyncOperation *op, KMCalCalendarStore *store,
    const ObjectList &fallback)
{
    if (!value.isArray())
        return fallback;
    const QJsonArray uids = value.toArray();
    // Only the first element decides whether the array is usable. With "a" and "b" known, ["a", 5,
    // "b"] gives two objects, because the 5 resolves to null and is skipped, whereas [5, "a"]
    // gives the fallback. An empty array gives the fallback too, not an empty list.
    if (uids.isEmpty() || !uids.first().isString())
        return fallback;
    ObjectList out;
    for (const QJsonValue &uid : uids)
        if (ManagedObject *o = jsonToObjectWithUidOfTypeSyncOperationUsingStoreWithDefault(uid, entity, op, store, nullptr))
            out.append(ObjectRef<>(o));
    return out.isEmpty() ? fallback : out;
}

ManagedObject *KMOnlineObjectTransformer::jsonToParentTaskWithUidChildTaskSyncOperationUsingStoreWithDefault(
    const QJsonValue &value, ManagedObject *child, SyncOperation *op, KMCalCalendarStore *store, ManagedObject *fallback)
{
    // The parent is looked up and created as the same kind as its child: a task template gets a
    // template parent, anything else, a null child included, a plain task.
    const QString entity = child && child->isKindOfEntity(u"KMCalTaskTemplate") ? QStringLiteral("KMCalTaskTemplate")
                                                                                : QStringLiteral("KMCalTask");
    // A new parent borrows the child's calendar, project, priority and times until its own record
    // is applied. A parent that was already known is not touched.
    return placeholder(value, entity, op, store, fallback, [child](ManagedObject *object) {
        auto *from = dynamic_cast<KMCalTask *>(child);
        auto *parent = dynamic_cast<KMCalTask *>(object);
        if (!from || !parent)
            return;
        parent->setToOne(u"calendar", from->toOne(u"calendar"));
        parent->setToOne(u"project", from->toOne(u"project"));
        parent->setPriority(from->priority());
        // The two flags travel with the start and due times, so a child whose dates carry no time
        // of day does not get a parent that claims one.
        parent->setStartDateIncludesTime(from->startDateIncludesTime());
        parent->setDueDateIncludesTime(from->dueDateIncludesTime());
        parent->setStartTime(from->startTime());
        parent->setDueTime(from->dueTime());
    });
}

ManagedObject *KMOnlineObjectTransformer::jsonToTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
    const QJsonValue &value, ManagedObject *, ManagedObject *, SyncOperation *op, KMCalCalendarStore *store,
    ManagedObject *fallback)
{
    // The folder and account are ignored for this entity and no fill is given, so a new template
    // gets only its UID registration and sync-info date here.
    return placeholder(value, QStringLiteral("KMTemplate"), op, store, fallback, {});
}

ManagedObject *KMOnlineObjectTransformer::jsonToTaskTemplateWithUidFolderSyncAccountSyncOperationUsingStoreWithDefault(
    const QJsonValue &value, ManagedObject *folder, ManagedObject *account, SyncOperation *op,
    KMCalCalendarStore *store, ManagedObject *fallback)
{
    return placeholder(value, QStringLiteral("KMCalTaskTemplate"), op, store, fallback,
                       [folder, account](ManagedObject *t) {
                           // Without an account the calendar stays as the insertion left it, while
                           // the project is set in either case, even to a null folder.
                           if (account)
                               t->setToOne(u"calendar", account->toOne(u"defaultTaskCalendar"));
                           t->setToOne(u"project", folder);
                       });
}

void KMOnlineObjectTransformer::dumpRecurrenceCacheIfObjectIsARecurringRootEvent(ManagedObject *object)
{
    // The entity name is compared exactly, so an object of a sub-entity is left alone, unlike with
    // the isKindOfEntity checks above.
    if (!object || !object->entity() || object->entity()->name() != QStringLiteral("KMCalEvent"))
        return;
    auto *event = dynamic_cast<KMCalEvent *>(object);
    if (event && event->isRootEvent() && event->hasRecurrence())
        event->dumpOccurrenceCache();
}

namespace {

// Shared by the task and notes calendars, which differ in the account relationship, title and
// internal ID. A new calendar is not linked to the account here: until a caller sets it under
// `defaultKey`, another call finds no default and inserts a further calendar.
ManagedObject *internalCalendar(const SyncOperation *op, KMCalCalendarStore *store, const char16_t *defaultKey,
                                const QString &titleKey, qint64 internalID)
{
    KMSyncAccount *account = op ? op->syncAccountWithStore(store) : nullptr;
    if (!account)
        return nullptr;
    if (ManagedObject *calendar = account->toOne(QStringView(defaultKey)))
        return calendar;
    ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMInternalCalendar"));
    if (!calendar)
        return nullptr;
    // For the user name "user1" and an untranslated title this gives "Default Task Calendar
    // (user1)", which keeps the calendars of several accounts apart by name.
    calendar->setValue(u"title", QStringLiteral("%1 (%2)").arg(KMLocalizedString(titleKey), account->username()));
    calendar->setValue(u"color", QVariant::fromValue(km::Color::blackColor()));
    calendar->setValue(u"type", QStringLiteral("CalCalendarTypeInternalForSyncAccount"));
    // Both kinds share the type string above; the ID separates them, 0 for tasks and 1 for notes.
    calendar->setValue(u"internalID", internalID);
    calendar->setValue(u"readOnly", false);
    return calendar;
}

} // namespace

ManagedObject *KMOnlineObjectTransformer::internalTaskCalendarUsingStore(KMCalCalendarStore *store) const
{
    // The temporary shared pointer lives until the end of the full expression, so the operation
    // cannot be destroyed while the helper uses it. If it is already gone, the helper gets null
    // and returns null.
    return internalCalendar(syncOperation().get(), store, u"defaultTaskCalendar", QStringLiteral("Default Task Calendar"), 0);
}

ManagedObject *KMOnlineObjectTransformer::internalNotesCalendarUsingStore(KMCalCalendarStore *store) const
{
    return internalCalendar(syncOperation().get(), store, u"defaultNotesCalendar", QStringLiteral("Default Notes Calendar"),
                            1);
}

ManagedObject *KMOnlineObjectTransformer::defaultEventCalendarUsingStore(KMCalCalendarStore *store) const
{
    const auto op = syncOperation();
    KMSyncAccount *account = op ? op->syncAccountWithStore(store) : nullptr;
    if (!account)
        return nullptr;
    if (ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store)) {
        // The default calendar belongs to the whole store, so it qualifies only if one of its
        // sync-info records names this account. The relationship is checked first because the
        // calendar's entity may not have it.
        if (calendar->entity()->relationship(u"syncInfo"))
            for (const ObjectRef<> &record : calendar->toMany(u"syncInfo"))
                if (record->toOne(u"account") == account)
                    return calendar;
    }
    // Also reached when the default calendar exists but is not synced by this account. Among
    // several local calendars the order of calendarsToSync decides.
    for (const ObjectRef<> &calendar : account->toMany(u"calendarsToSync"))
        if (calendar->value(u"type").toString() == QStringLiteral("CalCalendarTypeLocal"))
            return calendar.get();
    return nullptr;
}

// Matches the uid stored on the object itself, not an account's sync-info record, and therefore
// needs no operation or account.
ManagedObject *KMOnlineObjectTransformer::universallySyncedObjectForUIDOfTypeUsingStore(const QString &uid,
                                                                                      const QString &entity,
                                                                                      KMCalCalendarStore *store)
{
    // An empty UID would otherwise be compared like any other and could match an object whose uid
    // is empty.
    if (uid.isEmpty())
        return nullptr;
    const ObjectList found = ItemContainers::fetch(store, entity, true, QStringLiteral("uid == %@"), {uid});
    return found.isEmpty() ? nullptr : found.first().get();
}

QJsonObject KMOnlineObjectTransformer::outgoingFrame(const char *operation, const ManagedObject *item,
                                                     const ManagedObject *account)
{
    const ManagedObject *record = item ? KMCalCalendarStore::syncInfoForItemWithAccount(item, account) : nullptr;
    const QString uid = record ? record->value(u"uid").toString() : QString();
    // This one test covers a null item, an item without a record for the account, and a record
    // without a UID. Past it, `record` is known to be non-null, which the read of lastModified
    // relies on.
    if (uid.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("[KMOnlineObjectTransformer %1]  Failed transforming object (missing UID): %2")
                        .arg(QLatin1String(operation), item ? item->objectID().uriString() : QStringLiteral("nil")));
        return {};
    }
    QJsonObject out{{QStringLiteral("uid"), uid}};
    const QVariant modified = record->value(u"lastModified");
    // Without a usable date the key is left out entirely; dateToJson would write an empty string
    // for a missing one.
    if (modified.isValid() && !modified.isNull() && modified.canConvert<km::Date>())
        out.insert(QStringLiteral("lastUpdated"), dateToJson(modified.value<km::Date>()));
    return out;
}
