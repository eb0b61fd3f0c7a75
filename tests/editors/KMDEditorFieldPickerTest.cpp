// The option bar: button geometry, the warning for more than seven options, remembered options in
// the settings (appended once, removed, kept while disabled, nothing without a key, bad stored
// entries skipped), the blue glow of buttons that are on, and the editor opening its panes.
#include "editors/KMDEditorFieldPicker.h"

#include "MinimalItemEditor.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers each question about an option from two parallel lists and writes every show or hide
// request into calls as text, in order. A test can therefore compare what was opened and closed,
// and in which sequence, with a plain string list.
class FakeDelegate : public KMDEditorFieldPickerDelegate {
public:
    // enabled takes its size from the member identifiers, not from the moved-from parameter. That
    // works because members are initialised in declaration order, so identifiers must stay
    // declared before enabled.
    explicit FakeDelegate(QStringList ids) : identifiers(std::move(ids)), enabled(identifiers.size(), true) {}
    // The picture is pure black on transparent, so blue found in a grabbed button cannot come from
    // the icon itself. ButtonsThatAreOnGlowBlue depends on that.
    QIcon imageForSubEditorOptionAtIndex(int) override
    {
        QPixmap p(32, 32);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.fillRect(QRect(8, 8, 16, 16), Qt::black);
        return QIcon(p);
    }
    QString toolTipForSubEditorOptionAtIndex(int i) override { return u"tip %1"_s.arg(i); }
    // value() gives an empty string for an index outside the list, and false in the enabled lookup
    // below, where operator[] would assert.
    QString identifierForSubEditorOptionAtIndex(int i) override { return identifiers.value(i); }
    bool enableSubEditorOptionAtIndex(int i) override { return enabled.value(i); }
    int numberOfSubEditorOptions() override { return int(identifiers.size()); }
    bool opensSubEditors() const override { return true; }
    void showSubEditorAtIndex(int i) override { calls << u"show %1"_s.arg(i); }
    void hideSubEditorAtIndex(int i) override { calls << u"hide %1"_s.arg(i); }
    QStringList identifiers;
    QList<bool> enabled;
    QStringList calls;
};

// The position in this list is the option index the tests click: 0 is Icon, 1 Tags, 3 Comments, 4
// URL. Reordering it changes the expected calls and stored lists. Seven is also the largest count
// that logs no warning.
const QStringList kSeven{u"Icon"_s,     u"Tags"_s,        u"Attendees"_s, u"Comments"_s,
                         u"URL"_s,      u"Attachments"_s, u"Photos"_s};

class FieldPickerTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    }
    // Returns the stored list unfiltered and in stored order, so comparisons also catch a wrong
    // order or a leftover entry. The key has to match the one the tests give to setPreferenceKey.
    QVariantList remembered() const
    {
        return KMDefaultKeys::sharedGroupDefaults()->arrayForKey(u"KMDEditorEventFields"_s);
    }
    // Receives the log files of linesLoggedBy; QTemporaryDir removes the directory when the
    // fixture is destroyed.
    QTemporaryDir logs;
};

// Covers the largest count without a warning (7), the first one with it (8) and a bar with no
// options, which must give no buttons and no log line.
TEST_F(FieldPickerTest, ButtonsShareTheWidthWithTenPointGaps)
{
    struct Row {
        int options;
        int warnings;
    };
    for (const Row row : {Row{7, 0}, Row{8, 1}, Row{0, 0}}) {
        SCOPED_TRACE(row.options);
        QStringList ids = kSeven;
        // Makes eight identifiers, from which mid() takes the first 7, 8 or 0 for the row.
        ids << u"Subtasks / Checklist Items"_s;
        FakeDelegate delegate(ids.mid(0, row.options));
        KMDEditorFieldPicker picker;
        picker.resize(300, 30);
        picker.setDelegate(&delegate);
        // The reload runs inside the capture because the warning is expected while the buttons are
        // being made.
        const QStringList lines = km::test::linesLoggedBy(logs.path(), u"picker"_s, [&] { picker.reloadAllOptions(); });
        EXPECT_EQ(lines.filter(u"There are more than 7 field options in KMDEditorFieldPicker."_s).size(), row.warnings);
        ASSERT_EQ(picker.buttons().size(), row.options);
        if (row.options == 7) {
            // The positions fit a margin of 3 at both ends: (300 - 2*3 - 6*10) / 7 gives a width
            // of about 33.43, so a step of 43.43 and left edges at 3, 46.43 and 89.86, which round
            // to 3, 46 and 90.
            const QList<int> xs{3, 46, 90};
            for (int i = 0; i < 3; ++i) {
                const QRect frame = picker.buttons()[i]->geometry();
                EXPECT_EQ(frame.x(), xs[i]);
                EXPECT_NEAR(frame.width(), 33, 1);
                EXPECT_EQ(frame.height(), 20);
                EXPECT_EQ(frame.y(), 5);
                // The tag is the option index plus 100, so the third button carries 102.
                EXPECT_EQ(picker.buttons()[i]->property("tag").toInt(), 100 + i);
            }
            EXPECT_EQ(picker.buttons()[2]->toolTip(), u"tip 2"_s);
            // Redone on resize.
            picker.show();
            // Qt delivers a resize event at once only to a visible widget, so the bar is shown
            // first. At 600 the same sum gives (600 - 6 - 60) / 7, about 76, hence the bound of
            // 70.
            picker.resize(600, 30);
            EXPECT_GT(picker.buttons()[0]->width(), 70);
        }
    }
}

// Follows one bar through clicks, silent state changes, a disabled option and a reset. The steps
// build on each other: each expected list depends on the clicks before it.
TEST_F(FieldPickerTest, ClicksOpenPanesAndAreRememberedOnce)
{
    FakeDelegate delegate(kSeven);
    KMDEditorFieldPicker picker;
    picker.resize(300, 30);
    picker.setDelegate(&delegate);
    picker.reloadAllOptions();
    picker.setPreferenceKey(u"KMDEditorEventFields"_s);

    // Index 4 is clicked before index 0 to show that the stored list keeps click order, URL then
    // Icon, and is not sorted by index.
    picker.buttons()[4]->click();
    picker.buttons()[0]->click();
    EXPECT_EQ(delegate.calls, (QStringList{u"show 4"_s, u"show 0"_s}));
    EXPECT_EQ(remembered(), (QVariantList{u"URL"_s, u"Icon"_s}));
    EXPECT_EQ(picker.activeOptions(), (QSet<int>{0, 4}));

    // The host's own state changes tell nobody and store nothing.
    picker.setOptionAtIndexToState(4, 0);
    // The option has to be on again here, because the next click must turn it off and take URL out
    // of the stored list.
    picker.setOptionAtIndexToState(4, 1);
    EXPECT_EQ(delegate.calls.size(), 2);
    picker.buttons()[4]->click();
    EXPECT_EQ(remembered(), QVariantList{u"Icon"_s});
    // Turning the option on again appends it, so URL now stands after Icon although it was stored
    // first originally.
    picker.buttons()[4]->click();
    EXPECT_EQ(remembered(), (QVariantList{u"Icon"_s, u"URL"_s}));

    // Disabled while open: turned off, pane closed, still remembered.
    delegate.enabled[0] = false;
    // Earlier calls are dropped so that the comparison sees just what the refresh causes.
    delegate.calls.clear();
    picker.refreshInfoOnExistingOptions();
    EXPECT_EQ(delegate.calls, QStringList{u"hide 0"_s});
    EXPECT_FALSE(picker.buttons()[0]->isEnabled());
    EXPECT_EQ(picker.activeOptions(), QSet<int>{4});
    // Turning an option off by a click forgets it, but losing it because it was disabled must not,
    // or a passing state would erase the user's choice.
    EXPECT_EQ(remembered(), (QVariantList{u"Icon"_s, u"URL"_s}));

    picker.resetSelectedOptions();
    EXPECT_TRUE(picker.activeOptions().isEmpty());

    // Another sender is logged and ignored.
    QObject stranger;
    // A plain QObject is not one of the bar's buttons. The log line names the sender's class,
    // which is why <QObject> is expected.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"sender"_s, [&] { picker.optionClicked(&stranger); });
    EXPECT_EQ(lines.filter(u"Unexpected sender for optionClicked: <QObject>"_s).size(), 1);
}

// setPreferenceKey is deliberately left out: the click must still open the pane, while the key
// used by the other tests stays empty.
TEST_F(FieldPickerTest, WithoutAKeyNothingIsRemembered)
{
    FakeDelegate delegate(kSeven);
    KMDEditorFieldPicker picker;
    picker.setDelegate(&delegate);
    picker.reloadAllOptions();
    picker.buttons()[1]->click();
    EXPECT_EQ(delegate.calls, QStringList{u"show 1"_s});
    EXPECT_TRUE(remembered().isEmpty());
}

TEST_F(FieldPickerTest, StoredValuesAreFilteredAndRewrittenCleanAtTheNextClick)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // Of the five entries, 5 is not a string, Bogus is no known option and the second Tags is a
    // duplicate, which leaves Tags and URL in their stored order.
    defaults->setObjectForKey(QVariantList{u"Tags"_s, 5, u"Bogus"_s, u"Tags"_s, u"URL"_s}, u"KMDEditorEventFields"_s);
    EXPECT_EQ(KMDEditorFieldPicker::SubEditorsToAutomaticallyOpenForKey(u"KMDEditorEventFields"_s),
              (QStringList{u"Tags"_s, u"URL"_s}));

    FakeDelegate delegate(kSeven);
    KMDEditorFieldPicker picker;
    picker.setDelegate(&delegate);
    picker.setPreferenceKey(u"KMDEditorEventFields"_s);
    picker.reloadAllOptions();
    // The click appends Comments to the filtered list and stores the whole result, so the bad
    // entries disappear from the settings too. Reading alone is not shown to rewrite them.
    picker.buttons()[3]->click();
    EXPECT_EQ(remembered(), (QVariantList{u"Tags"_s, u"URL"_s, u"Comments"_s}));
}

TEST_F(FieldPickerTest, ButtonsThatAreOnGlowBlue)
{
    FakeDelegate delegate({u"Icon"_s, u"Tags"_s});
    KMDEditorFieldPicker picker;
    picker.resize(120, 30);
    picker.setDelegate(&delegate);
    picker.reloadAllOptions();
    picker.setOptionAtIndexToState(0, 1);
    // Counts strongly blue pixels. The limits on red and green exclude white and light grey, whose
    // blue is high as well, and black fails on blue. grab() renders the widget without it being on
    // screen.
    auto bluePixels = [](QWidget *w) {
        const QImage image = w->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(bluePixels(picker.buttons()[0]), 0);
    EXPECT_EQ(bluePixels(picker.buttons()[1]), 0);
}

TEST_F(FieldPickerTest, TheEditorsBarOpensItsPanesAndRemembersThem)
{
    km::test::MinimalItemEditor editor;
    for (const QString &type : {u"Icon"_s, u"URL"_s})
        editor.options << *SubEditorSectionInfo::SubEditorInfoForType(type);
    // A factory that supplies just the icon pane, enough because the test opens option 0 and never
    // clicks URL.
    class Panes : public SubEditorFactory {
    public:
        Panes()
        {
            icon.setObjectName(u"Icon"_s);
            auto *v = new QWidget;
            v->setMinimumHeight(30);
            iconView = v;
        }
        // The destructor deletes the view created in the constructor. Its body runs before the
        // icon member is destroyed, so the view goes before its pane.
        ~Panes() override { delete iconView; }
        SubEditorViewController *iconChooser() override { return &icon; }
        // The using declaration makes setView callable from the factoryMaker lambda, which lies
        // outside the class.
        class Pane : public SubEditorViewController {
        public:
            using SubEditorViewController::setView;
        } icon;
        QWidget *iconView;
    };
    editor.factoryMaker = [] {
        auto p = std::make_unique<Panes>();
        p->icon.setView(p->iconView);
        return p;
    };
    editor.loadViewIfNeeded();
    editor.setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date(8e8), true);
    KMDEditorFieldPicker *picker = editor.fieldPicker();
    ASSERT_EQ(picker->buttons().size(), 2);
    EXPECT_EQ(picker->preferenceKey(), u"KMDEditorEventFields"_s);
    picker->buttons()[0]->click();
    // Below the permanent status pane.
    ASSERT_EQ(editor.subEditorStack()->visibleSubEditors().size(), 2);
    EXPECT_EQ(editor.subEditorStack()->visibleSubEditors().last()->objectName(), u"Icon"_s);
    // The click went through the editor's own bar, so this shows that the editor gave it the
    // preference key and that storing works without the test setting one.
    EXPECT_EQ(remembered(), QVariantList{u"Icon"_s});
    // A pane the editor closes itself turns its button off without forgetting it.
    editor.removeAllSubEditors();
    EXPECT_TRUE(picker->activeOptions().isEmpty());
    EXPECT_EQ(remembered(), QVariantList{u"Icon"_s});
}

} // namespace
