// What VEVENT, VTODO and VJOURNAL share: the common properties, their reading and writing rules.
#pragma once

#include "icalendar/ICAttachment.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICCategories.h"
#include "icalendar/ICClassification.h"
#include "icalendar/ICComment.h"
#include "icalendar/ICContact.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICExceptionRule.h"
#include "icalendar/ICItemWriter.h"
#include "icalendar/ICOrganizer.h"
#include "icalendar/ICRecurrenceDate.h"
#include "icalendar/ICRecurrenceID.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICRelatedTo.h"
#include "icalendar/ICSequenceNumber.h"
#include "icalendar/ICStatus.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICTimeZone.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICURL.h"
#include "icalendar/ICUnknownProperty.h"
#include "icalendar/ICXProperty.h"

class ICComponentCommon : public ICObject {
public:
    // A fresh UID; every list present and empty (exception rules included).
    ICComponentCommon();

    // The item as a new libical component, and its text appended to out: both from write().
    ic::ComponentPtr newIcalcomponent() const;
    void appendText(QByteArray &out) const;
    QByteArray iCalStringAsChar() const override;

    // Reads p when it is a common kind; false for any other kind.
    bool assignCommonProperty(icalproperty *p);
    // Reads every property of c by the common table, logging other kinds.
    void processCommonProperties(icalcomponent *c);

    ICClassificationPtr classification;
    ICDatePtr dateCreated;
    ICDescriptionPtr descriptioniCal;
    ICDatePtr dateTimeStart;
    ICDatePtr dateTimeLastModified;
    ICOrganizerPtr organizer;
    ICDatePtr dateTimeStamp;
    ICSequenceNumberPtr sequenceNumber;
    ICStatusPtr status;
    ICSummaryPtr summary;
    ICUIDPtr uniqueIdentifier;
    ICURLPtr url;
    ICRecurrenceIDPtr recurrenceID;
    QList<ICAttachmentPtr> attachments;
    QList<ICAttendeePtr> attendees;
    QList<ICCategoriesPtr> categories;
    QList<ICCommentPtr> comments;
    QList<ICContactPtr> contacts;
    QList<ICExceptionDatePtr> exceptionDates;
    QList<ICExceptionRulePtr> exceptionRules;
    QList<ICRecurrenceDatePtr> recurrenceDates;
    QList<ICRecurrenceRulePtr> recurrenceRules;
    QList<ICRelatedToPtr> relatedTo;
    ICXPropertyList xProperties;
    // Properties no class of the model reads, written back as they were read.
    ICUnknownPropertyList unknownProperties;
    ICTimeZoneList timeZoneList;

protected:
    // Readers start without the fresh UID of the plain constructor and give one at the end only
    // when the text has none (the same result, without a UUID made and dropped per component).
    struct Reading {};
    explicit ICComponentCommon(Reading) {}
    void finishReading();
    // Logs p as not handled by this kind (text names the kind) and keeps it for writing back.
    void keepUnhandledProperty(icalproperty *p, const QString &text);
    // A date read from this component's text, with a TZID of the calendar's VTIMEZONEs resolved.
    ICDatePtr zonedDate(ICDatePtr date) const;

    // Fills a missing DTSTAMP from CREATED, LAST-MODIFIED or now (UTC).
    void fillDateTimeStamp();
    virtual icalcomponent_kind componentKind() const = 0;
    // The item's properties and sub-components, in the order they are written. Fills a missing
    // DTSTAMP first (so the item changes by that field only).
    virtual void write(ic::ItemWriter &w) const = 0;
    // The recurrence rule as written where its UNTIL must change to the form RFC 5545 requires
    // for this DTSTART (a DATE for a date-only start, UTC for a zoned or UTC start); nothing
    // where the rule is written as it stands.
    std::optional<ICRecurrenceRule> adjustedRule(const ICRecurrenceRule &rule) const;
    // Writes the lists in the common order: ATTACH, ATTENDEE, CATEGORIES, COMMENT, CONTACT,
    // EXDATE, EXRULE (then 'between' of the subclass), RDATE, RELATED-TO, RRULE, X-, then the
    // properties kept unread.
    void writeLists(ic::ItemWriter &w, const std::function<void()> &between = {}) const;
};
