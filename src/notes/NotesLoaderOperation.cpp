/*
 * Loads a notes list inside one block of the default store: fetch, sort, group, then copy each
 * group's notes into detached rows. The order matters, as the grouper takes notes already in
 * display order and the rows must be read while the store's block is running. The result leaves
 * through publish(), which shares a lock with cancel() and updatedList(), so another thread sees
 * either no list or a complete one.
 */
#include "notes/NotesLoaderOperation.h"

#include "model/KMCalCalendarItem.h"
#include "model/KMCalNote.h"
#include "notes/NoteGrouper.h"
#include "store/KMCalCalendarStore.h"

#include <QHash>
#include <algorithm>

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// The sort values of one note, read once before sorting so that comparisons don't go back to the
// store. Only the field the sort mode needs is filled.
struct SortKey {
    KMCalNote *note;
    std::optional<double> date;
    std::u32string title; // NFC code points
};

std::optional<double> dateOf(const KMCalNote &note, QStringView key)
{
    const std::optional<km::Date> d = KMCalCalendarItem::dateFrom(note.value(key));
    return d ? std::optional<double>(d->seconds()) : std::nullopt;
}

// Dates by time, a missing date after every present one.
int compareDates(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two missing dates count as equal; if just the first is missing the result is 1, if just the
    // second, -1.
    if (!a || !b)
        return a.has_value() == b.has_value() ? 0 : (a ? -1 : 1);
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

} // namespace

NotesLoaderOperation::NotesLoaderOperation(KMFetchRequest fetchRequest) : m_fetchRequest(std::move(fetchRequest)) {}

// Returns a copy taken under the lock. No value means nothing was published; an empty list is a
// real result, of a load that found nothing to show.
std::optional<NotesLoaderOperation::List> NotesLoaderOperation::updatedList() const
{
    std::lock_guard lock(m_resultMutex);
    return m_updatedList;
}

void NotesLoaderOperation::cancel()
{
    // Under the result lock: a list is published before the cancel or never.
    std::lock_guard lock(m_resultMutex);
    km::Operation::cancel();
}

// The cancel test and the store happen under one lock, so a cancel can't slip in between them.
void NotesLoaderOperation::publish(List list)
{
    std::lock_guard lock(m_resultMutex);
    if (!isCancelled())
        m_updatedList = std::move(list);
}

void NotesLoaderOperation::sortNotes(QList<KMCalNote *> &notes)
{
    const KMTaskSortBy mode = groupingMode == NotesListGroupingModeTitle         ? KMTaskSortByTitle
                              : groupingMode == NotesListGroupingModeCreatedDate ? KMTaskSortByPinDate
                                                                                 : KMTaskSortByLastModified;
    m_sortMode = mode;
    std::vector<SortKey> keys;
    keys.reserve(size_t(notes.size()));
    for (KMCalNote *note : notes) {
        SortKey k{note, std::nullopt, {}};
        if (mode == KMTaskSortByTitle) {
            // Normalizing makes an "é" typed as one character equal to an "e" with a combining
            // accent. The comparison is then by code point, not by language: "Z" (90) comes before
            // "a" (97).
            const QList<uint> ucs4 = note->title().normalized(QString::NormalizationForm_C).toUcs4();
            k.title.assign(ucs4.begin(), ucs4.end());
        } else if (mode == KMTaskSortByPinDate) {
            k.date = dateOf(*note, u"dateToPinOnCalendar");
            // A note that isn't pinned takes its place by its modification time, among the pinned
            // ones.
            if (!k.date)
                k.date = dateOf(*note, u"lastModifiedDate");
        } else {
            k.date = dateOf(*note, u"lastModifiedDate");
        }
        keys.push_back(std::move(k));
    }
    const bool ascending = sortAscending;
    // Descending order turns the test round instead of reversing the list, so notes with equal
    // keys keep their fetched order both ways. It also brings notes without a date to the front.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        const int c = mode == KMTaskSortByTitle ? a.title.compare(b.title) : compareDates(a.date, b.date);
        return ascending ? c < 0 : c > 0;
    });
    for (qsizetype i = 0; i < notes.size(); ++i)
        notes[i] = keys[size_t(i)].note;
}

void NotesLoaderOperation::main()
{
    // Store objects are used only inside this block; what is published is rows, which hold copies,
    // and drop actions.
    KMCalCalendarStore::defaultCalendarStore()->performBlockAndWait([this](KMCalCalendarStore *store) {
        store->setName(kStoreName);
        store->setTracksChangesForSync(false);
        // What the grouping and the rows read of every note, loaded in a few queries.
        KMFetchRequest request = m_fetchRequest;
        for (const char *path : {"tags", "project", "calendar", "alarms", "syncInfo.account"})
            if (!request.relationshipKeyPathsForPrefetching.contains(QLatin1String(path)))
                request.relationshipKeyPathsForPrefetching << QString::fromLatin1(path);
        const ObjectList fetched = store->objectsForFetchRequest(request);
        QList<KMCalNote *> notes;
        notes.reserve(fetched.size());
        for (const ObjectRef<> &o : fetched) {
            // One fetched object that isn't a note ends the load here with nothing published.
            auto *note = dynamic_cast<KMCalNote *>(o.get());
            if (!note)
                return;
            notes << note;
        }
        if (isCancelled())
            return;
        sortNotes(notes);

        ObjectList sorted;
        sorted.reserve(notes.size());
        for (KMCalNote *note : std::as_const(notes))
            sorted << ObjectRef<>(note);
        NoteGrouper grouper(std::move(sorted));
        grouper.setCalendarStore(store);
        grouper.setSortAscending(sortAscending);
        NoteGrouper::Records records;
        switch (groupingMode) {
        case NotesListGroupingModeType:
            records = grouper.groupByType();
            break;
        case NotesListGroupingModeModifiedDate:
            records = grouper.groupByDateKeyDateFormatterType(QStringLiteral("lastModifiedDate"), 1);
            break;
        case NotesListGroupingModeCreatedDate:
            records = grouper.groupByDateKeyDateFormatterType(QStringLiteral("createdDate"), 1);
            break;
        case NotesListGroupingModeTitle:
            records = grouper.groupByTitle();
            break;
        case NotesListGroupingModeTag:
            // The first predicate is filled with each tag in turn, so a note with two tags falls
            // into two groups; the last one gathers the notes without tags.
            records = grouper.groupByClassPredicateStringNotPredicate(
                QStringLiteral("KMTag"), QStringLiteral("%@ IN SELF.tags"), km::pred::Predicate::parse(u"tags.@count == 0"));
            break;
        case NotesListGroupingModeProject:
            records = grouper.groupByClassPredicateStringNotPredicate(
                QStringLiteral("KMProject"), QStringLiteral("project = %@"), km::pred::Predicate::parse(u"project==nil"));
            break;
        case NotesListGroupingModeCalendar:
            records = grouper.groupByClassPredicateStringNotPredicate(
                QStringLiteral("KMCalCalendar"), QStringLiteral("calendar = %@"), km::pred::Predicate::parse(u"calendar==nil"));
            break;
        default:
            // Not a grouping: nothing to show.
            break;
        }
        // Groups without notes go before the emptiness test below, so a grouping made only of
        // empty groups ends as an empty flat list.
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const NoteGroupRecord &r) { return r.items.isEmpty(); }),
                      records.end());
        if (isCancelled())
            return;
        if (records.isEmpty()) {
            publish(QList<NoteRow>());
            return;
        }
        QList<NoteRowHeader> headers;
        QList<NoteRow> madeRows;
        madeRows.reserve(notes.size());
        QHash<const KMCalNote *, qsizetype> rowOfNote;
        rowOfNote.reserve(notes.size());
        for (const NoteGroupRecord &record : std::as_const(records)) {
            if (isCancelled())
                return;
            NoteRowHeader header;
            header.title = record.title.isNull() ? QStringLiteral("") : record.title;
            // A fixed key and value take precedence over a block. Both are copied into the action,
            // which outlives the records.
            if (!record.ddProp.isEmpty() && record.ddValue.isValid()) {
                const QString key = record.ddProp;
                const QVariant value = record.ddValue;
                header.dropAction = [key, value](KMCalNote *note) {
                    if (note)
                        note->setValue(key, value);
                };
            } else if (record.ddValueBlock) {
                header.dropAction = record.ddValueBlock;
            }
            // A note of several groups is read once; its other groups get copies of the row.
            QList<NoteRow> rows;
            rows.reserve(record.items.size());
            for (const ObjectRef<> &o : record.items) {
                const auto *note = static_cast<const KMCalNote *>(o.get());
                if (!note)
                    continue;
                // Looking up a new note inserts 0, which is why positions are stored plus one. The
                // first note made gets 1 and sits at index 0; when a later group meets it again, 1
                // - 1 finds the same row. Nothing is inserted into the hash while the reference is
                // in use.
                qsizetype &made = rowOfNote[note];   // position + 1 in madeRows, 0 for none yet
                if (!made) {
                    madeRows.emplaceBack(*note);
                    made = madeRows.size();
                }
                rows << madeRows.at(made - 1);
            }
            header.noteRows = std::move(rows);
            headers << header;
        }
        // A single group without a title is shown as a flat list of rows, and its drop action is
        // not passed on. noteRows was set for every header above, so it can be read here.
        if (headers.size() == 1 && headers.first().title.isEmpty())
            publish(*headers.first().noteRows);
        else
            publish(headers);
    });
}
