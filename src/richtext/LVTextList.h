// A text list as a list paragraph carries it: its marker format (a list style's raw value, a
// "{token}" with literal text around it) and its first item number. The marker text written into
// the paragraph comes from marker(); Qt's QTextList is not used, since it draws markers of its own.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QString>

struct LVRICHTEXT_EXPORT LVTextList {
    QString markerFormat;
    int startingItemNumber = 1;

    // The marker of an item: "{decimal}." gives "3." for 3, "{lower-alpha})" gives "aa)" for 27,
    // "{disc}" gives the bullet whatever the number.
    QString marker(int itemNumber) const;
};
