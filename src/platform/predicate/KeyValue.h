// The key-value side of in-memory evaluation: what a predicate reads from the objects it tests, and
// the value comparison both evaluation and the SQL functions share.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

namespace km::pred {

enum class Op : int;

// An object a predicate is evaluated on (store objects, snapshots, ...).
class KeyValueObject {
public:
    virtual ~KeyValueObject();
    // The value of one key: attributes as plain values (km::Date for dates, an invalid QVariant for
    // nil); a to-one relationship as the related object's value (one an ObjectAdapter knows, or a
    // KeyValueObjectRef, or a QVariantMap); a to-many relationship as a QVariantList of such values.
    virtual QVariant valueForKey(const QString &key) const = 0;
    // What SELF stands for: the value that object comparisons ("self == %@", "self IN %@") compare by
    // identity. Default: a KeyValueObjectRef cannot be made from a reference, so an invalid QVariant.
    virtual QVariant selfValue() const { return {}; }
};

// A shared key-value object held in a QVariant (identity = the pointer).
using KeyValueObjectRef = std::shared_ptr<const KeyValueObject>;

// Adapter over a plain map; SELF is the map.
class MapKeyValue : public KeyValueObject {
public:
    explicit MapKeyValue(QVariantMap map) : m_map(std::move(map)) {}
    QVariant valueForKey(const QString &key) const override { return m_map.value(key); }
    QVariant selfValue() const override { return m_map; }
    const QVariantMap &map() const { return m_map; }

private:
    QVariantMap m_map;
};

// Teaches the predicate layer one QVariant type of stored objects or object IDs (registered by the
// object store for its types). All methods are called with a value of the registered type.
class ObjectAdapter {
public:
    virtual ~ObjectAdapter();
    // Equal texts mean the same object (the object store uses the object URI); empty = no object.
    virtual QString identity(const QVariant &value) const = 0;
    // The URI representation of the object's ID (for storage).
    virtual QUrl uriRepresentation(const QVariant &value) const = 0;
    // True for a stored object, false for a bare object ID.
    virtual bool isManagedObject(const QVariant &value) const = 0;
    // Entity name of the object or ID.
    virtual QString entityName(const QVariant &value) const = 0;
    // The value of one key of the object (rules of KeyValueObject::valueForKey); an object ID that
    // cannot be read gives an invalid QVariant.
    virtual QVariant valueForKey(const QVariant &value, const QString &key) const = 0;
};

// Registers or replaces the adapter for one type (thread-safe; normally once at start-up).
void registerObjectAdapter(QMetaType type, std::shared_ptr<const ObjectAdapter> adapter);
// The adapter for the value's type, or null.
const ObjectAdapter *objectAdapter(const QVariant &value);
// True when the value holds a stored object or ID (adapter) or a KeyValueObjectRef.
bool isObjectValue(const QVariant &value);
// Identity text of an object value ("" when not one).
QString objectIdentity(const QVariant &value);

// Key-value access on any value the layer knows: adapters, KeyValueObjectRef, QVariantMap/QVariantHash.
// Other values (and unknown keys) give an invalid QVariant (nil). Lists map the key over their elements
// and flatten nested lists; "@count" counts a list (nil stays nil).
QVariant valueForKey(const QVariant &object, const QString &key);
QVariant valueForKeyPath(const QVariant &object, QStringView keyPath);
QVariant valueForKeyPath(const KeyValueObject &object, QStringView keyPath);

// A nil value: invalid or null QVariant (also a null std::nullptr_t).
bool isNil(const QVariant &value);

// Three-way comparison of two scalar values under options (Option bits). Returns -1, 0, 1, or
// std::nullopt when the two cannot be ordered (nil, unrelated types); see Predicate.h for the rules.
std::optional<int> compareValues(const QVariant &a, const QVariant &b, int options = 0);
// Equality under the same rules (nil == nil; objects by identity; lists elementwise).
bool valuesEqual(const QVariant &a, const QVariant &b, int options = 0);

// One scalar comparison as evaluation does it (no modifier, no collection unrolling for the operators
// that take a collection: IN and CONTAINS accept a list on their collection side, BETWEEN a pair).
// selector: the custom comparison name for Op::CustomSelector.
bool compareWithOperator(const QVariant &left, Op op, const QVariant &right, int options,
                         const QString &selector = {});

} // namespace km::pred

Q_DECLARE_METATYPE(km::pred::KeyValueObjectRef)
