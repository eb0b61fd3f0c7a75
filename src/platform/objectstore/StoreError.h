// Errors of the object store: the base error value in the platform's Cocoa domain, with its codes.
#pragma once

#include "platform/base/Error.h"

#include <QString>

namespace km::ostore {

inline const QString kErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// userInfo keys.
inline const QString kDetailedErrorsKey = QStringLiteral("NSDetailedErrors");
inline const QString kSqliteErrorKey = QStringLiteral("NSSQLiteErrorDomain");
inline const QString kAffectedObjectsKey = QStringLiteral("NSAffectedObjectsErrorKey");
inline const QString kValidationKeyErrorKey = QStringLiteral("NSValidationErrorKey");

enum ErrorCode : long long {
    FileCorrupt = 259,                  // not a database of ours, or damaged
    ValidationMultipleErrors = 1560,
    ValidationMissingMandatoryProperty = 1570,
    ValidationRelationshipDeniedDelete = 1600,
    ObjectInaccessible = 133000,        // the row of an object ID is gone
    MergeConflict = 133020,             // a row changed or vanished under a save
    SaveFailed = 134030,
    GenericError = 134060,              // misuse: bad URI, no store, unknown entity
    StoreOperationFailed = 134080,      // I/O and other SQLite failures
    IncompatibleModel = 134100,         // model does not match the store and migration is off
    MigrationMissingSource = 134110,    // no migration path from the store's model version
    MigrationFailed = 134140,
    SqliteError = 134180,
    StoreBusy = 134181,                 // another connection held the lock past the bounded wait
};

// An error of this domain with a description.
km::Error makeError(long long code, const QString &description, QVariantMap userInfo = {});

} // namespace km::ostore
