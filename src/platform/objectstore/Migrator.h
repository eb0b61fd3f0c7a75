// Stepwise lightweight migration of a store file along a chain of model versions.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/Model.h"

#include <QMap>
#include <QVariantMap>
#include <memory>

namespace km::ostore {

class SqliteConnection;

class Migrator {
public:
    // Brings the store behind the connection from the version in *metadata to `target`, one version
    // at a time: new tables, columns and join tables; renames by the target's renaming identifiers;
    // removed or retyped columns by a table rebuild. Updates *metadata and *entityNumbers.
    // MigrationMissingSource when no chain of known versions leads from the store's version.
    static bool migrate(SqliteConnection *c, const std::shared_ptr<const Model> &target, const ModelVersionSet *versions,
                        QVariantMap *metadata, QMap<QString, int> *entityNumbers, km::Error *error);
};

} // namespace km::ostore
