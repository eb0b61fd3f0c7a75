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
    static ObjectID permanent(const EntityDesc *entity, const QString &storeUuid, qint64 pk)
    {
        ObjectID id;
        id.m_entity = entity;
        id.m_pk = pk;
        id.m_store = internStore(storeUuid);
        return id;
    }
    static ObjectID temporary(const EntityDesc *entity);

    bool isNull() const { return m_entity == nullptr; }
    const EntityDesc *entity() const { return m_entity; }
    bool isTemporary() const { return m_entity && m_pk == 0; }
    qint64 primaryKey() const { return m_pk; }
    QUuid temporaryKey() const;
    const QString &storeUuid() const { return m_store ? *m_store : emptyStore(); }
    QUrl uriRepresentation() const;
    QString uriString() const;

    friend bool operator==(const ObjectID &a, const ObjectID &b);
    friend bool operator!=(const ObjectID &a, const ObjectID &b) { return !(a == b); }
    friend bool operator<(const ObjectID &a, const ObjectID &b);
    friend size_t qHash(const ObjectID &id, size_t seed);

private:
    // Store UUIDs are kept once per process: an ID holds a pointer to its store's string, so IDs copy
    // and compare without touching the string. Empty and null give nullptr.
    static const QString *internStore(const QString &storeUuid)
    {
        thread_local const QString *last = nullptr;
        if (last && last->constData() == storeUuid.constData() && last->size() == storeUuid.size())
            return last;
        return last = internStoreSlow(storeUuid, last);
    }
    static const QString *internStoreSlow(const QString &storeUuid, const QString *last);
    static const QString &emptyStore();

    const EntityDesc *m_entity = nullptr;
    qint64 m_pk = 0;
    quint64 m_serial = 0;              // temporary IDs: the process-wide counter (0 for none)
    const QString *m_store = nullptr;  // permanent IDs: the interned store UUID
};

size_t qHash(const ObjectID &id, size_t seed = 0);

// Keys and counters are sequential: spread, so that open addressing does not build long runs.
inline size_t mixKey(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return size_t(h);
}

} // namespace km::ostore

Q_DECLARE_METATYPE(km::ostore::ObjectID)
