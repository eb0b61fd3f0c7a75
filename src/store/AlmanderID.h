// The item identifier: names a store object, a system-calendar item or an unsaved snapshot outside
// the store. Copies share one instance (setters change every copy), as identifiers are handed around
// by reference; the string form is fixed at its first request.
//
// String form (fields joined by ":::", missing fields written "(null)"):
//   R:::type:::objectURI:::safeIdentifier:::calendarSource:::uid          store object with a system key
//   M:::type:::objectURI:::projectCalendarURI:::uid                      store object (field 3 may be empty)
//   C:::type:::calendarSource:::safeIdentifier:::secondaryEKIdentifier:::title   reminder list, calendar record
//   T:::type:::UUID                                                      unsaved snapshot
//   E:::type:::occurrenceDate(%f):::calendarSource:::safeIdentifier:::secondaryEKIdentifier   system item
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ObjectID.h"
#include "store/EventKitKeys.h"

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace km {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace km
namespace km::ostore {
class ManagedObject;
}

class AlmanderID {
public:
    static inline const QString kSeparator = QStringLiteral(":::");
    static inline const QString kNullField = QStringLiteral("(null)");
    static inline const QString kCoderKey = QStringLiteral("AlmanderIDStringValue");
    static inline const QString kPasteboardType =
        QStringLiteral("com.larvickworks.almander.AlmanderIDPasteboardItem");
    // Type names of the items that are not entities.
    static inline const QString kEKCalendarTypeName = QStringLiteral("EKCalendar");
    static inline const QString kUUIDTypeName = QStringLiteral("NSUUID");

    // A null identifier (the nil of the callers).
    AlmanderID();
    AlmanderID(const AlmanderID &other);
    AlmanderID(AlmanderID &&other) noexcept;
    AlmanderID &operator=(const AlmanderID &other);
    AlmanderID &operator=(AlmanderID &&other) noexcept;
    ~AlmanderID();
    bool isNull() const { return !d; }
    explicit operator bool() const { return bool(d); }

    // ---- construction (null results for nil or refused input) ----
    static AlmanderID AlmanderIDFromObject(const km::ostore::ManagedObject *object);
    static AlmanderID AlmanderIDFromProject(const km::ostore::ManagedObject *project,
                                            const km::ostore::ManagedObject *calendar);
    static AlmanderID AlmanderIDWrapperForManagedObjectID(const km::ostore::ObjectID &objectID,
                                                          const QString &uid);
    static AlmanderID AlmanderIDFromEKEvent(const km::store::EventKitEventKeys &event);
    static AlmanderID AlmanderIDFromEKCalendar(const km::store::EventKitCalendarKeys &calendar);
    static AlmanderID AlmanderIDFromUUID(const QUuid &uuid);
    static AlmanderID initWithObject(const km::ostore::ManagedObject *object);
    static AlmanderID AlmanderIDFromString(const QString &string);
    static AlmanderID initWithString(const QString &string) { return AlmanderIDFromString(string); }
    static bool isValidAlmanderIDString(const QString &string);
    // The object's uid when its class has one (KMUIDProtocol); nothing otherwise.
    static std::optional<QString> uidOfObject(const km::ostore::ManagedObject *object);
    // What AlmanderIDFromObject keeps of a store object without a system identity (not a project,
    // system mirror, system reminder or unsaved attendee): enough to make the same identifier
    // later, without the object. A null objectID for the other objects.
    struct StoreObjectParts {
        km::ostore::ObjectID objectID;
        QString type;
        QString uid;
    };
    static StoreObjectParts storeObjectPartsOf(const km::ostore::ManagedObject *object);
    static AlmanderID fromStoreObjectParts(const StoreObjectParts &parts);

    // ---- string form and coding ----
    QString stringValue() const;
    QString description() const { return stringValue(); }
    static bool supportsSecureCoding() { return true; }
    // Keyed coding: the string form under kCoderKey; decoding parses it again (null when refused).
    void encodeWithCoder(km::KeyedArchiver &coder) const;
    static AlmanderID initWithCoder(km::KeyedUnarchiver &coder);
    // An archive whose root is the identifier, and its reading.
    QByteArray archivedData() const;
    static AlmanderID unarchivedFromData(const QByteArray &data);
    // The identifier as an archivable object of class "AlmanderID", for archives that hold
    // identifiers among other values, and the identifier of such a decoded object (null for others).
    km::CodablePtr archivableObject() const;
    static AlmanderID fromArchivedObject(const km::CodablePtr &object);
    // Lets the keyed unarchiver read "AlmanderID" objects (idempotent).
    static void registerArchiveClass();
    static QStringList readableTypesForPasteboard() { return {kPasteboardType}; }
    QStringList writableTypesForPasteboard() const { return {kPasteboardType}; }
    // The string form for our type, a null QVariant for any other.
    QVariant pasteboardPropertyListForType(const QString &type) const;
    static AlmanderID initWithPasteboardPropertyList(const QVariant &plist, const QString &type);

    // ---- queries ----
    bool isIDForEKObject() const;
    bool isTemporaryID() const;
    // Resolves a lazy URI through the default store's coordinator on first use; null when it does not.
    km::ostore::ObjectID managedObjectID() const;
    QUrl managedObjectURI() const;
    km::ostore::ObjectID projectCalendarID() const;
    bool _potentiallyHasManagedObjectID() const;
    bool _hasProjectCalendarID() const;
    bool isEqual(const AlmanderID &other) const;
    bool isEqualUsingModifiedKMCalEventEKTest(const AlmanderID &other) const;
    size_t hash() const;
    bool isIDForObject(const km::ostore::ManagedObject *object) const;
    bool isIDForEKEvent(const km::store::EventKitEventKeys &event) const;

    // ---- fields (a setter on a null identifier is ignored) ----
    QString safeIdentifier() const;
    void setSafeIdentifier(const QString &v);
    qint64 calendarSource() const;
    void setCalendarSource(qint64 v);
    QString secondaryEKIdentifier() const;
    void setSecondaryEKIdentifier(const QString &v);
    QString title() const;
    void setTitle(const QString &v);
    std::optional<km::Date> occurrenceDate() const;
    void setOccurrenceDate(std::optional<km::Date> v);
    // Class name of the item; empty for none.
    QString objectType() const;
    void setObjectType(const QString &v);
    QUuid UUID() const;
    void setUUID(const QUuid &v);
    QString KMUID() const;
    void setKMUID(const QString &v);
    QUrl _lazyManagedObjectIDString() const;
    void set_lazyManagedObjectIDString(const QUrl &v);
    QUrl lazyProjectCalendarURI() const;
    void setLazyProjectCalendarURI(const QUrl &v);
    void setManagedObjectID(const km::ostore::ObjectID &v);
    void setProjectCalendarID(const km::ostore::ObjectID &v);
    void _ekIdentifierChangedToNewIdentifier(const QString &identifier) { setSafeIdentifier(identifier); }

    // Value-style equality for containers; the hash agrees with it but is coarse (the type), so
    // large sets use AlmanderIDSet.
    friend bool operator==(const AlmanderID &a, const AlmanderID &b);
    friend bool operator!=(const AlmanderID &a, const AlmanderID &b) { return !(a == b); }
    friend size_t qHash(const AlmanderID &id, size_t seed = 0)
    {
        return id.isNull() ? seed : id.hash() ^ seed;
    }

private:
    struct Data;
    explicit AlmanderID(Data *data);
    static AlmanderID makeNew();
    static AlmanderID makeForStoreObject(const StoreObjectParts &parts);
    bool eventKitFieldsEqual(const AlmanderID &other, bool compareSecondary) const;
    QExplicitlySharedDataPointer<Data> d;
};

// An object's identifier made on first use, for identifiers most holders never read: equal to
// AlmanderIDFromObject(object) at the time it was set. Not synchronised: its holder locks.
class DeferredAlmanderID {
public:
    // Null for a null object.
    void setFromObject(const km::ostore::ManagedObject *object);
    void set(const AlmanderID &id)
    {
        m_id = id;
        m_parts = {};
    }
    // The uid the identifier holds, without making it.
    QString KMUID() const { return m_parts.objectID.isNull() ? m_id.KMUID() : m_parts.uid; }
    const AlmanderID &get() const
    {
        if (!m_parts.objectID.isNull()) {
            m_id = AlmanderID::fromStoreObjectParts(m_parts);
            m_parts = {};
        }
        return m_id;
    }

private:
    mutable AlmanderID m_id;
    mutable AlmanderID::StoreObjectParts m_parts; // pending while its objectID is set
};

Q_DECLARE_METATYPE(AlmanderID)
