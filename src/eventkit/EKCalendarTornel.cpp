/*
 * Reads a calendar's colour and names its source kind by using the number as a table index, so the
 * order of the words matters.
 */
#include "eventkit/EKCalendarTornel.h"

namespace km::eventkit {

QColor calendarColor(const km::syscal::EKCalendar &calendar)
{
    return calendar.color();
}

QString sourceDescriptionForKind(int sourceType)
{
    static const char *const kWords[] = {"Local", "Exchange", "CalDAV", "MobileMe", "Subscribed", "Birthdays"};
    if (sourceType < 0 || sourceType >= int(std::size(kWords)))
        return QStringLiteral("None");
    return QString::fromLatin1(kWords[sourceType]);
}

QString km_sourceDescription(const km::syscal::EKCalendar &calendar)
{
    // No source gives -1, which is outside the table.
    return sourceDescriptionForKind(calendar.source() ? calendar.source()->sourceType() : -1);
}

} // namespace km::eventkit
