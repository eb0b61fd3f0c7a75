#include "platform/base/NotificationCenter.h"

#include "platform/base/MainThreadWait.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace km {

namespace {

struct Observer {
    NotificationCenter::Token token = 0;
    QString name;
    const void *sender = nullptr;
    bool hasContext = false;
    QPointer<QObject> context;
    NotificationCenter::Callback callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // Threads currently inside the callback (a callback may post again, so one thread can appear twice).
    std::vector<std::thread::id> running;

    bool matches(const Notification &n) const
    {
        return (name.isEmpty() || name == n.name) && (sender == nullptr || sender == n.sender);
    }

    void deliver(const Notification &n)
    {
        {
            std::lock_guard lock(mutex);
            if (removed || (hasContext && context.isNull()))
                return;
            running.push_back(std::this_thread::get_id());
        }
        struct Leave {
            Observer *o;
            ~Leave()
            {
                std::lock_guard lock(o->mutex);
                auto it = std::find(o->running.begin(), o->running.end(), std::this_thread::get_id());
                if (it != o->running.end())
                    o->running.erase(it);
                o->idle.notify_all();
            }
        } leave{this};
        callback(n);
    }

    // True when no thread other than the caller's is inside the callback. Caller holds mutex.
    bool idleForOthers() const
    {
        const auto self = std::this_thread::get_id();
        return std::all_of(running.begin(), running.end(), [&](std::thread::id t) { return t == self; });
    }
};

} // namespace

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    Token nextToken = 1;

    std::shared_ptr<Observer> take(Token token)
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(observers.begin(), observers.end(), [&](const auto &o) { return o->token == token; });
        if (it == observers.end())
            return nullptr;
        auto o = *it;
        observers.erase(it);
        return o;
    }
};

NotificationCenter::NotificationCenter() : d(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *center = new NotificationCenter; // never destroyed: posts may come late at exit
    return *center;
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(d->mutex);
        for (const auto &o : d->observers)
            if (o->matches(notification))
                targets.push_back(o);
    }
    for (const auto &o : targets) {
        if (!o->hasContext) {
            o->deliver(notification);
            continue;
        }
        {
            // The context may be destroyed on its own thread meanwhile; its destroyed handler
            // takes this mutex, so while it is held the object is still there to post to.
            std::lock_guard lock(o->mutex);
            QObject *ctx = o->removed ? nullptr : o->context.data();
            if (!ctx)
                continue;
            if (ctx->thread() != QThread::currentThread()) {
                QMetaObject::invokeMethod(
                    ctx, [o, notification] { o->deliver(notification); }, Qt::QueuedConnection);
                continue;
            }
        }
        o->deliver(notification);
    }
}

NotificationCenter::Token NotificationCenter::observe(const QString &name, const void *sender, QObject *context,
                                                       Callback callback)
{
    auto o = std::make_shared<Observer>();
    o->name = name;
    o->sender = sender;
    o->hasContext = context != nullptr;
    o->context = context;
    o->callback = std::move(callback);
    {
        std::lock_guard lock(d->mutex);
        o->token = d->nextToken++;
        d->observers.push_back(o);
    }
    if (context) {
        std::weak_ptr<State> weak = d;
        const Token token = o->token;
        QObject::connect(context, &QObject::destroyed, [weak, token] {
            if (auto s = weak.lock()) {
                if (auto gone = s->take(token)) {
                    std::lock_guard lock(gone->mutex);
                    gone->removed = true;
                }
            }
        });
    }
    return o->token;
}

void NotificationCenter::removeObserver(Token token)
{
    if (token == 0)
        return;
    auto o = d->take(token);
    if (!o)
        return;
    std::unique_lock lock(o->mutex);
    o->removed = true;
    if (o->idleForOthers())
        return;
    if (MainThreadWait::isMainThread()) {
        // Another thread is inside the callback and may be waiting for a main-queue hop.
        lock.unlock();
        MainThreadWait::until([&] {
            std::lock_guard l(o->mutex);
            return o->idleForOthers();
        });
        return;
    }
    o->idle.wait(lock, [&] { return o->idleForOthers(); });
}

int NotificationCenter::observerCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->observers.size());
}

} // namespace km
