// Where calendar items go in a calendar grid, written into a profile dictionary the caller owns:
//  - the timed layout of one day column: each item's column (position, 1-based), the column count of
//    its overlap group (depth), the columns it may widen into (column span) and, in overlap mode, a
//    cascade indent; the run's largest depth beside the entries;
//  - the all-day selection of a row of day columns: the bars above the timed area with their first
//    and last column and whether they continue beyond the row, in stacking order.
// Depth is cut back to 20 before each item is placed, so an item that finds the first 20 columns
// busy opens column 21, and later such items share column 21 (they overlap when drawn).
#pragma once

#include "intermediary/BXCalendarItem.h"
#include "store/AlmanderID.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class BXEvent;
class BXTask;

// The entry of one item. The names in quotes are the keys of the dictionary form.
struct ItemProfileEntry {
    // "kImmediateSiblingsKey": the items running in other columns when this one was placed, and
    // those placed later while it ran.
    QList<AlmanderID> immediateSiblings() const;
    // Kept as positions in the run's key list, which the entries of one run share.
    QList<int> siblingIndexes;
    std::shared_ptr<const QList<AlmanderID>> runKeys;
    qint64 position = 0; // "kPositionKey"
    qint64 depth = 0;    // "kDepthKey"
    qint64 colSpan = 0;  // "kColSpanKey"
    std::optional<qint64> indent; // "kIndentKey"
    // "kStartTimeKey", "kEndTimeKey": set by the caller before a timed run, they replace the item's
    // own times; in the all-day selection the bar's start and end.
    std::optional<double> startTime;
    std::optional<double> endTime;
    // All-day selection only.
    bool continuesBefore = false; // "kContinuesBeforeKey"
    bool continuesAfter = false;  // "kContinuesAfterKey"
    std::optional<qint64> startingCol; // "kStartingColKey"
    std::optional<qint64> endCol;      // "kEndColKey"
    // Any other key of the item's all-day answer, kept as given.
    QVariantMap otherValues;

    // The dictionary form (dates as km::Date, numbers as integers); unset keys are left out.
    QVariantMap dictionary() const;
};

// Entries by item identifier, found by identifier equality (the stored identifier on the left).
// Identifiers are equal by object ID, by UUID or by type and system identity, so the one hash
// that agrees with equality is the type, which makes a plain hash of one run's items a list; here
// each entry is filed under every key its identifier has (as AlmanderIDSet does, keys read when
// the entry is made) and a lookup compares only the entries sharing one, or none for identifiers
// without keys. Among several equal entries the first made answers. Entries keep their address.
class ItemProfileEntries {
    using Slot = std::pair<AlmanderID, ItemProfileEntry>;
    using Slots = std::deque<Slot>;

public:
    template <class It, class Value> class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(It it) : m_it(it) {}
        const AlmanderID &key() const { return m_it->first; }
        Value &value() const { return m_it->second; }
        Value &operator*() const { return m_it->second; }
        Value *operator->() const { return &m_it->second; }
        Iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        friend bool operator==(const Iterator &a, const Iterator &b) { return a.m_it == b.m_it; }
        friend bool operator!=(const Iterator &a, const Iterator &b) { return a.m_it != b.m_it; }

    private:
        It m_it{};
    };
    using iterator = Iterator<Slots::iterator, ItemProfileEntry>;
    using const_iterator = Iterator<Slots::const_iterator, const ItemProfileEntry>;

    // The entry of id, made empty when there is none.
    ItemProfileEntry &operator[](const AlmanderID &id);
    iterator find(const AlmanderID &id);
    const_iterator find(const AlmanderID &id) const;
    ItemProfileEntry value(const AlmanderID &id) const;
    bool contains(const AlmanderID &id) const { return indexOf(id, keysOf(id)) >= 0; }
    // Replaces the value of an equal entry (its identifier stays), else adds one.
    void insert(const AlmanderID &id, const ItemProfileEntry &entry) { (*this)[id] = entry; }
    bool isEmpty() const { return m_slots.empty(); }
    qsizetype size() const { return qsizetype(m_slots.size()); }
    void clear();
    iterator begin() { return iterator(m_slots.begin()); }
    iterator end() { return iterator(m_slots.end()); }
    const_iterator begin() const { return const_iterator(m_slots.begin()); }
    const_iterator end() const { return const_iterator(m_slots.end()); }

private:
    // The hashes of the keys through which another identifier may equal id (at most three), and
    // whether an entry of id is compared on every lookup instead.
    struct Keys {
        size_t hashes[3];
        int count = 0;
        bool everyLookup = false;
    };
    static Keys keysOf(const AlmanderID &id);
    qsizetype indexOf(const AlmanderID &id, const Keys &keys) const;

    Slots m_slots;
    // Per key hash the last entry filed under it; each filing links to the one before.
    struct Link {
        qsizetype slot, next;
    };
    QHash<size_t, qsizetype> m_lastLink;
    std::vector<Link> m_links;
    QList<qsizetype> m_everyLookup;
};

// The caller's profile dictionary: entries by item identifier, and "kMaxDepthKey" of the last run.
struct ItemProfileDictionary {
    ItemProfileEntries entries;
    std::optional<qint64> maxDepth;

    bool isEmpty() const { return entries.isEmpty() && !maxDepth; }
    void clear()
    {
        entries.clear();
        maxDepth.reset();
    }
};

class ItemProfiler {
public:
    static inline const QString kImmediateSiblingsKey = QStringLiteral("kImmediateSiblingsKey");
    static inline const QString kPositionKey = QStringLiteral("kPositionKey");
    static inline const QString kDepthKey = QStringLiteral("kDepthKey");
    static inline const QString kColSpanKey = QStringLiteral("kColSpanKey");
    static inline const QString kIndentKey = QStringLiteral("kIndentKey");
    static inline const QString kStartTimeKey = QStringLiteral("kStartTimeKey");
    static inline const QString kEndTimeKey = QStringLiteral("kEndTimeKey");
    static inline const QString kMaxDepthKey = QStringLiteral("kMaxDepthKey");
    static inline const QString kContinuesBeforeKey = QStringLiteral("kContinuesBeforeKey");
    static inline const QString kContinuesAfterKey = QStringLiteral("kContinuesAfterKey");
    static inline const QString kStartingColKey = QStringLiteral("kStartingColKey");
    static inline const QString kEndColKey = QStringLiteral("kEndColKey");
    // The depth is cut back to this before each item is placed.
    static constexpr qint64 kDepthCut = 20;

    using Items = QList<BXCalendarItemPtr>;

    // The timed layout without overlap mode.
    static void profileItemsIntoDictionary(const Items &items, ItemProfileDictionary &profile);
    // Items are placed in the given order; freeing finished columns expects them sorted by start.
    // Nothing happens for an empty list.
    static void profileItemsIntoDictionaryWithOverlapForTimeOffset(const Items &items, ItemProfileDictionary &profile,
                                                                   bool overlap, double timeOffset);

    // The all-day selection over columnCount day columns from the day of viewStart; the output list
    // and the profile dictionary are cleared first.
    static void determineAllDayItemsForProfilingForEventsAndTasksStoringAllDayItemsInShowTimedMultiDayEventsAsAllDayShowTravelEventsAsAllDayUsingProfileDictionaryIncludeTasksForViewStartingOnAbsoluteTimeWithColumnCount(
        const QList<std::shared_ptr<BXEvent>> &events, const QList<std::shared_ptr<BXTask>> &tasks, Items &allDayItems,
        bool showTimedMultiDayEventsAsAllDay, bool showTravelEventsAsAllDay, ItemProfileDictionary &profile,
        bool includeTasks, double viewStart, qint64 columnCount);

    static AlmanderID profileKeyForItem(const BXCalendarItem &item) { return item.almanderID(); }

    // The two task settings cached for the class: read at first use, on "KMReloadSettings" and at
    // the start of every run.
    static void _loadSettings();
    static qint64 cachedTaskCalendarStyle();
    static bool cachedShowOverdueOnToday();
    // The settings word the all-day selection hands the items.
    static quint32 allDaySettingsWord();

private:
    ItemProfiler(const Items &items, ItemProfileDictionary &profile, double timeOffset);
    void doProfilingWithOverlap(bool overlap);
    // Frees every column of the group whose occupant ended at or before start; when no column is
    // left occupied (or the group had none), the group is over.
    void freeFinishedColumns(double start);
    void addItemToMapper(int item);
    // Writes the pairs met while placing into the entries' sibling lists.
    void fillSiblingLists();
    void setColspanForItem(int item);
    double startTimeForItem(int item) const { return m_start[size_t(item)]; }
    double endTimeForItem(int item) const { return m_end[size_t(item)]; }

    const Items &m_itemsToProfile;
    ItemProfileDictionary &m_itemProfile;
    double m_timeOffsetForOverlap = 0;
    // Per item of the run: its entry, its times, and the items that are its siblings.
    std::shared_ptr<QList<AlmanderID>> m_keys;
    std::vector<ItemProfileEntry *> m_entries;
    std::vector<double> m_start, m_end;
    // Column (0-based) to the item occupying it, -1 when free.
    std::vector<int> m_itemMapper;
    std::vector<int> m_allSiblings;
    // (placed item, item running in another column), in the order met.
    std::vector<std::pair<int, int>> m_siblingPairs;
    bool m_sharedEntry = false;
    std::vector<int> m_itemsInPosition1;
    qint64 m_currentDepth = 0;
    qint64 m_maxDepth = 0;
    qint64 m_currentIndent = 0;
};
