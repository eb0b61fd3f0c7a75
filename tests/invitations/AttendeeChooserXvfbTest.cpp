// The attendee pane on a private X server: python-xlib (XTEST) types the way a user does. The test
// runs its own executable again on that display with the child test below.
#include "intermediary/VCardContactCards.h"
#include "invitations/AttendeeChooserController.h"
#include "model/IContactCards.h"
#include "support/TestContainer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Presses and releases each key named on the command line, in order. Only key codes are sent,
// without modifiers, so a name that needs Shift would come out unshifted. The sync after each key
// makes sure the server has taken it before the next.
const char *const kType = R"PY(
import sys
from Xlib import X, XK, display
from Xlib.ext import xtest
d = display.Display()
for name in sys.argv[1:]:
    code = d.keysym_to_keycode(XK.string_to_keysym(name))
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
)PY";

// Blocks until the script has ended, and gives false if Python cannot start or the script fails.
// The script inherits DISPLAY, and the keys go to whatever has the focus there, so the caller must
// have focused its field first.
bool press(const QStringList &keys)
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(kType)} + keys) == 0;
}

class AttendeeChooserOnDisplay : public km::test::ContainerTest {};

// Run only as the child of the test below, on its display.
TEST_F(AttendeeChooserOnDisplay, ChildTypesAndChoosesACompletion)
{
    // An ordinary run of the whole suite has no private display, so the test is skipped unless the
    // parent has set this variable.
    if (qEnvironmentVariableIsEmpty("KM_ATTENDEE_XVFB_CHILD"))
        GTEST_SKIP() << "runs on the display of AttendeeChooserXvfb.TypingUnderXvfb";
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("people.vcf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nUID:anna\r\nFN:Anna Berg\r\nEMAIL:anna@work.test\r\nEMAIL:anna@home.test\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nUID:bo\r\nFN:Bo Strand\r\nEMAIL:bo@example.org\r\nEND:VCARD\r\n");
    }
    VCardContactCards cards(dir.path());
    km::model::IContactCards::setRegistered(&cards);
    AttendeeChooserController pane;
    pane.setContactFolders({dir.path()});
    QWidget *view = pane.view();
    view->resize(400, 60);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view, 10000));
    QLineEdit *edit = pane.attendeeField()->editLine();
    edit->setFocus();
    // Real key events follow the focus on the server, so keys sent any earlier could be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 60000));

    ASSERT_TRUE(press({QStringLiteral("a"), QStringLiteral("n")}));
    // The keys come back through the server and the event loop, so the text has to be waited for
    // even though press() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("an"); }, 60000)) << edit->text().toStdString();
    QAbstractItemView *popup = pane.attendeeField()->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 60000));
    // The match may lie inside a word: "Strand" contains "an".
    EXPECT_EQ(popup->model()->rowCount(), 3) << "Anna twice, and Bo Strand";
    // A single Down reaches the first row, which is the home address because the list is sorted,
    // although the file has the work address first.
    ASSERT_TRUE(press({QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.attendees().size() == 1; }, 60000));
    EXPECT_EQ(pane.attendees()[0]->commonName(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(pane.attendees()[0]->email(), QStringLiteral("anna@home.test"));
    km::model::IContactCards::setRegistered(nullptr);
}

TEST(AttendeeChooserXvfb, TypingUnderXvfb)
{
    // Keeps the child process from starting a server and a child of its own.
    if (!qEnvironmentVariableIsEmpty("KM_ATTENDEE_XVFB_CHILD"))
        GTEST_SKIP();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import Xlib.ext.xtest")}) != 0)
        GTEST_SKIP() << "python3-xlib is not installed";
    QProcess server;
    // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
    // its standard output, so no fixed number can clash with a display in use.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(60000));
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // The number may arrive in pieces and is complete only at the line break: "9" and then "9\n"
    // would give display ":99". The loop also ends if the server exits or a minute has passed.
    while (!number.contains('\n') && t.elapsed() < 60000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb did not report its display";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    // Replaces any platform plugin chosen for the normal test run, since only xcb talks to an X
    // server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KM_ATTENDEE_XVFB_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AttendeeChooserOnDisplay.ChildTypesAndChoosesACompletion")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray said = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    // The exit code is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0. Only this line proves that the child test ran and passed.
    EXPECT_TRUE(said.contains("[       OK ] AttendeeChooserOnDisplay.ChildTypesAndChoosesACompletion")) << said.toStdString();
    server.terminate();
    server.waitForFinished(60000);
}

} // namespace
