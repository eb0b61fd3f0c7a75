// libsecret's headers go first: glib declares struct members named like Qt's keyword macros.
#include <libsecret/secret.h>

#include "platform/keychain/SecretStore.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace km::keychain {

namespace {

// Items are matched by schema name too, so only our own items are ever read or replaced.
const SecretSchema *schema()
{
    // The schema name and both attribute names are part of how stored items are found; changing
    // one makes existing items unreachable. The entry with the null name ends the attribute list.
    static const SecretSchema s = {
        "com.larvickworks.almander.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Milliseconds, so two minutes by default; zero or less means no limit. Each CallLimit reads it
// once, so a change affects only calls that start later.
std::atomic<qint64> g_limitMs{120000};

// The cancellable of one call: cancelled when the call is still waiting at the time limit, which
// also dismisses a prompt that is open for it.
class CallLimit {
public:
    // The watch thread starts in the body, when every member it uses has been constructed. Without
    // a limit no thread is started and the cancellable is never triggered.
    CallLimit() : m_cancellable(g_cancellable_new())
    {
        const qint64 limit = g_limitMs.load();
        if (limit > 0)
            m_watch = std::thread([this, limit] {
                std::unique_lock l(m_mutex);
                // Returns m_done, so it is false only when the limit ran out with the call still
                // going. The predicate is checked before waiting, so a call that finishes before
                // this thread gets here is not missed.
                if (!m_cv.wait_for(l, std::chrono::milliseconds(limit), [this] { return m_done; }))
                    g_cancellable_cancel(m_cancellable);
            });
    }
    // The order matters: set the flag under the lock, wake the thread, join it, and only then drop
    // the cancellable, which the thread may still be using. A finished call therefore does not
    // wait out the rest of the limit.
    ~CallLimit()
    {
        {
            std::lock_guard l(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_watch.joinable())
            m_watch.join();
        g_object_unref(m_cancellable);
    }
    // The watch thread holds this, and the cancellable has one owner, so a copy would break both.
    CallLimit(const CallLimit &) = delete;
    CallLimit &operator=(const CallLimit &) = delete;
    GCancellable *get() const { return m_cancellable; }

private:
    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_watch;
};

bool isCancelledError(const GError *e)
{
    return e->domain == G_IO_ERROR && (e->code == G_IO_ERROR_CANCELLED || e->code == G_IO_ERROR_TIMED_OUT);
}

// True for the whole G_IO_ERROR domain, cancellation included, so isCancelledError has to be asked
// first. From the bus domain only the listed codes count, those for a service or bus that cannot
// be reached or started; G_DBUS_ERROR_ACCESS_DENIED, for example, ends up as Failed.
bool isUnavailableError(const GError *e)
{
    if (e->domain == G_IO_ERROR)
        return true;
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_NOT_SUPPORTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Takes ownership of e and frees it, so callers must not touch it afterwards. A
// G_IO_ERROR_TIMED_OUT becomes Cancelled, a G_IO_ERROR_CONNECTION_REFUSED Unavailable, and an
// error from any other domain than these two Failed.
km::Error toError(GError *e, const char *what, const QString &service, const QString &account)
{
    const int code = isCancelledError(e) ? Cancelled : isUnavailableError(e) ? Unavailable : Failed;
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey,
                QStringLiteral("%1 of %2/%3 failed: %4")
                    .arg(QLatin1String(what), service, account, QString::fromUtf8(e->message)));
    info.insert(QStringLiteral("GErrorDomain"), QString::fromUtf8(g_quark_to_string(e->domain)));
    info.insert(QStringLiteral("GErrorCode"), e->code);
    // Freed last, because the text, domain and code above are read from it.
    g_error_free(e);
    return km::Error(kErrorDomain, code, info);
}

km::Error invalid(const char *what)
{
    return km::Error::make(kErrorDomain, InvalidArgument,
                           QStringLiteral("%1: service and account must not be empty").arg(QLatin1String(what)));
}

} // namespace

void setCallTimeLimit(std::chrono::milliseconds limit) { g_limitMs.store(limit.count()); }
std::chrono::milliseconds callTimeLimit() { return std::chrono::milliseconds(g_limitMs.load()); }

// Looks up a probe item. Not finding it is no error and counts as available; only a reported error
// gives false, including one caused by the time limit. The call can therefore block as long as a
// real read.
bool isAvailable()
{
    GError *e = nullptr;
    const CallLimit limit;
    gchar *probe = secret_password_lookup_sync(schema(), limit.get(), &e, "service", "com.larvickworks.almander.probe",
                                               "account", "probe", nullptr);
    if (probe)
        secret_password_free(probe);
    if (e) {
        g_error_free(e);
        return false;
    }
    return true;
}

ReadResult readGenericPassword(const QString &service, const QString &account)
{
    ReadResult r;
    if (service.isEmpty() || account.isEmpty()) {
        r.error = invalid("read");
        return r;
    }
    // Named variables, because the call below receives raw pointers into these buffers and they
    // must live until it returns.
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *e = nullptr;
    // Created just before the call so that the limit covers it; its destructor stops the watch on
    // every return path.
    const CallLimit limit;
    gchar *secret = secret_password_lookup_sync(schema(), limit.get(), &e, "service", s.constData(), "account",
                                                a.constData(), nullptr);
    // Tested before the null check: a failed lookup and a missing item both give a null secret,
    // and only e tells them apart.
    if (e) {
        if (secret)
            secret_password_free(secret);
        r.error = toError(e, "read", service, account);
        return r;
    }
    if (!secret) {
        r.error = km::Error::make(kErrorDomain, NotFound,
                                  QStringLiteral("no keychain item for %1/%2").arg(service, account));
        return r;
    }
    // Copied first, since secret_password_free wipes the memory before releasing it.
    r.secret = QString::fromUtf8(secret);
    secret_password_free(secret);
    return r;
}

// An item with the same service and account is updated, not duplicated. An empty label is replaced
// by one such as "imap (work)" for service "imap" and account "work".
km::Error storeGenericPassword(const QString &service, const QString &account, const QString &secret,
                               const QString &label)
{
    if (service.isEmpty() || account.isEmpty())
        return invalid("store");
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray l = (label.isEmpty() ? QStringLiteral("%1 (%2)").arg(service, account) : label).toUtf8();
    QByteArray value = secret.toUtf8();
    GError *e = nullptr;
    const CallLimit limit;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                                   value.constData(), limit.get(), &e, "service", s.constData(),
                                                   "account", a.constData(), nullptr);
    // Overwrites the UTF-8 copy made here, ahead of the error checks so that no return skips it.
    // The caller's string is left as it is.
    value.fill('\0');
    if (e)
        return toError(e, "store", service, account);
    // Covers a store that reports failure without setting an error.
    if (!ok)
        return km::Error::make(kErrorDomain, Failed, QStringLiteral("store of %1/%2 failed").arg(service, account));
    return {};
}

km::Error deleteGenericPassword(const QString &service, const QString &account, bool *existed)
{
    // Set first, so the caller's flag has a defined value on every return, errors included.
    if (existed)
        *existed = false;
    if (service.isEmpty() || account.isEmpty())
        return invalid("delete");
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *e = nullptr;
    const CallLimit limit;
    const gboolean removed = secret_password_clear_sync(schema(), limit.get(), &e, "service", s.constData(), "account",
                                                        a.constData(), nullptr);
    if (e)
        return toError(e, "delete", service, account);
    // Deleting an item that does not exist succeeds: the returned error is empty and only existed,
    // left false, shows that nothing was removed.
    if (existed)
        *existed = removed;
    return {};
}

// Follows the same steps as readGenericPassword, but takes the length from libsecret, so zero
// bytes inside the data survive where a C string would end.
DataReadResult readGenericPasswordData(const QString &service, const QString &account)
{
    DataReadResult r;
    if (service.isEmpty() || account.isEmpty()) {
        r.error = invalid("read");
        return r;
    }
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *e = nullptr;
    const CallLimit limit;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), limit.get(), &e, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (e) {
        if (value)
            secret_value_unref(value);
        r.error = toError(e, "read", service, account);
        return r;
    }
    if (!value) {
        r.error = km::Error::make(kErrorDomain, NotFound,
                                  QStringLiteral("no keychain item for %1/%2").arg(service, account));
        return r;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes belong to value, so they are copied before the unref.
    r.data = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    return r;
}

km::Error storeGenericPasswordData(const QString &service, const QString &account, const QByteArray &data,
                                   const QString &label)
{
    if (service.isEmpty() || account.isEmpty())
        return invalid("store");
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray l = (label.isEmpty() ? QStringLiteral("%1 (%2)").arg(service, account) : label).toUtf8();
    // libsecret makes its own copy of the data, which this reference keeps alive during the store.
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError *e = nullptr;
    const CallLimit limit;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(), value,
                                                          limit.get(), &e, "service", s.constData(), "account",
                                                          a.constData(), nullptr);
    // Released ahead of the checks, so success and failure both give up the reference.
    secret_value_unref(value);
    if (e)
        return toError(e, "store", service, account);
    if (!ok)
        return km::Error::make(kErrorDomain, Failed, QStringLiteral("store of %1/%2 failed").arg(service, account));
    return {};
}

} // namespace km::keychain
