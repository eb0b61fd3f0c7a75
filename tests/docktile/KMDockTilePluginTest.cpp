// The plug-in as its host loads it: the module through QPluginLoader.
#include "docktile/DockTile.h"

#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace km::docktile;

namespace km_dock_tile_plugin_test {

// Stands in for the host's tile. It owns the view it is given, counts the calls made on it, and
// exposes the notice object whose signals the plug-in listens to.
class FakeTile : public DockTile {
public:
    QWidget *contentView() const override { return view.get(); }
    void setContentView(QWidget *v) override
    {
        // The size is read before the resize to 128 below, so a test can tell the size the plug-in
        // built the view with from the size the tile gives it.
        sizeGiven = v ? v->size() : QSize();
        // The tile takes ownership and deletes the view it held, so passing null is how a test
        // makes the view disappear behind the plug-in's back.
        view.reset(v);
        if (v)
            v->resize(128, 128);
        ++viewsSet;
    }
    void display() override { ++displays; }
    DockTileNotices *notices() override { return &postedNotices; }

    std::unique_ptr<QWidget> view;
    DockTileNotices postedNotices;
    QSize sizeGiven;
    int viewsSet = 0;
    int displays = 0;
};

// Sends three signals, one of each kind, so a tile that is in use gains exactly three displays.
void postAll(FakeTile &tile)
{
    emit tile.postedNotices.systemClockDidChange();
    emit tile.postedNotices.calendarDayChanged();
    emit tile.postedNotices.distributedNotification(QStringLiteral("com.larvickworks.KMAppIconShowsDate"));
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader.setFileName(QStringLiteral(KM_DOCKTILE_PLUGIN_PATH));
        object = loader.instance();
        // A fatal failure here skips the test body but not TearDown, which is why TearDown tests
        // the plug-in pointer for null.
        ASSERT_NE(object, nullptr) << loader.errorString().toStdString();
        plugin = qobject_cast<DockTilePlugIn *>(object);
        ASSERT_NE(plugin, nullptr);
    }
    void TearDown() override
    {
        // The tiles are locals of the test body and are gone by now, along with their views. The
        // plug-in drops its tile before the unload, while its code is still mapped.
        if (plugin)
            plugin->setDockTile(nullptr);
        loader.unload();
    }
    QPluginLoader loader;
    QObject *object = nullptr;
    DockTilePlugIn *plugin = nullptr;
};

TEST_F(PluginTest, LoadsAsTheDockTilePlugIn)
{
    EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
              QStringLiteral("com.larvickworks.DockTilePlugIn/1"));
    EXPECT_STREQ(object->metaObject()->className(), "km::docktile::KMDockTilePlugin");
}

TEST_F(PluginTest, ATileGetsTheOverlayAndIsRedrawnOnEachNotice)
{
    FakeTile tile;
    plugin->setDockTile(&tile);
    ASSERT_NE(tile.contentView(), nullptr);
    EXPECT_EQ(tile.sizeGiven, QSize(15, 15));
    EXPECT_EQ(tile.contentView()->size(), QSize(128, 128));
    EXPECT_STREQ(tile.contentView()->metaObject()->className(), "km::docktile::KMOverlayDateOnAppIcon");
    // Setting the tile draws it once. The three notices then bring the count to 1 + 3 = 4.
    EXPECT_EQ(tile.displays, 1);

    postAll(tile);
    EXPECT_EQ(tile.displays, 4);
    emit tile.postedNotices.distributedNotification(QStringLiteral("com.larvickworks.SomethingElse"));
    EXPECT_EQ(tile.displays, 4);
    // The view is made once.
    EXPECT_EQ(tile.viewsSet, 1);

    // The same tile again registers nothing twice.
    plugin->setDockTile(&tile);
    EXPECT_EQ(tile.displays, 5);
    emit tile.postedNotices.calendarDayChanged();
    // One notice adds one display, 5 to 6. A doubled registration would give 7.
    EXPECT_EQ(tile.displays, 6);
}

TEST_F(PluginTest, TwoTilesThenNoneLeaveNoRegistrationBehind)
{
    FakeTile first, second;
    plugin->setDockTile(&first);
    plugin->setDockTile(&second);
    ASSERT_NE(second.contentView(), nullptr);
    EXPECT_EQ(second.displays, 1);
    // Only the tile in use is redrawn.
    postAll(first);
    EXPECT_EQ(first.displays, 1);
    postAll(second);
    EXPECT_EQ(second.displays, 4);

    plugin->setDockTile(nullptr);
    postAll(first);
    postAll(second);
    EXPECT_EQ(first.displays, 1);
    EXPECT_EQ(second.displays, 4);
}

TEST_F(PluginTest, AViewTheTileDeletedIsMadeAgain)
{
    FakeTile tile;
    plugin->setDockTile(&tile);
    tile.setContentView(nullptr);
    emit tile.postedNotices.calendarDayChanged();
    EXPECT_NE(tile.contentView(), nullptr);
    // One display comes from setting the tile and one from the notice. Clearing the view adds
    // none, since the fake's setContentView does not draw.
    EXPECT_EQ(tile.displays, 2);
}

} // namespace km_dock_tile_plugin_test
