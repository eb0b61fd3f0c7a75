// The item summary popover over a store fixture: its text and character formats per kind, the
// actions of its links (flag, completion, following a subtask) checked in the database, the size
// limits, the font-size setting, the closing keys, the context menu, the links that may leave the
// program, the percent pie and the cut of long HTML notes.
#include "focus/FocusStoreTest.h"
#include "app/IDesktopOpener.h"
#include "focus/INoteHTMLReader.h"
#include "focus/KMDisplaySummaryViewController.h"

#include "calendarviews/KMDBaseCalendarViewController.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMLocation.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"

#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace km_display_summary_view_controller_test {

using km::ostore::ObjectRef;
using Controller = KMDisplaySummaryViewController;

namespace {

// Stands in for the desktop: a URL handed over is appended to the list instead of being opened, so
// a test can count what would have left the program.
struct FakeOpener : IDesktopOpener {
    QList<QUrl> opened;
    void openURL(const QUrl &url) override { opened.append(url); }
};

// Keeps the HTML it was given, so a test can measure where the notes were cut, and answers with
// one fixed word whose presence in the text proves that the reader was used.
struct FakeHTMLReader : INoteHTMLReader {
    QString received;
    QTextDocumentFragment attributedStringForHTML(const QString &html) override
    {
        received = html;
        return QTextDocumentFragment::fromPlainText(QStringLiteral("converted"));
    }
};

// Reads the format of the character at the position. QTextCursor::charFormat() reports the
// character before the cursor, hence the step of one: for position 0 the cursor stands at 1. The
// position must be that of an existing character, so callers check the result of indexOf first
// where the text may be missing.
QTextCharFormat formatAt(const QTextDocument *doc, int position)
{
    // QTextCursor takes a non-const document even for reading; nothing is changed through this
    // one.
    QTextCursor cursor(const_cast<QTextDocument *>(doc));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Builds the address the controller is expected to use as the anchor of a subtask's title. With
// "?action=completed" appended it is the anchor of the check box.
QString uri(const km::ostore::ManagedObject *object)
{
    return KMCalCalendarStoreLookups::URIForObject(object).toString();
}

// Tells whether a UTF-16 text holds half of a pair. The units D83D DE00 pass, D83D at the end of
// the text is reported, and so is DE00 without a high half before it. An empty text gives false.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            // The bound is tested first, so a high half in the last place is reported without
            // reading past the end.
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a complete pair; otherwise the next turn would take it
            // for a lone one.
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

class SummaryTest : public km::test::FocusStoreTest {
protected:
    void TearDown() override
    {
        // The fakes are locals of the test bodies and are already destroyed when this runs, so the
        // registered pointers are cleared before the next test can reach them.
        IDesktopOpener::setRegistered(nullptr);
        INoteHTMLReader::setRegistered(nullptr);
        FocusStoreTest::TearDown();
    }
    // Finds the item through its ID, as the program does, and calls viewWillAppear() by hand so
    // that the text is built without a window. The tests save before calling it.
    std::unique_ptr<Controller> shown(km::ostore::ManagedObject *object)
    {
        auto c = Controller::displaySummaryViewController(AlmanderID::AlmanderIDFromObject(object));
        c->viewWillAppear();
        return c;
    }
    // Images appear here as U+FFFC, and paragraph and line separators both become a newline. Each
    // replacement is one character for one, so an index found in this string is also a position in
    // the document.
    QString text(const Controller &c) { return c.body()->toPlainText(); }
    // Clicks the character at the index of the shown text, as the user would.
    void clickAt(Controller &c, int index)
    {
        NoQuickLookTextView *view = c.textView();
        QTextCursor cursor(view->document());
        // Measures the caret before and after the character and clicks halfway between the two.
        // This needs both caret places on the same line, so the character must not be the last one
        // before a wrap.
        cursor.setPosition(index);
        const QRect left = view->cursorRect(cursor);
        cursor.setPosition(index + 1);
        const QRect right = view->cursorRect(cursor);
        const QPoint point((left.x() + right.x()) / 2, left.center().y());
        // The click goes to the viewport because a scroll area receives its mouse events there,
        // and cursorRect() uses the viewport's coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        // Lets work that the click put on the main queue finish before the caller looks at the
        // result.
        drainMainQueue();
    }
    // The stored value of a key, as the database holds it after the last save.
    QVariant stored(km::ostore::ManagedObject *object, QStringView key) { return object->committedValue(key); }
};

// Checks the pair of sizes chosen for a setting. An unset value and 12 both give 15 and 13, 10
// gives 20 and 16, and 15 gives 22 and 18.
TEST_F(SummaryTest, FontSizesFollowTheSetting)
{
    const struct {
        QVariant setting;
        qreal large, regular;
    } cases[] = {{QVariant(), 15, 13}, {10, 20, 16}, {15, 22, 18}, {12, 15, 13}};
    auto t = task(QStringLiteral("T"), std::nullopt);
    save();
    for (const auto &c : cases) {
        // The setting is written before the controller is made, and the sizes are read without
        // viewWillAppear(), so they have to be right before the view appears.
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(c.setting, Controller::kFontSizeKey);
        auto controller = Controller::displaySummaryViewController(AlmanderID::AlmanderIDFromObject(t.get()));
        EXPECT_EQ(controller->largeFontSize(), c.large) << c.setting.toString().toStdString();
        EXPECT_EQ(controller->regularFontSize(), c.regular);
        EXPECT_EQ(controller->regFont().pointSizeF(), c.regular);
    }
}

// Builds a tree of three levels and expects it depth first: the parent, "Book hotel", its own
// subtask "Compare prices", then "Pack bag". Formats are then probed at the place of each text.
TEST_F(SummaryTest, TaskTextCarriesStarIndentedSubtasksAndLinks)
{
    auto parent = task(QStringLiteral("Plan trip"), std::nullopt);
    parent->setFlagged(true);
    auto child = task(QStringLiteral("Book hotel"), std::nullopt, parent.get());
    auto grandchild = task(QStringLiteral("Compare prices"), std::nullopt, child.get());
    grandchild->setIsCompleted(true);
    auto item = task(QStringLiteral("Pack bag"), std::nullopt, parent.get());
    // Type 1 turns the subtask into a checklist item. It still gets a check box and a line, but
    // its title carries no anchor, since there is no summary to follow it to in this text.
    item->setType(1);
    save();

    auto c = shown(parent.get());
    const QString plain = text(*c);
    const QStringList lines = plain.split(u'\n');
    // Stops the test before the fixed indexes below could run past the list.
    ASSERT_GE(lines.size(), 5) << plain.toStdString();
    // The star and the check boxes are images, so the flag and the completion set above cannot be
    // seen in these strings. The shown task's title is followed by a space, the titles of the
    // subtasks are not.
    EXPECT_EQ(lines[0], QStringLiteral("\uFFFC Plan trip "));
    EXPECT_EQ(lines[1], QStringLiteral("\uFFFC Book hotel"));
    EXPECT_EQ(lines[2], QStringLiteral("\uFFFC Compare prices"));
    EXPECT_EQ(lines[3], QStringLiteral("\uFFFC Pack bag"));
    EXPECT_EQ(lines[4], QString()) << "a blank line follows the check boxes";

    // The rows for images leave the size at 0, which skips the font checks, because only their
    // anchor and margin matter.
    const struct {
        QString probe; // first character of this text is examined
        int offset;    // from the start of the probe
        QString anchor;
        qreal indent;
        qreal pointSize; // 0: not checked
        bool bold;
    } cases[] = {
        {QStringLiteral("\uFFFC Plan trip"), 0, QStringLiteral("star://"), 0, 0, false},
        {QStringLiteral("Plan trip"), 0, QString(), 0, 15, true},
        {QStringLiteral("\uFFFC Book hotel"), 0, uri(child.get()) + QStringLiteral("?action=completed"), 20, 0, false},
        {QStringLiteral("Book hotel"), 0, uri(child.get()), 20, 15, true},
        {QStringLiteral("Compare prices"), 0, uri(grandchild.get()), 40, 15, true},
        {QStringLiteral("Pack bag"), 0, QString(), 20, 15, true},
    };
    for (const auto &k : cases) {
        // Takes the first occurrence of the probe, so a probe must not turn up earlier in the
        // text. "Plan trip" without the image character lands two places after the star.
        const int at = int(plain.indexOf(k.probe)) + k.offset;
        ASSERT_GE(at, 0) << k.probe.toStdString();
        const QTextCharFormat f = formatAt(c->body(), at);
        EXPECT_EQ(f.anchorHref(), k.anchor) << k.probe.toStdString();
        // The indent is the left margin of the whole paragraph, 20 for a level: 0 for the parent,
        // 20 for its subtasks and 40 for "Compare prices".
        EXPECT_EQ(c->body()->findBlock(at).blockFormat().leftMargin(), k.indent) << k.probe.toStdString();
        if (k.pointSize > 0) {
            EXPECT_EQ(f.font().pointSizeF(), k.pointSize) << k.probe.toStdString();
            EXPECT_EQ(f.font().weight() > QFont::Normal, k.bold) << k.probe.toStdString();
            EXPECT_EQ(f.foreground().color(), QColor(Qt::black)) << k.probe.toStdString();
        }
    }
}

// Both kinds must begin directly with their title. A star would put U+FFFC and a space in front
// and make startsWith() fail.
TEST_F(SummaryTest, ChecklistItemAndReminderShowNoStar)
{
    auto parent = task(QStringLiteral("List"), std::nullopt);
    auto item = task(QStringLiteral("Milk"), std::nullopt, parent.get());
    item->setType(1);
    auto reminder = task(QStringLiteral("Call"), std::nullopt);
    reminder->setIsEKReminder(true);
    save();
    for (KMCalTask *t : {item.get(), reminder.get()}) {
        auto c = shown(t);
        EXPECT_TRUE(text(*c).startsWith(t->title())) << text(*c).toStdString();
    }
}

// Drives one popover through three clicks in order: flag the parent, move to the child, complete
// the grandchild. The later steps depend on the earlier ones, because the second click changes
// which task the links belong to.
TEST_F(SummaryTest, LinksFlagCompleteAndFollowSubtasksInTheDatabase)
{
    auto parent = task(QStringLiteral("Plan trip"), std::nullopt);
    auto child = task(QStringLiteral("Book hotel"), std::nullopt, parent.get());
    auto grandchild = task(QStringLiteral("Compare prices"), std::nullopt, child.get());
    save();
    auto c = shown(parent.get());
    c->show();
    // Waits for the window, since the click positions come from the laid out text and real mouse
    // events are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));

    // The star flips the flag and is saved.
    clickAt(*c, 0);
    // Reads the committed value and not the object's current one, so a flag that was set but not
    // saved would fail. The next check confirms that no change is left pending in the context.
    EXPECT_NE(stored(parent.get(), u"flaggedInteger").toLongLong(), 0);
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());

    // The subtask's title shows that subtask in the same popover.
    QString plain = c->textView()->document()->toPlainText();
    // The text is read again after the first click because the view may have been rebuilt. One
    // place past the start of the title is inside the word, clear of the check box and the space
    // before it.
    clickAt(*c, int(plain.indexOf(QStringLiteral("Book hotel"))) + 1);
    // The same controller now reports the child's ID: following a subtask swaps the item and does
    // not make a second controller.
    EXPECT_EQ(c->almanderID(), AlmanderID::AlmanderIDFromObject(child.get()));
    plain = c->textView()->document()->toPlainText();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("\uFFFC Book hotel"))) << plain.toStdString();

    // The check box now belongs to the subtask's own subtask.
    clickAt(*c, int(plain.indexOf(QStringLiteral("\uFFFC Compare prices"))));
    // The completion belongs to the task of the clicked row. The child, which is the item shown,
    // has to stay open, as the check on it below confirms.
    EXPECT_TRUE(grandchild->isCompleted());
    // Looks at the committed completion date as well, so that completion held only in memory is
    // not enough.
    EXPECT_TRUE(KMCalTask::dateFrom(stored(grandchild.get(), u"completedDate")).has_value());
    EXPECT_FALSE(child->isCompleted());
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
    plain = c->textView()->document()->toPlainText();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("\uFFFC Book hotel"))) << "rebuilt for the task shown";
}

// Checks the preferred size at its bounds. Tasks range from 275 to 480 wide, the wide note may
// reach 800, and the height stops at 600 in every row.
TEST_F(SummaryTest, SizeLimits)
{
    // 400 times five characters, 2000 in one paragraph, which is far too long for a single line
    // and so forces wrapping at the greatest width.
    const QString longLine = QStringLiteral("word ").repeated(400);
    auto small = task(QStringLiteral("A"), std::nullopt);
    // Without a calendar the short task has less to show, and its width is expected to be exactly
    // the lower bound.
    small->setToOne(u"calendar", nullptr);
    auto wide = task(longLine, std::nullopt);
    auto tall = task(QStringLiteral("Tall"), std::nullopt);
    // 200 lines would fit into 600 only at 3 units a line, so this task must meet the height
    // limit.
    tall->setNotes(QStringLiteral("line\n").repeated(200));
    auto note = ObjectRef<KMCalNote>(static_cast<KMCalNote *>(ctx()->insert(QStringLiteral("KMCalNote")).get()));
    note->setTitle(longLine);
    auto gone = task(QStringLiteral("Deleted"), std::nullopt);
    save();
    // The ID is taken while the object still exists. After the delete and the second save the
    // controller can find no item for it, which is the case under test.
    const AlmanderID goneID = AlmanderID::AlmanderIDFromObject(gone.get());
    ctx()->deleteObject(gone.get());
    save();

    const struct {
        const char *name;
        // A function and not a finished controller, so that each one is made and destroyed within
        // its own turn of the loop. The deleted item also needs its own way in, as shown() starts
        // from an object.
        std::function<std::unique_ptr<Controller>()> make;
        int minWidth, maxWidth, height; // height -1: only bounded
    } cases[] = {
        {"short task", [&] { return shown(small.get()); }, 275, 275, -1},
        // Wrapped words fill the line up to the limit, less what the last word would overrun.
        {"wide task", [&] { return shown(wide.get()); }, 430, 480, -1},
        {"wide note", [&] { return shown(note.get()); }, 750, 800, -1},
        {"tall task", [&] { return shown(tall.get()); }, 275, 480, 600},
        {"deleted item", [&] {
             auto c = Controller::displaySummaryViewController(goneID);
             c->viewWillAppear();
             return c;
         }, 480, 480, 200},
    };
    for (const auto &k : cases) {
        auto c = k.make();
        const QSize s = c->preferredContentSize();
        EXPECT_GE(s.width(), k.minWidth) << k.name;
        EXPECT_LE(s.width(), k.maxWidth) << k.name;
        // A height of -1 skips the exact comparison; the upper bound of 600 below is still checked
        // for that row.
        if (k.height >= 0) {
            EXPECT_EQ(s.height(), k.height) << k.name;
        }
        EXPECT_LE(s.height(), 600) << k.name;
    }
}

// Sends keys both to the controller and to the text view inside it. The text view normally has the
// focus and could swallow them, so both ways must close the window.
TEST_F(SummaryTest, SpaceAndEscapeCloseLettersDoNothing)
{
    auto t = task(QStringLiteral("T"), std::nullopt);
    save();
    const struct {
        Qt::Key key;
        bool onTextView;
        bool closes;
    } cases[] = {{Qt::Key_Space, false, true}, {Qt::Key_Escape, false, true}, {Qt::Key_Space, true, true},
                 {Qt::Key_Escape, true, true}, {Qt::Key_A, true, false}};
    for (const auto &k : cases) {
        auto c = shown(t.get());
        c->show();
        // Kept for comparing after the key, so that a letter typed at the text view is shown not
        // to edit the summary.
        const QString before = c->textView()->toPlainText();
        QTest::keyClick(k.onTextView ? static_cast<QWidget *>(c->textView()) : c.get(), k.key);
        EXPECT_EQ(!c->isVisible(), k.closes) << k.key << " " << k.onTextView;
        EXPECT_EQ(c->textView()->toPlainText(), before);
    }
}

// Asks for the menu at four places. Where a menu is allowed the proposed one comes back itself, so
// comparing pointers is enough.
TEST_F(SummaryTest, NoContextMenuOverLinksOrImages)
{
    auto parent = task(QStringLiteral("Parent"), std::nullopt);
    task(QStringLiteral("Child"), std::nullopt, parent.get());
    save();
    auto c = shown(parent.get());
    const QString plain = c->textView()->document()->toPlainText();
    QMenu proposed;
    const struct {
        int index;
        bool menu;
    } cases[] = {{0, false},                                                    // star
                 {int(plain.indexOf(QStringLiteral("Child"))), false},          // subtask link
                 {int(plain.indexOf(QStringLiteral("Child"))) - 2, false},      // check box
                 {int(plain.indexOf(QStringLiteral("Parent"))), true}};         // title text
    // For the check box the index is two less than that of "Child", because the line reads image,
    // space, title.
    for (const auto &k : cases)
        EXPECT_EQ(c->textViewMenuForEventAtIndex(c->textView(), &proposed, k.index) == &proposed, k.menu) << k.index;
}

// Calls the link handler directly, without a window. Web, mail and telephone addresses reach the
// opener; the file, contact, star and program schemes in the table do not.
TEST_F(SummaryTest, OnlyWebMailAndPhoneLinksLeaveTheProgram)
{
    FakeOpener opener;
    IDesktopOpener::setRegistered(&opener);
    auto t = task(QStringLiteral("T"), std::nullopt);
    save();
    auto c = shown(t.get());
    const struct {
        // The type matters as well as the address. A QUrl stands for an address found in the text,
        // a QString for an anchor, which may be one of the controller's own commands.
        QVariant link;
        bool opened;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.org/a")), true},
        {QUrl(QStringLiteral("http://example.org")), true},
        {QUrl(QStringLiteral("mailto:a@example.org")), true},
        {QUrl(QStringLiteral("tel:+4912345678")), true},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl(QStringLiteral("addressbook://1234")), false},
        {QUrl(QStringLiteral("myapp://run?x=1")), false},
        {QUrl(QStringLiteral("star://")), false}, // a URL object is never one of ours
        {QStringLiteral("maps://"), false},
        {QStringLiteral("editTime://"), false},
        {QStringLiteral("file:///tmp/x.desktop"), false},
        {QStringLiteral("http://example.org/string"), true},
    };
    for (const auto &k : cases) {
        // Emptied for each row, so the count compared below belongs to a single link.
        opener.opened.clear();
        c->textViewClickedOnLinkAtIndex(c->textView(), k.link, 0);
        EXPECT_EQ(opener.opened.size(), k.opened ? 1 : 0) << k.link.toString().toStdString();
    }
    // In the database test a click on the star's anchor flips the flag. The same address arriving
    // as a QUrl must leave it alone, or text in an item could work the controls.
    EXPECT_FALSE(t->flagged()) << "a star URL object does not toggle the flag";
}

// Looks at two documents: the body that the controller builds, and the copy in the text view,
// where web addresses are marked and link colours applied.
TEST_F(SummaryTest, EventSectionsAddressBookLinkAndLocations)
{
    auto e = event(QStringLiteral("Review"), day(1).seconds());
    e->setValue(u"url", QStringLiteral("addressbook://ABC"));
    auto place = ctx()->insert(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Office"));
    place->setValue(u"locationDescription", QStringLiteral("OFFICE"));
    e->addToMany(u"locations", place.get());
    auto web = ctx()->insert(QStringLiteral("KMLocation"));
    // A location whose title is already a web address gets no maps anchor in the body. It becomes
    // a link later, in the text view.
    web->setValue(u"title", QStringLiteral("https://meet.example.org/r"));
    e->addToMany(u"locations", web.get());
    save();
    auto c = shown(e.get());
    const QString plain = text(*c);
    // An event has no star, so the text starts with the title itself, followed by the same
    // trailing space as a task's title.
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Review \n"))) << plain.toStdString();
    EXPECT_EQ(plain.count(QStringLiteral("Office")), 1) << "a description equal to the title adds no line";
    EXPECT_TRUE(plain.contains(QStringLiteral("[ Show Contact ]")));
    EXPECT_TRUE(plain.contains(QStringLiteral("\uFFFC Home"))) << "calendar line";

    // The three parts of "[ Show Contact ]" share one anchor, so the brackets can be clicked too,
    // but the underline covers the words alone.
    const struct {
        QString probe;
        QString anchor;
        bool underline;
    } cases[] = {{QStringLiteral("Office"), QStringLiteral("maps://"), false},
                 {QStringLiteral("https://meet"), QString(), false},
                 {QStringLiteral("[ Show"), QStringLiteral("addressbook://ABC"), false},
                 {QStringLiteral("Show Contact"), QStringLiteral("addressbook://ABC"), true},
                 {QStringLiteral(" ]"), QStringLiteral("addressbook://ABC"), false}};
    for (const auto &k : cases) {
        const int at = int(plain.indexOf(k.probe));
        ASSERT_GE(at, 0) << k.probe.toStdString();
        const QTextCharFormat f = formatAt(c->body(), at);
        EXPECT_EQ(f.anchorHref(), k.anchor) << k.probe.toStdString();
        EXPECT_EQ(f.fontUnderline(), k.underline) << k.probe.toStdString();
    }
    // The shown text marks the web address itself, as a URL object.
    const int web_at = int(c->textView()->document()->toPlainText().indexOf(QStringLiteral("https://meet")));
    const QTextCharFormat shownFormat = formatAt(c->textView()->document(), web_at);
    EXPECT_EQ(shownFormat.anchorHref(), QStringLiteral("https://meet.example.org/r"));
    // This mark tells the text view to deliver the link as a URL object, which is the kind the
    // link handler does not read as a command.
    EXPECT_TRUE(shownFormat.boolProperty(NoQuickLookTextView::kLinkIsURLProperty));
    // Links show in the link colour, plain text keeps its own.
    const QColor link = QColor::fromRgbF(0.052f, 0.175f, 0.332f, 1);
    EXPECT_EQ(shownFormat.foreground().color(), link);
    // The index comes from the body's text but is used in the view's document, so both must hold
    // the same characters in the same places.
    EXPECT_EQ(formatAt(c->textView()->document(), int(plain.indexOf(QStringLiteral("Office")))).foreground().color(), link);
    EXPECT_EQ(formatAt(c->textView()->document(), 0).foreground().color(), QColor(Qt::black));
}

// The pie starts at three o'clock and grows anticlockwise: 25 fills the upper right quarter, 50
// the whole upper half, 100 the circle.
TEST_F(SummaryTest, PercentPieCoversItsShare)
{
    const qreal h = 40;
    // The centre of the 50 by 40 image. Probing on the diagonals keeps clear of the sector edges,
    // which at these percentages run along the axes.
    const int cx = 25, cy = 20, d = 10; // probes at 45 degrees around the centre
    const struct {
        qint64 percent;
        bool upperRight, upperLeft, lowerLeft, lowerRight;
    } cases[] = {{25, true, false, false, false}, {50, true, true, false, false}, {100, true, true, true, true}};
    for (const auto &k : cases) {
        const QImage image = Controller::percentCompleteImage(k.percent, h);
        // The width is a quarter more than the height, 40 to 50, and the pixel probes are read
        // only once the size is known to match.
        ASSERT_EQ(image.size(), QSize(50, 40));
        // Thresholds instead of an exact colour. Image rows count downwards, so cy - d is the
        // upper half.
        auto green = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200; };
        EXPECT_EQ(green(cx + d, cy - d), k.upperRight) << k.percent;
        EXPECT_EQ(green(cx - d, cy - d), k.upperLeft) << k.percent;
        EXPECT_EQ(green(cx - d, cy + d), k.lowerLeft) << k.percent;
        EXPECT_EQ(green(cx + d, cy + d), k.lowerRight) << k.percent;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "outside the circle";
    }
}

// Puts a surrogate pair across the place where the cut would fall and checks both ways of reading
// the notes, without and with a registered HTML reader.
TEST_F(SummaryTest, LongHTMLNotesAreCutOnACodePointBoundary)
{
    // 20000 UTF-16 units; an emoji occupies units 14999 and 15000.
    const QString html = QStringLiteral("<p>") + QString(14996, u'a') + QStringLiteral("\U0001F600") +
                         QString(20000 - 15001 - 4, u'b') + QStringLiteral("</p>");
    // 3 units of opening tag, 14996 letters a, 2 for the emoji, 4995 letters b and 4 of closing
    // tag make 20000.
    ASSERT_EQ(html.size(), 20000);
    ASSERT_TRUE(html.at(14999).isHighSurrogate());
    auto t = task(QStringLiteral("Notes"), std::nullopt);
    t->setNotes(html);
    save();
    // The cut is tested for HTML notes, so the notes must be recognised as such or the rest would
    // prove nothing.
    ASSERT_TRUE(t->hasHTMLNotes());

    {
        // With no reader registered the text still holds the whole run of a, and no b from behind
        // the cut.
        auto c = shown(t.get());
        const QString plain = text(*c);
        EXPECT_FALSE(hasLoneSurrogate(plain));
        EXPECT_TRUE(plain.contains(QString(14996, u'a')));
        EXPECT_FALSE(plain.contains(u'b'));
    }
    FakeHTMLReader reader;
    INoteHTMLReader::setRegistered(&reader);
    auto c = shown(t.get());
    // A cut after 15000 units would keep the emoji's high half at index 14999. Dropping that half
    // as well leaves 3 + 14996 = 14999 units.
    EXPECT_EQ(reader.received.size(), 14999);
    EXPECT_FALSE(hasLoneSurrogate(reader.received));
    EXPECT_TRUE(text(*c).endsWith(QStringLiteral("converted")));
}

namespace {

// Answers at once and on the caller's stack. The hook runs before the completion, so a body it
// stores is already in the note when the controller hears of the result.
struct FakeNoteFetcher : IRemoteNoteFetcher {
    km::Error reply;
    std::function<void()> onFetch;
    void fetchNoteWithIDAccountCompletionBlock(const AlmanderID &, km::ostore::ManagedObject *,
                                               std::function<void(const km::Error &)> completion) override
    {
        if (onFetch)
            onFetch();
        completion(reply);
    }
};

} // namespace

// Covers the three ends of a download. On failure the message stands both in the overlay and as
// the last line of the text; on success the overlay goes and the body takes that place.
TEST_F(SummaryTest, RemoteNoteBodyDownloadsUnderTheOverlay)
{
    const struct {
        const char *name;
        bool registerFetcher;
        km::Error reply;
        QString shows; // the last line of the text
        bool overlayStays;
    } cases[] = {
        {"no notes service", false, {}, QStringLiteral("The note has no item identifier."), true},
        {"download error", true, km::Error::make(QStringLiteral("Remote"), 7, QStringLiteral("quota")),
         QStringLiteral("quota"), true},
        {"downloaded", true, {}, QStringLiteral("the body"), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto account = ctx()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountEvernote"));
        auto note = ObjectRef<KMCalNote>(static_cast<KMCalNote *>(ctx()->insert(QStringLiteral("KMCalNote")).get()));
        note->setTitle(QStringLiteral("Remote note"));
        // The record ties the note to the account and gives it a remote identifier, which makes it
        // a remote note whose body is still to be fetched.
        auto record = ctx()->insert(KMAbstractSyncInfo::syncInfoClassForObject(note.get()));
        record->setToOne(u"account", account.get());
        record->setValue(u"uid", QStringLiteral("guid-1"));
        record->setToOne(u"sourceObject", note.get());
        save();
        // The download depends on this state: a note whose body is already loaded would give the
        // test nothing to watch.
        ASSERT_FALSE(note->notesHaveBeenLoaded());

        FakeNoteFetcher fetcher;
        fetcher.reply = k.reply;
        // Runs in the error row too, so that row also shows that a reported error wins over a body
        // that has been stored.
        fetcher.onFetch = [&] { note->setNotes(QStringLiteral("the body")); };
        IRemoteNoteFetcher::setRegistered(k.registerFetcher ? &fetcher : nullptr);
        auto c = shown(note.get());
        drainMainQueue();
        // Done before the checks, because a failed ASSERT leaves the test at once and the pointer
        // would outlive the local fetcher. The fixture's TearDown does not clear this
        // registration.
        IRemoteNoteFetcher::setRegistered(nullptr);

        ASSERT_TRUE(c->downloadingNoteProgress());
        // The controller's window is not shown here, so isVisible() would be false either way.
        // isHidden() tells whether the overlay itself was hidden.
        EXPECT_EQ(!c->downloadingNoteProgress()->isHidden(), k.overlayStays);
        const QStringList lines = text(*c).split(u'\n');
        EXPECT_EQ(lines.last(), k.shows) << text(*c).toStdString();
        if (k.overlayStays) {
            EXPECT_EQ(c->downloadingNoteProgress()->text(), k.shows);
            // The message ends the text, so its format is read from the last character.
            const QTextCharFormat f = formatAt(c->body(), int(text(*c).size() - 1));
            EXPECT_TRUE(f.font().italic());
            EXPECT_EQ(f.font().pointSizeF(), 14);
        } else {
            EXPECT_EQ(lines.first(), QStringLiteral("Remote note "));
        }
    }
}

// Goes through the calendar view's own popover instead of making the controller directly, which
// proves that the registration is what supplies the content.
TEST_F(SummaryTest, RegisteredAsTheSummaryOfTheCalendarViews)
{
    auto t = task(QStringLiteral("Shown in a popover"), std::nullopt);
    save();
    Controller::registerAsSummaryContent();
    {
        KMDBaseCalendarViewController host;
        host.resize(300, 300);
        host.show();
        host.showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(AlmanderID::AlmanderIDFromObject(t.get()),
                                                                               QRect(10, 10, 20, 20), &host, 2);
        drainMainQueue();
        ASSERT_TRUE(host.editingPopover());
        // The cast gives null for another class of content, so it checks which controller the
        // popover was given.
        auto *summary = qobject_cast<Controller *>(host.editingPopover()->contentViewController());
        ASSERT_TRUE(summary);
        EXPECT_TRUE(host.isSummaryPopoverShowing());
        EXPECT_TRUE(summary->textView()->toPlainText().contains(QStringLiteral("Shown in a popover")));
        ASSERT_TRUE(summary->userActivity());
        // The activity carries the item's ID as a string, which must match the item shown.
        EXPECT_EQ(summary->userActivity()->userInfo.value(QStringLiteral("almanderID")).toString(),
                  AlmanderID::AlmanderIDFromObject(t.get()).stringValue());
        host.dismissSummaryView();
    }
    // The host has left its scope by now, so the registration is withdrawn when no calendar view
    // of this test can still ask for it.
    Controller::unregisterSummaryContent();
}

// Saves a new weekly event for each busy value. In this setup the value 1 alone brings a line,
// "Free", in the stored colour.
TEST_F(SummaryTest, EventBusyStatusAndRecurrenceLines)
{
    // The four numbers are red, green, blue and opacity from 0 to 1, as the colour compared below
    // shows. The second entry is a string and no such list; the row with 2 expects no line.
    KMDefaultKeys::sharedGroupDefaults()->setValueForKey(QVariantList{0.0, 0.5, 0.0, 1.0},
                                                         QStringLiteral("KMCalPriorityColor_Free"));
    KMDefaultKeys::sharedGroupDefaults()->setValueForKey(QStringLiteral("not a colour"),
                                                         QStringLiteral("KMCalPriorityColor_Tentative"));
    const struct {
        qint64 busy;
        QString busyLine; // empty: none
    } cases[] = {{0, {}}, {1, QStringLiteral("Free")}, {2, {}}, {3, {}}};
    for (const auto &k : cases) {
        auto e = event(QStringLiteral("Standup"), day(2).seconds());
        e->setBusyStatus(k.busy);
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setRecurrenceType(KMCalRecurrenceWeekly);
        rule->setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(10));
        e->setRecurrenceRuleFixRule(rule.get(), true);
        save();
        auto c = shown(e.get());
        const QString plain = text(*c);
        // Compares whole lines, so a label inside another text does not count. With an empty
        // busyLine no label is equal to it, and all three must be missing.
        for (const QString &label : {QStringLiteral("Free"), QStringLiteral("Tentative"), QStringLiteral("Out of Office")})
            EXPECT_EQ(plain.split(u'\n').contains(label), label == k.busyLine) << k.busy << plain.toStdString();
        if (!k.busyLine.isEmpty()) {
            // Searches with the newline in front to hit the line itself, then adds one to get from
            // the newline to its first letter.
            const QTextCharFormat f = formatAt(c->body(), int(plain.indexOf(QStringLiteral("\n") + k.busyLine)) + 1);
            EXPECT_EQ(f.foreground().color(), QColor::fromRgbF(0, 0.5, 0, 1));
        }
        // Begin and end share one paragraph, on two lines.
        const QString raw = c->body()->toRawText();
        // Searched in the raw text, which keeps U+2028 as it is. toPlainText() would turn it into
        // a newline, and a line break could not be told from a new paragraph.
        const qsizetype begins = raw.indexOf(QStringLiteral("Begins "));
        ASSERT_GE(begins, 0) << plain.toStdString();
        const QString paragraph = c->body()->findBlock(int(begins)).text();
        const qsizetype breakAt = paragraph.indexOf(QChar(QChar::LineSeparator));
        ASSERT_GT(breakAt, 0) << paragraph.toStdString();
        // What follows the separator must be the end of the recurrence and nothing more, here for
        // a rule limited to 10 occurrences.
        EXPECT_EQ(paragraph.mid(breakAt + 1), QStringLiteral("Ends after 10 occurrences"));
    }
}

} // namespace km_display_summary_view_controller_test
