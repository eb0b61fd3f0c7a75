// In-process notifications: post by name with a sender and a userInfo map; observers filter by
// name and sender and are called synchronously on the posting thread, or on the thread of a
// context object.
//
//   auto token = km::NotificationCenter::defaultCenter().observe(
//       QStringLiteral("KMReloadSettings"), nullptr, this, [this](const km::Notification &n) { ... });
//   km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"), this);
//   km::NotificationCenter::defaultCenter().removeObserver(token);
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;

namespace km {

struct Notification {
    QString name;
    // Compared by identity only; never dereferenced by the centre.
    const void *sender = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification &)>;
    // 0 is never a valid token.
    using Token = quint64;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre.
    static NotificationCenter &defaultCenter();

    // Calls every matching observer: those without a context (or whose context lives on this
    // thread) before returning, the others later on their context's thread. Any thread.
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

    // name: empty matches every name; sender: nullptr matches every sender. With a context the
    // callback runs on the context's thread and stops when the context is destroyed.
    Token observe(const QString &name, const void *sender, QObject *context, Callback callback);
    Token observe(const QString &name, const void *sender, Callback callback)
    {
        return observe(name, sender, nullptr, std::move(callback));
    }

    // Once this returns, the callback is not running on another thread and never starts again
    // (a callback may remove its own observer). Unknown and 0 tokens are ignored.
    void removeObserver(Token token);

    // Number of registered observers (for tests and diagnostics).
    int observerCount() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace km
