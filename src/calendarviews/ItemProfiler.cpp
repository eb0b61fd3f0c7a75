/*
 * Computes where calendar items go: timed items get a column, a span and an indent, all-day items
 * a first and last day column. The timed layout is one sweep that frees finished columns, places
 * the next item and records which items run beside it; sibling lists and spans follow once all
 * depths are final. Results land in entries looked up by identifier through hash chains, which
 * must find whatever AlmanderID equality would match. Two task settings are cached for the whole
 * process and reread on a notice or at the start of a layout.
 */
#include "calendarviews/ItemProfiler.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXDisplayProfile.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

const QString kStyleKey = QStringLiteral("KMTasksShowInCalendarStyle");
const QString kOverdueOnTodayKey = QStringLiteral("KMTasksCalendarShowOverdueOnToday");

// Two plain values, each replaced whole; the reload may run on any thread that posts the notice.
std::atomic<qint64> g_taskStyle{0};
std::atomic<bool> g_showOverdueOnToday{false};

void readSettings()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    g_taskStyle.store(defaults->integerForKey(kStyleKey));
    g_showOverdueOnToday.store(defaults->boolForKey(kOverdueOnTodayKey));
}

// The class start: the first read and the "KMReloadSettings" observer, once per process.
void initializeClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        readSettings();
        km::NotificationCenter::defaultCenter().observe(QStringLiteral("KMReloadSettings"), nullptr,
                                                        [](const km::Notification &) { readSettings(); });
    });
}

std::optional<double> dateSeconds(const QVariant &v)
{
    // The type must match exactly: an absent value or another date type gives nullopt, and the
    // all-day selection then leaves the item out.
    if (v.metaType() == QMetaType::fromType<km::Date>())
        return v.value<km::Date>().seconds();
    return std::nullopt;
}

} // namespace

// ---- entries by identifier ----------------------------------------------------------------------

ItemProfileEntries::Keys ItemProfileEntries::keysOf(const AlmanderID &id)
{
    // Identifiers that compare equal must share a hash here or be marked everyLookup; otherwise
    // indexOf() misses an entry and operator[] adds a second one for the same item. One identifier
    // can carry up to three hashes, since equality may rest on the object ID, the UUID or the
    // system identity. The differing seeds keep these kinds of key apart.
    Keys keys;
    if (id.isNull()) {
        keys.everyLookup = true;
        return keys;
    }
    const km::ostore::ObjectID object = id.managedObjectID();
    if (!object.isNull())
        keys.hashes[keys.count++] = qHash(object, 0x51);
    if (const QUuid uuid = id.UUID(); !uuid.isNull())
        keys.hashes[keys.count++] = qHash(uuid, 0x52);
    // System identities: equal types and identifiers (a null one equals an empty one); system
    // events also match by source and date when both have none.
    const QString type = id.objectType();
    const QString identifier = id.safeIdentifier();
    const bool systemEvent = type == QLatin1String("KMCalEventEK");
    if (!identifier.isEmpty() || systemEvent)
        keys.hashes[keys.count++] = qHash(type, 0x53) ^ qHash(QStringView(identifier), 0x54);
    // Compared on every lookup: an identifier without keys, one whose object ID may still resolve
    // from its URI, and one whose empty (not null) system identifier equals any identifier of its
    // type without one.
    keys.everyLookup = keys.count == 0 || (object.isNull() && id._potentiallyHasManagedObjectID())
                       || (!identifier.isNull() && identifier.isEmpty() && !systemEvent);
    return keys;
}

qsizetype ItemProfileEntries::indexOf(const AlmanderID &id, const Keys &keys) const
{
    // The lowest matching slot wins, as in a front-to-back search, even when several hashes lead
    // to different entries. Each candidate is confirmed with ==, so a hash collision costs time
    // but cannot return a wrong entry.
    qsizetype found = -1;
    const auto consider = [&](qsizetype i) {
        if ((found < 0 || i < found) && m_slots[size_t(i)].first == id)
            found = i;
    };
    for (int k = 0; k < keys.count; ++k)
        for (qsizetype l = m_lastLink.value(keys.hashes[k], -1); l >= 0; l = m_links[size_t(l)].next)
            consider(m_links[size_t(l)].slot);
    for (qsizetype i : m_everyLookup)
        consider(i);
    return found;
}

ItemProfileEntry &ItemProfileEntries::operator[](const AlmanderID &id)
{
    const Keys keys = keysOf(id);
    if (const qsizetype i = indexOf(id, keys); i >= 0)
        return m_slots[size_t(i)].second;
    // The layout run keeps pointers to entries while it adds more, so m_slots must not move its
    // elements when it grows at the end.
    const qsizetype i = qsizetype(m_slots.size());
    m_slots.emplace_back(id, ItemProfileEntry());
    // Such an entry is compared on each lookup anyway, so hash links would only make it a
    // candidate twice.
    if (keys.everyLookup) {
        m_everyLookup << i;
    } else {
        for (int k = 0; k < keys.count; ++k) {
            const auto last = m_lastLink.find(keys.hashes[k]);
            // Links form a backward chain per hash, and m_lastLink holds the newest. If slots 0
            // and 3 share a hash, the link of slot 3 points to that of slot 0, whose next is -1
            // and ends the walk.
            m_links.push_back({i, last == m_lastLink.end() ? -1 : *last});
            const qsizetype link = qsizetype(m_links.size()) - 1;
            if (last == m_lastLink.end())
                m_lastLink.insert(keys.hashes[k], link);
            else
                *last = link;
        }
    }
    return m_slots.back().second;
}

ItemProfileEntries::iterator ItemProfileEntries::find(const AlmanderID &id)
{
    const qsizetype i = indexOf(id, keysOf(id));
    return i < 0 ? end() : iterator(m_slots.begin() + i);
}

ItemProfileEntries::const_iterator ItemProfileEntries::find(const AlmanderID &id) const
{
    const qsizetype i = indexOf(id, keysOf(id));
    return i < 0 ? end() : const_iterator(m_slots.begin() + i);
}

ItemProfileEntry ItemProfileEntries::value(const AlmanderID &id) const
{
    const qsizetype i = indexOf(id, keysOf(id));
    return i < 0 ? ItemProfileEntry() : m_slots[size_t(i)].second;
}

void ItemProfileEntries::clear()
{
    // The four containers refer to each other by slot and link number, so they have to be emptied
    // together.
    m_slots.clear();
    m_lastLink.clear();
    m_links.clear();
    m_everyLookup.clear();
}

// ---- entries ------------------------------------------------------------------------------------

QList<AlmanderID> ItemProfileEntry::immediateSiblings() const
{
    QList<AlmanderID> ids;
    // An entry that no timed layout has touched has no key list, and so no siblings.
    if (!runKeys)
        return ids;
    ids.reserve(siblingIndexes.size());
    for (int i : siblingIndexes)
        ids << runKeys->at(i);
    return ids;
}

QVariantMap ItemProfileEntry::dictionary() const
{
    // The fields are written over this copy, so where a key occurs in both, the field's value
    // wins.
    QVariantMap d = otherValues;
    QVariantList siblings;
    siblings.reserve(siblingIndexes.size());
    for (const AlmanderID &id : immediateSiblings())
        siblings << QVariant::fromValue(id);
    d.insert(ItemProfiler::kImmediateSiblingsKey, siblings);
    d.insert(ItemProfiler::kPositionKey, position);
    d.insert(ItemProfiler::kDepthKey, depth);
    d.insert(ItemProfiler::kColSpanKey, colSpan);
    if (indent)
        d.insert(ItemProfiler::kIndentKey, *indent);
    if (startTime)
        d.insert(ItemProfiler::kStartTimeKey, QVariant::fromValue(km::Date(*startTime)));
    if (endTime)
        d.insert(ItemProfiler::kEndTimeKey, QVariant::fromValue(km::Date(*endTime)));
    // startingCol marks an entry of the all-day selection; without it the four bar keys are left
    // out altogether.
    if (startingCol) {
        d.insert(ItemProfiler::kContinuesBeforeKey, continuesBefore);
        d.insert(ItemProfiler::kContinuesAfterKey, continuesAfter);
        d.insert(ItemProfiler::kStartingColKey, *startingCol);
        d.insert(ItemProfiler::kEndColKey, endCol.value_or(0));
    }
    return d;
}

void ItemProfiler::_loadSettings()
{
    // The observer has to be in place before the explicit read, which refreshes the cache even if
    // no notice was posted.
    initializeClass();
    readSettings();
}

qint64 ItemProfiler::cachedTaskCalendarStyle()
{
    initializeClass();
    return g_taskStyle.load();
}

bool ItemProfiler::cachedShowOverdueOnToday()
{
    initializeClass();
    return g_showOverdueOnToday.load();
}

quint32 ItemProfiler::allDaySettingsWord()
{
    quint32 word = bxprofile::kStyleNotZero | bxprofile::kOverdueOnToday;
    // Each flag is counted once when its setting holds and twice when it does not. With style 0
    // and overdue-on-today switched on, the sum is 2 × kStyleNotZero + kOverdueOnToday, provided
    // the flags share no bits.
    if (cachedTaskCalendarStyle() == 0)
        word += bxprofile::kStyleNotZero;
    if (!cachedShowOverdueOnToday())
        word += bxprofile::kOverdueOnToday;
    return word;
}

// ---- timed layout ------------------------------------------------------------------------------

void ItemProfiler::profileItemsIntoDictionary(const Items &items, ItemProfileDictionary &profile)
{
    profileItemsIntoDictionaryWithOverlapForTimeOffset(items, profile, false, 0);
}

void ItemProfiler::profileItemsIntoDictionaryWithOverlapForTimeOffset(const Items &items, ItemProfileDictionary &profile,
                                                                      bool overlap, double timeOffset)
{
    if (items.isEmpty())
        return;
    ItemProfiler profiler(items, profile, timeOffset);
    profiler.doProfilingWithOverlap(overlap);
}

ItemProfiler::ItemProfiler(const Items &items, ItemProfileDictionary &profile, double timeOffset)
    : m_itemsToProfile(items), m_itemProfile(profile), m_timeOffsetForOverlap(timeOffset)
{
}

void ItemProfiler::doProfilingWithOverlap(bool overlap)
{
    // Items are taken in the order given and never sorted here. Freeing columns by the current
    // start relies on ascending start times.
    _loadSettings();
    const int n = int(m_itemsToProfile.size());
    m_itemMapper.assign(size_t(kDepthCut) + 1, -1);
    m_allSiblings.reserve(size_t(n));
    // A placed item meets at most one running item per column.
    m_siblingPairs.reserve(size_t(n) * size_t(kDepthCut + 1));
    m_start.resize(size_t(n));
    m_end.resize(size_t(n));
    m_currentDepth = 0;

    // Reset the entries; keys the caller set beforehand (times) stay. Entries keep their address.
    m_keys = std::make_shared<QList<AlmanderID>>(n);
    QList<AlmanderID> &keys = *m_keys;
    m_entries.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const BXCalendarItem &item = *m_itemsToProfile[i];
        keys[i] = profileKeyForItem(item);
        ItemProfileEntry &e = m_itemProfile.entries[keys[i]];
        // m_keys is freshly allocated for this run, so an entry already pointing to it was reached
        // by an earlier item of the same run.
        if (e.runKeys == m_keys)
            m_sharedEntry = true; // an earlier item of the run has an equal identifier
        e.siblingIndexes.clear();
        e.runKeys = m_keys;
        e.depth = e.position = e.colSpan = 0;
        m_entries[size_t(i)] = &e;
        // Times already in the entry take precedence over the item's own, so a caller can lay an
        // item out at other times than it stores.
        m_start[size_t(i)] = e.startTime ? *e.startTime : item.startTime();
        m_end[size_t(i)] = e.endTime ? *e.endTime : item.endTime();
    }

    for (int i = 0; i < n; ++i) {
        // The depth can stand at kDepthCut + 1 after the previous item. Cut back, the next item
        // that finds no free column goes into slot kDepthCut again and replaces its occupant,
        // which keeps the index inside m_itemMapper.
        if (m_currentDepth > kDepthCut)
            m_currentDepth = kDepthCut;
        const double start = startTimeForItem(i);
        if (overlap && !m_itemsInPosition1.empty()) {
            const int last = m_itemsInPosition1.back();
            // A NaN difference compares false, so it never starts a cascade.
            if (start - startTimeForItem(last) >= m_timeOffsetForOverlap) {
                std::fill(m_itemMapper.begin(), m_itemMapper.end(), -1);
                m_currentDepth = 0;
                m_allSiblings.clear();
                m_currentIndent = 0;
                for (int p : m_itemsInPosition1)
                    if (endTimeForItem(p) > start)
                        ++m_currentIndent;
            }
        }
        freeFinishedColumns(start);
        if (m_currentDepth > kDepthCut)
            m_currentDepth = kDepthCut;
        addItemToMapper(i);
    }
    // Spans read the sibling lists, so these come first. Both wait for the end of the sweep
    // because later items can still raise the depth of earlier ones.
    fillSiblingLists();
    for (int i = 0; i < n; ++i)
        setColspanForItem(i);
    m_itemProfile.maxDepth = m_maxDepth;
}

void ItemProfiler::freeFinishedColumns(double start)
{
    if (m_currentDepth <= 0) {
        m_currentDepth = 0;
        m_allSiblings.clear();
        return;
    }
    bool stillRunning = false;
    for (int c = 0; c < m_currentDepth; ++c) {
        const int occupant = m_itemMapper[size_t(c)];
        if (occupant < 0)
            continue;
        // An end equal to the start frees the column: an item ending at 10:00 does not overlap one
        // starting at 10:00.
        if (endTimeForItem(occupant) <= start)
            m_itemMapper[size_t(c)] = -1;
        else
            stillRunning = true;
    }
    // Nothing runs any more, so the group of overlapping items is complete. Forgetting its members
    // keeps later items from raising their depth.
    if (!stillRunning) {
        m_currentDepth = 0;
        m_allSiblings.clear();
    }
}

void ItemProfiler::addItemToMapper(int item)
{
    const qint64 d = m_currentDepth;
    const qint64 indent = m_currentIndent;
    // Take A 9:00–11:00, B 9:00–10:00 and C 9:30–10:30. They get positions 1, 2 and 3, and each
    // new column raises the depth of those before it, so all end at depth 3. D 10:00–10:45 then
    // takes column 2, freed by B, and becomes a sibling of A and C.
    ItemProfileEntry &e = *m_entries[size_t(item)];
    int freeColumn = -1;
    for (int c = 0; c < d; ++c) {
        const int occupant = m_itemMapper[size_t(c)];
        if (occupant < 0) {
            if (freeColumn < 0)
                freeColumn = c;
            continue;
        }
        // The scan goes on after a free column is found, because occupants further right are
        // siblings too.
        m_siblingPairs.push_back({item, occupant});
    }
    const bool added = freeColumn < 0;
    if (!added) {
        m_itemMapper[size_t(freeColumn)] = item;
        e.position = freeColumn + 1;
        e.depth = d;
    } else {
        m_currentDepth = d + 1;
        m_itemMapper[size_t(d)] = item;
        m_maxDepth = std::max(m_maxDepth, d + 1);
        e.position = e.depth = d + 1;
    }
    e.indent = indent;
    if (e.position == 1)
        m_itemsInPosition1.push_back(item);
    // Only a new column changes the depth. The whole group is raised to it, including finished
    // items, so that its members divide the width by the same number.
    if (added)
        for (int g : m_allSiblings)
            if (m_entries[size_t(g)]->depth < m_currentDepth)
                m_entries[size_t(g)]->depth = m_currentDepth;
    m_allSiblings.push_back(item);
}

void ItemProfiler::fillSiblingLists()
{
    // Each list in the order its pairs were met (a placed item's running siblings by column).
    if (m_sharedEntry) {
        // Items of equal identifiers write one entry's list in turn.
        for (const auto &[placed, running] : m_siblingPairs) {
            // Counting per item would size one shared list several times and overwrite its
            // contents, so this case appends instead.
            m_entries[size_t(placed)]->siblingIndexes << running;
            m_entries[size_t(running)]->siblingIndexes << placed;
        }
        return;
    }
    // Else every list is its item's alone: sized once and written in place.
    const size_t n = m_entries.size();
    std::vector<int> counts(n, 0);
    for (const auto &[placed, running] : m_siblingPairs) {
        ++counts[size_t(placed)];
        ++counts[size_t(running)];
    }
    std::vector<int *> next(n, nullptr);
    for (size_t i = 0; i < n; ++i)
        if (counts[i] > 0) {
            QList<int> &list = m_entries[i]->siblingIndexes;
            list.resize(counts[i]);
            // data() detaches the list, so the writes below reach this entry alone. The pointer
            // stays valid only while the list is not resized or copied and changed.
            next[i] = list.data();
        }
    for (const auto &[placed, running] : m_siblingPairs) {
        *next[size_t(placed)]++ = running;
        *next[size_t(running)]++ = placed;
    }
}

void ItemProfiler::setColspanForItem(int item)
{
    ItemProfileEntry &e = *m_entries[size_t(item)];
    // The last column has nothing to its right to extend into.
    if (e.position == e.depth) {
        e.colSpan = 1;
        return;
    }
    // limit is the first column the item may not cover. If E 10:45–11:30 follows the example in
    // addItemToMapper(), only A still runs, so E gets position 2 at depth 3; no sibling lies to
    // its right, limit stays 4 and E spans 2 columns. D is stopped by C in column 3 and spans 1.
    qint64 limit = e.depth + 1;
    for (int s : std::as_const(e.siblingIndexes)) {
        const qint64 p = m_entries[size_t(s)]->position;
        if (e.position < p && p < limit)
            limit = p;
    }
    e.colSpan = limit - e.position;
}

// ---- all-day selection -------------------------------------------------------------------------

void ItemProfiler::
    determineAllDayItemsForProfilingForEventsAndTasksStoringAllDayItemsInShowTimedMultiDayEventsAsAllDayShowTravelEventsAsAllDayUsingProfileDictionaryIncludeTasksForViewStartingOnAbsoluteTimeWithColumnCount(
        const QList<std::shared_ptr<BXEvent>> &events, const QList<std::shared_ptr<BXTask>> &tasks, Items &allDayItems,
        bool showTimedMultiDayEventsAsAllDay, bool showTravelEventsAsAllDay, ItemProfileDictionary &profile,
        bool includeTasks, double viewStart, qint64 columnCount)
{
    _loadSettings();
    allDayItems.clear();
    // Earlier contents are dropped, including entries of a timed layout kept in the same
    // dictionary.
    profile.clear();
    const quint32 settings = allDaySettingsWord();

    Items taken;
    for (const auto &event : events) {
        if (!event)
            continue;
        const bool whole = showTimedMultiDayEventsAsAllDay ? event->isAllDayOrMultiDay() : event->isAllDay();
        if (whole || (showTravelEventsAsAllDay && event->isTravelEvent()))
            taken << event;
    }
    if (includeTasks)
        for (const auto &task : tasks)
            if (task)
                taken << task;

    const km::TimeZone zone = cachedDefaultTimeZone();
    struct Placed {
        BXCalendarItemPtr item;
        double start, end;
        std::int64_t startDay;
    };
    QList<Placed> placed;
    for (const BXCalendarItemPtr &item : std::as_const(taken)) {
        // The item itself decides whether and on which days it shows as a bar; without an answer
        // it is left out.
        const std::optional<QVariantMap> answer = item->allDayItemProfileStartEndTimesWithSettings(settings);
        if (!answer)
            continue;
        const std::optional<double> s = dateSeconds(answer->value(kStartTimeKey));
        const std::optional<double> e = dateSeconds(answer->value(kEndTimeKey));
        if (!s || !e)
            continue;
        // Columns are whole days in the default time zone, counted from viewStart. In a seven-day
        // view starting on Monday, a bar from the Saturday before to Tuesday has first = -2,
        // length = 3 and last = 1. It is then cut to columns 0 to 1 and marked as continuing
        // before.
        qint64 first = daysBetweenInTimeZone(zone, *s, viewStart);
        const qint64 length = daysBetweenInTimeZone(zone, *e, *s);
        if (first >= columnCount)
            continue;
        qint64 last = first + length;
        // Drops bars that end before the first column, or whose end day lies before their start
        // day.
        if (length < 0 || last < 0)
            continue;
        ItemProfileEntry entry;
        entry.otherValues = *answer;
        // These flags move from the map into fields because the cuts below may still set them;
        // dictionary() writes them back from the fields.
        entry.continuesBefore = entry.otherValues.take(kContinuesBeforeKey).toBool();
        entry.continuesAfter = entry.otherValues.take(kContinuesAfterKey).toBool();
        entry.otherValues.remove(kStartTimeKey);
        entry.otherValues.remove(kEndTimeKey);
        entry.startTime = *s;
        entry.endTime = *e;
        if (first < 0) {
            entry.continuesBefore = true;
            first = 0;
        }
        if (last >= columnCount) {
            entry.continuesAfter = true;
            last = columnCount - 1;
        }
        entry.startingCol = first;
        entry.endCol = last;
        profile.entries.insert(profileKeyForItem(*item), entry);
        // The sort day comes from the uncut start, so a bar that began before the view comes ahead
        // of those starting in its first column.
        placed.append({item, *s, *e, dayNumberInTimeZone(zone, *s)});
    }
    // Bars starting on one day: the longer first; else the earlier start first.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        // Within a day the later end goes first, whatever the time of the start. Full ties keep
        // their order in taken, which puts events before tasks.
        if (a.startDay != b.startDay)
            return a.startDay < b.startDay;
        return a.end > b.end;
    });
    allDayItems.reserve(placed.size());
    for (const Placed &p : std::as_const(placed))
        allDayItems << p.item;
}
