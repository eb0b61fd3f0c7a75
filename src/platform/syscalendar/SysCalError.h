// The error domain of the system calendar layer and its codes.
#pragma once

#include "platform/base/Error.h"

namespace km::syscal {

inline const QString kErrorDomain = QStringLiteral("KMSystemCalendarErrorDomain");

enum ErrorCode : int {
    NoCalendar = 1,         // item without calendar, or calendar unknown to this store
    CalendarReadOnly = 2,   // subscribed, read-only folder or source
    NotFound = 3,           // the item or file is gone
    Conflict = 4,           // the file changed since it was read
    CannotRewrite = 5,      // several UIDs or rules this layer cannot express
    InvalidItem = 6,        // missing or contradicting fields
    IOFailure = 7,          // the file system refused
    InvalidPath = 8,        // a folder outside the source root or a symlink
};

// An error of this domain; path, when given, goes into the userInfo's file path.
km::Error makeError(ErrorCode code, const QString &message, const QString &path = {});

} // namespace km::syscal
