// iCalendar text to libical components, fed to libical's parser one unfolded content line at a
// time: libical's own line reader (icalparser_parse_string) takes time quadratic in a line's
// length (a 15 MB line took most of a minute). The vdir layer and the iCalendar model share it.
#pragma once

#include <QByteArrayView>

#include <libical/ical.h>

namespace km::syscal {

// The component libical makes of text: the one top-level component, several under an XROOT, or
// null for none. The caller owns it. Text after a NUL byte is not read.
icalcomponent *parseICalendarText(QByteArrayView text);

} // namespace km::syscal
