// The groups of a notes list from notes already in display order: by item type, by title, by tag,
// project or calendar (with a "None" group), or by the day of a date attribute (with "No Dates").
// Each group carries its title, notes, membership test and the actions that file a note dropped
// onto it. Notes are store objects: group, and run the actions, on the thread of their store's
// context; an action finds the objects it needs by identifier in the dropped note's own store.
// Day boundaries are those of the program's default zone.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class KMCalCalendarStore;
class KMCalNote;

struct NoteSectionPredicate {
    km::pred::Predicate predicate;
    std::function<bool(const KMCalNote &)> block;
    bool isNull() const { return predicate.isNull() && !block; }
    bool evaluate(const KMCalNote &note) const;
};

// One group record; the names in quotes are the keys of the dictionary form.
struct NoteGroupRecord {
    QString title;                                  // "title"
    km::ostore::ObjectList items;                   // "items"
    NoteSectionPredicate sectionPredicate;          // "sectionpredicate"
    std::function<bool(KMCalNote *)> ddCondBlock;   // "ddCondBlock"
    std::function<void(KMCalNote *)> ddValueBlock;  // "ddValueBlock"
    QString ddProp;                                 // "ddProp"
    QVariant ddValue;                               // "ddValue"
    std::optional<qint64> sortOrder;                // "sortorder"
};

class NoteGrouper {
public:
    using Records = QList<NoteGroupRecord>;

    NoteGrouper() = default;
    explicit NoteGrouper(km::ostore::ObjectList rawNoteList) : m_rawNoteList(std::move(rawNoteList)) {}

    const km::ostore::ObjectList &rawNoteList() const { return m_rawNoteList; }
    // The store set, else on the main thread the default store (kept), else null.
    KMCalCalendarStore *calendarStore();
    void setCalendarStore(KMCalCalendarStore *store) { m_calendarStore = store; }
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool on) { m_sortAscending = on; }

    // Appends (ascending) or inserts at the front.
    void addObjectToArrayInProperPosition(const NoteGroupRecord &record, Records &records) const;

    Records groupByType() const;
    Records groupByTitle() const;
    // className: "KMTag", "KMProject" or "KMCalCalendar"; predicateFormat holds one object
    // placeholder, filled with each fetched object.
    Records groupByClassPredicateStringNotPredicate(const QString &className, const QString &predicateFormat,
                                                    const km::pred::Predicate &notPredicate);
    Records groupByDateKeyDateFormatterType(const QString &key, unsigned formatterType) const;

    // A calendar group's title: "Default Notes Calendar (Account)" reads "Account".
    static QString calendarGroupTitle(const QString &title);

private:
    km::ostore::ObjectList m_rawNoteList;
    KMCalCalendarStore *m_calendarStore = nullptr;
    bool m_sortAscending = false;
};
