/*
 * Passes colours to and from the calendar and chooses the title shown for its source.
 */
#include "eventkit/EKCalendarXPlatAdditions.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/syscalendar/EKSource.h"

namespace km::eventkit {

QColor KMCGColor(const km::syscal::EKCalendar &calendar)
{
    return calendar.color();
}

void setKMCGColor(km::syscal::EKCalendar &calendar, const QColor &color)
{
    calendar.setColor(color);
}

QString sourceTitle(const km::syscal::EKCalendar &calendar)
{
    const km::syscal::EKSourcePtr source = calendar.source();
    // A calendar without a source gets an empty title, not the localized "Local".
    if (!source)
        return {};
    if (source->sourceType() == km::syscal::EKSourceTypeLocal)
        return KMLocalizedString(QStringLiteral("Local"));
    return source->title();
}

} // namespace km::eventkit
