/*
 * Builds logind's Inhibit call and turns the descriptor in its reply into an InhibitorLock. The
 * blocking and the asynchronous take share the same message, timeout, error text and descriptor
 * handling, and differ only in how they wait and hand over the result. A lock is a descriptor
 * number of 0 or more, and -1 means none, so moving and releasing both leave -1 behind.
 */
#include "platform/systemevents/InhibitorLock.h"

#include "platform/systemevents/Login1.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace km::sysevents {
namespace {

constexpr int kCallTimeoutMs = 5000;

QDBusMessage inhibitCall(const InhibitRequest &r)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1::kService, login1::kPath, login1::kManagerInterface,
                                                       login1::kInhibit);
    call << r.what << r.who << r.why << r.mode;
    return call;
}

// name and message are empty when logind did reply but without arguments, as the caller passes on
// whatever the reply holds.
km::Error inhibitError(const InhibitRequest &r, const QString &name, const QString &message)
{
    return km::Error::make(kSystemEventsErrorDomain, kInhibitFailed,
                           QStringLiteral("logind refused the %1 inhibitor (%2): %3 %4").arg(r.what, r.mode, name, message));
}

// Our own copy of the reply's descriptor, close-on-exec so that no child keeps the lock; the
// message's copies close with it.
InhibitorLock lockFrom(const QDBusUnixFileDescriptor &d, const InhibitRequest &r, km::Error *error)
{
    // The duplicate is needed because QDBusUnixFileDescriptor closes its own descriptor when
    // destroyed, which would end the lock together with the message.
    const int fd = d.isValid() ? ::fcntl(d.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0 && error)
        *error = inhibitError(r, QStringLiteral("no descriptor"), QString());
    return InhibitorLock(fd);
}

} // namespace

InhibitorLock &InhibitorLock::operator=(InhibitorLock &&other) noexcept
{
    // Without this check a self-assignment would close the lock it is meant to keep.
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void InhibitorLock::release()
{
    // The member becomes -1 as the descriptor is closed, so a second release or the destructor
    // cannot close a number that has since been reused.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

InhibitorLock InhibitorLock::take(const QDBusConnection &bus, const InhibitRequest &request, km::Error *error)
{
    if (!bus.isConnected())
        return {};
    const QDBusMessage reply = QDBusConnection(bus).call(inhibitCall(request), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = inhibitError(request, reply.errorName(), reply.errorMessage());
        return {};
    }
    return lockFrom(reply.arguments().constFirst().value<QDBusUnixFileDescriptor>(), request, error);
}

void InhibitorLock::takeAsync(const QDBusConnection &bus, const InhibitRequest &request, QObject *context, Done done)
{
    // done is not called in this case.
    if (!bus.isConnected())
        return;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(inhibitCall(request), kCallTimeoutMs), context);
    // context owns the watcher and is also the receiver, so destroying it drops the pending reply
    // and the connection together.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, request, done = std::move(done)] {
                         // Deferred, because the watcher is still emitting the signal that runs
                         // this code.
                         watcher->deleteLater();
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                         km::Error error;
                         if (reply.isError()) {
                             error = inhibitError(request, reply.error().name(), reply.error().message());
                             done(InhibitorLock(), error);
                             return;
                         }
                         InhibitorLock lock = lockFrom(reply.value(), request, &error);
                         // The lock is moved into done's parameter: if done does not keep it, it
                         // closes on return.
                         done(std::move(lock), error);
                     });
}

} // namespace km::sysevents
