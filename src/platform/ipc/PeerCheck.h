// Who is calling: the checks every incoming call of the helper passes before it is handled.
//
// A caller is accepted only when it runs under the same Unix user as this process, its unique
// name currently owns the main application's well-known name, and its process runs the configured
// executable (compared after resolving symbolic links).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace km::ipc {

// What the bus and /proc tell about one sender. Missing values could not be read.
struct PeerFacts {
    std::optional<uint> uid;
    std::optional<uint> pid;
    QString executable;           // resolved path of the process's executable; empty when unreadable
    QString mainServiceOwner;     // unique name owning the main application's name; empty when none
};

struct PeerExpectation {
    uint uid = 0;
    QString executable;           // resolved path; empty refuses everyone
};

enum class PeerVerdict {
    Accepted,
    NoSender,
    NotNameOwner,
    UnknownUser,
    OtherUser,
    NoExecutableConfigured,
    UnknownExecutable,
    OtherExecutable,
};

// The decision alone, from gathered facts.
PeerVerdict judgePeer(const QString &sender, const PeerFacts &facts, const PeerExpectation &expected);
// A short English reason for logs.
QString describePeerVerdict(PeerVerdict verdict);

// The resolved path of a process's executable ("" when it cannot be read or no longer exists).
QString executableOfProcess(uint pid);
// The resolved form of a configured path ("" when it does not exist).
QString resolvedExecutablePath(const QString &path);

// Gathers the facts of a sender over a connection and judges them. Blocking bus calls: never call
// it on the thread that runs the bus connection's dispatch (use the link's own thread).
class PeerVerifier {
public:
    PeerVerifier(const QDBusConnection &connection, const QString &mainServiceName);

    // The executable callers must run; resolved when set. Thread-safe.
    void setExpectedExecutable(const QString &path);
    QString expectedExecutable() const;

    PeerFacts gatherFacts(const QString &sender) const;
    // facts (optional) receives what was gathered.
    PeerVerdict verify(const QString &sender, PeerFacts *facts = nullptr) const;

private:
    QDBusConnection m_connection;
    QString m_mainServiceName;
    mutable std::mutex m_mutex;
    QString m_configuredExecutable;
};

} // namespace km::ipc
