// What the system calendar layer takes from the program: the folders setting
// ("KMSystemCalendarFolders"), the user's own addresses (the owner's card, then "KMOwnerEmail"),
// and a folder of the container for what the layer remembers of the folders (and their index).
#pragma once

#include <QStringList>

namespace EventKitServices {

// Called once at start-up, before the first system event store is made.
void registerServices();
// Starts reading the configured folders (their index) on a thread of their own, so the system
// event store the start makes later finds them read; after registerServices.
void preloadSystemCalendars();
// The user's addresses as the layer's provider answers them (read again at most every few seconds).
QStringList currentUserAddresses();

} // namespace EventKitServices
