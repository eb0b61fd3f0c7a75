// Calendar text of a libical component, byte for byte what icalcomponent_as_ical_string_r gives,
// appended to one growing buffer. Lines that libical would mark with a VALUE parameter, and
// components that libical orders on its own, are left to libical; everything else (folding too) is
// written here without libical's per-line buffers.
#pragma once

#include <libical/ical.h>

#include <QByteArray>

namespace ic {

// Appends p's content line (nothing for null).
void appendPropertyText(QByteArray &out, icalproperty *p);
// Appends the text of c (its BEGIN line, properties, sub-components and END line) to out.
void appendComponentText(QByteArray &out, icalcomponent *c);

} // namespace ic
