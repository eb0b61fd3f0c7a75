// One save at a time across all stores of the process. A save takes the mark (its start time and
// store type) before it writes and releases it from its did-save; a save that finds the mark taken
// waits up to kWaitSeconds per wait, and after a wait that times out goes ahead with a mark of its
// own. Each mark has a number, so a release only ever clears the mark it took.
#pragma once

#include "platform/base/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace km::store {

class SaveCondition {
public:
    static constexpr double kWaitSeconds = 2.0;
    using Mark = std::uint64_t; // 0: no mark

    // The process-wide condition; created by the opening and by store creation, cleared at close.
    static std::shared_ptr<SaveCondition> shared();
    static std::shared_ptr<SaveCondition> ensureShared();
    static void clearShared();

    enum class WaitResult { Free, TimedOut };
    // Waits while another save holds the mark (skipped when mayWait is false), then takes it.
    // onWait runs before each wait (for its log line); timedOut reports a wait that ran out.
    Mark acquire(bool mayWait, int storeType, const std::function<void()> &onWait, bool *timedOut);
    // Clears the mark only when it is still this one; always wakes a waiter.
    void release(Mark mark);
    // Clears whatever mark is set (a caught save exception, a reopen).
    void releaseAny();

    bool isSaving() const;
    km::Date saveStartTime() const;
    int savingStoreType() const;
    Mark currentMark() const;

    // Shorter waits for tests of the timeout path.
    static void setWaitSecondsForTesting(double seconds);

private:
    void waitUntilFree(double seconds) const;
    mutable std::mutex m_mutex;
    double m_startTime = km::Date::kDistantFuture;
    int m_storeType = 0;
    Mark m_mark = 0;
    Mark m_nextMark = 1;
};

} // namespace km::store
