// A long-running peer of a test (a display server, the helper itself), started with posix_spawn
// (see support/SpawnPeer.h for why not QProcess). Its standard output and error go to files, so it
// never blocks on a pipe nobody reads.
//
//   km::test::PeerProcess xvfb;
//   ASSERT_TRUE(xvfb.start("/usr/bin/Xvfb", {"-displayfd", "1"}));
//   waitUntil([&] { return xvfb.output().contains('\n'); });
//   ...
//   EXPECT_EQ(xvfb.terminate(), 0);   // SIGTERM, then the exit status
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

namespace km::test {

class PeerProcess {
public:
    PeerProcess();
    ~PeerProcess();   // kills a peer that still runs
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool start(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    pid_t pid() const { return m_pid; }
    bool running();
    QByteArray output() const;
    QByteArray errors() const;
    // Waits until the output holds text or the peer has exited, up to timeoutMs; whether it holds text.
    bool waitForOutput(const QByteArray &text, int timeoutMs = 60000);
    // Waits up to timeoutMs for the peer to exit; whether it has.
    bool waitForExit(int timeoutMs);
    // SIGKILL (when it still runs), then reaps it.
    void kill();
    // Once it has exited: its exit code, or -1 when it died of a signal (also -1 while it runs).
    int exitCode() const;
    // SIGTERM, then waits up to timeoutMs; the exit code, or -1 when it was killed or died of a signal.
    int terminate(int timeoutMs = 30000);

private:
    bool reap(bool block);

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

} // namespace km::test
