// DATE and DATE-TIME values: the wall-clock fields as the text states them, a UTC flag of our own
// (libical 3 has none), the TZID read with the value and the platform zone it resolves to.
#pragma once

#include "icalendar/ICObject.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICTimeValue.h"

#include <QTimeZone>
#include <functional>

namespace ic {
class ContentLine;
}

class ICDate : public ICObject {
public:
    ICDate() = default;
    explicit ICDate(const ICTimeValue &t) : m_dateTime(t) {}
    explicit ICDate(const struct icaltimetype &t) : m_dateTime(ICTimeValue::fromIcal(t)) {}
    // The instant in zone (an invalid zone: floating UTC fields); a zone that stands for UTC gives
    // a UTC value.
    ICDate(km::Date date, const QTimeZone &zone, bool isDateOnly = false);

    static std::shared_ptr<ICDate> dateWithIcaltimetype(const struct icaltimetype &t);
    static std::shared_ptr<ICDate> dateWithUTCDate(km::Date date);
    static std::shared_ptr<ICDate> dateWithString(const QString &text);
    static std::shared_ptr<ICDate> dateWithUTF8String(const char *text);
    // The time with the property's TZID (property may be null) and the zone its name gives
    // (setTimeZoneFromID). A TZID that names a VTIMEZONE of the calendar is resolved by the reader,
    // which holds the calendar's zones (ICTimeZone::setTimeZoneWithList).
    static std::shared_ptr<ICDate> dateWithIcaltimetype(const struct icaltimetype &t, icalproperty *property);
    static std::shared_ptr<ICDate> dateWithDateStartProperty(icalproperty *p);
    static std::shared_ptr<ICDate> dateWithDateEndProperty(icalproperty *p);
    static std::shared_ptr<ICDate> dateWithDateDueProperty(icalproperty *p);
    static std::shared_ptr<ICDate> dateWithExceptionDateProperty(icalproperty *p);
    static std::shared_ptr<ICDate> dateWithRecurrenceIDProperty(icalproperty *p);

    static void handleParameters(icalproperty *p, ICDate &date);
    // Only while no zone is set: a UTC value gets the zone 0 seconds from GMT; otherwise the
    // platform zone that timeZoneID names, as a zone-database or a Windows zone name.
    void setTimeZoneFromID();

    const ICTimeValue &dateTime() const { return m_dateTime; }
    void setDateTime(const ICTimeValue &t) { m_dateTime = t; }
    struct icaltimetype icaltimetype() const { return m_dateTime.toIcal(); }

    // The instant: UTC values in UTC, others in their zone or (none) the default zone.
    km::Date date() const;
    double cfAbsoluteTime() const { return date().seconds(); }
    // The instant as libical computes it (floating fields taken as UTC).
    km::Date dateTimeInUTC() const;

    bool isUTC() const { return m_dateTime.is_utc != 0; }
    bool isDateOnly() const { return m_dateTime.is_date != 0; }
    bool isFloating() const { return !isUTC() && !m_timeZone.isValid() && m_timeZoneID.isNull(); }
    void setDateOnly(bool dateOnly);

    const QString &timeZoneID() const { return m_timeZoneID; }
    void setTimeZoneID(const QString &id) { m_timeZoneID = id; }
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &z) { m_timeZone = z; }

    bool isLessThan(const ICDate &other) const;
    bool isGreaterThan(const ICDate &other) const;

    // The properties a date is written as: the first three with their TZID, the others in UTC
    // (utcValue()).
    enum class Field { Start, End, Due, Completed, Created, LastModified, Stamp };
    ic::PropertyPtr newIcalproperty(Field field) const;
    // Appends the bytes libical writes for newIcalproperty(field), the TZID reported as used.
    void appendText(QByteArray &out, Field field) const;
    // Appends "NAME[;VALUE=DATE][;TZID=tzid]<parameters>:value" as libical writes a property of t
    // with those parameters, and reports tzid as used; false, out unchanged, where libical must
    // write it (a value out of range, a parameter it writes its own way).
    static bool appendDateLine(QByteArray &out, const char *name, const struct icaltimetype &t, const QString &tzid,
                               const std::function<bool(ic::ContentLine &)> &parameters = {});

    ic::PropertyPtr startTimeProperty() const;
    ic::PropertyPtr endTimeProperty() const;
    ic::PropertyPtr dueDateProperty() const;
    ic::PropertyPtr dateCompletedProperty() const;
    ic::PropertyPtr dateCreatedProperty() const;
    ic::PropertyPtr dateLastModifiedProperty() const;
    ic::PropertyPtr dateTimeStampProperty() const;
    void addParametersToProperty(icalproperty *p) const;
    // The TZID this value writes, or null.
    QString tzidToWrite() const;
    // The value as UTC fields when it is a zoned or floating date-time (date-only values and UTC
    // values unchanged): RFC 5545 wants CREATED, DTSTAMP, LAST-MODIFIED and COMPLETED in UTC.
    ICTimeValue utcValue() const;

    QString description() const;

private:
    ICTimeValue m_dateTime;
    QString m_timeZoneID;
    QTimeZone m_timeZone;
};

using ICDatePtr = std::shared_ptr<ICDate>;
