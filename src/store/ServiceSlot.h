// Header-only: the registration point of one interface the store owns. A higher subsystem registers
// its implementation at start-up (tests register fakes); until then the slot answers null.
#pragma once

#include <atomic>

namespace km::store {

template <class Interface> class ServiceSlot {
public:
    static Interface *registered() { return slot().load(std::memory_order_acquire); }
    // Not owned; the caller keeps it alive while registered. Null unregisters.
    static void setRegistered(Interface *implementation)
    {
        slot().store(implementation, std::memory_order_release);
    }

private:
    static std::atomic<Interface *> &slot()
    {
        static std::atomic<Interface *> s{nullptr};
        return s;
    }
};

} // namespace km::store
