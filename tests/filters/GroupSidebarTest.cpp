// The group sidebar base with a test specialisation (tree, selection and expansion kept across
// showings, saved state read defensively, drops) and the coloured check box painter by pixel probes.
#include "filters/CalendarFilterCheckbox.h"
#include "filters/GroupFilterSidebarController.h"

#include "GroupsFixture.h"
#include "model/KMSmartGroup.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>

using km::ostore::ObjectRef;

namespace {

// The tests below write this setting themselves to stand for a state left by an earlier showing,
// so it must stay the key that TestSidebar returns.
const QString kStateKey = QStringLiteral("TestSidebarLastState");

// Supplies the hooks the base leaves empty. isDraggingItemAcceptable agrees to everything, so a
// refusal in the Drops test comes from the base's other checks and not from this class.
class TestSidebar : public GroupFilterSidebarController {
public:
    KMGroupList groupManagerViewGroups() override { return KMGroupManager::sharedManager()->visibleTaskViewGroups(); }
    QString sidebarLastStateKey() override { return kStateKey; }
    QStringList classesForChanges() override { return {QStringLiteral("KMProject")}; }
    QStringList acceptableDragClasses() override { return {QStringLiteral("KMCalTask")}; }
    bool isDraggingItemAcceptable(const AlmanderID &) override { return true; }
};

class GroupSidebarTest : public km::test::GroupsTest {
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        setSetting(QStringLiteral("KMTaskMode2"), 1);
    }
    // Searches two levels, the headers and the rows directly below them; a project group nested
    // under Projects is not found. Nodes that are no KMGroup are skipped by the cast. The result
    // is an invalid index when no row has the tag, so check isValid() where that matters.
    static QModelIndex rowOfTag(GroupFilterSidebarController &s, qint64 tag)
    {
        GroupSidebarModel *m = s.model();
        for (int h = 0; h < m->rowCount(); ++h)
            for (int r = 0; r < m->rowCount(m->index(h, 0)); ++r) {
                const QModelIndex i = m->index(r, 0, m->index(h, 0));
                if (auto *g = dynamic_cast<KMGroup *>(m->nodeForIndex(i)); g && g->tag() == tag)
                    return i;
            }
        return {};
    }
    static QStringList headers(GroupFilterSidebarController &s)
    {
        QStringList out;
        for (int h = 0; h < s.model()->rowCount(); ++h)
            out << s.model()->index(h, 0).data().toString();
        return out;
    }
};

TEST_F(GroupSidebarTest, TheBaseShowsNothingAndRefusesDrops)
{
    GroupFilterSidebarController base;
    base.viewWillAppear();
    EXPECT_EQ(base.model()->rowCount(), 0);
    EXPECT_EQ(base.tag(), -1);
    EXPECT_EQ(base.sidebarLastStateKey(), "");
    auto t = task(QStringLiteral("t"));
    save();
    auto group = std::make_shared<KMGroup>();
    // The group gets a drop action so that the refusal below cannot be put down to a missing one,
    // which is a case of its own in the Drops test.
    group->setDropAction([](km::ostore::ManagedObject *) {});
    EXPECT_EQ(base.validateDrop({AlmanderID::AlmanderIDFromObject(t.get())}, group.get(), -1), 0);
}

TEST_F(GroupSidebarTest, RebuildSelectsAllActiveAndKeepsStateAcrossShowings)
{
    project(QStringLiteral("Garden"));
    // The saved project gives the Projects row a child. Without one the row could not be expanded,
    // and the ASSERT_GT further down would stop the test.
    save();
    {
        TestSidebar sidebar;
        // Attached before the first showing, so the rebuild in viewWillAppear is checked as well.
        // In Fatal mode a broken model rule aborts the run instead of failing one expectation.
        QAbstractItemModelTester tester(sidebar.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        sidebar.viewWillAppear();
        EXPECT_EQ(headers(sidebar), QStringList({"GROUPS", "FILTERS", "SMART GROUPS"}));
        // With no stored state the selection falls to -300, the value of
        // KMGroup::AllActiveGroupTag().
        EXPECT_EQ(sidebar.selectedGroupTag(), -300);
        // Select Starred, expand Projects (its project groups), and hide: the state is stored.
        sidebar.selectGroupWithTag(-550);
        EXPECT_EQ(sidebar.selectedGroupTag(), -550);
        EXPECT_EQ(sidebar.tabTitleForItem(sidebar.selectedGroup()), "Starred");
        const QModelIndex projects = rowOfTag(sidebar, -100);
        ASSERT_TRUE(projects.isValid());
        sidebar.outlineView()->expand(projects);
        ASSERT_GT(sidebar.model()->rowCount(projects), 0);
        // Hiding is what writes the state. The block then ends and destroys this sidebar, so the
        // second one can know the selection and expansion only from the settings.
        sidebar.viewWillDisappear();
    }
    const QVariantMap stored = KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(kStateKey);
    // The count matters: the reader ignores a selection from a map with one or three entries, as
    // the next test shows.
    ASSERT_EQ(stored.size(), 2);
    // Ordinary groups are stored as numbers, by tag; a smart group is stored as text instead. The
    // list type leaves room for both.
    EXPECT_EQ(stored.value("selection").toList(), QVariantList{qlonglong(-550)});
    EXPECT_TRUE(stored.value("expanded").toList().contains(qlonglong(-100)));

    TestSidebar again;
    again.viewWillAppear();
    EXPECT_EQ(again.selectedGroupTag(), -550);
    EXPECT_TRUE(again.outlineView()->isExpanded(rowOfTag(again, -100)));
    EXPECT_FALSE(again.outlineView()->isExpanded(rowOfTag(again, -200))); // Contexts was closed
}

TEST_F(GroupSidebarTest, SavedStateIsReadDefensively)
{
    struct Case {
        const char *name;
        QVariantMap stored;
        qint64 selected;
    };
    // The second and third maps carry the same valid -800 as the first and still end at -300, so
    // the number of entries decides before the content is used. The last has the right size, but
    // its selection holds a map where a tag or URI belongs.
    const Case cases[] = {
        {"two entries", {{"expanded", QVariantList{}}, {"selection", QVariantList{qlonglong(-800)}}}, -800},
        {"one entry", {{"selection", QVariantList{qlonglong(-800)}}}, -300},
        {"three entries", {{"expanded", QVariantList{}}, {"selection", QVariantList{qlonglong(-800)}}, {"x", 1}}, -300},
        {"not keys", {{"expanded", QVariantList{}}, {"selection", QVariantList{QVariantMap{}}}}, -300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setSetting(kStateKey, c.stored);
        // A new sidebar for each case, so a selection from the previous case cannot carry over.
        // The setting has to be written before viewWillAppear, which reads it.
        TestSidebar sidebar;
        sidebar.viewWillAppear();
        EXPECT_EQ(sidebar.selectedGroupTag(), c.selected);
    }
    // A smart group is remembered by its object URI.
    auto *smart = dynamic_cast<KMSmartGroup *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMSmartGroup")));
    // The qualified call goes straight to ManagedObject's setValue, whatever KMSmartGroup declares
    // under that name.
    smart->ManagedObject::setValue(u"title", QStringLiteral("Mine"));
    smart->ManagedObject::setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
    save();
    const QString uri = smart->objectID().uriRepresentation().toString();
    setSetting(kStateKey, QVariantMap{{"expanded", QVariantList{}}, {"selection", QVariantList{uri}}});
    TestSidebar sidebar;
    sidebar.viewWillAppear();
    ASSERT_TRUE(sidebar.selectedGroup());
    EXPECT_EQ(sidebar.selectedGroup()->name(), "Mine");
    // The identifier made from the selected group must be the same text that was put into the
    // settings; if the two forms drifted apart, a stored smart group would no longer be found.
    EXPECT_EQ(GroupFilterSidebarController::representedItemIDForObject(sidebar.selectedGroup()).toString(), uri);
}

TEST_F(GroupSidebarTest, Drops)
{
    auto t = task(QStringLiteral("t"));
    auto gone = task(QStringLiteral("gone"));
    ObjectRef<KMProject> p = project(QStringLiteral("P"));
    save();
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(t.get());
    const AlmanderID goneID = AlmanderID::AlmanderIDFromObject(gone.get());
    // Built from the text of the task's own identifier, so it names the same task as id. Only the
    // safe identifier added next makes the table treat it as a system reminder.
    AlmanderID ek = AlmanderID::AlmanderIDFromString(id.stringValue());
    ek.setSafeIdentifier(QStringLiteral("ek-1"));
    const AlmanderID projectID = AlmanderID::AlmanderIDFromObject(p.get());
    TestSidebar sidebar;
    sidebar.viewWillAppear();
    // Looks the row up at each call; a tag without a row gives whatever the model returns for an
    // invalid index.
    auto node = [&](qint64 tag) { return sidebar.model()->nodeForIndex(rowOfTag(sidebar, tag)); };
    struct Case {
        const char *name;
        QList<AlmanderID> ids;
        KMGroupNode *target;
        int childIndex;
        int expected;
    };
    // 4 is a drop taken and 0 one refused. A child index of -1 means on the row itself, 0 or more
    // means between its children. One unfit item refuses the whole drag: id alone on Starred gives
    // 4, but id with ek, or with the project, gives 0.
    const Case cases[] = {
        {"task on Starred", {id}, node(-550), -1, 4},
        {"between rows", {id}, node(-550), 0, 0},
        {"system reminder on Starred", {id, ek}, node(-550), -1, 0},
        {"system reminder on the Inbox", {ek}, node(-50), -1, 4},
        {"a project is no task", {id, projectID}, node(-550), -1, 0},
        {"group without drop action", {id}, node(-300), -1, 0},
        {"header", {id}, sidebar.model()->nodeForIndex(sidebar.model()->index(0, 0)), -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sidebar.validateDrop(c.ids, c.target, c.childIndex), c.expected) << c.name;

    // The deletion is saved, so goneID now names no object. It is put first in the drop to show
    // that a missing task does not keep the ones after it from being flagged.
    store()->managedObjectContext()->deleteObject(gone.get());
    save();
    EXPECT_TRUE(sidebar.acceptDrop({goneID, id}, node(-550)));
    EXPECT_TRUE(t->flagged());
    // acceptDrop has to save its own change: nothing else saves between the drop and this check.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
    EXPECT_FALSE(sidebar.acceptDrop({id}, node(-300)));
}

// ---- the check box painter ----

QImage paint(const km::Color &color, int value, bool enabled, bool pressed)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without the fill, the probes that expect alpha 0 would
    // read chance values.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CalendarFilterCheckbox box;
    box.setCalendarColor(color);
    box.drawImageWithFrameInView(&painter, QRectF(0, 0, 40, 40), value, enabled, pressed);
    return image;
}

TEST(CalendarFilterCheckboxTest, PixelProbes)
{
    const km::Color red = km::Color::calibratedRGB(1, 0, 0);
    // Inside the mark's stroke for a 40-point box (size 33, moved by 3 and 7).
    const QPoint mark(12, 23);
    const QImage off = paint(red, 0, true, false);
    // The centre lies beside the mark, so it shows the fill whatever the value is.
    EXPECT_EQ(off.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(off.pixelColor(mark), QColor(Qt::red));
    EXPECT_EQ(off.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(paint(red, 1, true, false).pixelColor(mark), QColor(Qt::white));
    EXPECT_EQ(paint(red, -1, true, false).pixelColor(mark), QColor(Qt::white)); // mixed shows the mark
    // Compared by name, in 8 bits per channel: fromRgbF(0.5) keeps 16 bits and would not equal the
    // colour read back from a pixel, though both are #808080.
    EXPECT_EQ(paint(red, 1, false, false).pixelColor(mark).name(), QColor::fromRgbF(0.5, 0.5, 0.5).name());
    EXPECT_NEAR(paint(red, 0, true, true).pixelColor(20, 20).alphaF(), 0.4, 0.01);
    // The clear colour: a light grey ring, an empty inside, a grey mark.
    const QImage ring = paint(km::Color::clearColor(), 1, true, false);
    EXPECT_EQ(ring.pixelColor(20, 20).alpha(), 0);
    EXPECT_GT(ring.pixelColor(2, 20).alpha(), 0);
    EXPECT_EQ(ring.pixelColor(mark).name(), QColor::fromRgbF(0.5, 0.5, 0.5).name());
    const QPainterPath shape = CalendarFilterCheckbox::checkBoxShapeForHeight(10);
    // For height 10 the point is (6, 12.05). The same shares of the size 33 give (12.9, 23.665),
    // which is the pixel (12, 23) probed above. Unmoved, at (3, 5.05), the point lies outside the
    // shape.
    EXPECT_TRUE(shape.contains(QPointF(0.3 * 10 + 3, 0.505 * 10 + 7)));
    EXPECT_FALSE(shape.contains(QPointF(0.3 * 10, 0.505 * 10)));
}

} // namespace

// A white calendar's box on the light lists: a grey ring around it and a grey mark, as the clear
// colour's (white on white showed neither box nor mark); a light but coloured one keeps its white mark.
TEST(CalendarFilterCheckboxTest, AWhiteCalendarsBoxKeepsARingAndAReadableMark)
{
    const QPoint mark(12, 23);
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5);
    // The darkest pixel where the box's left edge crosses its middle line.
    const auto edge = [](const QImage &image) {
        // Starts at white and skips transparent pixels, so an edge with nothing painted gives 1
        // and fails the check for less than 0.75.
        float darkest = 1;
        for (int x = 0; x < 6; ++x)
            if (image.pixelColor(x, 20).alpha() > 0)
                darkest = std::min(darkest, image.pixelColor(x, 20).lightnessF());
        return darkest;
    };
    // The second colour is slightly off white, so a painter that tests for exactly 1, 1, 1 would
    // fail here.
    for (const km::Color &white : {km::Color::calibratedRGB(1, 1, 1), km::Color::calibratedRGB(0.98, 0.98, 0.98)}) {
        SCOPED_TRACE(white.toQColor().name().toStdString());
        const QImage on = paint(white, 1, true, false);
        EXPECT_LT(edge(on), 0.75) << "no ring";
        EXPECT_EQ(on.pixelColor(mark).name().toStdString(), grey.name().toStdString());
        // This point is inside the box but above the mark, so it shows the fill alone.
        EXPECT_EQ(on.pixelColor(20, 12).name().toStdString(), white.toQColor().name().toStdString()) << "the inside keeps the calendar's colour";
        EXPECT_LT(edge(paint(white, 0, true, false)), 0.75) << "no ring around the empty box";
    }
    const km::Color yellow = km::Color::calibratedRGB(1, 0.93, 0.3);
    const QImage pale = paint(yellow, 1, true, false);
    EXPECT_EQ(pale.pixelColor(mark), QColor(Qt::white));
    // The same place where the clear colour's ring is probed. Here it must hold the plain yellow,
    // as a grey ring would change it.
    EXPECT_EQ(pale.pixelColor(2, 20).name().toStdString(), yellow.toQColor().name().toStdString()) << "a ring around a coloured box";
}
