// The editor on a private X server: python-xlib (XTEST) types, clicks and presses keys the way a
// user does, and the peer program's state file shows what the editor made of it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace xvfb_editor_test {

// Sends input through the XTEST extension: type TEXT | click X Y | dclick X Y | rclick X Y | undo
const char *const kInput = R"PY(
import sys
from Xlib import X, XK, display
from Xlib.ext import xtest
d = display.Display()
def key(name, mods=()):
    held = [d.keysym_to_keycode(XK.string_to_keysym(m)) for m in mods]
    code = d.keysym_to_keycode(XK.string_to_keysym(name))
    for c in held: xtest.fake_input(d, X.KeyPress, c)
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    for c in reversed(held): xtest.fake_input(d, X.KeyRelease, c)
    d.sync()
def click(x, y, button=1, count=1):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
    for _ in range(count):
        xtest.fake_input(d, X.ButtonPress, button)
        xtest.fake_input(d, X.ButtonRelease, button)
        d.sync()
op = sys.argv[1]
if op == 'type':
    for ch in sys.argv[2]: key(ch)
elif op == 'undo':
    key('z', ('Control_L',))
else:
    x, y = int(sys.argv[2]), int(sys.argv[3])
    click(x, y, button=3 if op == 'rclick' else 1, count=2 if op == 'dclick' else 1)
)PY";

// Input and results take separate roads: each input() call runs a short python process against the
// private display, and the outcome comes back through the state file the peer writes. Nothing
// signals the test directly, so each check polls with waitFor().
class XvfbEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // A skip in SetUp() leaves out the test body, but TearDown() still runs; it passes over
        // processes that were never started.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import Xlib.ext.xtest"}) != 0)
            GTEST_SKIP() << "python3-xlib is not installed";
        // With -displayfd the server picks a free display number and writes it to descriptor 1,
        // its standard output, so parallel runs do not collide. -noreset keeps it from resetting
        // when its last client disconnects.
        m_server.start(xvfb, {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(m_server.waitForStarted(60000));
        QByteArray number;
        QElapsedTimer t;
        t.start();
        // The number may arrive in pieces, so the newline marks it as complete: "7\n" becomes
        // ":7". The loop also ends when the server exits, which fails the assertion below at once
        // and not after a minute.
        while (!number.contains('\n') && t.elapsed() < 60000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb did not report its display";
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_peer.setProcessEnvironment(env);
        // The peer's error output goes to the test's own, so its messages appear in the test log.
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.start(QStringLiteral(LV_RICHTEXT_EDITOR_PEER), {stateFile()});
        ASSERT_TRUE(m_peer.waitForStarted(60000));
    }

    void TearDown() override
    {
        // The peer goes first because it is a client of the server and would lose its display in
        // the middle of its own shutdown.
        for (QProcess *p : {&m_peer, &m_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(60000))
                    p->kill();
                p->waitForFinished(60000);
            }
        }
    }

    QString stateFile() const { return m_dir.filePath(QStringLiteral("state.txt")); }

    // Empty until the peer has written for the first time. The peer replaces the file as a whole,
    // so a read gets one complete state, the old or the new one.
    QString state() const
    {
        QFile f(stateFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Waits (up to 60 s) until the state holds the text; the last state otherwise.
    bool waitFor(const QString &text)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (state().contains(text))
                return true;
            // Checked after the text, so a state written just before the peer ended still counts;
            // after that no further change can come.
            if (m_peer.state() != QProcess::Running)
                return false;
            QThread::msleep(25);
        }
        return false;
    }

    // The '=' belongs to the match, so "bold" does not pick up the line "boldButton=...". A
    // missing key gives an empty string.
    QString value(const QString &key) const
    {
        for (const QString &line : state().split(QLatin1Char('\n'))) {
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        }
        return {};
    }

    // Returns after python has exited, so successive calls reach the server in order. With -c the
    // arguments start at sys.argv[1]. A failed assertion marks the test as failed but leaves only
    // this helper.
    void input(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        QProcess python;
        python.setProcessEnvironment(env);
        python.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", kInput} + args);
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    // Turns "300,120" into the two arguments X and Y. The state is read anew on each call, so a
    // point that moved with the layout is picked up.
    QStringList at(const QString &key) const
    {
        return value(key).split(QLatin1Char(','));
    }

    // Declared before the processes and so destroyed after them: the directory outlives the peer
    // that writes into it.
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_peer;
    QString m_display;
};

TEST_F(XvfbEditor, TypingBoldACheckBoxUndoAndAHighlightSwatch)
{
    // Keys go to the window that has the focus, so typing before this would be lost.
    ASSERT_TRUE(waitFor("focus=1")) << state().toStdString();
    ASSERT_TRUE(waitFor("--\n[] [box:off]{link=checkbox://false}\n[] Hello{}\n")) << state().toStdString();

    input({"type", "ab"});
    ASSERT_TRUE(waitFor("[] Helloab{}\n")) << state().toStdString();

    input(QStringList{"click"} + at("boldButton"));
    // The button's state must have changed before the next key, or "c" could be typed as plain
    // text and join the first run.
    ASSERT_TRUE(waitFor("bold=1")) << state().toStdString();
    input({"type", "c"});
    ASSERT_TRUE(waitFor("[] Helloab{} c{b}\n")) << state().toStdString();

    input(QStringList{"click"} + at("box"));
    ASSERT_TRUE(waitFor("[] [box:on]{link=checkbox://true}")) << state().toStdString();
    // Undo has to take back the tick alone; the last checks still expect the typed "ab" and "c".
    input({"undo"});
    ASSERT_TRUE(waitFor("[] [box:off]{link=checkbox://false}")) << state().toStdString();

    // Select the word, open the context menu on it and pick the first swatch.
    input(QStringList{"dclick"} + at("word"));
    // The right click must keep the selection made by the double click, since the highlight is
    // applied to it.
    input(QStringList{"rclick"} + at("word"));
    ASSERT_TRUE(waitFor("swatch=")) << state().toStdString();
    QElapsedTimer t;
    t.start();
    // "swatch=" is also present with the value "none", so this loop is what waits for the menu to
    // show a point.
    while (value("swatch") == "none" && t.elapsed() < 60000)
        QThread::msleep(25);
    ASSERT_NE(value("swatch"), "none") << state().toStdString();
    input(QStringList{"click"} + at("swatch"));
    // The selection spans both runs: each gets the background, and "c" keeps its bold.
    EXPECT_TRUE(waitFor("[] Helloab{bg=#fff176} c{b bg=#fff176}\n")) << state().toStdString();
    EXPECT_TRUE(waitFor("swatch=none")) << state().toStdString();
}

} // namespace xvfb_editor_test
