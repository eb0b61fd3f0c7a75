// What the store asks of the application when a restore left the database closed for the upgrade:
// open it (which migrates it) while the user is shown that it is busy. Registered through
// ServiceSlot<IDatabaseUpgrader>; unregistered, the database is opened by the next use.
#pragma once

namespace km::store {

class IDatabaseUpgrader {
public:
    virtual ~IDatabaseUpgrader() = default;
    // Called on the restoring thread, after the store lock was released.
    virtual void restoredDatabaseNeedsUpgrade() = 0;
};

} // namespace km::store
