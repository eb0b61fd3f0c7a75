// Runs a helper program of a test (a peer, a tool) and collects its output. Tests use it instead of
// QProcess: QProcess starts children with a vfork-style clone, after which the thread sanitizer no
// longer records the main thread's lock calls, so correctly locked data reads as racing.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

namespace km::test {

struct PeerResult {
    bool finished = false; // false: it could not start or was killed at the time limit
    int status = 0;        // waitpid status
    QByteArray out, err;
};

// The argument and environment vectors posix_spawn takes, kept alive by the object.
class SpawnVectors {
public:
    SpawnVectors(const QString &program, const QStringList &args, const QProcessEnvironment &env);
    char *const *argv() { return m_argv.data(); }
    char *const *envp() { return m_envp.data(); }

private:
    std::vector<QByteArray> m_argBytes, m_envBytes;
    std::vector<char *> m_argv, m_envp;
};

// workingDirectory empty: the test's own.
PeerResult spawnPeer(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000,
                     const QString &workingDirectory = QString());

} // namespace km::test
