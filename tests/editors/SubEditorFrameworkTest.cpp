// The pane base's values and life cycle, the section catalogue (icons of ours, tool-tip keys,
// equality and hashing by type), the factory's panes made once and its registered makers, and the
// editor's container taking the focus on a click.
#include "editors/EditorContainerView.h"
#include "editors/KMDSubEditorStack.h"
#include "editors/SubEditorFactory.h"

#include "support/LoggedLines.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A pane with a real view, built in code. The order matters: the view is filled and set before
// awakeFromNib, because the heights and the focus chain are taken from a view that already has its
// contents. The numbered object names let a test tell the fields apart.
class Pane : public SubEditorViewController {
public:
    explicit Pane(int fields = 2)
    {
        auto *v = new QWidget;
        auto *layout = new QVBoxLayout(v);
        for (int i = 0; i < fields; ++i) {
            auto *f = new QLineEdit(v);
            f->setObjectName(u"field%1"_s.arg(i));
            layout->addWidget(f);
        }
        auto *label = new QWidget(v); // takes no focus
        layout->addWidget(label);
        setView(v);
        awakeFromNib();
    }
};

// The bare pane has no view, so awakeFromNib has to cope with none: the height stays 0, there is
// no constraint and the focus chain is empty.
TEST(SubEditorViewControllerTest, ValuesAndLifeCycle)
{
    SubEditorViewController bare;
    EXPECT_FALSE(bare.becomeFirstResponderWhenBecomingActive());
    EXPECT_FALSE(bare.viewIsActive());
    EXPECT_EQ(bare.pinToPosition(), 0);
    EXPECT_EQ(bare.accountType(), 0);
    EXPECT_EQ(bare.collapsedHeight(), 0);
    EXPECT_EQ(bare.duration(), 0);
    bare.awakeFromNib();
    EXPECT_EQ(bare.subEditorHeight(), 0); // no view
    EXPECT_EQ(bare.heightConstraint(), nullptr);
    EXPECT_TRUE(bare.focusChain().isEmpty());

    struct Step {
        void (SubEditorViewController::*call)();
        bool active;
    };
    // The same pane goes through the whole sequence, so each row starts from the state the last
    // one left. The second round matters: viewWillBecomeActive takes an active pane back to
    // inactive until viewBecameActive is called again.
    const Step steps[] = {{&SubEditorViewController::viewWillBecomeActive, false},
                          {&SubEditorViewController::viewBecameActive, true},
                          {&SubEditorViewController::viewWillBecomeActive, false},
                          {&SubEditorViewController::viewBecameActive, true},
                          {&SubEditorViewController::parentEditorIsClosing, false}};
    Pane pane;
    for (const Step &s : steps) {
        (pane.*s.call)();
        EXPECT_EQ(pane.viewIsActive(), s.active);
    }
}

TEST(SubEditorViewControllerTest, HeightsComeFromTheBuiltViewAndTheConstraintIsItsMaximumHeight)
{
    Pane pane;
    // Read from the layout instead of written as a number, since the size hint of line edits
    // varies with style and font.
    const int hint = pane.view()->sizeHint().height();
    EXPECT_EQ(pane.subEditorHeight(), hint);
    EXPECT_EQ(pane.defaultHeight(), hint);
    ASSERT_NE(pane.heightConstraint(), nullptr);
    EXPECT_EQ(pane.heightConstraint()->constant(), hint);
    // Widget heights are whole pixels, so 12.4 reaches the view as a maximum height of 12, and the
    // constraint's property reads back 12 as well.
    pane.heightConstraint()->setConstant(12.4);
    EXPECT_EQ(pane.view()->maximumHeight(), 12);
    EXPECT_EQ(pane.heightConstraint()->property("constant").toDouble(), 12);

    // A view resized before it is awoken gives its own height.
    Pane sized;
    sized.view()->resize(100, 200);
    // The constructor has already awoken this pane, so this is a second call that measures again.
    // subEditorHeight follows the explicit 200, while defaultHeight stays at the size hint. That
    // hint equals the first pane's because both have two fields.
    sized.awakeFromNib();
    EXPECT_EQ(sized.subEditorHeight(), 200);
    EXPECT_EQ(sized.defaultHeight(), hint);
}

TEST(SubEditorViewControllerTest, TheFocusChainHoldsTheFocusableFieldsInOrder)
{
    Pane pane(3);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A field outside the pane but in the same window. It must stay out of the chain, as must the
    // pane's plain widget, so three entries are expected and not four or five.
    layout->addWidget(new QLineEdit);
    layout->addWidget(pane.view());
    const QList<QWidget *> chain = pane.focusChain();
    ASSERT_EQ(chain.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chain[i]->objectName(), u"field%1"_s.arg(i));
}

TEST(SubEditorSectionInfoTest, CatalogueIconsToolTipsEqualityAndHash)
{
    struct Row {
        const char *type, *icon, *tip;
    };
    // The rows stand in the order of knownTypes, which is compared at the end of the loop. A
    // section added to the catalogue needs a row at the same position here.
    const Row rows[] = {
        {"Icon", "icon_field", "iconEditorToolTip"},
        {"Tags", "tags_field", "tagsEditorToolTip"},
        {"Attendees", "attendees_field", "attendeesEditorToolTip"},
        {"Comments", "comments_field", "commentsEditorToolTip"},
        {"URL", "url_field", "urlEditorToolTip"},
        {"Attachments", "attachments_field", "attachmentsEditorToolTip"},
        {"Photos", "photos_field", "photosEditorToolTip"},
        {"Project & Context", "context", "contextActionEditorToolTip"},
        {"Action, Priority & Percent Complete", "priority_field", "priorityPercentEditorToolTip"},
        {"Subtasks / Checklist Items", "subtask_field", "subtasksEditorToolTip"},
    };
    QStringList order;
    for (const Row &r : rows) {
        const auto info = SubEditorSectionInfo::SubEditorInfoForType(QString::fromUtf8(r.type));
        // Has to be an ASSERT: the lines below dereference the optional, which would be undefined
        // for a type that is not found.
        ASSERT_TRUE(info) << r.type;
        EXPECT_EQ(info->iconName, QString::fromUtf8(r.icon));
        // No table loaded in tests: the key shows.
        EXPECT_EQ(info->toolTip, QString::fromUtf8(r.tip));
        EXPECT_TRUE(info->enabled);
        order << info->type;
        // Our own icon for each, drawn in black strokes.
        const QImage image = QIcon(u":/editor-icons/%1.svg"_s.arg(info->iconName)).pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull()) << r.icon;
        // Counts the pixels that are more than half opaque. An icon that loads but draws nothing
        // gives an image that is not null, so only this count catches it. The colour itself is not
        // checked.
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(ink, 20) << r.icon;
    }
    EXPECT_EQ(order, SubEditorSectionInfo::knownTypes());

    const auto tags = *SubEditorSectionInfo::SubEditorInfoForType(u"Tags"_s);
    auto other = *SubEditorSectionInfo::SubEditorInfoForType(u"Tags"_s);
    // Equality ignores the enabled flag. The hash must ignore it too, or the set below could keep
    // two entries that compare equal.
    other.enabled = false;
    EXPECT_EQ(tags, other);
    EXPECT_EQ(qHash(tags), qHash(other));
    EXPECT_NE(tags, *SubEditorSectionInfo::SubEditorInfoForType(u"Icon"_s));
    QSet<SubEditorSectionInfo> set{tags, other};
    EXPECT_EQ(set.size(), 1);

    QTemporaryDir logs;
    std::optional<SubEditorSectionInfo> none;
    // The lower-case name shows that types are matched with regard to case: "Tags" is found,
    // "tags" gives an empty optional and a logged line.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"sections"_s, [&] {
        none = SubEditorSectionInfo::SubEditorInfoForType(u"tags"_s);
    });
    EXPECT_FALSE(none);
    EXPECT_TRUE(lines.join(u'\n').contains(u"Invalid section type passed to SubEditorInfoForType"_s));
}

class FactoryTest : public ::testing::Test {
protected:
    // Makers are registered on the class, not on one factory, so they outlive the fixture's
    // factory. Left in place, they would break the check that there is no notes pane without a
    // maker, depending on the order of the tests.
    void TearDown() override
    {
        SubEditorFactory::removeMaker(u"Comments"_s);
        SubEditorFactory::removeMaker(u"Attendees"_s);
    }
    SubEditorFactory factory;
};

TEST_F(FactoryTest, PanesAreMadeOnceAndSettersReplaceThem)
{
    SubEditorViewController *time = factory.timeChooser();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(factory.timeChooser(), time);
    EXPECT_EQ(time->pinToPosition(), 1);
    EXPECT_EQ(factory.statusChooser(), factory.statusChooser());

    auto replacement = std::make_unique<Pane>();
    // Taken before the move, which leaves the unique_ptr null. From then on the factory owns the
    // pane and this pointer is only compared.
    SubEditorViewController *raw = replacement.get();
    factory.setTimeChooser(std::move(replacement));
    EXPECT_EQ(factory.timeChooser(), raw);

    EXPECT_EQ(factory.contextActionChooser(), factory.contextActionChooser());
    EXPECT_EQ(factory.URLEditor(), factory.URLEditor());
    EXPECT_NE(factory.URLEditor(), nullptr);
    auto url = std::make_unique<Pane>();
    raw = url.get();
    factory.setURLEditor(std::move(url));
    // Looking a pane up by section name gives the same object as the named getter, including one
    // put in by a setter.
    EXPECT_EQ(factory.paneForSectionType(u"URL"_s), raw);
    EXPECT_EQ(factory.paneForSectionType(u"Nothing"_s), nullptr);
}

TEST_F(FactoryTest, NotesAndAttendeesComeFromRegisteredMakers)
{
    // Without makers: no notes pane, the read-only attendee list.
    EXPECT_EQ(factory.notesEditor(), nullptr);
    auto *list = dynamic_cast<KMDAttendeeListPane *>(factory.attendeeChooser());
    ASSERT_NE(list, nullptr);
    // An attendee may be a plain string or a map. The map here has no name, so its row falls back
    // to the e-mail address. setProperty returns true only for a declared property, so the EXPECT
    // also checks that the property exists.
    EXPECT_TRUE(list->setProperty("attendees", QVariantList{u"Ann"_s, QVariantMap{{u"email"_s, u"bo@example.org"_s}}}));
    EXPECT_TRUE(list->setProperty("organizer", QVariantMap{{u"name"_s, u"<b>Cy</b>"_s}}));
    EXPECT_TRUE(list->setProperty("accountType", 1));
    // The organizer comes first although it was set after the attendees, and the angle brackets in
    // the name stay as literal text.
    EXPECT_EQ(list->rows(), (QStringList{u"<b>Cy</b> (organizer)"_s, u"Ann"_s, u"bo@example.org"_s}));

    int made = 0;
    // The counter shows that the maker runs once, although the pane is then asked for twice, by
    // getter and by section name.
    SubEditorFactory::registerMaker(u"Comments"_s, [&made] {
        ++made;
        return std::make_unique<Pane>();
    });
    SubEditorFactory::registerMaker(u"Attendees"_s, [] { return std::make_unique<Pane>(); });
    SubEditorFactory fresh;
    SubEditorViewController *notes = fresh.notesEditor();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(fresh.paneForSectionType(u"Comments"_s), notes);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dynamic_cast<KMDAttendeeListPane *>(fresh.attendeeChooser()), nullptr);
    // The first factory keeps the list it made.
    EXPECT_EQ(factory.attendeeChooser(), list);
}

TEST(EditorContainerViewTest, AClickTakesTheFocusFromAField)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *container = new EditorContainerView;
    auto *inner = new QVBoxLayout(container);
    auto *field = new QLineEdit;
    inner->addWidget(field);
    // Leaves an empty strip under the field. The click 5 pixels above the container's bottom edge
    // lands there, on the container itself and not on the field.
    inner->addSpacing(60);
    layout->addWidget(container);
    window.show();
    field->setFocus();
    // window.focusWidget() is the focus child within this window, so the test does not depend on
    // the window being the active one. The minute is only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == field; }, 60000));
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(5, container->height() - 5));
    EXPECT_EQ(window.focusWidget(), container);
}

} // namespace
