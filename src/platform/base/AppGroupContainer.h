// The app-group identifier and the root of its shared container, used by both programs.
#pragma once

#include <QString>

namespace km {

// Team identifier, a point, and the main application's bundle identifier (build settings).
QString appGroupIdentifier();

// $ALMANDER_CONTAINER_DIR when set, else $XDG_DATA_HOME/<app-group identifier> (XDG_DATA_HOME
// defaulting to ~/.local/share). Read afresh on every call; the folder is not created here.
QString appGroupContainerRoot();

// Creates the container root (and the folders above it) when missing, and makes the root the
// user's alone (0700), also when an earlier version made it wider. False when it cannot be made.
bool makePrivateAppGroupContainer();

} // namespace km
