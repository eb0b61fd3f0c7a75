/*
 * Sorts one libical parameter by kind and stores its value through the caller's field pointers.
 */
#include "icalendar/ICPersonParameters.h"

#include "icalendar/ICTime.h"

namespace ic {

bool readPersonParameter(icalparameter *x, const PersonParameters &fields)
{
    switch (icalparameter_isa(x)) {
    case ICAL_CN_PARAMETER:
        *fields.commonName = str(icalparameter_get_cn(x), QStringLiteral(""));
        return true;
    case ICAL_DIR_PARAMETER: {
        const QString text = str(icalparameter_get_dir(x), QStringLiteral(""));
        const QUrl u = url(text);
        if (u.isValid())
            *fields.directory = u;
        else
            log(QStringLiteral("%1: malformed URL speficied as directory entry reference: '%2'").arg(QLatin1String(fields.who), text));
        // True even for a malformed URL: the kind was recognised, and false would report it as
        // unknown.
        return true;
    }
    case ICAL_SENTBY_PARAMETER:
        *fields.sentBy = str(icalparameter_get_sentby(x), QStringLiteral(""));
        return true;
    default:
        // The remaining kinds go to the shared reader, whose false becomes this function's answer.
        return readLanguageOrXParameter(x, fields.language, fields.xParameters);
    }
}

} // namespace ic
