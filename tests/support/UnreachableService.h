// What the sync tests of a service that cannot be reached need: a loopback address nothing
// listens on, and the account's stored sync errors as the user would read them.
#pragma once

#include <QString>
#include <QStringList>

namespace km::test {

// "http://127.0.0.1:<port>" of a port taken from the system and let go again; empty when none.
QString closedLoopbackAddress();

// The "SyncError" user messages of the account title in the default store, oldest first, each
// "<code> | <title> | <text>".
QStringList syncErrorMessages(const QString &accountTitle);

} // namespace km::test
