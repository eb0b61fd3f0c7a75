// Header-only: a set of identifiers with membership by AlmanderID equality in near-constant time.
// Identifiers are equal by object ID, by UUID or by type and system identity, so a plain hash set
// would need a hash coarser than any of these; this one files each identifier under every key it
// has and compares only the identifiers that share one.
#pragma once

#include "store/AlmanderID.h"

#include <QHash>
#include <QList>
#include <QString>

class AlmanderIDSet {
public:
    // Whether an identifier of the set equals id (the set's member on the left, as QSet compares).
    bool contains(const AlmanderID &id) const
    {
        if (id.isNull())
            return m_hasNull;
        return containsUnderKeys(id, keysOf(id));
    }
    // Adds id unless an equal one is there; answers whether it was added.
    bool insert(const AlmanderID &id)
    {
        if (id.isNull()) {
            const bool added = !m_hasNull;
            m_hasNull = true;
            return added;
        }
        // The keys are made once for the test and the filing.
        const QStringList keys = keysOf(id);
        if (containsUnderKeys(id, keys))
            return false;
        m_members.append(id);
        for (const QString &key : keys)
            m_index.insert(key, m_members.size() - 1);
        return true;
    }
    qsizetype size() const { return m_members.size() + (m_hasNull ? 1 : 0); }

private:
    bool containsUnderKeys(const AlmanderID &id, const QStringList &keys) const
    {
        for (const QString &key : keys)
            for (auto it = m_index.constFind(key); it != m_index.constEnd() && it.key() == key; ++it)
                if (m_members.at(it.value()) == id)
                    return true;
        return false;
    }
    // Every field through which another identifier may equal this one.
    static QStringList keysOf(const AlmanderID &id)
    {
        QStringList keys;
        if (const km::ostore::ObjectID object = id.managedObjectID(); !object.isNull())
            keys << QStringLiteral("o ") + object.uriString();
        if (!id.UUID().isNull())
            keys << QStringLiteral("u ") + id.UUID().toString();
        // Equal system identities need one non-empty side, except for system events, which match
        // by source and date when both have none.
        if (!id.safeIdentifier().isNull() || id.objectType() == QLatin1String("KMCalEventEK"))
            keys << QStringLiteral("s ") + id.objectType() + QLatin1Char(' ') + id.safeIdentifier();
        return keys;
    }

    QList<AlmanderID> m_members;
    QMultiHash<QString, qsizetype> m_index;
    bool m_hasNull = false;
};
