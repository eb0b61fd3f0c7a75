// Runs this test program once more on a private Xvfb display with only the note window checks
// named "*OnX*" (they skip in every other run): notes written, found in the Today list and
// reopened, check boxes, the editor's keys, and a grab of the note window kept as a PNG file.
#include "../app/XvfbDisplay.h"
#include "support/SpawnPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>

TEST(NotesUnderXvfb, TheChecksOnARealXServerPass)
{
    if (qEnvironmentVariableIsSet("KM_EDITORS_ON_X"))
        GTEST_SKIP() << "the run on the X server itself";
    if (!km::test::XvfbDisplay::installed() || !QFileInfo::exists(QStringLiteral("/usr/bin/xdotool")))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    km::test::XvfbDisplay x;
    QString why;
    ASSERT_TRUE(x.start(&why)) << why.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("KM_EDITORS_ON_X"), QStringLiteral("1"));
    const QString grabs = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
    QDir().mkpath(grabs);
    QFile::remove(grabs + QStringLiteral("/note-window.png"));
    env.insert(QStringLiteral("KM_EDITOR_GRABS_DIR"), grabs);
    const km::test::PeerResult r = km::test::spawnPeer(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=*OnX*")}, env, 280000);
    const std::string output = (r.out + r.err).toStdString();
    ASSERT_TRUE(r.finished) << output;
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << output;
    EXPECT_TRUE(r.out.contains("[  PASSED  ]")) << output;
    EXPECT_FALSE(r.out.contains("[  SKIPPED ]")) << output;
    EXPECT_TRUE(QFileInfo::exists(grabs + QStringLiteral("/note-window.png")));
}
