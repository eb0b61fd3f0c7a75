/*
 * Starts a server process and polls its combined output until the pattern's first group yields a
 * nonzero port.
 */
#include "peers/ListeningPeer.h"

#include "platform/base/MainThreadWait.h"

namespace km::test
{

bool ListeningPeer::start(const QString &program, const QStringList &args,
                          const QRegularExpression &listening, const QProcessEnvironment &env)
{
    if (!m_process.start(program, args, env))
        return false;
    const bool ok = km::MainThreadWait::until(
        [&] {
            // Sampled before the output is read, so a line printed just before the exit is still
            // matched.
            const bool exited = !m_process.running();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(output()));
            if (m.hasMatch())
                port = m.captured(1).toUShort();
            return port != 0 || exited;
        },
        60);
    return ok && port != 0;
}

} // namespace km::test
