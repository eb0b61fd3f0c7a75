/*
 * Reads and writes the properties that calendar items share. Reading passes each property through
 * one switch that sets a single field or appends to a list, and finishReading() then supplies a
 * UID if none was read. Writing has one source, the subclass's write(), run against a tree writer
 * for a libical component or a text writer for plain text, so a change there reaches both outputs.
 * timeZoneList must be filled before DTSTART is read, because the zone of that date is resolved
 * against the list.
 */
#include "icalendar/ICComponentCommon.h"

#include "icalendar/ICAttachmentReader.h"
#include "icalendar/ICItemTextWriter.h"
#include "icalendar/ICItemTreeWriter.h"
#include "icalendar/NSDateLibical.h"

ICComponentCommon::ICComponentCommon() : uniqueIdentifier(ICUID::uid()) {}

ic::ComponentPtr ICComponentCommon::newIcalcomponent() const
{
    ic::ItemTreeWriter w(componentKind());
    write(w);
    return w.take();
}

void ICComponentCommon::appendText(QByteArray &out) const
{
    ic::ItemTextWriter w(out, componentKind());
    write(w);
    w.finish();
}

QByteArray ICComponentCommon::iCalStringAsChar() const
{
    // Takes the route through a libical tree, unlike appendText(); c owns the component and frees
    // it after the text has been taken.
    ic::ComponentPtr c = newIcalcomponent();
    return ic::componentText(c.get());
}

ICDatePtr ICComponentCommon::zonedDate(ICDatePtr date) const
{
    // Changes the date in place and hands the same pointer back; a null date passes through
    // untouched.
    if (date)
        ICTimeZone::setTimeZoneWithList(*date, &timeZoneList);
    return date;
}

bool ICComponentCommon::assignCommonProperty(icalproperty *p)
{
    // A single-valued kind overwrites its field, so of two SUMMARY lines the last one wins, while
    // list kinds append in reading order. True means the kind was recognised, even where its
    // reader gave nothing to store.
    switch (icalproperty_isa(p)) {
    case ICAL_CLASS_PROPERTY: classification = ICClassification::classWithProperty(p); return true;
    case ICAL_CREATED_PROPERTY: dateCreated = ICDate::dateWithIcaltimetype(icalproperty_get_created(p)); return true;
    case ICAL_DESCRIPTION_PROPERTY: descriptioniCal = ICDescription::descriptionWithProperty(p); return true;
    case ICAL_DTSTART_PROPERTY: dateTimeStart = zonedDate(ICDate::dateWithDateStartProperty(p)); return true;
    case ICAL_LASTMODIFIED_PROPERTY: dateTimeLastModified = ICDate::dateWithIcaltimetype(icalproperty_get_lastmodified(p)); return true;
    case ICAL_ORGANIZER_PROPERTY: organizer = ICOrganizer::organizerWithProperty(p); return true;
    case ICAL_DTSTAMP_PROPERTY: dateTimeStamp = ICDate::dateWithIcaltimetype(icalproperty_get_dtstamp(p)); return true;
    case ICAL_SEQUENCE_PROPERTY: sequenceNumber = ICSequenceNumber::sequenceNumberWithProperty(p); return true;
    case ICAL_STATUS_PROPERTY: status = ICStatus::statusWithProperty(p); return true;
    case ICAL_SUMMARY_PROPERTY: summary = ICSummary::summaryWithProperty(p); return true;
    case ICAL_UID_PROPERTY: uniqueIdentifier = ICUID::uidWithProperty(p); return true;
    case ICAL_URL_PROPERTY: url = ICURL::urlWithProperty(p); return true;
    case ICAL_RECURRENCEID_PROPERTY: recurrenceID = ICRecurrenceID::recurrenceIDWithProperty(p); return true;
    case ICAL_ATTACH_PROPERTY:
        if (auto a = attachmentWithProperty(p))
            attachments.append(a);
        return true;
    case ICAL_ATTENDEE_PROPERTY: attendees.append(ICAttendee::attendeeWithProperty(p)); return true;
    case ICAL_CATEGORIES_PROPERTY: categories.append(ICCategories::categoriesWithProperty(p)); return true;
    case ICAL_COMMENT_PROPERTY: comments.append(ICComment::commentWithProperty(p)); return true;
    case ICAL_CONTACT_PROPERTY: contacts.append(ICContact::contactWithProperty(p)); return true;
    case ICAL_EXDATE_PROPERTY: exceptionDates.append(ICExceptionDate::exceptionDatesWithProperty(p)); return true;
    case ICAL_EXRULE_PROPERTY:
        if (auto r = ICExceptionRule::exceptionRuleWithProperty(p))
            exceptionRules.append(r);
        return true;
    case ICAL_RELATEDTO_PROPERTY:
        if (auto r = ICRelatedTo::relatedToWithProperty(p))
            relatedTo.append(r);
        return true;
    case ICAL_RDATE_PROPERTY: recurrenceDates.append(ICRecurrenceDate::recurrenceDatesWithProperty(p)); return true;
    case ICAL_RRULE_PROPERTY:
        if (auto r = ICRecurrenceRule::ruleWithProperty(p))
            recurrenceRules.append(r);
        return true;
    case ICAL_X_PROPERTY:
        if (auto x = ICXProperty::xPropertyWithProperty(p))
            xProperties.append(x);
        return true;
    // Parse errors reach this switch as properties of their own; they are reported and count as
    // handled, so callers don't also treat them as unknown.
    case ICAL_XLICERROR_PROPERTY: ic::reportParseError(p); return true;
    default: return false;
    }
}

void ICComponentCommon::processCommonProperties(icalcomponent *c)
{
    for (icalproperty *p : ic::properties(c))
        if (!assignCommonProperty(p))
            ic::log(QStringLiteral("[ICComponentCommon].-[ICComponentCommon processCommonProperties:]: unknown property encountered!"));
}

void ICComponentCommon::finishReading()
{
    if (!uniqueIdentifier)
        uniqueIdentifier = ICUID::uid();
}

void ICComponentCommon::fillDateTimeStamp()
{
    auto *self = const_cast<ICComponentCommon *>(this);
    // An existing stamp is kept, so writing the same item again does not change it.
    if (self->dateTimeStamp)
        return;
    self->dateTimeStamp = dateCreated ? dateCreated : dateTimeLastModified ? dateTimeLastModified : ICDate::dateWithUTCDate(km::Date::now());
}

std::optional<ICRecurrenceRule> ICComponentCommon::adjustedRule(const ICRecurrenceRule &rule) const
{
    // Without an UNTIL, or without a start to compare it with, there is nothing to convert.
    if (!rule.repeatUntilDate() || !dateTimeStart)
        return std::nullopt;
    // Work on a copy: the caller's rule keeps the UNTIL it was read with.
    ICRecurrenceRule copy(rule);
    const ICDate &until = *rule.repeatUntilDate();
    if (dateTimeStart->isDateOnly()) {
        if (!until.isDateOnly()) {
            // The day of UNTIL in the start's zone (UTC values are read as instants).
            const QTimeZone zone = dateTimeStart->timeZone().isValid() ? dateTimeStart->timeZone() : ic::defaultTimeZone();
            ICDate u(until);
            // A floating UNTIL is taken to be in the start's zone already, so finding its day
            // below does not shift it.
            if (!u.isUTC() && !u.timeZone().isValid())
                u.setTimeZone(zone);
            // The zone decides the day: UNTIL=20240110T230000Z with a start in Berlin is midnight
            // there, so it becomes 20240111.
            copy.setRepeatUntilDate(std::make_shared<ICDate>(icalTimeWithTimeZone(u.date(), zone, true)));
            return copy;
        }
    } else if (dateTimeStart->isUTC() || dateTimeStart->timeZone().isValid() || !dateTimeStart->timeZoneID().isNull()) {
        if (!until.isUTC()) {
            ICDate u(until);
            // A date-only UNTIL becomes the last second of its day, so occurrences on that day
            // still count. With a New York start, 20240110 becomes 20240110T235959 local time and
            // is written as 20240111T045959Z.
            if (u.isDateOnly())
                u.setDateOnly(false), u.setDateTime([&] {
                    ICTimeValue v = u.dateTime();
                    v.hour = 23, v.minute = 59, v.second = 59;
                    return v;
                }());
            // An UNTIL with a zone of its own keeps it; only one without borrows the start's.
            if (!u.timeZone().isValid())
                u.setTimeZone(dateTimeStart->timeZone());
            copy.setRepeatUntilDate(ICDate::dateWithUTCDate(u.date()));
            return copy;
        }
    }
    // Reached when UNTIL already has the fitting form, or when the start is floating and so
    // matches neither branch.
    return std::nullopt;
}

void ICComponentCommon::writeLists(ic::ItemWriter &w, const std::function<void()> &between) const
{
    w.addAll(attachments);
    w.addAll(attendees);
    w.addAll(categories);
    w.addAll(comments);
    w.addAll(contacts);
    w.addAll(exceptionDates);
    w.addAll(exceptionRules);
    if (between)
        between();
    w.addAll(recurrenceDates);
    w.addAll(relatedTo);
    for (const auto &o : recurrenceRules) {
        if (!o)
            continue;
        // The adjusted rule lives only for this write; the list still holds the rule as it was
        // read.
        if (const std::optional<ICRecurrenceRule> adjusted = adjustedRule(*o))
            w.property(*adjusted);
        else
            w.property(*o);
    }
    w.addAll(xProperties);
    w.addAll(unknownProperties);
}

void ICComponentCommon::keepUnhandledProperty(icalproperty *p, const QString &text)
{
    ic::log(text);
    ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
    if (auto u = ICUnknownProperty::unknownPropertyWithProperty(p))
        unknownProperties.append(u);
}
