/*
 * Spawns one child process whose standard output and error go to files in a temporary directory,
 * and follows it until it is reaped. start() records the pid; the state checks, waits and kills
 * then share reap(), which stores the wait status a single time. m_reaped guards against
 * signalling or waiting on a pid the kernel may have given to another process. Waiting is polling
 * with short sleeps, so no event loop is needed.
 */
#include "peers/PeerProcess.h"

#include "support/SpawnPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace km::test {

namespace {

QByteArray readAll(const QString &path)
{
    // A file that can't be opened reads as empty, the same as a peer that has written nothing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

PeerProcess::PeerProcess() = default;

PeerProcess::~PeerProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
}

bool PeerProcess::start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    // m_pid is not reset after an exit, so one object starts at most one peer successfully.
    if (!m_dir.isValid() || m_pid > 0)
        return false;
    SpawnVectors vectors(program, args, env);
    const QByteArray out = QFile::encodeName(m_dir.filePath(QStringLiteral("out")));
    const QByteArray err = QFile::encodeName(m_dir.filePath(QStringLiteral("err")));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, and searches PATH for a name
    // without a slash.
    const int spawned = ::posix_spawnp(&pid, vectors.argv()[0], &actions, nullptr, vectors.argv(), vectors.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    m_pid = pid;
    return true;
}

bool PeerProcess::reap(bool block)
{
    if (m_pid <= 0 || m_reaped)
        return m_reaped;
    int status = 0;
    pid_t r;
    // With WNOHANG a result of 0 means the peer still runs, so m_reaped stays false; a wait
    // interrupted by a signal is repeated.
    while ((r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == m_pid) {
        m_status = status;
        m_reaped = true;
    }
    return m_reaped;
}

bool PeerProcess::running()
{
    return m_pid > 0 && !reap(false);
}

QByteArray PeerProcess::output() const { return readAll(m_dir.filePath(QStringLiteral("out"))); }
QByteArray PeerProcess::errors() const { return readAll(m_dir.filePath(QStringLiteral("err"))); }

bool PeerProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The output is read once more after the exit is seen: the peer may have written just before.
        const bool exited = !running();
        if (output().contains(text))
            return true;
        // Tested after the read, so even a timeout of 0 looks at the output once.
        if (exited || timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
}

bool PeerProcess::waitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!reap(false)) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void PeerProcess::kill()
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGKILL);
    reap(true);
}

int PeerProcess::exitCode() const
{
    // A peer that ended with exit(3) gives 3; one ended by SIGKILL has no exit code and gives -1.
    return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int PeerProcess::terminate(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    if (!m_reaped) {
        ::kill(m_pid, SIGTERM);
        if (!waitForExit(timeoutMs)) {
            kill();
            return -1;
        }
    }
    return exitCode();
}

} // namespace km::test
