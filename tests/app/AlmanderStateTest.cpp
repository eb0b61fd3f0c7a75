/*
 * Exercises AlmanderState directly, without starting the application. Most of the tests build a
 * state of their own, feed it one input (a version override, a model file or a window) and read
 * the answer back through its getters. The version text draws on a read counter that is shared by
 * all states, so it is compared as a difference. The logging test is the one that gives the state
 * a real container directory, which the fixture creates and removes.
 */
#include "AppFixture.h"
#include "app/AlmanderState.h"
#include "platform/base/Log.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class AlmanderStateTest : public km::test::AppFixture {};

TEST_F(AlmanderStateTest, VersionTextComesFromTheEmbeddedDictionaryReadOnce)
{
    AlmanderState state{QString()};
    // The counter is static and may already have moved in this process, hence the difference. It
    // may be 0 if the dictionary was read earlier.
    const int before = AlmanderState::infoDictionaryReads();
    EXPECT_EQ(state.displayableVersionString(), QStringLiteral("5.0 (50420)"));
    EXPECT_EQ(state.displayableVersionString(), QStringLiteral("5.0 (50420)"));
    EXPECT_LE(AlmanderState::infoDictionaryReads() - before, 1);
    state.setDisplayableVersionString(QStringLiteral("x"));
    EXPECT_EQ(state.displayableVersionString(), QStringLiteral("x"));
}

TEST_F(AlmanderStateTest, SpecificDeviceModelFallsBackToDeviceModel)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray content;   // null: no file
        QString expected;
    };
    // Spaces and the line end are dropped, and the text stops at the first NUL. The explicit
    // length 11 keeps the bytes after the NUL in the array (3 + 1 + 7).
    const Case cases[] = {
        {QByteArray("Latitude 7420\n"), QStringLiteral("Latitude7420")},
        {QByteArray("T14\0garbage", 11), QStringLiteral("T14")},
        {QByteArray(""), QStringLiteral("Mac")},
        {QByteArray("\0", 1), QStringLiteral("Mac")},
        {QByteArray(), QStringLiteral("Mac")},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::number(n++));
        // QByteArray("") is empty but not null, so it makes an empty file; QByteArray() is null
        // and leaves the path without a file.
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        AlmanderState state{QString()};
        state.setHardwareModelSource(path);
        EXPECT_EQ(state.specificDeviceModel(), c.expected) << n;
    }
}

TEST_F(AlmanderStateTest, HUDNeedsADefaultWindowAndGoesAwayWithIt)
{
    AlmanderState state{QString()};
    EXPECT_EQ(state.sharedHUD(), nullptr);
    state.sharedHUDWithText(QStringLiteral("Import Complete!"));   // no window: nothing happens

    auto *window = new QWidget;
    window->resize(300, 200);
    state.setDefaultWindow(window);
    state.sharedHUDWithText(QStringLiteral("Import Complete!"));
    QLabel *hud = state.sharedHUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->parentWidget(), window);
    EXPECT_EQ(hud->text(), QStringLiteral("Import Complete!"));
    EXPECT_FALSE(hud->isHidden());

    // The label is a child of the window and dies with it, so both getters must notice the
    // deletion and answer null.
    delete window;
    EXPECT_EQ(state.defaultWindow(), nullptr);
    EXPECT_EQ(state.sharedHUD(), nullptr);
}

TEST_F(AlmanderStateTest, StartsTheFileLoggerInTheContainer)
{
    AlmanderState state(containerDir());
    EXPECT_TRUE(state.fileLoggingStarted());
    EXPECT_TRUE(km::log::currentLogFilePath().startsWith(containerPath(QStringLiteral("Logs/"))));
    km::log::stopFileLogging();
}

} // namespace
