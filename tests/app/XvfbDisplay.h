// A private X server (Xvfb) for tests that show the helper on a real display, with the helper's
// environment on it and Debian's python-xlib as the independent reader of its windows.
#pragma once

#include "peers/PeerProcess.h"
#include "support/SpawnPeer.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace km::test {

class XvfbDisplay {
public:
    ~XvfbDisplay() { stop(); }

    static bool installed();
    // False with *why when Xvfb did not start.
    bool start(QString *why);
    void stop();
    QString display() const { return m_display; }

    // The helper program's environment: this display, the container and the stand-in main application.
    QProcessEnvironment helperEnvironment(const QString &containerDir) const;
    // Runs a python-xlib script against the display.
    PeerResult runPython(const QString &script, const QStringList &args = {}) const;

private:
    PeerProcess m_server;
    QString m_display;
    bool m_started = false;
};

// The body of a test that runs its own test program once more on a private Xvfb display with only
// the checks named "*OnX*": flagVariable set (those checks run only then, and this runner skips),
// grabsVariable naming the folder `grabs` below the program's folder, which must hold the expected
// grabs afterwards. Skips where Xvfb or xdotool is missing.
void runTheChecksOnXvfb(const char *flagVariable, const char *grabsVariable, const QString &grabs,
                        const QStringList &expectedGrabs, int timeoutMs = 280000);

} // namespace km::test
