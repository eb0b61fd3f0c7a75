// The data model: entities with inheritance, attributes and relationships, read from a JSON model file.
//
// Model file (one per model version):
//   { "name": "kmdataCS", "version": "kmdataCS 10", "previousVersion": "kmdataCS 9",
//     "entities": [ { "name": "KMCalEvent", "parent": "KMCalItem", "abstract": false,
//         "renamingIdentifier": "OldName",
//         "attributes": [ { "name": "title", "type": "string", "optional": true, "default": "",
//                           "transient": false, "indexed": false, "transformer": "",
//                           "allowedClasses": [], "renamingIdentifier": "oldTitle" } ],
//         "relationships": [ { "name": "calendar", "destination": "KMCalCalendar", "inverse": "events",
//                              "toMany": false, "ordered": false, "optional": true,
//                              "deleteRule": "nullify", "foreignKey": false, "renamingIdentifier": "" } ],
//         "indexes": [ ["startDateInternal", "endDateInternal"] ] } ] }
// Types: string bool int16 int32 int64 float double date binary transformable uuid.
// Delete rules: noAction nullify cascade deny. Entity name = class name of the entity.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace km::ostore {

enum class AttrType { String, Bool, Int16, Int32, Int64, Float, Double, Date, Binary, Transformable, UUID };
enum class DeleteRule { NoAction, Nullify, Cascade, Deny };

QString attrTypeName(AttrType t);

class EntityDesc;
class Model;

struct AttributeDesc {
    QString name;
    AttrType type = AttrType::String;
    bool optional = true;
    bool transient = false;
    bool indexed = false;
    QVariant defaultValue;          // of the attribute's type; invalid = nil
    QString transformerName;        // transformable only; empty = the default transformer
    QStringList allowedClasses;     // allow-list handed to the default transformer's decoder
    QString renamingIdentifier;     // the name in the previous model version
    const EntityDesc *entity = nullptr;   // declaring entity
    int index = -1;                 // slot in the entity's property list (inherited first)
};

struct RelationshipDesc {
    QString name;
    QString destinationName;
    QString inverseName;
    bool toMany = false;
    bool ordered = false;
    bool optional = true;
    bool holdsForeignKey = false;   // of a one-to-one pair: this side keeps the key
    DeleteRule deleteRule = DeleteRule::Nullify;
    QString renamingIdentifier;
    const EntityDesc *entity = nullptr;
    const EntityDesc *destination = nullptr;
    const RelationshipDesc *inverse = nullptr;
    int index = -1;                 // slot in the entity's property list

    bool isManyToMany() const { return toMany && inverse && inverse->toMany; }
};

class EntityDesc {
public:
    const QString &name() const { return m_name; }
    const EntityDesc *superEntity() const { return m_super; }
    const EntityDesc *root() const;
    QList<const EntityDesc *> subEntities(bool recursive = false) const;
    bool isAbstract() const { return m_abstract; }
    // Position of the entity in the model (1-based, declaration order).
    int number() const { return m_number; }
    bool isKindOf(const EntityDesc *e) const;
    bool isKindOf(QStringView entityName) const;
    const Model *model() const { return m_model; }
    const QString &renamingIdentifier() const { return m_renamingIdentifier; }

    // Attributes and relationships in declaration order, inherited first.
    const QList<const AttributeDesc *> &attributes() const { return m_attributes; }
    const QList<const RelationshipDesc *> &relationships() const { return m_relationships; }
    const AttributeDesc *attribute(QStringView name) const;
    const RelationshipDesc *relationship(QStringView name) const;
    // For a call site that reads the same name on every object it meets: a slot taken once
    // (`static const int slot = EntityDesc::attributeMemoSlot();`) keeps the descriptor each entity
    // found for that name, so later reads skip the lookup. One name per slot; past the last slot the
    // plain lookup is used.
    static int attributeMemoSlot();
    const AttributeDesc *attribute(QStringView name, int memoSlot) const;
    // The same for relationship names, with slots of their own.
    static int relationshipMemoSlot();
    const RelationshipDesc *relationship(QStringView name, int memoSlot) const;
    int propertyCount() const { return int(m_attributes.size() + m_relationships.size()); }
    // The attributes' default values by slot (shared by new objects until their first write).
    const QVariantList &defaultValues() const { return m_defaults; }
    // Whether any default value is valid (a new object's values are otherwise all invalid).
    bool hasDefaultValues() const { return m_hasDefaults; }
    // Index groups the entity itself declares (property names).
    const QList<QStringList> &indexes() const { return m_indexes; }
    // Start and end attributes (of a root entity) whose longest stored span, end minus start, the
    // store keeps for its fetches' bounds on stored rows (FetchRequest::storedRowBounds). Kept by
    // triggers, not part of the stored layout. Rows of the apart sub-entities (rows whose start is
    // not their own) are left out of it; the bounds let them through by their entity.
    struct KeptSpan {
        QString start, end;
        QStringList apartEntities;
    };
    const QList<KeptSpan> &keptSpans() const { return m_keptSpans; }
    // A digest of everything that decides the stored layout of this entity.
    QByteArray versionHash() const { return m_hash; }

private:
    friend class Model;
    QString m_name, m_superName, m_renamingIdentifier;
    bool m_abstract = false;
    int m_number = 0;
    const EntityDesc *m_super = nullptr;
    const Model *m_model = nullptr;
    QList<const EntityDesc *> m_children;
    std::vector<std::unique_ptr<AttributeDesc>> m_ownAttributes;
    std::vector<std::unique_ptr<RelationshipDesc>> m_ownRelationships;
    QList<const AttributeDesc *> m_attributes;
    QList<const RelationshipDesc *> m_relationships;
    QVariantList m_defaults;
    bool m_hasDefaults = false;
    QHash<QString, const AttributeDesc *> m_attributesByName;
    QHash<QString, const RelationshipDesc *> m_relationshipsByName;
    // Open-addressed table of the property names (a power of two in size, at most a quarter full),
    // for lookups by QStringView without building a QString.
    struct NameSlot {
        const QString *name = nullptr;
        // The name's code units and count, read in place (no step through the string).
        const QChar *units = nullptr;
        qsizetype size = 0;
        const AttributeDesc *attribute = nullptr;
        const RelationshipDesc *relationship = nullptr;
    };
    std::vector<NameSlot> m_nameTable;
    static constexpr int kMemoSlots = 128;
    mutable std::array<std::atomic<const AttributeDesc *>, kMemoSlots> m_attributeMemo{};
    mutable std::array<std::atomic<const RelationshipDesc *>, kMemoSlots> m_relationshipMemo{};
    const NameSlot *findName(QStringView name) const;
    void buildNameTable();
    QList<QStringList> m_indexes;
    QList<KeptSpan> m_keptSpans;
    QByteArray m_hash;
};

class Model {
public:
    // Null with *error set when the text is not a valid model.
    static std::shared_ptr<const Model> fromJson(const QByteArray &json, QString *error = nullptr);
    static std::shared_ptr<const Model> fromFile(const QString &path, QString *error = nullptr);
    ~Model();

    const QString &name() const { return m_name; }
    const QString &versionIdentifier() const { return m_version; }
    const QString &previousVersionIdentifier() const { return m_previousVersion; }
    const EntityDesc *entity(QStringView name) const;
    const QList<const EntityDesc *> &entities() const { return m_entityList; }
    // Entity name -> version hash, as recorded in store metadata.
    QVariantMap entityHashes() const;
    bool isCompatibleWithMetadata(const QVariantMap &metadata) const;

private:
    Model() = default;
    // The steps of fromJson, in order; each returns an error text, empty when the step succeeded.
    QString readEntities(const QJsonArray &entities);
    QString linkInheritance();
    QString linkRelationships();
    QString checkIndexes() const;
    void computeHashes();

    QString m_name, m_version, m_previousVersion;
    std::vector<std::unique_ptr<EntityDesc>> m_entities;
    QList<const EntityDesc *> m_entityList;
    QHash<QString, const EntityDesc *> m_byName;
};

// The versions of one model (one JSON file each, in one folder); a chain through "previousVersion".
class ModelVersionSet {
public:
    static ModelVersionSet load(const QString &dir, QString *error = nullptr);
    void add(std::shared_ptr<const Model> model);
    // The newest version: the one no other version names as its previous one.
    std::shared_ptr<const Model> current() const;
    std::shared_ptr<const Model> version(const QString &identifier) const;
    // The models from the store's version (exclusive) up to current (inclusive); empty when the store's
    // version is unknown or already current.
    QList<std::shared_ptr<const Model>> chainFrom(const QString &storeVersion) const;
    bool isEmpty() const { return m_models.isEmpty(); }

private:
    QList<std::shared_ptr<const Model>> m_models;
};

// Metadata keys the store writes.
inline const QString kStoreUUIDKey = QStringLiteral("NSStoreUUID");
inline const QString kStoreTypeKey = QStringLiteral("NSStoreType");
inline const QString kModelVersionIdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");
inline const QString kModelVersionHashesKey = QStringLiteral("NSStoreModelVersionHashes");

} // namespace km::ostore
