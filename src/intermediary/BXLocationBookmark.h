// Snapshot of a saved place: a location whose store class is the bookmark.
#pragma once

#include "intermediary/BXLocation.h"

class BXLocationBookmark : public BXLocation {
    BX_SNAPSHOT_CLASS(BXLocationBookmark)
public:
    QString CoreDataClass() const override { return QStringLiteral("KMLocationBookmark"); }
};
