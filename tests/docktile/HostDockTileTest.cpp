/*
 * Draws tiles into a temporary data folder and reads the PNGs back, with no bus or main
 * application involved. A tile takes its icon name and data folder when built, then a content
 * view; display writes one file for each size and removeIcons deletes them again. The last test
 * has the built plug-in do the drawing through setDockTile instead.
 */
#include "docktile/HostDockTile.h"

#include "docktile/KMOverlayDateOnAppIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace km::docktile;

namespace host_dock_tile_test {

class HostTileTest : public ::testing::Test {
protected:
    QString dataHome() const { return dir.path(); }
    QString hicolor() const { return dir.filePath(QStringLiteral("icons/hicolor")); }
    void expectAllIcons(const HostDockTile &tile)
    {
        for (int size : HostDockTile::iconSizes()) {
            const QImage image(tile.iconPath(size));
            // Stops at a missing or unreadable file, before a pixel of a null image is asked for.
            ASSERT_FALSE(image.isNull()) << size;
            EXPECT_EQ(image.size(), QSize(size, size));
            // An opaque centre shows that the view was painted, not just an empty image of the
            // right size saved.
            EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << size;
        }
    }
    QTemporaryDir dir;
};

TEST_F(HostTileTest, PublishesEverySizeUnderTheIconNameAndRemovesOnlyItsOwn)
{
    HostDockTile tile(QStringLiteral("almander"), dataHome());
    tile.setContentView(new KMOverlayDateOnAppIcon(QRect(0, 0, 15, 15)));
    // The tile resized the view, which was made 15 by 15.
    EXPECT_EQ(tile.contentView()->size(), QSize(128, 128));
    tile.display();
    EXPECT_EQ(tile.iconPath(48), hicolor() + QStringLiteral("/48x48/apps/almander.png"));
    expectAllIcons(tile);

    const QString other = hicolor() + QStringLiteral("/48x48/apps/other.png");
    QFile f(other);
    // Opening works without creating the folder, because display has already made it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    tile.removeIcons();
    for (int size : HostDockTile::iconSizes())
        EXPECT_FALSE(QFileInfo::exists(tile.iconPath(size))) << size;
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(HostTileTest, AnIconNameThatIsAPathWritesNothing)
{
    for (const char *name : {"/usr/share/pixmaps/almander.png", "../almander", "a/b", "..", ""}) {
        HostDockTile tile(QString::fromLatin1(name), dataHome());
        EXPECT_FALSE(tile.canPublish()) << name;
        tile.setContentView(new KMOverlayDateOnAppIcon(QRect(0, 0, 15, 15)));
        tile.display();
        tile.removeIcons();
    }
    // None of the five names created even the theme folder, though display ran for each.
    EXPECT_FALSE(QFileInfo::exists(hicolor()));
    EXPECT_TRUE(HostDockTile::isThemeIconName(QStringLiteral("com.larvickworks.almander")));
}

TEST_F(HostTileTest, TheLoadedPlugInDrawsIntoTheHostTile)
{
    QPluginLoader loader(QStringLiteral(KM_DOCKTILE_PLUGIN_PATH));
    auto *plugin = qobject_cast<DockTilePlugIn *>(loader.instance());
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    HostDockTile tile(QStringLiteral("almander"), dataHome());
    plugin->setDockTile(&tile);
    // No call to display here: handing over the tile is enough to get the icons drawn.
    expectAllIcons(tile);

    for (int size : HostDockTile::iconSizes())
        QFile::remove(tile.iconPath(size));
    // Directly connected slots run before emit returns, so the files can be checked at once.
    emit tile.notices()->calendarDayChanged();
    expectAllIcons(tile);
    // The tile outlives the unload, so plug-in and view are detached from it first.
    plugin->setDockTile(nullptr);
    // The view's code lives in the module.
    tile.setContentView(nullptr);
    loader.unload();
}

} // namespace host_dock_tile_test
