// An item written straight into calendar text: the bytes libical writes for the tree an
// ItemTreeWriter builds, with no tree built.
#pragma once

#include "icalendar/ICItemWriter.h"

#include <vector>

namespace ic {

class ItemTextWriter : public ItemWriter {
public:
    // Appends the item's BEGIN line to out; finish() appends the END lines.
    ItemTextWriter(QByteArray &out, icalcomponent_kind kind);

    void property(const ICProperty &p) override;
    void built(PropertyPtr p) override;
    void date(const ICDate &d, ICDate::Field field) override;
    void action(icalproperty_action action) override;
    void beginComponent(icalcomponent_kind kind) override;
    void endComponent() override;

    // The END lines of the item and of any sub-component left open.
    void finish();

private:
    QByteArray &m_out;
    std::vector<const char *> m_open;
};

} // namespace ic
