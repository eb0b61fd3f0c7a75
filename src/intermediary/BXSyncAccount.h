// Snapshot of a sync account: title, default task calendar and the account's entity. The user
// name stays in its encrypted store form and is never written into an archive, which may end up
// on the pasteboard. An archived entity name is accepted only when it names an account entity.
#pragma once

#include "intermediary/BXIntermediaryObject.h"

class BXSyncAccount : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXSyncAccount)
public:
    static std::shared_ptr<BXSyncAccount> initWithKMSyncAccount(ManagedObject *account)
    {
        return initWithManagedObject<BXSyncAccount>(account);
    }

    QString CoreDataClass() const override { return QStringLiteral("KMSyncAccount"); }
    // The account's own entity (empty when unknown: nothing is inserted).
    QString specificCoreDataClass() const override { return m_objectType; }

    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    AlmanderID defaultTaskCalendarID() const { return m_defaultTaskCalendarID; }
    void setDefaultTaskCalendarID(const AlmanderID &id) { m_defaultTaskCalendarID = id; }
    QString objectType() const { return m_objectType; }
    // Empty for a name that is not an account entity of the data model.
    void setObjectType(const QString &entity);
    // The account's user name, decrypted from the store form on each call; not archived.
    QString username() const;
    // Keeps the user name in its store form (nothing when it cannot be encrypted).
    void setUsername(const QString &username);
    // The account's attachment folder, from its class and user name.
    QString resourcesDirectory() const;
    // The store form (encrypted) of the user name; not archived.
    QString usernameEncrypted() const { return m_usernameEncrypted; }
    static bool isAccountEntity(const QString &entity);

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_title;
    AlmanderID m_defaultTaskCalendarID;
    QString m_objectType;
    QString m_usernameEncrypted;
    bool m_hasUsername = false;
};
