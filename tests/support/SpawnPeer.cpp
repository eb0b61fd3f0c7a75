/*
 * Runs a program to its end or to a time limit and collects its output, error text and wait
 * status. SpawnVectors holds the argument and environment arrays that the spawn call reads;
 * spawnPeer() then drains two pipes, kills the child if time runs out, and reaps it.
 */
#include "support/SpawnPeer.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace km::test {

// The pointer arrays refer to the bytes kept in this object, so it must outlive the spawn call.
// Each array ends with a null pointer, as the call requires.
SpawnVectors::SpawnVectors(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_argBytes.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        m_argBytes.push_back(a.toLocal8Bit());
    for (const QString &kv : env.toStringList())
        m_envBytes.push_back(kv.toLocal8Bit());
    for (QByteArray &b : m_argBytes)
        m_argv.push_back(b.data());
    m_argv.push_back(nullptr);
    for (QByteArray &b : m_envBytes)
        m_envp.push_back(b.data());
    m_envp.push_back(nullptr);
}

PeerResult spawnPeer(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs,
                     const QString &workingDirectory)
{
    PeerResult result;
    SpawnVectors vectors(program, args, env);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 as
    // 1 and 2 lose that flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    const QByteArray cwd = QFile::encodeName(workingDirectory);
    // An empty directory leaves the child in the caller's.
    if (!cwd.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, vectors.argv()[0], &actions, nullptr, vectors.argv(), vectors.envp());
    // The parent's write ends are closed next: while one stayed open, the reads below would never
    // meet the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // posix_spawnp returns the error number itself instead of setting errno.
        result.err = QByteArray("cannot start: ") + ::strerror(spawned);
        return result;
    }

    // Both pipes are drained together so a peer that writes much to one never blocks on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        // Worked out anew each round, so the limit covers the whole run and not each wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (timedOut)
        ::kill(pid, SIGKILL);
    // Reaps the child even after a kill, so no zombie remains. The status is the raw one, to be
    // read with WIFEXITED and its kin.
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    result.finished = !timedOut;
    return result;
}


} // namespace km::test
