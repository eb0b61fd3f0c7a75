// What one view of items lets through: the calendars (or the tags) whose events it shows, and the
// tags whose tasks and notes it shows. An absent list filters nothing; an empty one lets nothing
// through; the two event lists are never present together. A filter with an identifier keeps itself
// under "KMStoredViewFilters" (identifier -> keyed archive) and announces every change with
// "KMCalendarFilterChangedNotification". Main thread.
//
// The stored entries come from a file other programs write too: reading accepts only a dictionary of
// data values of at most kMaximumArchiveSize bytes, archives of this class holding arrays of
// identifiers; anything else restores nothing.
#pragma once

#include "platform/base/Codable.h"
#include "platform/predicate/Predicate.h"
#include "store/AlmanderID.h"
#include "store/IBXFactory.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class BXEvent;
class BXIntermediaryObject;
class BXNote;
class BXTask;
class KMCalCalendarStore;
class SavedFilter;

class KMViewFilter : public km::Codable
{
public:
    using IDList = std::optional<QList<AlmanderID>>;

    static inline const QString kStorageKey = QStringLiteral("KMStoredViewFilters");
    static inline const QString kChangedNotification = QStringLiteral("KMCalendarFilterChangedNotification");
    static inline const QString kArchiveClassName = QStringLiteral("Almander_Helper.KMViewFilter");
    // The bound of one stored archive (as for the Today list's saved filters).
    static constexpr qsizetype kMaximumArchiveSize = 256 * 1024;

    // All lists absent; with autoRestore the stored lists of the identifier are read back.
    KMViewFilter(const QString &identifier, bool autoRestore);
    // A filter under identifier with the other's lists, each stored and announced as it is set.
    static std::unique_ptr<KMViewFilter> initWithCopy(const KMViewFilter &other, const QString &identifier);
    static std::unique_ptr<KMViewFilter> initWithSavedFilter(const SavedFilter *saved, const QString &identifier);
    // copyWithZone: a filter with an empty identifier (never stored) and the same lists.
    std::unique_ptr<KMViewFilter> copy() const;

    // The stored filter of identifier, given the saved filter's lists (stored and announced).
    static void UpdateFilterWithIdentifierFromSavedFilter(const QString &identifier, const SavedFilter *saved);
    static void RemoveAllFiltersFromStorage();
    static bool supportsSecureCoding() { return true; }

    QString identifier() const { return m_identifier; }
    bool enableAutoStorage() const { return m_enableAutoStorage; }
    void setEnableAutoStorage(bool on) { m_enableAutoStorage = on; }

    IDList eventCalendarIDs() const { return m_eventCalendarIDs; }
    IDList eventTagIDs() const { return m_eventTagIDs; }
    IDList taskTagIDs() const { return m_taskTagIDs; }
    IDList noteTagIDs() const { return m_noteTagIDs; }
    void setEventCalendarIDs(const IDList &ids);
    void setEventTagIDs(const IDList &ids);
    void setTaskTagIDs(const IDList &ids);
    void setNoteTagIDs(const IDList &ids);

    bool isEventFilterActive() const { return m_eventCalendarIDs || m_eventTagIDs; }
    bool isTaskFilterActive() const { return m_taskTagIDs.has_value(); }
    bool isNoteFilterActive() const { return m_noteTagIDs.has_value(); }
    bool isActive() const { return isEventFilterActive() || isTaskFilterActive() || isNoteFilterActive(); }

    // Fetch predicates over the store's events, tasks and notes; null for no narrowing.
    km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *store) const;
    km::pred::Predicate taskFetchPredicateUsingStore(KMCalCalendarStore *store) const;
    km::pred::Predicate noteFetchPredicateUsingStore(KMCalCalendarStore *store) const;

    // Snapshot filters; results keep the input order.
    QList<std::shared_ptr<BXEvent>> filterWithBxEvents(const QList<std::shared_ptr<BXEvent>> &events) const;
    QList<std::shared_ptr<BXTask>> filterWithBxTasks(const QList<std::shared_ptr<BXTask>> &tasks) const;
    QList<std::shared_ptr<BXNote>> filterWithBxNotes(const QList<std::shared_ptr<BXNote>> &notes) const;
    bool evaluateWithBxObject(const BXIntermediaryObject *object) const;
    QList<km::store::BXObjectPtr> filterWithObjects(const QList<km::store::BXObjectPtr> &objects) const;

    void copyStateFrom(const KMViewFilter &other);
    void clearAll();
    void removeFromStorage();

    // Keyed coding (class kArchiveClassName, keys "identifier", "eventCalendarFilter",
    // "eventTagFilter", "taskTagFilter", "noteTagFilter").
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // The filter of a stored entry; null for anything that is not a bounded archive of this class
    // holding only arrays of identifiers.
    static std::shared_ptr<KMViewFilter> unarchivedFromData(const QByteArray &data);
    static void registerArchiveClass();

    QString description() const;

private:
    enum class List { EventCalendars, EventTags, TaskTags, NoteTags };

    IDList &list(List which);
    void setList(List which, const IDList &ids);
    void filterListDidChange(List which, const IDList &previous);
    void saveToStorage() const;
    void restoreFromStorage();
    void refreshEventKitCalendarIDs();
    void applySavedFilter(const SavedFilter *saved);
    static void postChangedNotification();

    km::pred::Predicate calendarPredicate(const QList<AlmanderID> &ids, KMCalCalendarStore *store) const;
    km::pred::Predicate tagPredicate(const QList<AlmanderID> &ids, KMCalCalendarStore *store) const;
    template <class T> QList<std::shared_ptr<T>> itemsMatchingTags(const QList<std::shared_ptr<T>> &items,
                                                                   const QList<AlmanderID> &ids) const;
    bool matchesTags(const BXIntermediaryObject *item, const QList<AlmanderID> &ids, const AlmanderID &noTag) const;
    static AlmanderID noTagIdentifier();

    bool m_enableAutoStorage = false;
    QString m_identifier;
    IDList m_eventCalendarIDs;
    IDList m_eventTagIDs;
    IDList m_taskTagIDs;
    IDList m_noteTagIDs;
};
