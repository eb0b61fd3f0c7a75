// Objects every account syncs by their own uid (tags, smart groups, location bookmarks).
#pragma once

#include "model/KMUIDProtocol.h"

class KMUniversallySyncableObjectProtocol : public virtual KMUIDProtocol {
};
