// Header-only: the modal calendar chooser the ICS file import shows when a new item needs a
// calendar (the window layer registers it; tests register a fake). Until one is registered no
// calendar can be chosen, which the import treats as a cancelled choice.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

#include <functional>

namespace km::model {

class IPickCalendarForCalendarItem : public km::store::ServiceSlot<IPickCalendarForCalendarItem> {
public:
    // The chosen calendar, or null when the user cancelled.
    using Completion = std::function<void(km::ostore::ManagedObject *calendar)>;
    virtual ~IPickCalendarForCalendarItem() = default;
    // Shows the chooser and waits for Import or Cancel; the completion runs before it returns.
    virtual void runModal(bool showReadOnly, const Completion &completion) = 0;
};

} // namespace km::model
