// One logind inhibitor: the file descriptor Inhibit(what, who, why, mode) returns. The lock holds
// as long as the descriptor is open; this object owns it and closes it on release() or
// destruction. Move-only: two takes are two locks.
//
//   km::Error error;
//   auto lock = InhibitorLock::take(bus, {"idle", login1::kWho, "Syncing", "block"}, &error);
//   ...
//   lock.release();
#pragma once

#include "platform/base/Error.h"

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <utility>

class QObject;

namespace km::sysevents {

struct InhibitRequest {
    QString what;   // "sleep", "idle", ... (colon-separated)
    QString who;
    QString why;
    QString mode;   // "block" or "delay"
};

class InhibitorLock {
public:
    InhibitorLock() = default;
    // Takes ownership of fd (close-on-exec is the caller's business).
    explicit InhibitorLock(int fd) : m_fd(fd) {}
    ~InhibitorLock() { release(); }
    InhibitorLock(InhibitorLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    InhibitorLock &operator=(InhibitorLock &&other) noexcept;
    InhibitorLock(const InhibitorLock &) = delete;
    InhibitorLock &operator=(const InhibitorLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void release();

    // Asks logind on bus and waits (a few seconds at most). Without a connected bus: no lock and no
    // error. A refusal or no answer: no lock, and error (when given) says why.
    static InhibitorLock take(const QDBusConnection &bus, const InhibitRequest &request, km::Error *error = nullptr);
    // The same without waiting: done runs on context's thread with the lock or the error. Nothing
    // runs, and a descriptor that arrives is closed, once context is gone.
    using Done = std::function<void(InhibitorLock lock, const km::Error &error)>;
    static void takeAsync(const QDBusConnection &bus, const InhibitRequest &request, QObject *context, Done done);

private:
    int m_fd = -1;
};

} // namespace km::sysevents
