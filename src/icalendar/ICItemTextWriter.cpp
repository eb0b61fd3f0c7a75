/*
 * Writes an item straight into the caller's buffer, line by line as the calls arrive. A stack of
 * open component names supplies the matching END lines, so the buffer must outlive the writer and
 * finish() must come last.
 */
#include "icalendar/ICItemTextWriter.h"

#include "icalendar/ICComponentText.h"

namespace ic {

ItemTextWriter::ItemTextWriter(QByteArray &out, icalcomponent_kind kind) : m_out(out)
{
    beginComponent(kind);
}

void ItemTextWriter::property(const ICProperty &p)
{
    p.appendText(m_out);
}

void ItemTextWriter::built(PropertyPtr p)
{
    appendPropertyText(m_out, p.get());
}

void ItemTextWriter::date(const ICDate &d, ICDate::Field field)
{
    d.appendText(m_out, field);
}

void ItemTextWriter::action(icalproperty_action action)
{
    // Only values strictly between these two bounds have their line written here; the others go
    // through a property that libical builds.
    if (action <= ICAL_ACTION_X || action >= ICAL_ACTION_NONE) {
        built(PropertyPtr(icalproperty_new_action(action)));
        return;
    }
    m_out.append("ACTION:").append(icalproperty_enum_to_string(action)).append("\r\n");
}

void ItemTextWriter::beginComponent(icalcomponent_kind kind)
{
    const char *name = icalcomponent_kind_to_string(kind);
    // Keeps libical's static name pointer, so there is nothing to free.
    m_open.push_back(name);
    m_out.append("BEGIN:").append(name).append("\r\n");
}

void ItemTextWriter::endComponent()
{
    if (m_open.empty())
        return;
    m_out.append("END:").append(m_open.back()).append("\r\n");
    m_open.pop_back();
}

void ItemTextWriter::finish()
{
    // Closes the innermost first, such as VALARM before VEVENT.
    while (!m_open.empty())
        endComponent();
}

} // namespace ic
