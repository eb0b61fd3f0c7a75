// Benchmarks whose operation reads its sign-in from the keyring: without a Secret Service on the
// session bus the program runs itself again under dbus-run-session with a throw-away unlocked
// keyring.
#pragma once

#include "BenchStoreHome.h"
#include "platform/keychain/SecretStore.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace km::bench {

// The same program again under a private session bus (busConfig: its configuration file, or null
// for the standard session bus's) with an unlocked throw-away keyring; returns only when that
// cannot be started. Inside it, KM_BENCH_KEYRING_SESSION is set.
inline void execInKeyringSession(int argc, char **argv, const char *busConfig = nullptr)
{
    char keyhome[] = "/tmp/km-bench-keyring-XXXXXX";
    if (!mkdtemp(keyhome))
        return;
    const QByteArray home(keyhome);
    qputenv("KM_BENCH_KEYRING_SESSION", "1");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_RUNTIME_DIR", home + "/run");
    qputenv("HOME", home + "/home");
    std::vector<QByteArray> args{"dbus-run-session"};
    if (busConfig)
        args.push_back(QByteArray("--config-file=") + busConfig);
    for (const char *a : {"--", "sh", "-c",
                          "mkdir -p \"$XDG_DATA_HOME\" \"$XDG_RUNTIME_DIR\" \"$HOME\"; chmod 700 \"$XDG_RUNTIME_DIR\"; "
                          "eval \"$(printf km-bench | gnome-keyring-daemon --unlock --components=secrets "
                          "--daemonize 2>/dev/null)\"; export GNOME_KEYRING_CONTROL; \"$0\" \"$@\"; s=$?; "
                          "[ -n \"$GNOME_KEYRING_PID\" ] && kill \"$GNOME_KEYRING_PID\"; exit $s"})
        args.emplace_back(a);
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char *> raw;
    for (QByteArray &a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    execvp("dbus-run-session", raw.data());
    std::fprintf(stderr, "dbus-run-session could not be started\n");
}

// Without a Secret Service: the same program under a private session bus with an unlocked keyring.
inline void runInKeyringSessionIfNeeded(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("KM_BENCH_KEYRING_SESSION"))
        return;
    if (km::keychain::isAvailable())
        return;
    execInKeyringSession(argc, argv);
    std::fprintf(stderr, "the sign-in cannot be stored\n");
}

// The main of a benchmark that starts the program: the same program again under a private
// session bus (busConfig) with an unlocked keyring, and there run in a temporary home. 1 when
// the session cannot be started.
inline int runInKeyringSessionAndTemporaryHome(int argc, char **argv, const char *busConfig)
{
    if (!qEnvironmentVariableIsSet("KM_BENCH_KEYRING_SESSION")) {
        execInKeyringSession(argc, argv, busConfig);
        return 1;
    }
    return runInTemporaryHome(argc, argv);
}

} // namespace km::bench
