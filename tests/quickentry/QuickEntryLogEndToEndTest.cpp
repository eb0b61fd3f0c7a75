// The helper program on a private X server at its default log level: quick entry opened with the
// stored new-event shortcut (pressed with xdotool), a sentence typed into it key by key and saved
// with Return. The log files then say that sentences were parsed and an event was created, and hold
// none of the typed words.
#include "../app/AppFixture.h"
#include "../app/XvfbDisplay.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "settings/SuiteFile.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using km::test::waitUntil;

constexpr int kWaitMs = 90000; // the sanitizer builds start slowly

// Words no other line of the log holds.
const char kTyped[] = "Xylophone rehearsal Zorbafeld tomorrow at 5pm at Quillonhall";

// Prints "taken" when another client holds Ctrl+Alt+T on the root window, else "free".
const char kProbeGrab[] = R"(
from Xlib import X, XK, display, error
d = display.Display()
root = d.screen().root
code = d.keysym_to_keycode(XK.string_to_keysym('t'))
ec = error.CatchError(error.BadAccess)
root.grab_key(code, X.ControlMask | X.Mod1Mask, True, X.GrabModeAsync, X.GrabModeAsync, onerror=ec)
d.sync()
if ec.get_error():
    print('taken')
else:
    root.ungrab_key(code, X.ControlMask | X.Mod1Mask)
    d.sync()
    print('free')
)";

// The ids of the mapped top-level windows that are not popups.
const char kListWindows[] = R"(
from Xlib import X, display
d = display.Display()
for w in d.screen().root.query_tree().children:
    a = w.get_attributes()
    if a.map_state == X.IsViewable and not a.override_redirect:
        print(w.id)
)";

class QuickEntryLogEndToEndTest : public km::test::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!km::test::XvfbDisplay::installed() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        ASSERT_EQ(probe(), QStringLiteral("free")) << "python3-xlib is needed to read the grabs";
    }
    QString probe() const
    {
        return QString::fromUtf8(x.runPython(QString::fromLatin1(kProbeGrab)).out).trimmed();
    }
    QStringList windows() const
    {
        return QString::fromUtf8(x.runPython(QString::fromLatin1(kListWindows)).out)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void TearDown() override
    {
        x.stop();
        AppFixture::TearDown();
    }
    bool xdotool(const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    // Every line of the helper's log files.
    QString logged() const
    {
        QString all;
        const QDir logs(containerPath(QStringLiteral("Logs")));
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // Opens quick entry with the stored new-event shortcut, types the sentence key by key and saves
    // it with Return, with the helper logging at its default level or verbosely.
    void typeAndSave(bool verbose)
    {
        // Ctrl+Alt+T as the main application writes it: Command (0x100000) + Option (0x80000), key code 0x11.
        QCborMap object;
        object.insert(QStringLiteral("$c"), QStringLiteral("GlobalShortcut"));
        object.insert(QStringLiteral("KeyCode"), 0x11);
        object.insert(QStringLiteral("ModifierFlags"), 0x180000);
        QCborMap root;
        root.insert(QStringLiteral("$archive"), 1);
        root.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), object));
        const QByteArray archive = QCborValue(QCborTag(55799), root).toCbor();
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        ASSERT_TRUE(suite.update([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("ADGlobalShortcutForNewEvent"), archive);
            if (verbose)
                stored.insert(QStringLiteral("KMVerboseLogging"), true);
        }));

        km::test::PeerProcess helper;
        ASSERT_TRUE(
            helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, x.helperEnvironment(containerDir())));
        ASSERT_TRUE(
            waitUntil([&] { return probe() == QLatin1String("taken") || !helper.running(); }, kWaitMs))
            << "the shortcut was not grabbed: " << helper.errors().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

        const QStringList before = windows();
        // A press soon after start-up may come before the helper listens for it: press again while no
        // window came.
        QString opened;
        const auto newWindow = [&] {
            for (const QString &id : windows())
                if (!before.contains(id))
                    opened = id;
            return !opened.isEmpty();
        };
        for (int press = 0; press < 6 && opened.isEmpty(); ++press) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+t")}));
            waitUntil(newWindow, kWaitMs / 6);
        }
        ASSERT_FALSE(opened.isEmpty()) << "no quick entry window appeared";
        // Without a window manager the keyboard goes where xdotool puts it.
        ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), opened}));
        // The whole sentence read as an event: at the default level its outcome, without the words.
        const QString parsed =
            verbose
                ? QStringLiteral("[NLParser parseText:]  Parsing text: %1").arg(QLatin1String(kTyped))
                : QStringLiteral("[NLEventParser_en parseText:]  Done parsing: keys description, location, "
                                 "startDate, startDateHasTime");
        // On a loaded machine the X server may lose a synthetic key: the sentence is typed again over
        // the field's text until the program has read it whole.
        bool read = false;
        for (int attempt = 0; attempt < 3 && !read; ++attempt) {
            if (attempt > 0) {
                ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
            }
            ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                 QString::fromLatin1(kTyped)}));
            read = waitUntil([&] { return logged().contains(parsed) || !helper.running(); }, kWaitMs / 3);
        }
        ASSERT_TRUE(read) << "the typed sentence was not summarised: " << logged().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();

        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(
            waitUntil([&] { return logged().contains(QStringLiteral(" from Quick Entry")); }, kWaitMs))
            << logged().toStdString();
    }

    // The typed words (four letters or more) that a line of the log holds.
    QStringList typedWordsLogged() const
    {
        const QString log = logged();
        QStringList found;
        for (const QString &word :
             QString::fromLatin1(kTyped).split(QRegularExpression(QStringLiteral("[^A-Za-z]+")))) {
            const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(word),
                                           QRegularExpression::CaseInsensitiveOption);
            if (word.size() >= 4 && log.contains(whole))
                found << word;
        }
        return found;
    }

    km::test::XvfbDisplay x;
};

TEST_F(QuickEntryLogEndToEndTest, TypedTextStaysOutOfTheLogAtTheDefaultLevel)
{
    typeAndSave(false);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(typedWordsLogged(), QStringList()) << logged().toStdString();
    EXPECT_TRUE(logged().contains(QStringLiteral("Created a new event from Quick Entry")));
}

// The same run with verbose logging switched on writes the text: what the default level leaves out.
TEST_F(QuickEntryLogEndToEndTest, VerboseLoggingWritesTheTypedText)
{
    typeAndSave(true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(typedWordsLogged(), (QStringList{QStringLiteral("Xylophone"), QStringLiteral("rehearsal"),
                                               QStringLiteral("Zorbafeld"), QStringLiteral("tomorrow"),
                                               QStringLiteral("Quillonhall")}));
}

} // namespace
