/*
 * Serialises a libical component recursively: BEGIN, its properties, its sub-components, END. Each
 * property is first tried on a fast path that writes name, parameters and value straight into the
 * buffer; a parameter or value that would need escaping or quoting is fetched from libical singly,
 * and a line that cannot be built here is handed over whole. This works because the helpers append
 * nothing when they return false, so the fallback always continues from a clean position in the
 * buffer.
 */
#include "icalendar/ICComponentText.h"

#include "icalendar/ICContentLine.h"

#include <cstring>

namespace ic {

namespace {

void appendOwned(QByteArray &out, char *text)
{
    // Takes over text, which must not be null: libical's functions ending in _r give the caller a
    // buffer to free.
    out.append(text);
    icalmemory_free_buffer(text);
}

// Appends the text of value kinds written as they stand: text without characters to escape,
// addresses, actions and date-times. Anything else is left to libical.
bool appendPlainValue(QByteArray &out, icalvalue *value)
{
    switch (icalvalue_isa(value)) {
    case ICAL_TEXT_VALUE:
    case ICAL_CALADDRESS_VALUE:
    case ICAL_URI_VALUE: {
        const icalvalue_kind kind = icalvalue_isa(value);
        const char *text = kind == ICAL_TEXT_VALUE        ? icalvalue_get_text(value)
                           : kind == ICAL_CALADDRESS_VALUE ? icalvalue_get_caladdress(value)
                                                           : icalvalue_get_uri(value);
        // One such character sends the whole value to libical, which decides on the escaping.
        if (!text || strpbrk(text, ",;\\\n\r"))
            return false;
        out.append(text);
        return true;
    }
    case ICAL_ACTION_VALUE: {
        const icalproperty_action action = icalvalue_get_action(value);
        // The named actions lie strictly between these two enum values; an X action carries its
        // own text, which the enum cannot supply.
        if (action <= ICAL_ACTION_X || action >= ICAL_ACTION_NONE)
            return false;
        out.append(icalproperty_enum_to_string(action));
        return true;
    }
    case ICAL_DATETIME_VALUE: {
        const icaltimetype t = icalvalue_get_datetime(value);
        // A value marked as a date is refused before anything is appended.
        return !t.is_date && appendTimeValue(out, t);
    }
    default: return false;
    }
}

// The value of an enumerated parameter the model writes; null for other kinds.
const char *enumeratedValue(icalparameter *q)
{
    switch (icalparameter_isa(q)) {
    case ICAL_PARTSTAT_PARAMETER: return icalparameter_enum_to_string(icalparameter_get_partstat(q));
    case ICAL_ROLE_PARAMETER: return icalparameter_enum_to_string(icalparameter_get_role(q));
    case ICAL_CUTYPE_PARAMETER: return icalparameter_enum_to_string(icalparameter_get_cutype(q));
    case ICAL_RSVP_PARAMETER: return icalparameter_enum_to_string(icalparameter_get_rsvp(q));
    case ICAL_RELATED_PARAMETER: return icalparameter_enum_to_string(icalparameter_get_related(q));
    default: return nullptr;
    }
}

// Appends "NAME=value" for a parameter whose value needs no quoting or encoding; anything else is
// left to libical.
bool appendPlainParameter(QByteArray &out, icalparameter *q)
{
    const icalparameter_kind kind = icalparameter_isa(q);
    if (kind == ICAL_IANA_PARAMETER || kind == ICAL_NO_PARAMETER)
        return false;
    const char *name = kind == ICAL_X_PARAMETER ? icalparameter_get_xname(q) : icalparameter_kind_to_string(kind);
    // A parameter that holds a string gives it here; the enumerations are asked only when there is
    // none.
    const char *value = icalparameter_get_xvalue(q);
    if (!value)
        value = enumeratedValue(q);
    if (!name || !value || !*value)
        return false;
    // The whole value is checked before the first append, since the caller has already written the
    // ';' and lets libical continue right after it. A CN of "Doe, Jane" fails on the comma and
    // gets its quotes from libical.
    for (const char *c = value; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f || std::strchr(";:,\"^", *c))
            return false;
    out.append(name).append('=').append(value);
    return true;
}

// Appends p's line, or appends nothing and returns false where libical's own writer must decide
// (a VALUE parameter to add or drop, a missing value).
bool appendPlainProperty(QByteArray &out, icalproperty *p)
{
    const icalproperty_kind kind = icalproperty_isa(p);
    icalvalue *value = icalproperty_get_value(p);
    // A value of another kind than the property's default needs a VALUE parameter: a DTSTART
    // holding a DATE is left to libical, which adds VALUE=DATE.
    if (kind == ICAL_ATTACH_PROPERTY || !value || icalvalue_isa(value) != icalproperty_kind_to_value_kind(kind)
        || icalproperty_get_first_parameter(p, ICAL_VALUE_PARAMETER))
        return false;
    const char *name = kind == ICAL_X_PROPERTY ? icalproperty_get_x_name(p) : icalproperty_kind_to_string(kind);
    if (!name)
        return false;
    // Marks where this line begins, both for taking it back on failure and for folding it at the
    // end.
    const qsizetype start = out.size();
    out.append(name);
    // libical keeps the position of this walk inside p, so nothing in the loop may start another
    // walk over p's parameters.
    for (icalparameter *q = icalproperty_get_first_parameter(p, ICAL_ANY_PARAMETER); q;
         q = icalproperty_get_next_parameter(p, ICAL_ANY_PARAMETER)) {
        out.append(';');
        if (appendPlainParameter(out, q))
            continue;
        char *text = icalparameter_as_ical_string_r(q);
        if (!text) {
            // Drops the name and parameters written so far, so that the caller can let libical
            // write the line from its beginning.
            out.truncate(start);
            return false;
        }
        appendOwned(out, text);
    }
    out.append(':');
    if (!appendPlainValue(out, value)) {
        char *text = icalvalue_as_ical_string_r(value);
        if (!text) {
            out.truncate(start);
            return false;
        }
        appendOwned(out, text);
    }
    out.append("\r\n");
    // Folding comes after the CRLF because its limit counts those two octets: 72 octets of content
    // make 74 and stay whole, 73 make 75 and are folded.
    foldLine(out, start);
    return true;
}

// libical writes X components under their own names and may order a calendar's zones.
bool writtenByLibical(icalcomponent *c)
{
    const icalcomponent_kind kind = icalcomponent_isa(c);
    return kind == ICAL_X_COMPONENT || kind == ICAL_VCALENDAR_COMPONENT || kind == ICAL_XROOT_COMPONENT
           || icalcomponent_kind_to_string(kind) == nullptr;
}

} // namespace

void appendPropertyText(QByteArray &out, icalproperty *p)
{
    if (!p || appendPlainProperty(out, p))
        return;
    if (char *text = icalproperty_as_ical_string_r(p))
        appendOwned(out, text);
}

void appendComponentText(QByteArray &out, icalcomponent *c)
{
    if (!c)
        return;
    if (writtenByLibical(c)) {
        if (char *text = icalcomponent_as_ical_string_r(c))
            appendOwned(out, text);
        return;
    }
    const char *name = icalcomponent_kind_to_string(icalcomponent_isa(c));
    out.append("BEGIN:").append(name).append("\r\n");
    // The position is kept inside c, so this walk must not be nested with another over the same
    // component; the recursion below is fine, as each sub-component has its own.
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY))
        appendPropertyText(out, p);
    for (icalcomponent *s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        appendComponentText(out, s);
    out.append("END:").append(name).append("\r\n");
}

} // namespace ic
