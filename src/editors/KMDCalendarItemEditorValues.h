// The editor values of an event or task editor: a flat working copy of the recurrence pattern,
// alarms, tags, notes and dates, and the conversions between them and the stored records. The
// editors fill the values when they load an item, compare them with it to know whether anything
// changed, and turn them into records when they save.
//
// Alarms are QVariantMaps as the time chooser holds them: "absoluteTriggerDate" (QDateTime) or
// "relativeTrigger" (double, seconds relative to the start). Tags are QVariantMaps of the tag
// chooser: an existing tag carries its identifier string under "almanderID", a typed new one only
// its name under "title".
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "recurrence/KMCalRecurrenceEnd.h"
#include "recurrence/RecurrenceRuleProtocols.h"
#include "store/ServiceSlot.h"

#include <QDateTime>
#include <QList>
#include <QTextDocumentFragment>
#include <QVariant>
#include <optional>

class KMCalCalendarStore;
class KMCalRecurrenceRule;
class KMCalRecurrenceTypedSetters;
class KMTag;
class NotesContainer;

// Converts rich notes between HTML and rich text. Registered by the notes area; without one an
// HTML note is shown as its text and its stored HTML is kept as it is unless the text is edited.
class IEditorNotesHTMLConverter : public km::store::ServiceSlot<IEditorNotesHTMLConverter> {
public:
    virtual ~IEditorNotesHTMLConverter() = default;
    virtual QTextDocumentFragment attributedStringForHTML(const QString &html) = 0;
    virtual QString htmlFragment(const QTextDocumentFragment &text) = 0;
};

struct KMDEditorNthWeekDay {
    int dayOfTheWeek = 0;
    int weekNumber = 0;
    bool operator==(const KMDEditorNthWeekDay &) const = default;
};

class KMDCalendarItemEditorValues {
public:
    // Recurrence (types 0 daily, 1 weekly, 2 monthly, 3 yearly).
    bool hasRecurrence = false;
    qint64 recurrenceType = 0;
    quint32 recurrenceInterval = 1;
    quint16 recurrenceFirstDayOfTheWeek = 0;
    std::optional<KMCalRecurrenceEnd> recurrenceEnd;
    KMCalNumberList recurrenceDaysOfTheWeek;
    KMCalNumberList recurrenceDaysOfTheMonth;
    KMCalNumberList recurrenceMonthsOfTheYear;
    // All entries of one pattern share one week number.
    QList<KMDEditorNthWeekDay> nthWeekDaysOfTheMonth;

    QVariantList alarms;
    QVariantList tags;

    QTextDocumentFragment notes;
    bool notesAreRichText = false;

    QDateTime startDate;
    QDateTime endDate;
    // The editor holds an item that is not stored yet.
    bool isNewItem = false;

    // ---- Recurrence ----
    // Fills the pattern from a rule; hasRecurrence and the reference time are the caller's.
    void setupRecurrenceFieldsUsingRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &rule);
    // A new rule inserted into the store for the pattern; null without recurrence or for a type
    // outside 0..3 (logged; nothing is inserted then).
    km::ostore::ObjectRef<KMCalRecurrenceRule> generateRecurrenceRuleUsingStore(KMCalCalendarStore *store) const;
    // Sets a rule up for the pattern through its typed setters; false (logged with `operation`) for
    // a type outside 0..3, the rule untouched.
    bool applyRecurrenceToRule(KMCalRecurrenceTypedSetters &setters, RecurrenceRuleBusinessLogicProtocol &rule,
                               const char *operation) const;
    // Re-aims the pattern when a stored repeating item's start moves to another day, through a
    // scratch in-memory rule that is never stored.
    void updateRecurrenceToMatchNewDate(const QDateTime &newStart, const QDateTime &originalStart);
    // Null rule: same exactly without recurrence.
    bool recurrenceHasSamePatternAsRule(const RecurrenceRuleReadOnlyPropertiesProcotol *rule) const;

    // ---- Alarms ----
    // One new alarm per editor alarm, in editor order.
    QList<km::ostore::ObjectRef<>> generateAlarmsUsingStore(KMCalCalendarStore *store) const;
    bool alarmsAreSameAsCalendarItemAlarms(const QList<km::ostore::ManagedObject *> &alarms) const;

    // ---- Tags ----
    // Stored tags in editor order without repeats: typed names found ignoring case or created,
    // identifiers fetched; tags that resolve to nothing are dropped.
    QList<KMTag *> tagSetFetchUsingStore(KMCalCalendarStore *store) const;
    // One-to-one by identifier; a typed new tag never matches.
    bool tagsAreSameAsCalendarItemTags(const QList<km::ostore::ManagedObject *> &tags) const;

    // ---- Notes ----
    // From the item's notes record (null: no notes).
    void readNotesWithNotesInfo(const NotesContainer *info);
    // The notes as stored text (HTML when rich), or a null string when empty.
    QString rawNotesString() const;
    // Marks the notes as edited (their stored HTML is no longer kept as loaded).
    void setNotes(const QTextDocumentFragment &text);

    // ---- Dates ----
    bool isDateRangeValid() const;

private:
    // The stored HTML of rich notes read without a converter, given back as long as they are not edited.
    QString m_unconvertedHTML;
};
