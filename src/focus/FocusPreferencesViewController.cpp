/*
 * Reads and prunes the list of focus sections that the shared group defaults hold under a sync
 * key. Lookups scan the stored array for one identifier and fill in defaults for what it lacks;
 * the sort order is put together from such lookups, first for the built-in keys and then for the
 * smart groups. Nothing is cached, so each call sees the current defaults and store. Only the
 * validation writes back, and it leaves the setting alone while the store is closed.
 */
#include "focus/FocusPreferencesViewController.h"

#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QVariantList>



namespace {

// The stored array; entries that are not dictionaries stay as they are but are never matched.
QVariantList storedArray(const QString &syncKey)
{
    return KMDefaultKeys::sharedGroupDefaults()->arrayForKey(syncKey);
}

} // namespace

km::ostore::ObjectList FocusPreferencesViewController::allSmartGroups()
{
    if (!KMCalCalendarStore::persistentStoreIsOpen())
        return {};
    // When no request comes back for the type, a plain request on the same entity takes its place,
    // so there is a real object to pass by address below.
    const KMFetchRequest request =
        KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMSmartGroup"))
            .value_or(KMFetchRequest(QStringLiteral("KMSmartGroup")));
    return KMCalCalendarStoreFetching::objectsForFetchRequest(KMCalCalendarStore::defaultCalendarStore(), &request);
}

// A key's position here is also its default sequence (KMTodayShowEvents 0, KMTodayShowMeetings 9)
// and its index into the titles of AllStandardSections. Reordering the list therefore moves
// sections without a stored sequence and needs the same change to the titles.
QStringList FocusPreferencesViewController::_defaultStandardSectionOrder()
{
    return {QStringLiteral("KMTodayShowEvents"),       QStringLiteral("KMTodayShowDueTasks"),
            QStringLiteral("KMTodayShowOverdueTasks"), QStringLiteral("KMTodayShowStarredTasks"),
            QStringLiteral("KMTodayShowInProgress"),   QStringLiteral("KMTodayShowTaskStarting"),
            QStringLiteral("KMTodayShowNextActions"),  QStringLiteral("KMTodayShowNotes"),
            QStringLiteral("KMTodayShowCompletedTasks"), QStringLiteral("KMTodayShowMeetings")};
}

QHash<QString, QString> FocusPreferencesViewController::AllStandardSections()
{
    // Title i belongs to key i of the default order: index 5, KMTodayShowTaskStarting, gets "Tasks
    // Starting". The loop below is bounded by the keys alone, so a key added there needs its title
    // here.
    static const char *const titles[] = {"Show Events",      "Due Tasks",      "Overdue Tasks", "Starred Tasks",
                                         "In Progress Tasks", "Tasks Starting", "Next Actions",  "Show Notes",
                                         "Tasks Completed",  "Attendees"};
    QHash<QString, QString> out;
    const QStringList keys = _defaultStandardSectionOrder();
    for (qsizetype i = 0; i < keys.size(); ++i)
        out.insert(keys[i], KMLocalizedString(QString::fromUtf8(titles[i])));
    return out;
}

QVariantMap FocusPreferencesViewController::_sectionDictionaryForKey(const QString &key, bool isSmartFolder,
                                                                    const QString &syncKey)
{
    QVariantMap section;
    bool found = false;
    for (const QVariant &entry : storedArray(syncKey)) {
        // The first entry with the identifier wins; later duplicates are ignored.
        if (entry.typeId() == QMetaType::QVariantMap && entry.toMap().value(kIDKey).toString() == key) {
            section = entry.toMap();
            found = true;
            break;
        }
    }
    // isSmartFolder matters only here: a stored entry keeps its own type. The new dictionary is
    // returned but not saved.
    if (!found) {
        section.insert(kEnabledKey, false);
        section.insert(kIDKey, key);
        section.insert(kTypeKey, isSmartFolder ? kSmartFilter : kStandard);
    }
    // A stored sequence is kept as it is. Without one, KMTodayShowDueTasks gets 1, its default
    // position, while a smart group's identifier is not in that list, gives -1 and so gets
    // kUnsequenced, which sorts last.
    if (!section.contains(kSequenceKey)) {
        const qsizetype index = _defaultStandardSectionOrder().indexOf(key);
        section.insert(kSequenceKey, qint64(index < 0 ? kUnsequenced : index));
    }
    return section;
}

// The values need not be distinct: smart groups without a stored sequence all share kUnsequenced,
// and a stored one may equal a default position. A caller that sorts by them has to settle ties
// itself.
QHash<QString, qint64> FocusPreferencesViewController::PreferredSortOrderForKey(const QString &syncKey)
{
    QHash<QString, qint64> order;
    for (const QString &key : _defaultStandardSectionOrder())
        order.insert(key, _sectionDictionaryForKey(key, false, syncKey).value(kSequenceKey).toLongLong());
    for (const auto &group : allSmartGroups()) {
        const QString key = AlmanderID::AlmanderIDFromObject(group.get()).stringValue();
        order.insert(key, _sectionDictionaryForKey(key, true, syncKey).value(kSequenceKey).toLongLong());
    }
    return order;
}

void FocusPreferencesViewController::ValidateIncludedSmartFiltersForSyncKey(const QString &syncKey)
{
    // Without an open store nothing can be told gone.
    if (!KMCalCalendarStore::persistentStoreIsOpen())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QVariantList sections = storedArray(syncKey);
    bool removed = false;
    // Runs backwards so that removeAt(i) shifts only entries already checked.
    for (qsizetype i = sections.size() - 1; i >= 0; --i) {
        if (sections[i].typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap section = sections[i].toMap();
        if (section.value(kTypeKey).toString() != kSmartFilter)
            continue;
        const QString key = section.value(kIDKey).toString();
        // A key that does not parse names nothing we could check: it stays.
        if (!AlmanderID::isValidAlmanderIDString(key))
            continue;
        // Starts false, so an entry counts as gone both when the block receives null and when it
        // is not run. The block writes to this local, so it must have run before the lookup
        // returns.
        bool exists = false;
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, AlmanderID::AlmanderIDFromString(key),
            [&exists](km::ostore::ManagedObject *object, KMCalCalendarStore *) { exists = object != nullptr; });
        if (!exists) {
            sections.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(sections, syncKey);
}
