/*
 * Holds the editor's working copy of an item's dates, recurrence, alarms, tags and notes, and
 * converts it to and from the stored form. Recurrence is read from a rule into plain fields and
 * written back through typed setters, and the same two steps carry it through an in-memory rule
 * when the start date moves. The comparisons tell whether the working copy still matches the
 * stored item, and callers need them first, because generating a rule or alarms inserts new
 * objects into the store's context. Notes pass through a registered HTML converter if there is
 * one, and otherwise the stored HTML is kept until the text is edited.
 */
#include "editors/KMDCalendarItemEditorValues.h"

#include "model/KMCalAlarm.h"
#include "model/KMCalNthWeekDay.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

// Absent and empty mean the same when a setter is chosen, unlike in sameList.
bool present(const KMCalNumberList &list)
{
    return list && !list->isEmpty();
}

// Absent differs from present; present lists compare element by element.
bool sameList(const KMCalNumberList &a, const KMCalNumberList &b)
{
    if (!a && !b)
        return true;
    return a && b && *a == *b;
}

// A stored entry that was deleted no longer belongs to the pattern.
bool isDeletedEntry(const KMCalNthWeekDayRef &ref)
{
    // An entry that has no stored object behind it gives null here and counts as live.
    const KMCalNthWeekDay *stored = KMCalNthWeekDay::fromRef(ref);
    return stored && stored->isDeleted();
}

// Null references are dropped too, so callers can use each returned entry without a check.
QList<KMCalNthWeekDayRef> liveEntries(const KMCalNthWeekDaySet &set)
{
    QList<KMCalNthWeekDayRef> out;
    for (const KMCalNthWeekDayRef &ref : set)
        if (ref && !isDeletedEntry(ref))
            out << ref;
    return out;
}

} // namespace

// Overwrites the pattern, the first day of the week and the end, but leaves hasRecurrence as it
// is, so the caller has to set that itself.
void KMDCalendarItemEditorValues::setupRecurrenceFieldsUsingRecurrenceRule(
    const RecurrenceRuleReadOnlyPropertiesProcotol &rule)
{
    recurrenceType = rule.recurrenceType();
    recurrenceInterval = quint32(rule.interval());
    recurrenceFirstDayOfTheWeek = quint16(rule.fdow());
    recurrenceDaysOfTheWeek = rule.daysOfTheWeek();
    recurrenceDaysOfTheMonth = rule.daysOfTheMonth();
    recurrenceMonthsOfTheYear = rule.monthsOfTheYear();
    recurrenceEnd = rule.recurrenceEnd();
    // The entries below are appended, so those of an earlier rule must go first.
    nthWeekDaysOfTheMonth.clear();
    for (const KMCalNthWeekDayRef &ref : liveEntries(rule.nthWeekDaysOfTheMonth()))
        nthWeekDaysOfTheMonth << KMDEditorNthWeekDay{ref->dow(), ref->weekNum()};
}

// Callers pass the same object twice, once as the typed setters and once as the rule that takes
// the first day of the week. The result is false only for an unknown type, and the rule is then
// left untouched. The operation name is used just for the log.
bool KMDCalendarItemEditorValues::applyRecurrenceToRule(KMCalRecurrenceTypedSetters &setters,
                                                        RecurrenceRuleBusinessLogicProtocol &rule,
                                                        const char *operation) const
{
    const quint64 interval = recurrenceInterval;
    const qsizetype n = nthWeekDaysOfTheMonth.size();
    QList<int> nthDays;
    for (const KMDEditorNthWeekDay &entry : nthWeekDaysOfTheMonth)
        nthDays << entry.dayOfTheWeek;
    // The setters take one week number for all the weekdays, so the first entry's stands for the
    // whole set. Entries with weekdays 2 and 4, both in week 1, give the days {2, 4} and week 1.
    const qint64 week = n > 0 ? nthWeekDaysOfTheMonth.first().weekNumber : 0;
    switch (recurrenceType) {
    case 0:
        setters.setDailyRecurrenceWithIntervalEnd(interval, recurrenceEnd);
        // A daily rule has no use for the first day of the week, so it returns before that is set.
        // recurrenceHasSamePatternAsRule allows for this.
        return true;
    case 1:
        // An empty list of weekdays falls back to the plain weekly rule, so the setter for
        // weekdays never gets an empty list.
        if (present(recurrenceDaysOfTheWeek))
            setters.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(interval, recurrenceDaysOfTheWeek, recurrenceEnd);
        else
            setters.setWeeklyRecurrenceWithIntervalEnd(interval, recurrenceEnd);
        break;
    case 2:
        // Numbered weekdays take precedence over days of the month: with one entry and the days
        // {15} both present, only the entry is used. Two or more need the setter that takes a
        // list, and a single one has its own.
        if (n >= 2)
            setters.setMonthlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthEnd(interval, nthDays, week,
                                                                                          recurrenceEnd);
        else if (n == 1)
            setters.setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(interval, quint64(nthDays.first()),
                                                                                         week, recurrenceEnd);
        else if (present(recurrenceDaysOfTheMonth))
            setters.setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(interval, recurrenceDaysOfTheMonth, recurrenceEnd);
        else
            setters.setMonthlyRecurrenceWithIntervalEnd(interval, recurrenceEnd);
        break;
    case 3:
        // The months go along with numbered weekdays even when they are absent or empty. Only the
        // branch for months alone needs them to be present.
        if (n >= 2)
            setters.setYearlyRecurrenceWithIntervalForDaysOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                interval, nthDays, week, recurrenceMonthsOfTheYear, recurrenceEnd);
        else if (n == 1)
            setters.setYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                interval, quint64(nthDays.first()), week, recurrenceMonthsOfTheYear, recurrenceEnd);
        else if (present(recurrenceMonthsOfTheYear))
            setters.setYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(interval, recurrenceMonthsOfTheYear, recurrenceEnd);
        else
            setters.setYearlyRecurrenceWithIntervalEnd(interval, recurrenceEnd);
        break;
    default:
        KM_LOG_ERROR(QStringLiteral("Invalid rule type passed to %1: <%2>")
                         .arg(QString::fromLatin1(operation))
                         .arg(qulonglong(recurrenceType)));
        return false;
    }
    rule.setFdow(recurrenceFirstDayOfTheWeek);
    return true;
}

ObjectRef<KMCalRecurrenceRule> KMDCalendarItemEditorValues::generateRecurrenceRuleUsingStore(KMCalCalendarStore *store) const
{
    if (!hasRecurrence || !store)
        return nullptr;
    // The type is checked before anything is inserted, so a bad one leaves no half-filled rule in
    // the store's context. The run on the scratch rule is there only to log the error.
    if (recurrenceType < 0 || recurrenceType > 3) {
        KMCalInMemoryRecurrenceRule scratch;
        applyRecurrenceToRule(scratch, scratch, "_generateRecurrenceRuleBasedOnEditorPropertiesUsingStore:");
        return nullptr;
    }
    ObjectRef<KMCalRecurrenceRule> rule =
        store->managedObjectContext()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    if (rule)
        applyRecurrenceToRule(*rule, *rule, "_generateRecurrenceRuleBasedOnEditorPropertiesUsingStore:");
    return rule;
}

// Moves the recurrence along when the start of an existing item goes to another day. New items,
// and dates that are not valid, leave the fields as they are.
void KMDCalendarItemEditorValues::updateRecurrenceToMatchNewDate(const QDateTime &newStart, const QDateTime &originalStart)
{
    if (!hasRecurrence || isNewItem || !newStart.isValid() || !originalStart.isValid())
        return;
    // Days are compared in local time. Moving from 09:00 to 15:00 on one day changes nothing,
    // while moving from 23:30 to 00:30 the next day goes on to adjust the rule.
    if (originalStart.toLocalTime().date() == newStart.toLocalTime().date())
        return;
    // The shift is worked out on an in-memory rule, so no stored rule changes before the item is
    // saved.
    KMCalInMemoryRecurrenceRule scratch;
    if (!applyRecurrenceToRule(scratch, scratch, "_updateEditorRecurrenceRuleToMatchNewDate:changingFromOriginalDate:"))
        return;
    scratch.updateRuleFromOriginalTimeChangingTo(km::Date::fromQDateTime(originalStart).seconds(),
                                                 km::Date::fromQDateTime(newStart).seconds());
    // This writes the fields directly and emits nothing, so whoever shows them has to be told
    // separately.
    setupRecurrenceFieldsUsingRecurrenceRule(scratch);
}

// A missing rule matches only an editor without recurrence. The end is not part of the pattern, so
// rules that differ only in their end count as the same.
bool KMDCalendarItemEditorValues::recurrenceHasSamePatternAsRule(const RecurrenceRuleReadOnlyPropertiesProcotol *rule) const
{
    if (!rule)
        return !hasRecurrence;
    if (!hasRecurrence)
        return false;
    if (rule->recurrenceType() != recurrenceType || rule->interval() != qint64(recurrenceInterval))
        return false;
    // The first day of the week counts only when weekdays are in use. A daily rule never has it
    // written, so comparing it there could report a difference the user didn't make.
    if ((recurrenceDaysOfTheWeek || !nthWeekDaysOfTheMonth.isEmpty()) && rule->fdow() != recurrenceFirstDayOfTheWeek)
        return false;
    if (!sameList(rule->daysOfTheMonth(), recurrenceDaysOfTheMonth) || !sameList(rule->daysOfTheWeek(), recurrenceDaysOfTheWeek)
        || !sameList(rule->monthsOfTheYear(), recurrenceMonthsOfTheYear))
        return false;
    const QList<KMCalNthWeekDayRef> records = liveEntries(rule->nthWeekDaysOfTheMonth());
    if (records.isEmpty() && nthWeekDaysOfTheMonth.isEmpty())
        return true;
    if (records.size() != nthWeekDaysOfTheMonth.size())
        return false;
    // The order of the entries doesn't matter, but weekday and week number must both agree:
    // weekday 2 in week 1 does not match weekday 2 in week 2.
    for (const KMDEditorNthWeekDay &entry : nthWeekDaysOfTheMonth) {
        const bool found = std::any_of(records.begin(), records.end(), [&](const KMCalNthWeekDayRef &r) {
            return r->dow() == entry.dayOfTheWeek && r->weekNum() == entry.weekNumber;
        });
        if (!found)
            return false;
    }
    return true;
}

// Each call inserts new alarms, so it belongs only where the result is stored. An alarm that can't
// be inserted is left out, and without a store the list is empty.
QList<ObjectRef<>> KMDCalendarItemEditorValues::generateAlarmsUsingStore(KMCalCalendarStore *store) const
{
    QList<ObjectRef<>> out;
    if (!store)
        return out;
    for (const QVariant &value : alarms) {
        const QVariantMap alarm = value.toMap();
        ObjectRef<KMCalAlarm> made = store->managedObjectContext()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        if (!made)
            continue;
        // An absolute date takes precedence over a relative trigger. An entry with neither becomes
        // a relative alarm with trigger 0.
        if (alarm.contains(QStringLiteral("absoluteTriggerDate")))
            made->setAbsoluteTriggerDate(km::Date::fromQDateTime(alarm.value(QStringLiteral("absoluteTriggerDate")).toDateTime()));
        else
            made->setRelativeTrigger(alarm.value(QStringLiteral("relativeTrigger")).toDouble());
        out << ObjectRef<>(made);
    }
    return out;
}

bool KMDCalendarItemEditorValues::alarmsAreSameAsCalendarItemAlarms(const QList<ManagedObject *> &itemAlarms) const
{
    if (itemAlarms.size() != alarms.size())
        return false;
    // Each editor alarm can answer for one stored alarm only. With -900 stored twice and the
    // editor holding -900 and -300, the second -900 finds its match already claimed and the result
    // is false.
    QList<bool> claimed(alarms.size(), false);
    for (ManagedObject *object : itemAlarms) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(object);
        if (!alarm)
            return false;
        bool found = false;
        for (qsizetype i = 0; i < alarms.size() && !found; ++i) {
            if (claimed[i])
                continue;
            const QVariantMap editor = alarms[i].toMap();
            if (alarm->usesRelativeTrigger()) {
                // An entry that also has an absolute date is no match, because
                // generateAlarmsUsingStore would make an absolute alarm of it.
                const QVariant trigger = editor.value(QStringLiteral("relativeTrigger"));
                found = !editor.contains(QStringLiteral("absoluteTriggerDate")) && trigger.isValid()
                        && trigger.toDouble() == alarm->relativeTrigger().value_or(0.0);
            } else {
                // An entry with only a relative trigger yields an invalid date here and so never
                // matches an absolute alarm.
                const QDateTime date = editor.value(QStringLiteral("absoluteTriggerDate")).toDateTime();
                found = date.isValid()
                        && km::Date::fromQDateTime(date).seconds() == alarm->absoluteTriggerDate()->seconds();
            }
            if (found)
                claimed[i] = true;
        }
        if (!found)
            return false;
    }
    return true;
}

// Entries that lead to no tag are left out without an error, so the result can be shorter than the
// editor's list.
QList<KMTag *> KMDCalendarItemEditorValues::tagSetFetchUsingStore(KMCalCalendarStore *store) const
{
    QList<KMTag *> out;
    if (!store)
        return out;
    for (const QVariant &value : tags) {
        const QVariantMap tag = value.toMap();
        const QString identifier = tag.value(QStringLiteral("almanderID")).toString();
        const QString title = tag.value(QStringLiteral("title")).toString();
        KMTag *resolved = nullptr;
        // The title is used only when there is no identifier. With an identifier present, the
        // title plays no part, even if the identifier is malformed or finds nothing.
        if (identifier.isEmpty() && !title.isEmpty())
            resolved = KMTag::tagNamed(title, true, store);
        else if (AlmanderID::isValidAlmanderIDString(identifier))
            resolved = dynamic_cast<KMTag *>(
                KMCalCalendarStoreLookups::fetchObjectWithID(store, AlmanderID::AlmanderIDFromString(identifier)));
        // A bare title can lead to a tag that is already listed by its identifier, and the tag
        // must then appear only once.
        if (resolved && !out.contains(resolved))
            out << resolved;
    }
    return out;
}

bool KMDCalendarItemEditorValues::tagsAreSameAsCalendarItemTags(const QList<ManagedObject *> &itemTags) const
{
    // Repeated tags on the item count once: the item tags A, A and B match an editor list with A
    // and B.
    const QSet<ManagedObject *> unique(itemTags.begin(), itemTags.end());
    if (unique.size() != tags.size())
        return false;
    QList<bool> claimed(tags.size(), false);
    for (ManagedObject *tag : unique) {
        const QString identifier = AlmanderID::AlmanderIDFromObject(tag).stringValue();
        bool found = false;
        for (qsizetype i = 0; i < tags.size() && !found; ++i) {
            // An entry with only a title has no identifier and never matches. A newly typed tag
            // therefore makes the lists differ, which is what gets it stored.
            const QString editorID = tags[i].toMap().value(QStringLiteral("almanderID")).toString();
            if (!claimed[i] && !editorID.isEmpty() && editorID == identifier)
                claimed[i] = found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

// Without notes info the result is empty plain text. The kept HTML is cleared first, so that of an
// item read earlier can't be given out for this one.
void KMDCalendarItemEditorValues::readNotesWithNotesInfo(const NotesContainer *info)
{
    m_unconvertedHTML.clear();
    notesAreRichText = info && info->isHTML();
    const QString stored = info ? info->value(u"notes").toString() : QString();
    if (!notesAreRichText) {
        notes = QTextDocumentFragment::fromPlainText(stored);
        return;
    }
    if (IEditorNotesHTMLConverter *converter = IEditorNotesHTMLConverter::registered()) {
        notes = converter->attributedStringForHTML(stored);
        return;
    }
    // Without a converter the text is shown and the HTML kept until the notes are edited.
    notes = QTextDocumentFragment::fromHtml(stored);
    // The text above is assigned directly because setNotes would clear this copy. While it is
    // kept, rawNotesString returns the stored HTML unchanged, so opening an item and saving it
    // doesn't count as an edit.
    m_unconvertedHTML = stored;
}

// New text makes the kept HTML out of date. Edits have to come through here, since after a direct
// assignment to notes rawNotesString would still return the old HTML.
void KMDCalendarItemEditorValues::setNotes(const QTextDocumentFragment &text)
{
    notes = text;
    m_unconvertedHTML.clear();
}

QString KMDCalendarItemEditorValues::rawNotesString() const
{
    QString text;
    if (notesAreRichText) {
        // The kept HTML comes first, as it is exactly what was stored, while writing the fragment
        // out with toHtml would produce different markup for the same text.
        if (!m_unconvertedHTML.isEmpty())
            text = m_unconvertedHTML;
        else if (IEditorNotesHTMLConverter *converter = IEditorNotesHTMLConverter::registered())
            text = converter->htmlFragment(notes);
        else
            text = notes.toHtml();
    } else {
        text = notes.toPlainText();
    }
    // Empty notes are given as a null string, whichever branch produced them.
    return text.isEmpty() ? QString() : text;
}

// A missing or invalid date can't make the range wrong, so an item with just one of the two
// passes. Equal dates pass too: 10:00 to 10:00 is valid, 10:00 to 09:59 is not.
bool KMDCalendarItemEditorValues::isDateRangeValid() const
{
    if (!startDate.isValid() || !endDate.isValid())
        return true;
    return !(startDate > endDate);
}
