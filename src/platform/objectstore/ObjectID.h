// Object IDs: value type, usable on any thread (the model must outlive it).
//   permanent: x-coredata://<store UUID>/<Entity>/p<pk>
//   temporary: x-coredata:///<Entity>/t<UUID>   (before the first save)
#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace km::ostore {

class EntityDesc;

class ObjectID {
public:
    ObjectID() = default;
    static ObjectID permanent(const EntityDesc *entity, const QString &storeUuid, qint64 pk);
    static ObjectID temporary(const EntityDesc *entity);

    bool isNull() const { return m_entity == nullptr; }
    const EntityDesc *entity() const { return m_entity; }
    bool isTemporary() const { return m_entity && m_pk == 0; }
    qint64 primaryKey() const { return m_pk; }
    QUuid temporaryKey() const { return m_temp; }
    const QString &storeUuid() const { return m_store; }
    QUrl uriRepresentation() const;
    QString uriString() const;

    friend bool operator==(const ObjectID &a, const ObjectID &b);
    friend bool operator!=(const ObjectID &a, const ObjectID &b) { return !(a == b); }
    friend bool operator<(const ObjectID &a, const ObjectID &b);
    friend size_t qHash(const ObjectID &id, size_t seed);

private:
    const EntityDesc *m_entity = nullptr;
    qint64 m_pk = 0;
    QUuid m_temp;
    QString m_store;
};

size_t qHash(const ObjectID &id, size_t seed = 0);

} // namespace km::ostore

Q_DECLARE_METATYPE(km::ostore::ObjectID)
