/*
 * Saves, reads and deletes keyring items by name and keeps a flag for each name in the shared
 * settings. The text and byte variants share the helpers readData and saveData and differ in
 * conversion and log text. A flag is written after a successful store and checked before a read,
 * so keyring and settings have to change together. saveAuthorizationDataForAccount builds on this
 * and first makes sure that the account has a permanent object ID.
 */
#include "sync/GTMKeychain.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

namespace {

bool flagIsSet(const QString &name)
{
    return KMDefaultKeys::sharedGroupDefaults()->boolForKey(GTMKeychain::prefsKeyForName(name));
}

// errorText is a Latin-1 format whose %1 takes the error. Without the flag the keyring is not
// asked and nothing is logged. A flagged item that cannot be read is logged and its flag stays
// set, so the next call asks the keyring again.
std::optional<QByteArray> readData(const QString &name, const char *errorText)
{
    if (!flagIsSet(name))
        return std::nullopt;
    const km::keychain::DataReadResult r = km::keychain::readGenericPasswordData(name, GTMKeychain::kAccount);
    if (!r.found()) {
        KM_LOG_WARN(QString::fromLatin1(errorText).arg(r.error.toString()));
        KM_LOG_WARN(QStringLiteral("KeychainItem: %1").arg(name));
        return std::nullopt;
    }
    return r.data;
}

bool saveData(const QString &name, const QByteArray &data, const char *errorText)
{
    const km::Error e =
        km::keychain::storeGenericPasswordData(name, GTMKeychain::kAccount, data, GTMKeychain::kAccessDescriptor);
    if (!e.isNull()) {
        KM_LOG_WARN(QString::fromLatin1(errorText).arg(e.toString()));
        KM_LOG_WARN(QStringLiteral("KeychainItem: %1").arg(name));
        return false;
    }
    // Set only after the store succeeded, so a name whose first store failed keeps reading as
    // absent.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, GTMKeychain::prefsKeyForName(name));
    return true;
}

} // namespace

std::optional<QByteArray> GTMKeychain::passwordDataFromKeychainForName(const QString &name)
{
    return readData(name, "GTMKeychain Error Reading Data: %1");
}

std::optional<QString> GTMKeychain::passwordFromKeychainForName(const QString &name)
{
    const std::optional<QByteArray> data = readData(name, "GTMKeychain Error Reading Keychain: %1");
    if (!data)
        return std::nullopt;
    // fromUtf8 replaces invalid sequences instead of failing, so secrets that are not text have to
    // be read with passwordDataFromKeychainForName.
    return QString::fromUtf8(*data);
}

bool GTMKeychain::savePasswordDataToKeychainForName(const QString &name, const QByteArray &data)
{
    return saveData(name, data, "GTMKeychain Error Saving Data: %1");
}

bool GTMKeychain::savePasswordToKeychainForName(const QString &name, const QString &password)
{
    return saveData(name, password.toUtf8(), "GTMKeychain Error Savubg Keychain: %1");
}

bool GTMKeychain::removePasswordFromKeychainForName(const QString &name)
{
    bool existed = false;
    const km::Error e = km::keychain::deleteGenericPassword(name, kAccount, &existed);
    if (e.isNull() && !existed)
        return true;
    // Reached when an item was deleted or the deletion failed. The flag goes in both cases, so
    // later reads answer none until the next successful save.
    KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(prefsKeyForName(name));
    if (!e.isNull()) {
        KM_LOG_WARN(QStringLiteral("GTMKeychain Error Removing Item: %1").arg(e.toString()));
        KM_LOG_WARN(QStringLiteral("KeychainItem: %1").arg(name));
        return false;
    }
    return true;
}

bool GTMKeychain::saveAuthorizationDataForAccount(KMSyncAccount *account, const QByteArray &data)
{
    if (!account || !account->context())
        return false;
    if (account->objectID().isTemporary()) {
        KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(account->context());
        km::Error e;
        if (store)
            e = store->saveChanges();
        else
            account->context()->save(&e);
        // An error-free save is not enough: the ID is asked again, because a key built from a
        // temporary ID would not be found later.
        if (!e.isNull() || account->objectID().isTemporary()) {
            KM_LOG_WARN(QStringLiteral("GTMKeychain: the account could not be saved; authorisation not stored"));
            return false;
        }
    }
    return savePasswordDataToKeychainForName(account->oauthKeychainKey(), data);
}
