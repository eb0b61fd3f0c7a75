// What the system calendar layer takes from the program: the folders setting
// ("KMSystemCalendarFolders"), the user's own addresses (the owner's card, then "KMOwnerEmail"),
// and a folder of the container for what the layer remembers of the folders.
#pragma once

#include <QStringList>

namespace EventKitServices {

// Called once at start-up, before the first system event store is made.
void registerServices();
// The user's addresses as the layer's provider answers them (read again at most every few seconds).
QStringList currentUserAddresses();

} // namespace EventKitServices
