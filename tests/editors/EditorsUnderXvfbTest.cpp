// Runs this test program once more on a private Xvfb display with only the editor checks named
// "*OnX*" (they skip in every other run): typing under a shown suggestion list, a click elsewhere,
// Tab through an editor's panes, the expanded calendar and the repeat overlay on the time pane,
// the discard question of an editor popover answered with the pointer,
// and grabs kept as PNG files.
#include "../app/XvfbDisplay.h"
#include "support/SpawnPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>

TEST(EditorsUnderXvfb, TheChecksOnARealXServerPass)
{
    km::test::runTheChecksOnXvfb("KM_EDITORS_ON_X", "KM_EDITOR_GRABS_DIR", QStringLiteral("grabs"),
                                 {
        QStringLiteral("option-bar.png"), QStringLiteral("status-pane.png"), QStringLiteral("expanded-calendar.png"),
        QStringLiteral("repeat-monthly.png"), QStringLiteral("alarm-rows.png"), QStringLiteral("tags-pane.png"),
        QStringLiteral("icon-pane.png"), QStringLiteral("context-action-pane.png"),
        QStringLiteral("priority-pane.png"), QStringLiteral("subtasks-pane.png"), QStringLiteral("url-pane.png")
                                 });
}
