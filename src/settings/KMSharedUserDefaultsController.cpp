/*
 * Keeps the contents of a settings file in memory and turns changes to them into observer calls, a
 * refresh and a notification. Reads go through objectForKey(), whose result the typed getters
 * convert. Ordinary writes end in setObjectsForKeys(), which checks the values, updates cache and
 * file under m_writeLock, and calls announce() once that lock is released. reloadSettings() fills
 * the cache silently, while reloadKey() announces the one key it re-read. m_lock guards cache and
 * defaults; where both locks are needed it is taken inside m_writeLock.
 */
#include "settings/KMSharedUserDefaultsController.h"

#include "platform/base/AppGroupContainer.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMSettingsKeys.h"

#include <QDir>
#include <QMetaObject>
#include <QThread>

using km::settings::keyInfo;
using km::settings::keyTypeName;

namespace {

// No value: a null QVariant or a null pointer.
bool isNil(const QVariant &v)
{
    // A QVariant that holds nullptr still counts as valid, so its type is tested too; otherwise it
    // would be stored as a value instead of removing the key.
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

const char *kindName(const QVariant &v)
{
    return v.isValid() ? v.metaType().name() : "nothing";
}

} // namespace

KMSharedUserDefaultsController::KMSharedUserDefaultsController(const QString &suitePath, QObject *parent)
    : QObject(parent), m_suite(std::make_unique<km::settings::SuiteFile>(suitePath))
{
    // Nobody can be observing yet, and this load announces nothing. If the read fails the cache
    // starts empty and the getters see only registered defaults.
    reloadSettings();
}

KMSharedUserDefaultsController::~KMSharedUserDefaultsController() = default;

bool KMSharedUserDefaultsController::acceptsValue(const QString &key, const QVariant &value, bool fromSuite) const
{
    const km::settings::KeyInfo *info = keyInfo(key);
    // A key without a registry entry has no declared type, so it takes a value of any kind.
    if (!info || km::settings::valueFitsType(value, info->type))
        return true;
    if (fromSuite)
        KM_LOG_WARN(QStringLiteral("[KMSharedUserDefaultsController] stored value of %1 is a %2, not a %3: "
                                   "ignored, the key reads its default")
                        .arg(key, QLatin1String(kindName(value)), QLatin1String(keyTypeName(info->type))));
    else
        KM_LOG_ERROR(QStringLiteral("[KMSharedUserDefaultsController setObject:forKey:] refused a %1 for %2 "
                                    "(a %3 setting)")
                         .arg(QLatin1String(kindName(value)), key, QLatin1String(keyTypeName(info->type))));
    return false;
}

QVariant KMSharedUserDefaultsController::cachedValue(const QString &key) const
{
    // Takes m_lock itself, so the caller must not hold it. An absent key gives an invalid
    // QVariant, which is how a change reports that there was no value before.
    std::shared_lock l(m_lock);
    return m_cache.value(key);
}

void KMSharedUserDefaultsController::storeInCache(const QString &key, const QVariant &value)
{
    std::unique_lock l(m_lock);
    // The cache never holds an invalid QVariant, because storing one erases the key.
    // objectForKey() relies on this: a key found in the cache has a real value, and a removed key
    // falls through to its default.
    if (value.isValid())
        m_cache.insert(key, value);
    else
        m_cache.remove(key);
}

// --- Reading ---

QVariant KMSharedUserDefaultsController::objectForKey(const QString &key) const
{
    // One lock covers both lookups, so neither the cache nor the defaults can change between them.
    std::shared_lock l(m_lock);
    auto it = m_cache.constFind(key);
    if (it != m_cache.cend())
        return *it;
    return m_defaults.value(key);
}

QString KMSharedUserDefaultsController::stringForKey(const QString &key) const
{
    return km::settings::stringValue(objectForKey(key));
}

QVariantList KMSharedUserDefaultsController::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // A string list counts as an array too; toList() wraps its texts in QVariants.
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QVariantMap KMSharedUserDefaultsController::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash)
        return v.toMap();
    return {};
}

QByteArray KMSharedUserDefaultsController::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // Without the type test toByteArray() would also turn a text into its UTF-8 bytes.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

qint64 KMSharedUserDefaultsController::integerForKey(const QString &key) const
{
    return km::settings::integerValue(objectForKey(key));
}

float KMSharedUserDefaultsController::floatForKey(const QString &key) const
{
    // setFloatForKey() widens to double before storing, so narrowing here gives back the same
    // float.
    return float(km::settings::doubleValue(objectForKey(key)));
}

double KMSharedUserDefaultsController::doubleForKey(const QString &key) const
{
    return km::settings::doubleValue(objectForKey(key));
}

bool KMSharedUserDefaultsController::boolForKey(const QString &key) const
{
    return km::settings::boolValue(objectForKey(key));
}

QUrl KMSharedUserDefaultsController::URLForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // setURLForKey() stores a local file as a bare path, so "/tmp/a.ics" has to become a file
        // URL again; QUrl("/tmp/a.ics") would have no scheme.
        if (s.startsWith(u'/'))
            return QUrl::fromLocalFile(s);
        // mid(1) drops just the tilde: "~/a.ics" becomes the home path followed by "/a.ics". A
        // text like "~x/a.ics" is not expanded and is parsed as a URL below.
        if (s.startsWith(QLatin1String("~/")))
            return QUrl::fromLocalFile(QDir::homePath() + s.mid(1));
        return QUrl(s);
    }
    return QUrl();
}

// --- Writing ---

bool KMSharedUserDefaultsController::setObjectsForKeys(const QList<QPair<QString, QVariant>> &values,
                                                       QStringList *refused)
{
    QList<QPair<QString, QVariant>> accepted;
    for (const auto &[key, given] : values) {
        const QVariant value = isNil(given) ? QVariant() : given;
        // A removal skips the type check, since no value fits a typed key as well as any other. An
        // empty key is refused even for a removal.
        if (key.isEmpty() || (value.isValid() && !acceptsValue(key, value, false))) {
            if (refused)
                refused->append(key);
            continue;
        }
        accepted.append({key, value});
    }
    // With no pair left, the file is not touched and nothing is announced. An empty input counts
    // as success.
    if (accepted.isEmpty())
        return refused == nullptr || refused->isEmpty();

    QList<Change> changes;
    bool written;
    {
        // Held across the cache and file updates so that two batches cannot interleave and leave
        // the cache with one writer's value and the file with the other's. Readers take only
        // m_lock, so they are not held up by the disk and may see the keys of a batch change one
        // by one.
        std::lock_guard w(m_writeLock);
        for (const auto &[key, value] : accepted) {
            // The old value must be read before the store. A key given twice yields two changes:
            // with 1 cached, the values 2 and 3 are announced as 1 to 2, then 2 to 3.
            changes.append({key, cachedValue(key), value});
            storeInCache(key, value);
        }
        km::Error error;
        written = m_suite->update(
            [&](QVariantMap &m) {
                // Applies the same pairs in the same order as the cache loop, so for a repeated
                // key the last value wins in both places.
                for (const auto &[key, value] : accepted) {
                    if (value.isValid())
                        m.insert(key, value);
                    else
                        m.remove(key);
                }
            },
            &error);
    }
    // Runs after m_writeLock is released, because an observer may itself write a setting and the
    // mutex is not recursive. It runs even when the file write failed, since the cache has changed
    // by then.
    announce(changes, true);
    return written;
}

bool KMSharedUserDefaultsController::setObjectForKey(const QVariant &value, const QString &key)
{
    QStringList refused;
    const bool ok = setObjectsForKeys({{key, value}}, &refused);
    return ok && refused.isEmpty();
}

bool KMSharedUserDefaultsController::setURLForKey(const QUrl &url, const QString &key)
{
    // An empty URL would otherwise be stored as an empty text, which hides the registered default.
    if (url.isEmpty())
        return removeObjectForKey(key);
    return setObjectForKey(url.isLocalFile() ? url.toLocalFile() : url.toString(), key);
}

bool KMSharedUserDefaultsController::removeObjectForKey(const QString &key)
{
    return setObjectForKey(QVariant(), key);
}

void KMSharedUserDefaultsController::setCachedObjectForKey(const QVariant &given, const QString &key)
{
    const QVariant value = isNil(given) ? QVariant() : given;
    // A refused value leaves the cache as it was and is not announced.
    if (value.isValid() && !acceptsValue(key, value, false))
        return;
    const QVariant old = cachedValue(key);
    storeInCache(key, value);
    announce({{key, old, value}}, true);
}

// --- The suite ---

void KMSharedUserDefaultsController::takeFromSuite(const QVariantMap &stored, bool)
{
    // Visits only the keys in the file, so a cached key that has gone from the file stays cached;
    // reloadKey() is what drops one. A value of the wrong kind is replaced by an invalid QVariant,
    // which erases any older cached value of that key.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        storeInCache(it.key(), acceptsValue(it.key(), it.value(), true) ? it.value() : QVariant());
}

void KMSharedUserDefaultsController::reloadSettings()
{
    km::Error error;
    const QVariantMap stored = m_suite->read(&error);
    if (error)
        return; // logged by the suite; the cache keeps what it has
    // The file is read before the lock is taken, and a failed read never gets this far, so it
    // cannot empty the cache.
    std::lock_guard w(m_writeLock);
    takeFromSuite(stored, true);
}

void KMSharedUserDefaultsController::reloadKey(const QString &key)
{
    km::Error error;
    const QVariantMap stored = m_suite->read(&error);
    if (error)
        return;
    QVariant value = stored.value(key);
    // A stored value of the wrong kind is treated like a missing one: the key leaves the cache and
    // observers get a null new value.
    if (value.isValid() && !acceptsValue(key, value, true))
        value = QVariant();
    QVariant old;
    {
        std::lock_guard w(m_writeLock);
        old = cachedValue(key);
        storeInCache(key, value);
    }
    // Passing false keeps the refresh from being sent back to the program that caused this reload.
    announce({{key, old, value}}, false);
}

void KMSharedUserDefaultsController::setRefreshSender(RefreshSender sender)
{
    std::lock_guard l(m_senderLock);
    m_sender = std::move(sender);
}

void KMSharedUserDefaultsController::notifyHelperOfKeyChange(const QString &key)
{
    // The sender is copied and called without m_senderLock, so it may take its time or call
    // setRefreshSender() without blocking on that lock.
    RefreshSender sender;
    {
        std::lock_guard l(m_senderLock);
        sender = m_sender;
    }
    if (sender)
        sender(key);
}

// --- Defaults ---

void KMSharedUserDefaultsController::registerDefaults(const QVariantMap &defaults)
{
    // Defaults are neither type-checked nor announced, even where they change what a key reads.
    std::unique_lock l(m_lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariantMap KMSharedUserDefaultsController::savedDefaults() const
{
    std::shared_lock l(m_lock);
    QVariantMap m;
    for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// --- Key-value access ---

QVariant KMSharedUserDefaultsController::valueForKey(const QString &key) const { return cachedValue(key); }

void KMSharedUserDefaultsController::setValueForKey(const QVariant &value, const QString &key)
{
    // Skips acceptsValue() and m_writeLock; an invalid value erases the key from the cache.
    storeInCache(key, value);
}

// --- Observation ---

KMSharedUserDefaultsController::ObserverToken KMSharedUserDefaultsController::addObserver(const QString &key,
                                                                                          QObject *context,
                                                                                          ChangeCallback callback)
{
    std::lock_guard l(m_observerLock);
    // Tokens start at 1 and are not reused, even after resetForTesting(), so a stale token cannot
    // remove a newer observer.
    const ObserverToken token = m_nextToken++;
    Observer o;
    o.key = key;
    o.context = context;
    // A QPointer is null both when no context was given and when the context was destroyed. This
    // flag tells the two apart, so announce() discards only the second kind.
    o.hasContext = context != nullptr;
    o.callback = std::make_shared<ChangeCallback>(std::move(callback));
    o.alive = std::make_shared<std::atomic<bool>>(true);
    m_observers.emplace(token, std::move(o));
    return token;
}

void KMSharedUserDefaultsController::removeObserver(ObserverToken token)
{
    std::lock_guard l(m_observerLock);
    auto it = m_observers.find(token);
    if (it == m_observers.end())
        return;
    // announce() works on copies that share this flag. Clearing it stops calls that are already
    // collected or queued, which erasing the map entry alone would not do.
    it->second.alive->store(false);
    m_observers.erase(it);
}

void KMSharedUserDefaultsController::announce(const QList<Change> &changes, bool sendRefresh)
{
    for (const Change &c : changes) {
        // Matching observers are copied under the lock and called after it is released, so a
        // callback may add or remove observers. Shared ownership keeps the callback object alive
        // even if it removes itself while running.
        QList<Observer> targets;
        {
            std::lock_guard l(m_observerLock);
            for (auto it = m_observers.begin(); it != m_observers.end();) {
                Observer &o = it->second;
                if (o.hasContext && !o.context) { // its context is gone
                    o.alive->store(false);
                    it = m_observers.erase(it);
                    continue;
                }
                if (o.key.isEmpty() || o.key == c.key)
                    targets.append(o);
                ++it;
            }
        }
        for (const Observer &o : targets) {
            // Without a context, or on the context's own thread, the call is direct and finishes
            // before the writing method returns.
            if (!o.hasContext || o.context->thread() == QThread::currentThread()) {
                if (o.alive->load())
                    (*o.callback)(c.key, c.oldValue, c.newValue);
                continue;
            }
            // The lambda holds its own copy of the change, since the list may be gone when the
            // other thread runs it. Qt drops the queued call if the context is destroyed first.
            QMetaObject::invokeMethod(
                o.context.data(),
                [cb = o.callback, alive = o.alive, c] {
                    if (alive->load())
                        (*cb)(c.key, c.oldValue, c.newValue);
                },
                Qt::QueuedConnection);
        }
        if (sendRefresh)
            notifyHelperOfKeyChange(c.key);
        // Posted once per change, so a batch of three keys posts three times.
        km::NotificationCenter::defaultCenter().post(NSUserDefaultsDidChangeNotification, this);
    }
}

// --- Pass-through ---

QVariantMap KMSharedUserDefaultsController::dictionaryRepresentation() const { return m_suite->read(); }

QVariantMap KMSharedUserDefaultsController::persistentDomainForName(const QString &name) const
{
    return name == km::appGroupIdentifier() ? m_suite->read() : QVariantMap();
}

void KMSharedUserDefaultsController::removePersistentDomainForName(const QString &name)
{
    if (name == km::appGroupIdentifier())
        m_suite->replace({});
}

void KMSharedUserDefaultsController::resetForTesting(const QString &suitePath)
{
    {
        // Clearing the flags first silences callbacks still queued on other threads.
        std::lock_guard l(m_observerLock);
        for (auto &[token, o] : m_observers)
            o.alive->store(false);
        m_observers.clear();
    }
    {
        std::unique_lock l(m_lock);
        m_cache.clear();
        m_defaults.clear();
    }
    setRefreshSender({});
    // The old SuiteFile is destroyed here, so a reference obtained earlier from sharedContainer()
    // is no longer valid.
    m_suite = std::make_unique<km::settings::SuiteFile>(suitePath.isEmpty() ? km::settings::SuiteFile::defaultPath()
                                                                            : suitePath);
    reloadSettings();
}
