/*
 * Builds an item as a libical tree. New properties go to the component on top of a stack, and
 * closing a sub-component moves it into the one below.
 */
#include "icalendar/ICItemTreeWriter.h"

namespace ic {

ItemTreeWriter::ItemTreeWriter(icalcomponent_kind kind)
{
    m_open.emplace_back(icalcomponent_new(kind));
}

void ItemTreeWriter::property(const ICProperty &p)
{
    addProperty(m_open.back().get(), p.newIcalproperty());
}

void ItemTreeWriter::built(PropertyPtr p)
{
    addProperty(m_open.back().get(), std::move(p));
}

void ItemTreeWriter::date(const ICDate &d, ICDate::Field field)
{
    addProperty(m_open.back().get(), d.newIcalproperty(field));
}

void ItemTreeWriter::action(icalproperty_action action)
{
    addProperty(m_open.back().get(), PropertyPtr(icalproperty_new_action(action)));
}

void ItemTreeWriter::beginComponent(icalcomponent_kind kind)
{
    m_open.emplace_back(icalcomponent_new(kind));
}

void ItemTreeWriter::endComponent()
{
    // The root stays on the stack until take(), so an unmatched endComponent() does nothing.
    if (m_open.size() < 2)
        return;
    // The child is moved out before the pop, which would otherwise free it and which also makes
    // its parent the top.
    ComponentPtr child = std::move(m_open.back());
    m_open.pop_back();
    addComponent(m_open.back().get(), std::move(child));
}

ComponentPtr ItemTreeWriter::take()
{
    while (m_open.size() > 1)
        endComponent();
    // Leaves a null root behind, so later properties are discarded and the writer is finished.
    return std::move(m_open.front());
}

} // namespace ic
