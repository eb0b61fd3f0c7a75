// An item written into a new libical component.
#pragma once

#include "icalendar/ICItemWriter.h"

#include <vector>

namespace ic {

class ItemTreeWriter : public ItemWriter {
public:
    explicit ItemTreeWriter(icalcomponent_kind kind);

    void property(const ICProperty &p) override;
    void built(PropertyPtr p) override;
    void date(const ICDate &d, ICDate::Field field) override;
    void action(icalproperty_action action) override;
    void beginComponent(icalcomponent_kind kind) override;
    void endComponent() override;

    // The component written (sub-components left open are closed).
    ComponentPtr take();

private:
    // The root first, then the open sub-components; each is owned by the one before it once closed.
    std::vector<ComponentPtr> m_open;
};

} // namespace ic
