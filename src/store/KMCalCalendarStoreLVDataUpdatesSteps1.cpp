// Steps 1 to 13 of the data updates (thresholds 25106 to 35149).
#include "store/KMCalCalendarStoreLVDataUpdates.h"

#include "foundation/AESCrypt.h"
#include "foundation/TornelNSStringAdditions.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/NotesContainer.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include <QFileInfo>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::pred::Predicate;
using Fetch = KMCalCalendarStoreLVDataUpdatesRun::Fetch;

namespace
{

const QString kStorePrefix = QStringLiteral("KMCalCalendarStore: ");

// A smart group's stored predicate, as a tree or as format text; written back in the same form.
struct StoredPredicate {
    Predicate predicate;
    bool asText = false;

    // An attribute of another type, or text that does not parse, gives a null predicate; step02
    // skips such a group before store() and so leaves its attribute alone.
    static StoredPredicate of(const ManagedObject *group)
    {
        const QVariant v = group->value(u"predicateInternal");
        // The exact type is compared as well, since canConvert alone would also accept a type that
        // merely converts to a predicate; text has to reach the branch below so that asText is
        // set.
        if (v.canConvert<Predicate>() && v.metaType() == QMetaType::fromType<Predicate>())
            return {v.value<Predicate>(), false};
        if (v.metaType().id() == QMetaType::QString)
            return {Predicate::parse(v.toString()), true};
        return {};
    }
    void store(ManagedObject *group) const
    {
        // A null predicate clears the attribute. Step 2 gets here with one only after dropping a
        // predicate that had a nil key path.
        if (predicate.isNull())
            group->setValue(u"predicateInternal", QVariant());
        else if (asText)
            group->setValue(u"predicateInternal", predicate.format());
        else
            group->setValue(u"predicateInternal", QVariant::fromValue(predicate));
    }
};

void removeEventKitCaches(KMCalCalendarStoreLVDataUpdatesRun &run)
{
    // The bridge is optional: with none registered there is no call to make.
    if (auto *bridge = km::store::IEventKitBridge::registered())
        bridge->RemoveAllCacheObjectsInKMCacheForEntityTypeStore(3, run.store());
    run.warn(kStorePrefix + QStringLiteral("Deleted EventKit Event Cache"));
    run.warn(kStorePrefix + QStringLiteral("Deleted EventKit Reminder Cache"));
}

// Repeats fetches at growing offsets until a batch is empty; a batch that brings back an object
// already worked on ends the loop (the rows moved under the offsets).
void workInOffsetBatches(KMCalCalendarStoreLVDataUpdatesRun &run, KMFetchRequest request, const QString &line,
                         const std::function<void(ManagedObject *)> &work)
{
    // Collects the ids over all batches, not just the last, because a row that moved can turn up
    // again several batches later.
    QSet<km::ostore::ObjectID> seen;
    // The offsets line up only while work leaves the set of matching objects as it is. Work that
    // deletes objects or makes them stop matching belongs in repeatUntilEmpty, where each fetch
    // starts from the front.
    for (;;) {
        run.warn(line.arg(request.fetchOffset));
        const ObjectList batch = run.fetch(request);
        if (batch.isEmpty())
            break;
        bool repeated = false;
        for (const auto &o : batch) {
            // A known object is not worked on again, but the new ones in the same batch still are,
            // and they are saved below before the loop stops.
            if (seen.contains(o->objectID())) {
                repeated = true;
                continue;
            }
            seen.insert(o->objectID());
            work(o.get());
        }
        // Saving per batch means that batches already done stay done when a later one fails.
        run.save();
        if (repeated) {
            run.warn(kStorePrefix + QStringLiteral("Version 3.0 Data Update - a batch came back; stopping."));
            break;
        }
        // Advances by what the batch really held. With a limit of 1500 and 3200 events the offsets
        // are 0, 1500, 3000 and 3200, where the empty batch ends the loop.
        request.fetchOffset += int(batch.size());
    }
}

// True when at least one sync account of the calendar is of the entity. A missing calendar counts
// as having none, so step07 can pass null for a container without task or calendar.
bool calendarHasAccountOfKind(const ManagedObject *calendar, QStringView entity)
{
    if (!calendar)
        return false;
    for (const auto &account : calendar->toMany(u"syncAccounts"))
        if (account->isKindOfEntity(entity))
            return true;
    return false;
}

} // namespace

// Selects, for each cloud account, the items that already have sync info with that account and
// also own attachments or, for tasks, alarms or locations. The account then adds sync info for
// those items and their children; items without such children are left out by the predicates.
void KMCalCalendarStoreLVDataUpdates::step01(Run &run)
{
    run.milestone(kStorePrefix + QStringLiteral("Performing Data Fixes for version 25106.0"));
    for (const auto &a : run.fetch(QStringLiteral("KMSyncAccountCloud"))) {
        auto *account = dynamic_cast<KMSyncAccount *>(a.get());
        if (!account)
            continue;
        // The predicates compare syncInfo.account with the account object itself, so the argument
        // carries the object and not its id.
        const QVariantList args{QVariant::fromValue(a)};
        const ObjectList notes = run.fetch(QStringLiteral("KMCalNote"),
                                           QStringLiteral("attachments.@count != 0 AND (ANY syncInfo.account = %@)"),
                                           args);
        run.debug(QStringLiteral("_performDataUpdatesStartingAtVersion: count of KMCalNotes to fix: %1")
                      .arg(notes.size()));
        if (!notes.isEmpty()) {
            account->addSyncInfoForCalendarItemsAndTheirChildren(notes);
            // The notes are saved before the tasks are fetched, so a failure among the tasks does
            // not undo them.
            run.save();
        }
        const ObjectList tasks = run.fetch(
            QStringLiteral("KMCalTask"),
            QStringLiteral("(alarmCountInternal != 0 OR locations.@count != 0 OR attachments.@count != 0) AND "
                           "(ANY syncInfo.account = %@)"),
            args);
        run.debug(QStringLiteral("_performDataUpdatesStartingAtVersion: count of KMCalTasks to fix: %1")
                      .arg(tasks.size()));
        if (!tasks.isEmpty()) {
            account->addSyncInfoForCalendarItemsAndTheirChildren(tasks);
            run.save();
        }
    }
    run.milestone(kStorePrefix + QStringLiteral("Done with data fixes for version 25106.0"));
}

// Repairs the stored predicates of smart groups. One with a nil key path is dropped; in the others
// a comparison of percentComplete gets a numeric constant, so percentComplete == "50" becomes
// percentComplete == 50. All groups share the one save at the end, so a failed save leaves none of
// them changed.
void KMCalCalendarStoreLVDataUpdates::step02(Run &run)
{
    run.milestone(kStorePrefix + QStringLiteral("Performing data fixes for version 25115.0"));
    KMCalCalendarStore *store = run.store();
    // Read before tracking is turned off, so that Restore puts back the set as it stood when the
    // step began.
    const auto ignored = store->syncAccountsToIgnoreObjectIds();
    store->setTracksChangesForSync(false);
    // The set of accounts to ignore comes back however the step ends.
    struct Restore {
        KMCalCalendarStore *store;
        std::optional<QSet<km::ostore::ObjectID>> ids;
        // Runs after the final save on the normal way out, and also while a StepFailure unwinds
        // the step.
        ~Restore() { store->setSyncAccountsToIgnoreObjectIds(ids); }
    } restore{store, ignored};

    for (const auto &group : run.fetch(QStringLiteral("KMSmartGroup"))) {
        StoredPredicate stored = StoredPredicate::of(group.get());
        // Keeps the predicate as it was read, because stored.predicate may be cleared below while
        // the key path checks still have to look at the original.
        const Predicate p = stored.predicate;
        if (p.isNull())
            continue;
        if (containsNilKeyPath(p)) {
            run.debug(QStringLiteral("_performDataUpdatesStartingAtVersion: found smart group predicate with nil "
                                     "keyPath.  Removing predicate"));
            stored.predicate = Predicate();
        }
        // Tests the original, so a group whose predicate was just dropped is marked too. Only
        // records that belong to cloud accounts are marked.
        if (containsKeyPath(p, QStringLiteral("actionInteger")) || containsKeyPath(p, QStringLiteral("createdDate"))) {
            for (const auto &record : group->toMany(u"syncInfo")) {
                if (!Run::isKind(record->toOne(u"account"), u"KMSyncAccountCloud"))
                    continue;
                run.debug(QStringLiteral("_performDataUpdatesStartingAtVersion: setting needs sync on SG with "
                                         "actionInteger / createdDate"));
                run.markNeedsSync(record.get());
            }
        }
        // A dropped predicate must skip the rewrite, which starts from p and would bring it back.
        if (!stored.predicate.isNull()) {
            // A predicate the rewrite cannot take stays as it was.
            const Predicate rewritten =
                _predicateByReplacingStringValueWithNumberForKeyPathForPredicate(QStringLiteral("percentComplete"), p);
            if (!rewritten.isNull())
                stored.predicate = rewritten;
        }
        stored.store(group.get());
    }
    run.save();
    run.milestone(kStorePrefix + QStringLiteral("Done with data fixes for version 25115.0"));
}

// Deletes records whose listed owners are all nil; one remaining owner keeps a record. Each pass
// deletes and saves batch by batch and needs no offset, because deleted rows no longer match.
void KMCalCalendarStoreLVDataUpdates::step03(Run &run)
{
    struct Pass {
        const char *entity;
        const char *predicate;
        const char *line;
        const char *what;
    };
    static const Pass passes[] = {
        {"KMLocation", "event == nil AND task == nil AND context == nil",
         "Data Fix: Found %1 orphaned locations.  Deleting records.", "orphaned locations"},
        {"KMCalAttendee", "event == nil", "Data Fix: Found %1 orphaned attendees.  Deleting records.",
         "orphaned attendees"},
        {"KMCalOrganizer", "event == nil AND organizerEvent == nil",
         "Data Fix: Found %1 orphaned organizers.  Deleting records.", "orphaned organizers"},
    };
    for (const Pass &pass : passes) {
        const KMFetchRequest request =
            Run::request(QString::fromLatin1(pass.entity), QString::fromLatin1(pass.predicate), {},
                         Fetch{.asFaults = false, .limit = kOrphanBatchSize});
        run.repeatUntilEmpty(request, QString::fromLatin1(pass.what), [&](const ObjectList &found) {
            run.verbose(QString::fromLatin1(pass.line).arg(found.size()));
            run.deleteObjects(found);
            run.save();
        });
        // Compares addresses, so the loop variable has to stay a reference into the table. The
        // store is reset after the first two passes, when their batches are already saved, and not
        // after the last; a pass added to the table needs this index changed.
        if (&pass != &passes[2])
            run.store()->reset();
    }
    KMCalCalendarStore::MarkDatabaseAsNeedingAnalyze();
    run.milestone(kStorePrefix + QStringLiteral("Done with data fixes for version 25210.0"));
}

void KMCalCalendarStoreLVDataUpdates::step04(Run &run)
{
    KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(run.store());
    run.milestone(kStorePrefix + QStringLiteral("Done with data fixes for version 25307.0"));
}

void KMCalCalendarStoreLVDataUpdates::step05(Run &run)
{
    removeEventKitCaches(run);
    run.milestone(kStorePrefix + QStringLiteral("Done with data fixes for version 26016.0"));
}

// Clears the occurrence and EventKit caches, then works in stages that save for themselves: smart
// groups, project types, event counts and task counts. A failure in a later stage therefore keeps
// the earlier ones.
void KMCalCalendarStoreLVDataUpdates::step06(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.0 data updates"));
    KMCalCalendarStoreOccurrenceCache::resetOccurrenceCache(run.store());
    removeEventKitCaches(run);

    run.warn(kStorePrefix + QStringLiteral("Version 3.0 Data Update - updating Smart Filter icons"));
    for (const auto &group : run.fetch(QStringLiteral("KMSmartGroup"))) {
        group->setValue(u"icon", QStringLiteral("Default_Smart_Filter_Icon.png"));
        group->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
    }
    run.save();

    run.warn(kStorePrefix + QStringLiteral("Version 3.0 Data Update - setting project type"));
    // The mode is read once and gives one type for all projects, overwriting whatever type a
    // project had.
    const qint64 type =
        projectTypeForTaskMode(KMDefaultKeys::sharedGroupDefaults()->objectForKey(QStringLiteral("KMTaskMode")));
    for (const auto &p : run.fetch(QStringLiteral("KMProject")))
        if (auto *project = dynamic_cast<KMProject *>(p.get()))
            project->setType(type);
    run.save();

    run.warn(kStorePrefix + QStringLiteral("Version 3.0 Data Update - Updating various count fields for the 3.0 upgrade"));
    // Shared by both batch runs. An object of another class is passed over, though its id still
    // counts as seen.
    const auto setCounts = [](ManagedObject *o) {
        if (auto *item = dynamic_cast<KMCalCalendarItem *>(o))
            item->setCountFieldsAddedInVersion3();
    };
    workInOffsetBatches(run, Run::request(QStringLiteral("KMCalEvent"), {}, {}, Fetch{.limit = kEventCountBatchSize}),
                        kStorePrefix + QStringLiteral("Version 3.0 Data Update - Event Count Fields Update (fetchPosition: %1)"),
                        setCounts);
    // No limit is set, so the first fetch brings all tasks; the next one, at an offset equal to
    // their number, comes back empty and ends the loop.
    workInOffsetBatches(run, Run::request(QStringLiteral("KMCalTask")),
                        kStorePrefix + QStringLiteral("Version 3.0 Data Update - Task Count Fields Update (fetchPosition: %1)"),
                        setCounts);
    run.milestone(kStorePrefix + QStringLiteral("Done with data updates for version 3.0"));
}

// Makes three passes, each with its own save: unlocking read-only notes, adding markup for
// attachments, and setting the HTML flag of notes containers.
void KMCalCalendarStoreLVDataUpdates::step07(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.01 data updates"));
    for (const auto &n : run.fetch(QStringLiteral("KMCalNote"), QStringLiteral("readOnly == TRUE"))) {
        auto *note = dynamic_cast<KMCalNote *>(n.get());
        // An object of another class gives an empty text, which fails the test below and leaves
        // readOnly set.
        const QString text = note ? note->notes() : QString();
        if (text.contains(QStringLiteral("en-todo")) && !text.contains(QStringLiteral("<table")))
            n->setValue(u"readOnly", false);
    }
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Fixed ReadOnly notes for en-todo"));

    for (const auto &n : run.fetch(QStringLiteral("KMCalNote"), QStringLiteral("attachments.@count > 0"))) {
        auto *note = dynamic_cast<KMCalNote *>(n.get());
        // The marker in the text records that the note was handled, so running the step again does
        // not insert the images twice.
        if (!note || note->notes().contains(kAttachmentMarker))
            continue;
        QStringList insertions;
        for (const auto &a : n->toMany(u"attachments")) {
            auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(a.get());
            if (!attachment)
                continue;
            // Only the file name goes into the tag: a relativePath of notes/a/pic.png gives
            // src="pic.png". Attachments that are neither pictures nor URLs add nothing.
            if (attachment->attachmentType() == KMCalAttachmentTypePicture)
                insertions << QStringLiteral("<img src=\"%1\">").arg(QFileInfo(attachment->relativePath()).fileName());
            else if (attachment->attachmentType() == KMCalAttachmentTypeURL)
                insertions << attachment->value(u"relationshipPath").toString();
        }
        // Runs even when no attachment gave an insertion, so that the marker is set and a later
        // run passes over the note.
        note->setNotes(noteTextWithAttachmentMarkup(note->notes(), insertions));
    }
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Added note attachment images"));

    run.warn(kStorePrefix + QStringLiteral("fix isHTML for notes that aren't"));
    for (const auto &c : run.fetch(QStringLiteral("NotesContainer"))) {
        auto *container = dynamic_cast<NotesContainer *>(c.get());
        if (!container)
            continue;
        const ManagedObject *task = c->toOne(u"task");
        // Containers of tasks in a calendar with a Toodledo account keep their flag. A container
        // with no task, or whose task has no calendar, passes this check and gets a fresh one.
        if (calendarHasAccountOfKind(task ? task->toOne(u"calendar") : nullptr, u"KMSyncAccountToodledo"))
            continue;
        // Computed anew from the text, so the flag can change in either direction.
        container->setIsHTML(hasHTML(c->value(u"notes").toString()));
    }
    run.save();
    run.milestone(kStorePrefix + QStringLiteral("Done with data updates for version 3.01"));
}

// Turns tag sync on for every Evernote account, whatever its setting was.
void KMCalCalendarStoreLVDataUpdates::step08(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.10 data updates"));
    for (const auto &account : run.fetch(QStringLiteral("KMSyncAccountEvernote")))
        account->setValue(u"syncTags", true);
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.10 data updates"));
}

// Clears the recurrence flag on tasks that have a parent. Those of type 1 lose the flag together
// with their rule; other subtasks lose it only when they have no rule, so a subtask that really
// repeats stays as it is.
void KMCalCalendarStoreLVDataUpdates::step09(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.20 data updates"));
    for (const auto &item : run.fetch(QStringLiteral("KMCalTask"),
                                      QStringLiteral("typeInteger = %d AND parentTask != nil AND hasRecurrenceInternal = 1"),
                                      {1})) {
        item->setValue(u"hasRecurrenceInternal", 0);
        if (ManagedObject *rule = item->toOne(u"recurrenceRule"))
            KMCalCalendarStoreLookups::deleteObject(run.store(), rule);
    }
    run.verbose(kStorePrefix + QStringLiteral("fixed all checklist items with inccorect hasRecurrenceInternal flag"));
    // The changes above are not saved yet. Whether or not this fetch already sees them, the
    // outcome is the same, because it sets the same value.
    for (const auto &task : run.fetch(QStringLiteral("KMCalTask"),
                                      QStringLiteral("parentTask != nil AND hasRecurrenceInternal = 1 AND recurrenceRule == nil")))
        task->setValue(u"hasRecurrenceInternal", 0);
    run.verbose(kStorePrefix + QStringLiteral("fixed all subtasks with inccorect hasRecurrenceInternal flag"));
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.20 data updates"));
}

// Reads the credentials of all kinds of sync accounts with the legacy cipher and hands them to the
// accounts' own setters. This happens only when the check text, encrypted here with the
// installation's key, equals the stored one; otherwise the accounts are not touched.
void KMCalCalendarStoreLVDataUpdates::step10(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.21 data updates"));
    const QString key = KMDefaultKeys::appSpecificIdentifier();
    const std::optional<QString> check = Ex_Broken_AES256EncryptWithKey(kEncryptionCheckText, key);
    const QString stored = KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("DefaultEncTest"));
    // A failed encryption and an absent stored value both count as no match.
    if (check && !stored.isEmpty() && *check == stored) {
        for (const auto &a : run.fetch(QStringLiteral("KMSyncAccount"), {}, {}, Fetch{.withSubEntities = true})) {
            auto *account = dynamic_cast<KMSyncAccount *>(a.get());
            if (!account)
                continue;
            // The legacy cipher only reads the old values; the account stores them anew.
            const QString username =
                Ex_Broken_AES256DecryptWithKey(a->value(u"usernameEncrypted").toString(), key).value_or(QString());
            const QString password =
                Ex_Broken_AES256DecryptWithKey(a->value(u"passwordEncrypted").toString(), key).value_or(QString());
            // With nothing readable in either field there is nothing to carry over, and the
            // setters must not replace the stored values with empty ones.
            if (username.isEmpty() && password.isEmpty())
                continue;
            account->setUsername(username);
            account->setPassword(password);
            a->setValue(u"lastSyncUserName", username);
            // The account by its object URI only: its title may hold the user name.
            run.info(QStringLiteral("Fixed Account from 3.20/iOS 7 to 3.21 iOS 7: %1")
                         .arg(a->objectID().uriRepresentation().toString()));
        }
    }
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.21 data updates"));
}

// Shortens the URL-shaped identifiers of a Google Calendar account in its sync records, its
// excluded list and the keys of its date states, so that these places still agree on how a
// calendar is named. One save at the end covers all accounts.
void KMCalCalendarStoreLVDataUpdates::step11(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.30 data updates"));
    for (const auto &account : run.fetch(QStringLiteral("KMSyncAccountGoogleCalendar"))) {
        // Set only by calendarConversion, so a shortened event identifier does not count. It
        // decides below whether the alarm type is mapped.
        bool changed = false;
        // A text the conversion leaves nothing of stays as it is, in the lists as in the records.
        const auto calendarConversion = [&changed](const QString &text) {
            const std::optional<QString> converted = shortCalendarIdentifier(text);
            if (converted && !converted->isEmpty() && *converted != text)
                changed = true;
            return converted && !converted->isEmpty() ? *converted : text;
        };
        for (const auto &record : account->toMany(u"syncInfo")) {
            const QString uid = record->value(u"uid").toString();
            if (uid.isEmpty())
                continue;
            // Event records have their own conversion, whose nullopt becomes an empty text here
            // and so leaves uid unchanged below. Records of other kinds use the calendar form.
            const QString converted = record->isKindOfEntity(u"KMCalEventSyncInfo")
                                          ? shortEventIdentifier(uid).value_or(QString())
                                          : calendarConversion(uid);
            if (!converted.isEmpty())
                record->setValue(u"uid", converted);
        }
        QStringList excluded;
        for (const QString &entry : account->value(u"excludedCalendars").toStringList()) {
            if (entry.isEmpty())
                continue;
            const QString converted = calendarConversion(entry);
            if (!converted.isEmpty())
                excluded << converted;
        }
        account->setValue(u"excludedCalendars", excluded);
        account->setValue(u"serverCalendars", QVariant());
        const QVariantMap states = account->value(u"serverDateStates").toMap();
        QVariantMap convertedStates;
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            // Two keys that shorten to the same identifier end up as one entry. The map is walked
            // in key order, so the value of the later key stays.
            const QString converted = calendarConversion(it.key());
            if (!converted.isEmpty())
                convertedStates.insert(converted, it.value());
        }
        account->setValue(u"serverDateStates", convertedStates);
        // On a second run the identifiers are already short and changed stays false, so an alarm
        // type is not mapped twice.
        if (changed)
            account->setValue(u"alarmType", mappedAlarmType(account->value(u"alarmType").toLongLong()));
    }
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.30 Google Calendar updates"));
}

// Moves each calendar's extra dictionary from its container object in the store to the EventKit
// extra-data cache, keyed by the external identifier. Calendars without an identifier or a
// container are passed over.
void KMCalCalendarStoreLVDataUpdates::step12(Run &run)
{
    run.verbose(kStorePrefix + QStringLiteral("Starting the  3.30.30 and above Extra Dictionary updates"));
    ObjectList moved;
    for (const auto &calendar : run.fetch(QStringLiteral("KMCalCalendarEK"))) {
        const QString identifier = calendar->value(u"externalIdentifier").toString();
        if (identifier.isEmpty())
            continue;
        const ObjectList containers = run.fetch(QStringLiteral("ExtraDictionaryContainer"),
                                                QStringLiteral("externalIdentifier == %@"), {identifier},
                                                Fetch{.asFaults = false});
        if (containers.isEmpty())
            continue;
        // If several containers share the identifier, the last one fetched supplies the dictionary
        // and is the one queued for deletion.
        KMCache::eventKitExtraDataCache()->setObjectForKey(containers.last()->value(u"extraDictionary"), identifier);
        moved << containers.last();
    }
    // Deletion waits until the dictionaries are in the cache, so no container goes before its
    // content has been copied.
    run.deleteObjects(moved);
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.30 data updates"));
}

// Raises meetingSequence to sequence where it lags behind, for events in the calendars a Google
// account syncs. A meetingSequence of 2 with a sequence of 5 becomes 5, while 5 or 7 with a
// sequence of 5 stays.
void KMCalCalendarStoreLVDataUpdates::step13(Run &run)
{
    run.warn(kStorePrefix + QStringLiteral("Beginning 3.51 data updates"));
    using Requests = KMCalCalendarStoreFetchRequests;
    for (const auto &account : run.fetch(QStringLiteral("KMSyncAccountGoogleCalendar"))) {
        const ObjectList calendars = account->toMany(u"calendarsToSync");
        // Events and their exceptions come from separate requests, so both have to run for each
        // account.
        for (const KMFetchRequest &request : {Requests::eventFetchRequestWithEventsInCalendars(calendars),
                                              Requests::eventExceptionFetchRequestForEventsInCalendars(calendars)}) {
            for (const auto &event : run.fetch(request)) {
                const qint64 sequence = event->value(u"sequence").toLongLong();
                if (qint32(event->value(u"meetingSequence").toLongLong()) < sequence)
                    event->setValue(u"meetingSequence", sequence);
            }
        }
    }
    // One save after all accounts, so a failure leaves every sequence as it was.
    run.save();
    run.warn(kStorePrefix + QStringLiteral("Finished 3.51 data updates"));
}
