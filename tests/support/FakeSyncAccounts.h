// A sync controller whose "synching" state the test sets; its accounts are the store's
// KMSyncAccount objects.
#pragma once

#include "store/ISyncAccountServices.h"

#include <atomic>

namespace km::test {

class FakeSyncAccounts : public km::store::ISyncAccountServices {
public:
    bool isSynching() const override { return m_synching.load(); }
    km::ostore::ObjectList allAccounts(KMCalCalendarStore *store) override;
    void setSynching(bool on) { m_synching = on; }

private:
    std::atomic<bool> m_synching{false};
};

} // namespace km::test
