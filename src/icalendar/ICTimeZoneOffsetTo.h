// The TZOFFSETTO property: seconds east of UTC.
#pragma once

#include "icalendar/ICValueProperty.h"

// The offset in force from an observance's onset on. Local time is then UTC plus this value, and
// the clock moves at the onset by this value minus the ICTimeZoneOffsetFrom one.
class ICTimeZoneOffsetTo : public ICValueProperty {
public:
    ICTimeZoneOffsetTo() = default;
    explicit ICTimeZoneOffsetTo(int utcOffset) : m_utcOffset(utcOffset) {}

    static std::shared_ptr<ICTimeZoneOffsetTo> timeZoneOffsetToWithProperty(icalproperty *p);
    static std::shared_ptr<ICTimeZoneOffsetTo> timeZoneOffsetToWithOffset(int v) { return std::make_shared<ICTimeZoneOffsetTo>(v); }
    QString description() const { return QStringLiteral("{ICTimeZoneOffsetTo: %1}").arg(m_utcOffset); }

    int utcOffset() const { return m_utcOffset; }
    void setUtcOffset(int v) { m_utcOffset = v; }

    ic::PropertyPtr newIcalproperty() const override;

private:
    // In seconds, so half-hour zones fit: +0530 is 5 * 3600 + 30 * 60 = 19800.
    int m_utcOffset = 0;
};

using ICTimeZoneOffsetToPtr = std::shared_ptr<ICTimeZoneOffsetTo>;
