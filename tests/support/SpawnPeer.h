// Runs a helper program of a test (a peer, a tool) and collects its output. Tests use it instead of
// QProcess: QProcess starts children with a vfork-style clone, after which the thread sanitizer no
// longer records the main thread's lock calls, so correctly locked data reads as racing.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace km::test {

struct PeerResult {
    bool finished = false; // false: it could not start or was killed at the time limit
    int status = 0;        // waitpid status
    QByteArray out, err;
};

PeerResult spawnPeer(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000);

} // namespace km::test
