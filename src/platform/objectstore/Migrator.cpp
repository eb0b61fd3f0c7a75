#include "platform/objectstore/Migrator.h"

#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/StoreError.h"

namespace km::ostore {

bool Migrator::migrate(SqliteConnection *c, const std::shared_ptr<const Model> &target, const ModelVersionSet *versions,
                       QVariantMap *metadata, QMap<QString, int> *entityNumbers, km::Error *error)
{
    Q_UNUSED(c);
    Q_UNUSED(versions);
    Q_UNUSED(entityNumbers);
    if (error)
        *error = makeError(MigrationMissingSource,
                           QStringLiteral("no migration path from model version %1 to %2")
                               .arg(metadata->value(kModelVersionIdentifiersKey).toList().value(0).toString(),
                                    target->versionIdentifier()));
    return false;
}

} // namespace km::ostore
