// The one object through which the program reads and writes the preferences suite it shares with
// the main application (reach it with KMDefaultKeys::sharedGroupDefaults()).
//
// Reads come from an in-memory cache, then the registered defaults, and never fail: a getter of
// the wrong kind gives nothing, 0 or NO. Every write goes to the cache and, atomically and synced
// to disk, to the suite file; then observers of the key are told (old and new value), the other
// program is sent a refresh for the key, and "NSUserDefaultsDidChangeNotification" is posted with
// the controller as sender. A refresh from the other program (reloadKey) re-reads the key and
// tells observers but sends nothing back, so changes never echo.
//
// Values stored for a key of the registry must be of a kind its readers use
// (km::settings::valueFitsType): a stored value of another kind is not taken into the cache (the
// key reads its default, with a warning), and such a write is refused.
//
// Any thread may read and write. Observers without a context object are called on the writer's
// thread; with a context, on the context's thread (and never after it is destroyed).
#pragma once

#include "platform/base/Error.h"
#include "settings/SuiteFile.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <shared_mutex>

inline const QString NSUserDefaultsDidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

class KMSharedUserDefaultsController : public QObject {
    Q_OBJECT
public:
    using ObserverToken = quint64;
    // key, the value before (cache only, null when none) and after the change (likewise).
    using ChangeCallback = std::function<void(const QString &key, const QVariant &oldValue, const QVariant &newValue)>;
    // Sends the refresh for a key to the other program; set by the link at start-up.
    using RefreshSender = std::function<void(const QString &key)>;

    // A controller over the suite file at suitePath; it reads the whole suite into its cache.
    explicit KMSharedUserDefaultsController(const QString &suitePath = km::settings::SuiteFile::defaultPath(),
                                            QObject *parent = nullptr);
    ~KMSharedUserDefaultsController() override;

    // The suite file of this controller.
    km::settings::SuiteFile &sharedContainer() { return *m_suite; }

    // --- Reading ---
    // The cached value, else the registered default, else a null QVariant.
    QVariant objectForKey(const QString &key) const;
    // A text as is, a number as its decimal text; else a null QString.
    QString stringForKey(const QString &key) const;
    // The value when it is of that kind; else empty (null for data).
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    // Numbers and texts that read as numbers; else 0 / NO.
    qint64 integerForKey(const QString &key) const;
    float floatForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    // A stored URL text (a path gives a file URL) or URL; else an empty QUrl.
    QUrl URLForKey(const QString &key) const;

    // --- Writing (false when the suite file could not be written; the cache holds the value) ---
    // No value (a null QVariant or a null pointer) removes the key.
    bool setObjectForKey(const QVariant &value, const QString &key);
    bool setIntegerForKey(qint64 value, const QString &key) { return setObjectForKey(QVariant(value), key); }
    bool setFloatForKey(float value, const QString &key) { return setObjectForKey(QVariant(double(value)), key); }
    bool setDoubleForKey(double value, const QString &key) { return setObjectForKey(QVariant(value), key); }
    bool setBoolForKey(bool value, const QString &key) { return setObjectForKey(QVariant(value), key); }
    // Stored as the URL's text; an empty URL removes the key.
    bool setURLForKey(const QUrl &url, const QString &key);
    // Afterwards the key reads its registered default.
    bool removeObjectForKey(const QString &key);
    // Several keys in one write of the suite, each then announced as by setObjectForKey (a null
    // value removes). Keys whose value is refused are left out and returned in *refused.
    bool setObjectsForKeys(const QList<QPair<QString, QVariant>> &values, QStringList *refused = nullptr);

    // --- The suite ---
    // Copies every stored key and value into the cache (keys not stored are left as they are).
    void reloadSettings();
    // Re-reads one key (the other program changed it): cache updated or the key dropped, observers
    // told, the defaults-changed notification posted; no refresh is sent.
    void reloadKey(const QString &key);
    // Records a value that is already in the suite: cache, observers, refresh, notification.
    void setCachedObjectForKey(const QVariant &value, const QString &key);
    // Sends the refresh for key to the other program (nothing when no sender is set).
    void notifyHelperOfKeyChange(const QString &key);
    void setRefreshSender(RefreshSender sender);

    // --- Registered defaults ---
    // Adds the entries (a key given again gets the new default).
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap savedDefaults() const;

    // --- Key-value access: the cache only, no default; no suite write, refresh or notification ---
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);

    // --- Observation ---
    // key: the setting's own key, or empty for every key.
    ObserverToken addObserver(const QString &key, QObject *context, ChangeCallback callback);
    ObserverToken addObserver(const QString &key, ChangeCallback callback) { return addObserver(key, nullptr, std::move(callback)); }
    // Once this returns the callback is not started again. Unknown tokens are ignored.
    void removeObserver(ObserverToken token);

    // --- Pass-through to the suite ---
    // Writes are synced to disk as they happen; re-reads nothing. Always true.
    bool synchronize() { return true; }
    // The stored settings (the suite file's dictionary).
    QVariantMap dictionaryRepresentation() const;
    // The stored settings when name is the suite's name (the app-group identifier), else empty.
    QVariantMap persistentDomainForName(const QString &name) const;
    // Empties the suite file when name is the suite's name; the cache is left as it is.
    void removePersistentDomainForName(const QString &name);
    bool objectIsForcedForKey(const QString &) const { return false; }

    // Tests: forget the cache, the defaults and the observers and reopen at path (or the default
    // path of the current container).
    void resetForTesting(const QString &suitePath = QString());

private:
    struct Observer {
        QString key;
        QPointer<QObject> context;
        bool hasContext = false;
        std::shared_ptr<ChangeCallback> callback;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    struct Change {
        QString key;
        QVariant oldValue, newValue;
    };

    bool acceptsValue(const QString &key, const QVariant &value, bool fromSuite) const;
    QVariant cachedValue(const QString &key) const;
    void announce(const QList<Change> &changes, bool sendRefresh);
    void storeInCache(const QString &key, const QVariant &value);
    void takeFromSuite(const QVariantMap &stored, bool onlyPresent);

    std::unique_ptr<km::settings::SuiteFile> m_suite;
    std::mutex m_writeLock;            // one writer at a time, so the cache and the file agree
    mutable std::shared_mutex m_lock;  // cache and defaults
    QHash<QString, QVariant> m_cache;
    QHash<QString, QVariant> m_defaults;

    mutable std::mutex m_observerLock;
    std::map<ObserverToken, Observer> m_observers;
    ObserverToken m_nextToken = 1;

    mutable std::mutex m_senderLock;
    RefreshSender m_sender;
};
