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
    km::test::runTheChecksOnXvfb("KM_EDITORS_ON_X", "KM_EDITOR_GRABS_DIR", QStringLiteral("grabs"),
                                 {QStringLiteral("note-window.png")});
}
