// Sign-in authorisations as keyring items shared with the main application: one generic-password
// item per name (service = the name, account "OAuth", the bytes given as its secret), and for each
// name the shared-settings flag "OAuth2: <name>", set while the item is known to exist. Reads
// consult the flag first, so an item without its flag reads as absent.
//
// The Secret Service has no per-application access list: any process of the user's session can
// read these items. createAccess and trustedApplications therefore answer none.
//
// All calls are synchronous (they may run on a sync thread) and log item names, never data.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class KMSyncAccount;

class GTMKeychain {
public:
    static inline const QString kAccount = QStringLiteral("OAuth");
    static inline const QString kAccessDescriptor = QStringLiteral("Almander OAuth Login");

    static QStringList trustedApplications() { return {}; }
    static bool createAccess() { return false; }

    static QString prefsKeyForName(const QString &name) { return QStringLiteral("OAuth2: ") + name; }

    static std::optional<QByteArray> passwordDataFromKeychainForName(const QString &name);
    static std::optional<QString> passwordFromKeychainForName(const QString &name);
    static bool savePasswordDataToKeychainForName(const QString &name, const QByteArray &data);
    static bool savePasswordToKeychainForName(const QString &name, const QString &password);
    // YES when the item is gone (also when there was none; the flag is then left as it is).
    static bool removePasswordFromKeychainForName(const QString &name);

    // The account's authorisation under its oauthKeychainKey. A new account is saved first: its
    // keyring name follows the object URI, which changes at the first save. NO when it cannot be.
    static bool saveAuthorizationDataForAccount(KMSyncAccount *account, const QByteArray &data);
};
