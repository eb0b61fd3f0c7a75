// The model "kmdataCS" of the shared database: its versions (one JSON file each, resources of
// km_store), the value transformers and entity classes registered before the first open, and the
// store-metadata keys the program keeps.
//
// A later model change is a new version file that names its predecessor in "previousVersion"
// (renames by "renamingIdentifier"); the object store migrates along the chain. A version that
// shipped is never edited.
#pragma once

#include "platform/objectstore/Model.h"

#include <QString>
#include <memory>

class KMDataModel {
public:
    static inline const QString kModelName = QStringLiteral("kmdataCS");
    static inline const QString kCurrentVersion = QStringLiteral("kmdataCS 9");
    // Resource folder of the version files.
    static inline const QString kResourceDir = QStringLiteral(":/model/kmdataCS");

    // Store metadata keys.
    static inline const QString kLastVersionKey = QStringLiteral("AlmanderMDLastVersion");          // float
    static inline const QString kLastSystemVersionKey = QStringLiteral("AlmanderMDLastSystemVersion");
    static inline const QString kMinEKCacheDateKey = QStringLiteral("AlmanderMDMinEKCacheDate");
    static inline const QString kEKCacheDateKey = QStringLiteral("AlmanderMDEKCacheDate");

    // Transformer names the model uses.
    static inline const QString kColorTransformer = QStringLiteral("KMColorValueTransformer");
    static inline const QString kTimeZoneTransformer = QStringLiteral("KMTimeZoneValueTransformer");
    static inline const QString kDateComponentsTransformer =
        QStringLiteral("KMDateComponentsValueTransformer");
    static inline const QString kFCPriorityTransformer = QStringLiteral("KMCalFCPriorityTransformer");
    static inline const QString kLocalNotificationTransformer =
        QStringLiteral("KMAlarmNotificationLocalNotificationTransformer");

    // Every version in the resources (loaded once; empty when a file is broken, with a log line).
    static std::shared_ptr<const km::ostore::ModelVersionSet> versions();
    // The newest version.
    static std::shared_ptr<const km::ostore::Model> currentModel();

    // Registers the transformers and the archive classes the model's values use. Later subsystems
    // replace stand-ins with ValueTransformerRegistry::set after this.
    static void registerValueTransformers();
    // Registers the entity classes of this layer; later subsystems replace stand-ins with
    // EntityClassRegistry::set after this.
    static void registerEntityClasses();
};
