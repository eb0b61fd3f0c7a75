// The parameters that name a person on ATTENDEE and ORGANIZER: CN, DIR, LANGUAGE, SENT-BY and X-.
#pragma once

#include "icalendar/ICXParameter.h"

#include <QUrl>

namespace ic {

// Where a property class keeps the person parameters it reads; who names the class in log lines.
struct PersonParameters {
    const char *who;
    QString *commonName;
    QUrl *directory;
    QString *sentBy;
    QString *language;
    ICXParameterList *xParameters;
};

// Reads x into its field when it is a person parameter (a DIR that is no URL is logged and leaves
// the directory as it was); false for any other kind.
bool readPersonParameter(icalparameter *x, const PersonParameters &fields);

} // namespace ic
