// The preference keys' defaults, the start-up routine that registers them and repairs stored
// values, the container names, the per-installation identifier, colour settings, the diagnostic
// logging options and the settings file (import and export). Used through its static methods.
#pragma once

#include "platform/keychain/SecretStore.h"

#include "platform/base/Error.h"
#include "settings/Color.h"
#include "settings/KMSettingsKeys.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class KMSharedUserDefaultsController;

class KMDefaultKeys {
public:
    // Keychain item of the per-installation identifier.
    static inline const QString kIdentifierService = QStringLiteral("DesktopAlmander");
    static inline const QString kIdentifierAccount = QStringLiteral("uniqueIdentifier");
    // Posted once a run, from any thread, when the keyring refused or did not answer the
    // identifier's lookup: sync account passwords are not stored until it is unlocked.
    static inline const QString kKeyringProblemNotification = QStringLiteral("KMKeyringProblemNotification");

    static KMDefaultKeys *sharedInstance();

    // Start-up, once, on the main thread: registers the defaults, records the version, repairs
    // stored values, starts the identifier's lookup on a thread of its own, listens for
    // "KMReloadSettings" and loads the logging options.
    static void initializeDefaults();

    // Every default of the key table, computed now.
    static QVariantMap defaultDictionary();

    // The shared settings controller, created on first use (reads the suite) and kept for the run.
    static KMSharedUserDefaultsController *sharedGroupDefaults();

    // The app-group identifier (the suite and the container use it).
    static QString appContainerName();
    static QString defaultsContainerName();

    // The per-installation identifier (36 upper-case characters), created once and kept in the
    // keychain; never logged, shown or exported. With no Secret Service it is made for this run
    // only (isAppSpecificIdentifierPersistent() is then false). When the keyring refuses to store
    // a new one, it waits in the settings ("uniqueIdentifier") until a later run stores it; nothing
    // is encrypted with an identifier the keychain does not hold. Blocks while the keyring is asked.
    static QString appSpecificIdentifier();
    static void lookUpAppSpecificIdentifierInBackground();
    static bool isAppSpecificIdentifierPersistent();

    // Colours as RGBA arrays.
    static QVariantList arrayForRedGreenBlueAlpha(double red, double green, double blue, double alpha);
    static void setColorDefaultsInDictionary(QVariantMap &dictionary);
    // The colour stored under key when it is an array of four numbers; else none.
    static std::optional<km::Color> colorForKey(const QString &key);

    // "KMFirstDayOfMonthView": 0 (today's weekday) or 1 (Sunday) to 7; a stored 8 reads as 1.
    static int firstDayOfMonthView();

    // The shared number constants 0 to 6.
    static QVariant sharedNumber(int n);

    // Reads "KMLogging" into the process-wide topic mask and logs the categories that are on.
    static void _loadLoggingLevels();
    // Reloads every setting from the suite and the logging options.
    static void settingsChanged();
    static void setNewUserDefaults(bool) {}
    // Records the running version (a small file of its own in the container).
    void checkVersionTrackAndMigrateSettingsIfNecessary();
    // A key path ending in "KMLogging" reloads the settings; others are ignored.
    void observeValueForKeyPath(const QString &keyPath);

    // --- Settings file ---
    static QStringList PrefKeysForArraySyncableOnly(const QVariantList &sections, bool syncableOnly);
    // The keys of the description resource followed by the fixed keys.
    static QStringList PrefKeysForSettings();
    // The description resource (":/Settings.plist").
    static QVariantList settingsDescription();
    // Writes the file's settings into the suite. With conditionally set only accepted keys are
    // taken. Keys with a skipped prefix, secrets (the identifier, passwords, credentials, tokens),
    // malformed keys and values of the wrong kind for their key are never written. False when the
    // file is missing or is not a dictionary property list, or the suite file could not be written.
    static bool importSettingsFileConditionally(const QString &path, bool conditionally);
    static bool importSettingsFile(const QString &path) { return importSettingsFileConditionally(path, true); }
    static void notifyAppChangesForSettingsImport();
    // The stored settings without secrets, for the settings file of a backup.
    static QVariantMap settingsForExport();
    // settingsForExport() as an XML property list (empty and *error on failure).
    static QByteArray settingsFileData(km::Error *error = nullptr);
    static bool exportSettingsFile(const QString &path, km::Error *error = nullptr);

    // Keys that never leave the suite in a settings file and are never imported.
    static bool isSecretKey(const QString &key);
    // Key prefixes an import never writes.
    static const QStringList &skippedImportPrefixes();

    // --- Appearance ---
    // The appearance keys in the order the reset removes them.
    static const QStringList &appearanceKeys();
    // Removes every appearance key (each removal announced to the main application), empties the
    // shared cache through the hook below and posts "KMReloadSettings". Main thread.
    static void resetAppearance();
    // Empties the store's shared cache (the store sits above settings and installs it).
    static void setSharedCacheReset(std::function<void()> reset);

    // --- Hooks for the layers above ---
    // The local time zone for computed defaults (work hours); the date functions register theirs.
    static void setLocalTimeZoneProvider(std::function<QTimeZone()> provider);
    static QTimeZone localTimeZone();

    // Tests: forget the identifier, the version record and the controller's state; optionally use
    // another keychain service so tests never touch the real item.
    static void resetForTesting();
    static void setIdentifierServiceForTesting(const QString &service);
    // Tests: read the identifier item through this instead of the keychain (null: the keychain);
    // resetForTesting() clears it.
    static void setIdentifierReaderForTesting(
        std::function<km::keychain::ReadResult(const QString &service, const QString &account)> reader);
    static void setIdentifierWriterForTesting(
        std::function<km::Error(const QString &service, const QString &account, const QString &secret)> writer);
    // Tests: wait until the start-up lookup has ended.
    static void waitForIdentifierLookupForTesting();

private:
    KMDefaultKeys() = default;
};
