// Group pop-up menus: items as (title, tag, enabled, checked, icon size) rows, the selection by
// identifier and calendar, choices reported to the delegate, and rebuilt menus.
#include "filters/KMGroupMenuItemController.h"

#include "model/KMCalCalendar.h"
#include "platform/objectstore/Context.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QMenu>
#include <QUuid>
#include <QTest>
#include <gtest/gtest.h>

using km::ostore::ObjectID;

namespace {

// Turns the menu into one line of text per action, so a whole layout can be compared at once. A
// checked item A with tag 100 and a 15 by 10 icon gives "A|100|on|x|15x10".
QString rows(QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("---");
            continue;
        }
        // A missing icon is written as 0x0. Without the null check, value(0) on an empty size list
        // would give an invalid QSize, which prints as -1x-1.
        const QSize icon = a->icon().isNull() ? QSize(0, 0) : a->icon().availableSizes().value(0);
        out << QStringLiteral("%1|%2|%3|%4|%5x%6")
                   .arg(a->text())
                   .arg(KMGroupMenuItemController::tagOfAction(a))
                   .arg(a->isEnabled() ? "on" : "off")
                   .arg(a->isChecked() ? "x" : "")
                   .arg(icon.width())
                   .arg(icon.height());
    }
    return out.join(QLatin1Char('\n'));
}

QImage image(int w, int h)
{
    QImage i(w, h, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled. The tests look at the size alone, so
    // one colour will do.
    i.fill(Qt::red);
    return i;
}

// Keeps what the controller reports in two lists that grow together, so the same index in both
// belongs to one choice.
struct Recorder : KMGroupSelectorDelegate {
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *, const AlmanderID &id,
                                                                  const ObjectID &calendar) override
    {
        ids << id;
        calendars << calendar;
    }
    QList<AlmanderID> ids;
    QList<ObjectID> calendars;
};

class GroupMenuTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Two separate calendar objects are inserted for their identifiers, which the tests use to
        // tell groups of different calendars apart.
        calA = ctx()->insert(QStringLiteral("KMCalCalendar"))->objectID();
        calB = ctx()->insert(QStringLiteral("KMCalCalendar"))->objectID();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    KMGroupPtr group(const QString &name, const ObjectID &calendar = {}, QImage img = {})
    {
        auto g = std::make_shared<KMGroup>();
        g->setName(name);
        // The random identifier makes two groups distinct even when their names are the same, so
        // lookups can't succeed through the name. A default calendar ID means that the group
        // belongs to no calendar.
        g->setGroupAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
        g->setProjectCalendarID(calendar);
        g->setImage(img);
        return g;
    }
    KMGroupSection section(const KMGroups &items, const QString &title = {})
    {
        KMGroupSection s;
        s.items = items;
        s.title = title;
        return s;
    }
    ObjectID calA, calB;
};

TEST_F(GroupMenuTest, LayoutTagsAndIconSizes)
{
    const KMGroupPtr a = group(QStringLiteral("A"), calA, image(30, 20));
    const KMGroupPtr b = group(QStringLiteral("B"), {}, image(10, 12));
    const KMGroupPtr c = group(QStringLiteral("C"));
    struct Case {
        const char *name;
        bool none;
        KMGroupList list;
        AlmanderID selected;
        ObjectID calendar;
        bool icons;
        const char *expected;
    };
    // Group tags start at 100 and run on across sections, so C in the second section is 102. None
    // has -1, and a section title is a disabled item with tag 0 that uses up no group number. A
    // separator stands before a section unless the section opens the menu. The 30x20 image is
    // shrunk to 15x10 with its proportions kept, while 10x12 stays. In the last case the calendar
    // does not match, and the mark does not fall back to None.
    const Case cases[] = {
        {"no None, one section", false, {section({a, b})}, a->groupAlmanderID(), calA, true,
         "A|100|on|x|15x10\nB|101|on||10x12"},
        {"None and two titled sections", true, {section({a}, "One"), section({b, c}, "Two")}, {}, {}, true,
         "None|-1|on|x|0x0\n---\nOne|0|off||0x0\nA|100|on||15x10\n---\nTwo|0|off||0x0\nB|101|on||10x12\nC|102|on||0x0"},
        {"selection moves the mark off None", true, {section({a, b})}, b->groupAlmanderID(), {}, false,
         "None|-1|on||0x0\n---\nA|100|on||0x0\nB|101|on|x|0x0"},
        {"calendar given, group without one: not found", true, {section({b})}, b->groupAlmanderID(), calA, true,
         "None|-1|on||0x0\n---\nB|100|on||10x12"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QMenu menu;
        // The constructor takes the selection, and the setters below only prepare the content.
        // updateMenu() comes last because it builds the items from them.
        KMGroupMenuItemController controller(&menu, k.selected, k.calendar);
        controller.setIncludeNoneOption(k.none);
        controller.setShowIconsInMenu(k.icons);
        controller.setGroupList(k.list);
        controller.updateMenu();
        EXPECT_EQ(rows(menu).toStdString(), std::string(k.expected));
    }
}

TEST_F(GroupMenuTest, SelectionLookupsAndWarning)
{
    const KMGroupPtr a = group(QStringLiteral("A"), calA);
    const KMGroupPtr b = group(QStringLiteral("B"), calB);
    QMenu menu;
    {
        // None without a None item: nothing is marked and the warning is logged.
        KMGroupMenuItemController controller(&menu, {}, {});
        // The selected identifier is null, which stands for None. With that item switched off
        // there is nothing to mark.
        controller.setIncludeNoneOption(false);
        controller.setGroupList({section({a, b})});
        const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("menu"),
                                                          [&] { controller.updateMenu(); });
        EXPECT_TRUE(lines.join(' ').contains(
            "<-[KMGroupMenuItemController updateMenu]> couldn't find the item that you wanted me to select."));
        EXPECT_EQ(controller.tagOfSelectedItem(), -1);
    }
    KMGroupMenuItemController controller(&menu, {}, {});
    // The None option is not set here, and the item is there all the same, so including it is the
    // default. The null selection now has an item to mark and no warning is logged.
    controller.setGroupList({section({a, b})});
    const QStringList quiet = km::test::linesLoggedBy(containerDir(), QStringLiteral("menu2"),
                                                      [&] { controller.updateMenu(); });
    EXPECT_FALSE(quiet.join(' ').contains("couldn't find"));
    EXPECT_EQ(controller.tagOfSelectedItem(), -1);
    EXPECT_EQ(controller.tagOfItemWithAlmanderIDInCalendarID(b->groupAlmanderID(), calB), 101);
    // The identifier and the calendar must both match: B exists, but under calB, so asking with
    // calA finds nothing.
    EXPECT_EQ(controller.tagOfItemWithAlmanderIDInCalendarID(b->groupAlmanderID(), calA), -1);
    EXPECT_EQ(controller.almanderIDForTag(100).stringValue(), a->groupAlmanderID().stringValue());
    // A tag that belongs to no group gives a null identifier, the same value that stands for None,
    // so a caller can't tell the two apart by this result.
    EXPECT_TRUE(controller.almanderIDForTag(7).isNull());

    // Selecting after updateMenu() moves the check mark in the existing items, with no rebuild.
    controller.selectItemWithAlmanderIDInCalendarID(b->groupAlmanderID(), calB);
    EXPECT_EQ(controller.tagOfSelectedItem(), 101);
    EXPECT_EQ(controller.selectedCalendarID(), calB);
    // The actions are None, the separator, A and B, so B is at index 3.
    EXPECT_TRUE(menu.actions().at(3)->isChecked());
    EXPECT_FALSE(menu.actions().at(0)->isChecked());

    // An identifier in no group marks None and clears the calendar.
    controller.selectItemWithAlmanderIDInCalendarID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()), calA);
    EXPECT_TRUE(menu.actions().at(0)->isChecked());
    // The calA passed in is not kept, since the identifier was found in no group.
    EXPECT_TRUE(controller.selectedCalendarID().isNull());
    // None carries the mark, but the tag answered is kNotFound and not that of None. Code that
    // needs to know what is marked should not rely on this call after a failed lookup.
    EXPECT_EQ(controller.tagOfSelectedItem(), KMGroupMenuItemController::kNotFound);
}

TEST_F(GroupMenuTest, ChoicesReachTheDelegateAndKeepTheCalendar)
{
    const KMGroupPtr a = group(QStringLiteral("A"), calA);
    const KMGroupPtr b = group(QStringLiteral("B"), calB);
    QMenu menu;
    Recorder recorder;
    KMGroupMenuItemController controller(&menu, a->groupAlmanderID(), calA);
    // The delegate is a plain pointer, so the recorder is declared before the controller and
    // outlives it.
    controller.setDelegate(&recorder);
    controller.setGroupList({section({a, b})});
    controller.updateMenu();
    menu.actions().at(3)->trigger(); // B
    ASSERT_EQ(recorder.ids.size(), 1);
    EXPECT_EQ(recorder.ids.first().stringValue(), b->groupAlmanderID().stringValue());
    // The delegate gets the calendar of the chosen group, calB, although the controller itself
    // still holds calA.
    EXPECT_EQ(recorder.calendars.first(), calB);
    // The calendar of the earlier choice stays: B under calendar A is not found.
    EXPECT_EQ(controller.selectedCalendarID(), calA);
    EXPECT_EQ(controller.tagOfSelectedItem(), KMGroupMenuItemController::kNotFound);
    menu.actions().at(0)->trigger(); // None
    // Choosing None is reported like other choices, with a null identifier and a null calendar, so
    // a delegate must accept both.
    EXPECT_TRUE(recorder.ids.last().isNull());
    EXPECT_TRUE(recorder.calendars.last().isNull());
}

// What the pop-up shows after each choice by the pointer: the chosen item alone checked, also when
// the checked item is chosen again.
TEST_F(GroupMenuTest, AChoiceLeavesOnlyTheChosenItemChecked)
{
    const KMGroupPtr a = group(QStringLiteral("A"), calA);
    const KMGroupPtr b = group(QStringLiteral("B"), calB);
    QMenu menu;
    KMGroupMenuItemController controller(&menu, a->groupAlmanderID(), calA);
    controller.setIncludeNoneOption(true);
    controller.setGroupList({section({a, b})});
    controller.updateMenu();
    // Gathers the names of all checked items, so a mark left behind on an earlier choice shows up
    // as a second name.
    const auto checked = [&] {
        QStringList names;
        for (QAction *item : menu.actions())
            if (item->isChecked())
                names << item->text();
        return names;
    };
    ASSERT_EQ(checked(), QStringList{QStringLiteral("A")});
    const auto choose = [&](const QString &name) {
        // The menu is really shown and clicked, because a click on a checkable action flips its
        // state. Choosing the checked item again would clear its mark unless the controller sets
        // it back.
        menu.popup(QPoint(10, 10));
        // The click is aimed at the place of an item on the menu, so the window has to be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        for (QAction *item : menu.actions())
            if (item->text() == name)
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
        // The menu closes through the event loop. Waiting for it keeps the next popup() and the
        // check of the marks from running too early.
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), 60000);
    };
    // B and A are chosen twice in a row to cover the repeated choice, and None between them covers
    // the way from a group to None and back.
    for (const QString &name : {QStringLiteral("B"), QStringLiteral("B"), controller.labelForNoneOption(), QStringLiteral("A"), QStringLiteral("A")}) {
        SCOPED_TRACE(name.toStdString());
        choose(name);
        EXPECT_EQ(checked(), QStringList{name});
    }
}

TEST_F(GroupMenuTest, ARebuiltShorterMenuAnswersNoStaleTags)
{
    const KMGroupPtr a = group(QStringLiteral("A"));
    const KMGroupPtr b = group(QStringLiteral("B"));
    const KMGroupPtr c = group(QStringLiteral("C"));
    QMenu menu;
    KMGroupMenuItemController controller(&menu, {}, {});
    controller.setGroupList({section({a, b, c})});
    controller.updateMenu();
    // The three groups have tags 100 to 102 at first, so after the rebuild with A alone the tags
    // 101 and 102 are the stale ones.
    EXPECT_EQ(controller.tagOfItemWithAlmanderIDInCalendarID(c->groupAlmanderID(), {}), 102);
    controller.setGroupList({section({a})});
    controller.updateMenu();
    // The three actions are None, the separator and A. A rebuild that added to the old items would
    // leave more.
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(controller.tagOfItemWithAlmanderIDInCalendarID(c->groupAlmanderID(), {}), -1);
    EXPECT_TRUE(controller.almanderIDForTag(102).isNull());
    // Both directions are checked: C can't be found by its identifier, and the old tags lead to no
    // group. Otherwise a leftover tag could choose a group that the menu no longer shows.
    EXPECT_FALSE(controller.groupForTag(101));
}

} // namespace
