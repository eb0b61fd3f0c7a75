// The process-wide date state: the setting reader, the default time zone, the 24-hour and locale
// state and the cached calendar.
//
// The default time zone stands for the local zone everywhere. It is resolved lazily from the setting
// "KMTimeZoneSupport" (a zone name; empty means the system zone) and published atomically, so every
// thread reads a complete zone; only resetDateTimeCaches() reads the setting again. An unknown zone
// name leaves the process default zone as it was.
#pragma once

#include "foundation/dates/Calendar.h"
#include "foundation/dates/TimeZone.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace km::datetime {

// Where the date functions read their settings ("KMTimeZoneSupport", "KMWorkHoursStartTimeDictionary",
// "KMWorkHoursEndTimeDictionary"). Without a reader they come from the shared settings controller.
using SettingReader = std::function<QVariant(const QString &key)>;
void setSettingReader(SettingReader reader);
QVariant readSetting(const QString &key);

// Forgets every piece of process-wide date state (process default zone, cached default zone, cached
// calendar, 24-hour and locale state); the next use resolves it again from the settings and locale.
void resetProcessState();

// The locale facts of the 24-hour state (current locale = QLocale()).
struct TimeFormatState {
    bool is24Hour = false;
    QString format; // the locale's pattern for the template "j"
    QString amSymbol, pmSymbol;
    QString shortAMSymbol, shortPMSymbol;
    int firstWeekday = 1;
    int minimumDaysInFirstWeek = 1;
};
TimeFormatState timeFormatState();

// The cached calendar, made by `make` when none is cached yet.
km::Calendar cachedCalendar(const std::function<km::Calendar()> &make);
// Drops the cached calendar.
void resetCachedCalendar();

} // namespace km::datetime

// --- Shared calendar state ---

// Applies "KMTimeZoneSupport" to the process default zone (an unknown name changes nothing; empty or
// missing selects the system zone).
void applyTimeZonePreference();
// The same with the setting's value handed in.
void applyTimeZonePreference(const QString &zoneName);
// The process default zone as the last applyTimeZonePreference left it (the system zone before).
km::TimeZone processDefaultTimeZone();
km::TimeZone cachedDefaultTimeZone();
void resetDateTimeCaches();
void resetTimeFormatCache();
