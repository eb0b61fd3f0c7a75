// Fixture of the iCalendar import tests: a temporary store with the built-in calendars, the
// default zone pinned, iCalendar text made from component lines, and wall-clock times of a zone.
#pragma once

#include "ItemStoreTest.h"
#include "ModelTestSupport.h"

#include "foundation/dates/DateState.h"
#include "icalendar/ICCalendar.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>

namespace km::model::test {

class ICalImportFixture : public ItemStoreTest {
protected:
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMCalCalendarStoreDefaultCalendars::createInitialData(store());
        save();
        defaultCalendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
        ASSERT_TRUE(defaultCalendar);
        KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), defaultCalendar);
    }
    void TearDown() override
    {
        pin.reset();
        ItemStoreTest::TearDown();
    }

    // A VCALENDAR holding the lines (whole components), with the METHOD when given.
    static QByteArray calendarText(const QStringList &lines, const QString &method = {})
    {
        QStringList all{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                        QStringLiteral("PRODID:-//Import tests//EN")};
        if (!method.isEmpty())
            all << QStringLiteral("METHOD:") + method;
        all << lines << QStringLiteral("END:VCALENDAR");
        return (all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    }
    static QStringList component(const QString &kind, const QStringList &properties)
    {
        return QStringList{QStringLiteral("BEGIN:") + kind} + properties + QStringList{QStringLiteral("END:") + kind};
    }
    static QStringList vevent(const QStringList &properties) { return component(QStringLiteral("VEVENT"), properties); }
    static QStringList vtodo(const QStringList &properties) { return component(QStringLiteral("VTODO"), properties); }
    static ICCalendarPtr parsed(const QStringList &lines, const QString &method = {})
    {
        ICCalendarPtr calendar = ICCalendar::calendarWithUTF8(calendarText(lines, method));
        EXPECT_TRUE(calendar);
        return calendar;
    }

    // Seconds since 2001 of a wall-clock reading in the zone.
    static double wall(const QString &zone, int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone.toUtf8()));
        return double(t.toSecsSinceEpoch()) - km::Date::kUnixOffset;
    }
    static QString zone() { return cachedDefaultTimeZone().name(); }

    std::unique_ptr<km::test::TimeZonePin> pin;
    ManagedObject *defaultCalendar = nullptr;
};

} // namespace km::model::test
