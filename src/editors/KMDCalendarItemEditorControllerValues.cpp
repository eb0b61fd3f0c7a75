// The item editors' values as properties: each setter changes the working copy and tells its
// observers (the panes' bindings); the recurrence lists in the form the panes bind.
#include "editors/KMDCalendarItemEditorController.h"

#include <QTextDocumentFragment>

namespace {

// An absent list becomes an invalid QVariant and an empty one an empty list. The two must stay
// apart, because sameList treats them as different when the rule is compared.
QVariant listOf(const KMCalNumberList &numbers)
{
    if (!numbers)
        return {};
    QVariantList out;
    for (int n : *numbers)
        out << n;
    return out;
}

// The reverse of listOf: an invalid or null value gives an absent list, an empty list stays empty.
// An entry that can't be read as a number becomes 0.
KMCalNumberList numbersOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QList<int> out;
    for (const QVariant &n : v.toList())
        out << n.toInt();
    return out;
}

} // namespace

void KMDCalendarItemEditorController::setItemTitle(const QString &title)
{
    // The field is touched only when its text differs. Setting a line edit's text moves the cursor
    // to the end, which would disturb someone typing when the edit itself leads to this setter.
    if (m_titleField && m_titleField->text() != title)
        m_titleField->setText(title);
    change(m_itemTitle, title, &KMDCalendarItemEditorController::itemTitleChanged);
}

void KMDCalendarItemEditorController::setTitleColor(const QColor &color)
{
    change(m_titleColor, color, &KMDCalendarItemEditorController::titleColorChanged);
}
void KMDCalendarItemEditorController::setIcon(const QString &icon)
{
    change(m_icon, icon, &KMDCalendarItemEditorController::iconChanged);
}
void KMDCalendarItemEditorController::setItemColor(const QColor &color)
{
    change(m_itemColor, color, &KMDCalendarItemEditorController::itemColorChanged);
}
// The start and end setters accept any order, so a range may be wrong for a while during editing.
// isDateRangeValid is the test for that.
void KMDCalendarItemEditorController::setStartDate(const QDateTime &date)
{
    change(m_values.startDate, date, &KMDCalendarItemEditorController::startDateChanged);
}
void KMDCalendarItemEditorController::setEndDate(const QDateTime &date)
{
    change(m_values.endDate, date, &KMDCalendarItemEditorController::endDateChanged);
}
void KMDCalendarItemEditorController::setIsAllDay(bool allDay)
{
    change(m_isAllDay, allDay, &KMDCalendarItemEditorController::isAllDayChanged);
}
void KMDCalendarItemEditorController::setURL(const QString &url)
{
    change(m_URL, url, &KMDCalendarItemEditorController::URLChanged);
}
// Fragments are compared by their HTML. The early return matters beyond the signal:
// m_values.setNotes drops the stored HTML kept for notes that could not be converted, so setting
// unchanged notes must not reach it.
void KMDCalendarItemEditorController::setNotes(const QTextDocumentFragment &notes)
{
    if (notes.toHtml() == m_values.notes.toHtml())
        return;
    m_values.setNotes(notes);
    emit notesChanged();
}
// Only the flag changes and the text stays as it is. rawNotesString uses the flag to decide in
// which form the notes are given out.
void KMDCalendarItemEditorController::setNotesAreRichText(bool rich)
{
    change(m_values.notesAreRichText, rich, &KMDCalendarItemEditorController::notesAreRichTextChanged);
}
// Each entry is a map with an "almanderID", or with only a "title" for a tag not yet found in the
// store.
void KMDCalendarItemEditorController::setTags(const QVariantList &tags)
{
    change(m_values.tags, tags, &KMDCalendarItemEditorController::tagsChanged);
}
// Each entry is a map holding either "absoluteTriggerDate" or "relativeTrigger". If both are
// there, the date wins when the alarms are generated.
void KMDCalendarItemEditorController::setAlarms(const QVariantList &alarms)
{
    change(m_values.alarms, alarms, &KMDCalendarItemEditorController::alarmsChanged);
}
void KMDCalendarItemEditorController::setBusyStatus(int status)
{
    change(m_busyStatus, status, &KMDCalendarItemEditorController::busyStatusChanged);
}
void KMDCalendarItemEditorController::setSensitivity(int sensitivity)
{
    change(m_sensitivity, sensitivity, &KMDCalendarItemEditorController::sensitivityChanged);
}
void KMDCalendarItemEditorController::setHasRecurrence(bool has)
{
    change(m_values.hasRecurrence, has, &KMDCalendarItemEditorController::hasRecurrenceChanged);
}
void KMDCalendarItemEditorController::setRecurrenceReferenceTime(double t)
{
    change(m_recurrenceReferenceTime, t, &KMDCalendarItemEditorController::recurrenceReferenceTimeChanged);
}
// Any number is accepted here. The types that can be turned into a rule are 0 to 3, and
// applyRecurrenceToRule refuses the rest.
void KMDCalendarItemEditorController::setRecurrenceType(int type)
{
    change(m_values.recurrenceType, qint64(type), &KMDCalendarItemEditorController::recurrenceTypeChanged);
}
void KMDCalendarItemEditorController::setRecurrenceInterval(int interval)
{
    // Negative values are raised to 0 before the cast, since -1 as a quint32 would be an interval
    // of 4294967295.
    change(m_values.recurrenceInterval, quint32(std::max(interval, 0)),
           &KMDCalendarItemEditorController::recurrenceIntervalChanged);
}

QVariant KMDCalendarItemEditorController::recurrenceEnd() const
{
    return m_values.recurrenceEnd ? QVariant::fromValue(*m_values.recurrenceEnd) : QVariant();
}
// A value that is invalid, null or of another type clears the end.
void KMDCalendarItemEditorController::setRecurrenceEnd(const QVariant &end)
{
    std::optional<KMCalRecurrenceEnd> value;
    if (end.canConvert<KMCalRecurrenceEnd>() && end.isValid() && !end.isNull())
        value = end.value<KMCalRecurrenceEnd>();
    // The first half makes sure that both ends are present or both absent, so the second half can
    // read the stored end without a further check.
    const bool same = (value.has_value() == m_values.recurrenceEnd.has_value()) &&
                      (!value || value->isEqualToRecurrenceEnd(*m_values.recurrenceEnd));
    if (same)
        return;
    m_values.recurrenceEnd = value;
    emit recurrenceEndChanged();
}

QVariant KMDCalendarItemEditorController::recurrenceDaysOfTheWeek() const { return listOf(m_values.recurrenceDaysOfTheWeek); }
// An invalid value removes the list, while an empty list is kept as a present but empty one. The
// same holds for the days of the month and the months of the year.
void KMDCalendarItemEditorController::setRecurrenceDaysOfTheWeek(const QVariant &days)
{
    change(m_values.recurrenceDaysOfTheWeek, numbersOf(days), &KMDCalendarItemEditorController::recurrenceDaysOfTheWeekChanged);
}
QVariant KMDCalendarItemEditorController::recurrenceDaysOfTheMonth() const { return listOf(m_values.recurrenceDaysOfTheMonth); }
void KMDCalendarItemEditorController::setRecurrenceDaysOfTheMonth(const QVariant &days)
{
    change(m_values.recurrenceDaysOfTheMonth, numbersOf(days), &KMDCalendarItemEditorController::recurrenceDaysOfTheMonthChanged);
}
QVariant KMDCalendarItemEditorController::recurrenceMonthsOfTheYear() const { return listOf(m_values.recurrenceMonthsOfTheYear); }
void KMDCalendarItemEditorController::setRecurrenceMonthsOfTheYear(const QVariant &months)
{
    change(m_values.recurrenceMonthsOfTheYear, numbersOf(months), &KMDCalendarItemEditorController::recurrenceMonthsOfTheYearChanged);
}

// No entries are given as an invalid QVariant, so the panes get the same "no value" as for an
// absent number list.
QVariant KMDCalendarItemEditorController::nthWeekDaysOfTheMonth() const
{
    if (m_values.nthWeekDaysOfTheMonth.isEmpty())
        return {};
    QVariantList out;
    for (const KMDEditorNthWeekDay &d : m_values.nthWeekDaysOfTheMonth)
        out << QVariantMap{{QStringLiteral("dayOfTheWeek"), d.dayOfTheWeek}, {QStringLiteral("weekNumber"), d.weekNumber}};
    return out;
}
void KMDCalendarItemEditorController::setNthWeekDaysOfTheMonth(const QVariant &days)
{
    // An invalid value converts to an empty list and so clears the entries. A key missing from a
    // map is read as 0.
    QList<KMDEditorNthWeekDay> value;
    for (const QVariant &v : days.toList()) {
        const QVariantMap m = v.toMap();
        value << KMDEditorNthWeekDay{m.value(QStringLiteral("dayOfTheWeek")).toInt(),
                                     m.value(QStringLiteral("weekNumber")).toInt()};
    }
    change(m_values.nthWeekDaysOfTheMonth, value, &KMDCalendarItemEditorController::nthWeekDaysOfTheMonthChanged);
}
