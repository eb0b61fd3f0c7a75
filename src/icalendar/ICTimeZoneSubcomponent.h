// One STANDARD or DAYLIGHT observance of a VTIMEZONE.
#pragma once

#include "icalendar/ICComment.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICRecurrenceDate.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICTimeZoneName.h"
#include "icalendar/ICTimeZoneOffsetFrom.h"
#include "icalendar/ICTimeZoneOffsetTo.h"

#include <optional>

// The setters store the shared pointers as given, so an object handed in stays shared with whoever
// else holds it. They check no value and touch no other field. ICTimeZone caches the zone it works
// out from its observances and clears that cache in its non-const list accessors, not through
// these setters.
class ICTimeZoneSubcomponent : public ICObject {
public:
    static std::shared_ptr<ICTimeZoneSubcomponent> standard();
    static std::shared_ptr<ICTimeZoneSubcomponent> daylight();
    // STANDARD, TZNAME "UTC", offsets 0, onset 1970-01-01 00:00:00 written as local time.
    static std::shared_ptr<ICTimeZoneSubcomponent> utc1970Standard();
    static std::shared_ptr<ICTimeZoneSubcomponent> timeZoneSubcomponentWithComponent(icalcomponent *c);

    ic::ComponentPtr newIcalcomponent() const;
    QString description() const;

    bool isStandardTime() const { return m_isStandardTime; }
    // Changes only the kind, STANDARD or DAYLIGHT; the offsets and the name stay as they are and
    // have to be set to match.
    void setIsStandardTime(bool s) { m_isStandardTime = s; }
    const ICDatePtr &dateStart() const { return m_dateStart; }
    void setDateStart(const ICDatePtr &d) { m_dateStart = d; }
    const ICTimeZoneOffsetFromPtr &timeZoneOffsetFrom() const { return m_from; }
    void setTimeZoneOffsetFrom(const ICTimeZoneOffsetFromPtr &f) { m_from = f; }
    const ICTimeZoneOffsetToPtr &timeZoneOffsetTo() const { return m_to; }
    void setTimeZoneOffsetTo(const ICTimeZoneOffsetToPtr &t) { m_to = t; }
    const ICRecurrenceRulePtr &recurrenceRule() const { return m_rule; }
    void setRecurrenceRule(const ICRecurrenceRulePtr &r) { m_rule = r; }
    // Unset (nullopt) when no RDATE was read or set.
    const std::optional<QList<ICRecurrenceDatePtr>> &recurrenceDates() const { return m_rdates; }
    // On writing, nullopt and an empty list come to the same: no RDATE.
    void setRecurrenceDates(const std::optional<QList<ICRecurrenceDatePtr>> &l) { m_rdates = l; }
    const ICTimeZoneNamePtr &timeZoneName() const { return m_name; }
    void setTimeZoneName(const ICTimeZoneNamePtr &n) { m_name = n; }
    const ICCommentPtr &comment() const { return m_comment; }
    void setComment(const ICCommentPtr &c) { m_comment = c; }

private:
    // Picks the component kind on writing.
    bool m_isStandardTime = true;
    ICDatePtr m_dateStart;
    ICTimeZoneOffsetFromPtr m_from;
    ICTimeZoneOffsetToPtr m_to;
    // Repeats the onset given by m_dateStart. With neither a rule nor RDATEs the observance has
    // that single onset.
    ICRecurrenceRulePtr m_rule;
    std::optional<QList<ICRecurrenceDatePtr>> m_rdates;
    ICTimeZoneNamePtr m_name;
    ICCommentPtr m_comment;
};

using ICTimeZoneSubcomponentPtr = std::shared_ptr<ICTimeZoneSubcomponent>;
