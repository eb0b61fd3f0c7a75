/*
 * Decides whether a bus sender is the expected main application. verify resolves the configured
 * executable, has gatherFacts ask the bus and /proc about the sender, and hands both to judgePeer,
 * which does no I/O and so can be tested with made-up facts. A fact that could not be read stays
 * empty and leads to a refusal. The mutex guards only the configured path, which may change while
 * calls are being checked.
 */
#include "platform/ipc/PeerCheck.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace km::ipc {

// The first failing test names the verdict. The owner test must stay ahead of the uid test,
// because gatherFacts stops after an owner mismatch and leaves uid unset, which would otherwise be
// reported as UnknownUser. Sender ":1.42" with owner ":1.42", equal uids and equal non-empty paths
// is Accepted.
PeerVerdict judgePeer(const QString &sender, const PeerFacts &facts, const PeerExpectation &expected)
{
    // Unique names, which the bus assigns itself, begin with ':'; well-known names do not.
    if (sender.isEmpty() || !sender.startsWith(QLatin1Char(':')))
        return PeerVerdict::NoSender;
    if (facts.mainServiceOwner.isEmpty() || facts.mainServiceOwner != sender)
        return PeerVerdict::NotNameOwner;
    if (!facts.uid)
        return PeerVerdict::UnknownUser;
    if (*facts.uid != expected.uid)
        return PeerVerdict::OtherUser;
    if (expected.executable.isEmpty())
        return PeerVerdict::NoExecutableConfigured;
    if (facts.executable.isEmpty())
        return PeerVerdict::UnknownExecutable;
    if (facts.executable != expected.executable)
        return PeerVerdict::OtherExecutable;
    return PeerVerdict::Accepted;
}

QString describePeerVerdict(PeerVerdict verdict)
{
    switch (verdict) {
    case PeerVerdict::Accepted: return QStringLiteral("accepted");
    case PeerVerdict::NoSender: return QStringLiteral("no unique sender name");
    case PeerVerdict::NotNameOwner: return QStringLiteral("sender does not own the main application's name");
    case PeerVerdict::UnknownUser: return QStringLiteral("sender's Unix user unknown");
    case PeerVerdict::OtherUser: return QStringLiteral("sender runs under another Unix user");
    case PeerVerdict::NoExecutableConfigured: return QStringLiteral("main application executable not configured or missing");
    case PeerVerdict::UnknownExecutable: return QStringLiteral("sender's executable unknown");
    case PeerVerdict::OtherExecutable: return QStringLiteral("sender runs another executable");
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new verdict lacks a text.
    return QStringLiteral("refused");
}

QString resolvedExecutablePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    char buffer[PATH_MAX];
    // realpath follows every symbolic link and fails when the file does not exist. Both sides of
    // the comparison pass through here, so a link and its target count as the same executable.
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return {};
    return QFile::decodeName(buffer);
}

QString executableOfProcess(uint pid)
{
    if (pid == 0)
        return {};
    // realpath() fails for an executable that was deleted or replaced ("... (deleted)").
    return resolvedExecutablePath(QStringLiteral("/proc/%1/exe").arg(pid));
}

PeerVerifier::PeerVerifier(const QDBusConnection &connection, const QString &mainServiceName)
    : m_connection(connection), m_mainServiceName(mainServiceName)
{
}

// Keeps the path as given; verify resolves it for each call, so a file or link changed later is
// picked up.
void PeerVerifier::setExpectedExecutable(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_configuredExecutable = path;
}

QString PeerVerifier::expectedExecutable() const
{
    std::lock_guard lock(m_mutex);
    return m_configuredExecutable;
}

PeerFacts PeerVerifier::gatherFacts(const QString &sender) const
{
    PeerFacts facts;
    QDBusConnectionInterface *bus = m_connection.interface();
    if (!bus || sender.isEmpty())
        return facts;
    const QDBusReply<QString> owner = bus->serviceOwner(m_mainServiceName);
    if (owner.isValid())
        facts.mainServiceOwner = owner.value();
    if (facts.mainServiceOwner != sender)
        return facts;       // refused anyway; spare the other round trips
    // uid and pid are separate requests; if either fails, its field stays unset and the other is
    // still recorded.
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    if (uid.isValid())
        facts.uid = uid.value();
    const QDBusReply<uint> pid = bus->servicePid(sender);
    if (pid.isValid()) {
        facts.pid = pid.value();
        facts.executable = executableOfProcess(pid.value());
    }
    return facts;
}

PeerVerdict PeerVerifier::verify(const QString &sender, PeerFacts *factsOut) const
{
    PeerExpectation expected;
    expected.uid = static_cast<uint>(::getuid());
    // expectedExecutable returns a copy and drops the lock, so the mutex is not held during the
    // blocking bus calls.
    expected.executable = resolvedExecutablePath(expectedExecutable());
    const PeerFacts facts = gatherFacts(sender);
    if (factsOut)
        *factsOut = facts;
    return judgePeer(sender, facts, expected);
}

} // namespace km::ipc
