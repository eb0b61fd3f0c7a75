// The VTIMEZONE component: read from calendars (TZIDs the platform does not know still give
// offsets) and built from platform zones when a calendar is written.
#pragma once

#include "icalendar/ICTimeZoneSubcomponent.h"
#include "icalendar/ICUnknownProperty.h"
#include "icalendar/ICXProperty.h"

#include <QStringList>
#include <QUrl>
#include <mutex>
#include <optional>

class ICTimeZone : public ICObject {
public:
    ICTimeZone() = default;
    explicit ICTimeZone(const QString &timeZoneID) : m_timeZoneID(timeZoneID) {}

    static std::shared_ptr<ICTimeZone> withTimeZone(const QTimeZone &zone);
    static std::shared_ptr<ICTimeZone> withIcaltimezone(icaltimezone *zone);
    static std::shared_ptr<ICTimeZone> withLocation(const QString &location);
    static std::shared_ptr<ICTimeZone> utcTimeZone();
    static std::shared_ptr<ICTimeZone> timezoneWithComponent(icalcomponent *c);
    static std::shared_ptr<ICTimeZone> timezoneWithString(const QString &text);
    // The zone's changes from a year before start on: its present yearly rule (the changes that
    // keep one shape to the end of its table and beyond) as observances with an open RRULE, every
    // earlier change as an RDATE of an observance; a zone without DST now ends with no rule.
    static std::shared_ptr<ICTimeZone> timezoneWithTimezone(const QTimeZone &zone, km::Date start);
    static QStringList allTimeZones();
    // The reader's step after ICDate::setTimeZoneFromID: a date whose TZID still names no zone gets
    // the list's VTIMEZONE of that TZID (case counts): its ongoing rules where it has them
    // (ruleZoneForDate), else the zone of its listed changes (changesZone), else its offset at the
    // date.
    static void setTimeZoneWithList(ICDate &date, const QList<std::shared_ptr<ICTimeZone>> *list);

    QTimeZone timeZone() const { return ic::zoneNamed(m_timeZoneID); }
    // A fixed-offset zone: the offset of this VTIMEZONE at the date's wall-clock time.
    QTimeZone timeZoneForDate(const ICDate &date) const;
    // The zone of this VTIMEZONE's ongoing yearly rules (one STANDARD and one DAYLIGHT observance,
    // each with an RRULE of one month and one weekday, nth or on seven month days, and no end) for
    // wall-clock times from the later of their onsets on, named by their TZNAMEs where those are
    // plain abbreviations; invalid when the observances have no such pair or date is earlier.
    QTimeZone ruleZoneForDate(const ICDate &date) const;
    // The zone of the observances as they stand, for dates before the ongoing rules or zones of
    // several periods: every change they list (DTSTART, RDATE, RRULE to its end) up to the onset
    // of the ongoing pair, then that pair's rule; without a pair, the changes up to 2037 and the
    // last offset after them. Invalid where the observances never change the offset.
    QTimeZone changesZone() const;
    ICDatePtr nthOccurrenceWithStartDate(km::Date start, int yearsDelta, const ICRecurrenceRule &rule) const;

    ic::ComponentPtr newIcalcomponent() const;
    QByteArray iCalStringAsChar() const override;
    QString description() const { return QStringLiteral("<ICTimeZone: %1>").arg(m_timeZoneID); }

    const QString &timeZoneID() const { return m_timeZoneID; }
    void setTimeZoneID(const QString &id) { m_timeZoneID = id; }
    const ICDatePtr &dateLastModified() const { return m_lastModified; }
    void setDateLastModified(const ICDatePtr &d) { m_lastModified = d; }
    const QUrl &timezoneURL() const { return m_url; }
    void setTimezoneURL(const QUrl &u) { m_url = u; }
    QList<ICTimeZoneSubcomponentPtr> &standardTimeComponents()
    {
        m_changes.forget();
        return m_standard;
    }
    const QList<ICTimeZoneSubcomponentPtr> &standardTimeComponents() const { return m_standard; }
    QList<ICTimeZoneSubcomponentPtr> &daylightSavingsTimeComponents()
    {
        m_changes.forget();
        return m_daylight;
    }
    const QList<ICTimeZoneSubcomponentPtr> &daylightSavingsTimeComponents() const { return m_daylight; }
    ICXPropertyList &xProperties() { return m_xProperties; }
    const ICXPropertyList &xProperties() const { return m_xProperties; }
    // Properties no class reads, written back as they were read.
    ICUnknownPropertyList &unknownProperties() { return m_unknownProperties; }
    const ICUnknownPropertyList &unknownProperties() const { return m_unknownProperties; }

private:
    // changesZone() once per zone read (each date of the zone asks for it); a copy starts anew.
    struct ChangesCache {
        std::mutex mutex;
        std::optional<QTimeZone> zone;
        ChangesCache() = default;
        ChangesCache(const ChangesCache &) {}
        ChangesCache &operator=(const ChangesCache &)
        {
            forget();
            return *this;
        }
        void forget()
        {
            std::lock_guard lock(mutex);
            zone.reset();
        }
    };
    QTimeZone listedChangesZone() const;

    QString m_timeZoneID;
    ICDatePtr m_lastModified;
    QUrl m_url;
    QList<ICTimeZoneSubcomponentPtr> m_standard;
    QList<ICTimeZoneSubcomponentPtr> m_daylight;
    ICXPropertyList m_xProperties;
    ICUnknownPropertyList m_unknownProperties;
    mutable ChangesCache m_changes;
};

using ICTimeZonePtr = std::shared_ptr<ICTimeZone>;
using ICTimeZoneList = QList<ICTimeZonePtr>;
