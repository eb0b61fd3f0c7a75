/*
 * Checks the attendee pane of an invitation through its controller, without touching the real
 * desktop or address book. Each test gets a fresh temporary folder with a vCard file, a card store
 * over it and a URL recorder, both registered as services, and a pane told to read that folder.
 * The tests call the pane directly or send key events to its field, then read its attendee list,
 * menus, dialogs and signals. A completion request leaves its texts in the pane's found tokens,
 * and such a text handed back later becomes an attendee through them, so the request has to come
 * first.
 */
#include "app/IDesktopOpener.h"
#include "editors/PropertyBinding.h"
#include "editors/SubEditorFactory.h"
#include "intermediary/VCardContactCards.h"
#include "invitations/AttendeeChooserController.h"
#include "invitations/InvitationServices.h"
#include "model/IContactCards.h"
#include "support/TestContainer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Joins name and address in the completion and picker texts. It is an en dash between two spaces,
// so a plain hyphen in an expected text would never match.
const QString kDash = QStringLiteral(" \u2013 ");

// Takes the place of the desktop: a URL the pane asks to open is only noted, in order, so Send
// Email can be checked without starting a mail program.
struct RecordingOpener : IDesktopOpener {
    void openURL(const QUrl &url) override { opened << url; }
    QList<QUrl> opened;
};

// The fixture owns the card store and the opener, while the registries get plain pointers to them.
// The registrations must therefore be cleared before the fixture goes away.
class AttendeeChooserTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        write("people.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Berg\r\nEMAIL:anna@work.test\r\nEMAIL:anna@home.test\r\n"
              "ADR:;;Storgatan 1;Lund;;22350;Sweden\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anders\r\nFN:Anders No-Mail\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:dan\r\nFN:dan lowercase\r\nEMAIL:dan@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zed\r\nN:Ant;Zed;;;\r\nEMAIL:zed@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:noname\r\nEMAIL:anon@example.org\r\nEND:VCARD\r\n");
        cards = std::make_unique<VCardContactCards>(dir.path());
        // Both services are registered before the pane is made, so it finds these two at whatever
        // moment it looks them up.
        km::model::IContactCards::setRegistered(cards.get());
        IDesktopOpener::setRegistered(&opener);
        pane = std::make_unique<AttendeeChooserController>();
        pane->setContactFolders({dir.path()});
    }
    void TearDown() override
    {
        // The pane goes first, while the services it may use are still registered and alive.
        pane.reset();
        // Clearing both registrations keeps pointers to this fixture's members from reaching the
        // next test.
        IDesktopOpener::setRegistered(nullptr);
        km::model::IContactCards::setRegistered(nullptr);
        ContainerTest::TearDown();
    }
    // The file is closed when f goes out of scope, so the text is on disk before SetUp builds the
    // card store. A failed open is a fatal failure in SetUp, and gtest then does not run the test
    // body.
    void write(const char *name, const QByteArray &text)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // An empty name is a useful input here: it makes the pane look for a name in the cards by the
    // email address.
    static std::shared_ptr<BXAttendee> attendee(const char *name, const char *email, bool required = true)
    {
        return BXAttendee::initWithName(QString::fromUtf8(name), QString(), QString::fromUtf8(email), required, 0);
    }
    // Separators become "-", so one list comparison checks the titles, their order and the place
    // of the separator together.
    static QStringList titles(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Compares the stored action text, in which a literal ampersand is doubled. Gives null when no
    // title matches.
    static QAction *action(QMenu *menu, const char *title)
    {
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String(title))
                return a;
        return nullptr;
    }

    // Declared first and so destroyed last: the folder is removed only after the pane and the card
    // store are gone.
    QTemporaryDir dir;
    std::unique_ptr<VCardContactCards> cards;
    RecordingOpener opener;
    std::unique_ptr<AttendeeChooserController> pane;
};

TEST_F(AttendeeChooserTest, CompletionsOnePerAddressInOrdinalOrder)
{
    // Starts at a value the call is not expected to give, so the later check for -1 proves that
    // the call wrote to it.
    int selected = 7;
    const auto found = pane->completionsForSubstring(QStringLiteral("an"), &selected);
    ASSERT_TRUE(found);
    // "Zed Ant" (from N) sorts before the lower-case "dan"; the card without an address and the
    // one without a name are left out; Anna's two addresses give two texts.
    EXPECT_EQ(*found, (QStringList{QStringLiteral("Anna Berg") + kDash + QStringLiteral("anna@home.test"),
                                   QStringLiteral("Anna Berg") + kDash + QStringLiteral("anna@work.test"),
                                   QStringLiteral("Zed Ant") + kDash + QStringLiteral("zed@example.org"),
                                   QStringLiteral("dan lowercase") + kDash + QStringLiteral("dan@example.org")}));
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(pane->foundTokens().size(), 4);
    // The tokens are keyed by the full completion text, which is how two entries with the same
    // name keep their own addresses.
    EXPECT_EQ(pane->foundTokens().value(found->at(1)).email, QStringLiteral("anna@work.test"));

    // The next request starts from nothing.
    EXPECT_EQ(pane->completionsForSubstring(QStringLiteral("zed"))->size(), 1);
    // Zed's text was already among the four earlier ones, so a map that was only added to would
    // still hold 4 here.
    EXPECT_EQ(pane->foundTokens().size(), 1);
    EXPECT_TRUE(pane->completionsForSubstring(QStringLiteral("nobody"))->isEmpty());

    // No access: no list, and typed text still becomes an attendee.
    pane->setContactFolders({dir.path() + QStringLiteral("/missing")});
    // No list at all means the folder could not be read. That differs from the empty list above,
    // where the search ran and matched nothing.
    EXPECT_FALSE(pane->completionsForSubstring(QStringLiteral("an")));
    EXPECT_TRUE(pane->foundTokens().isEmpty());
    // This text was a completion earlier, but the failed request emptied the tokens. It is now
    // ordinary typed text, so the whole string serves as both name and email.
    const auto typed = pane->representedObjectForEditingString(QStringLiteral("Anna Berg") + kDash + QStringLiteral("anna@work.test"));
    EXPECT_EQ(typed->commonName(), typed->email());
}

TEST_F(AttendeeChooserTest, EditingStringsBecomeAttendees)
{
    // Fills the found tokens that the first case depends on. Index 1 is the work address, since
    // "home" sorts before "work".
    const auto found = pane->completionsForSubstring(QStringLiteral("anna"));
    ASSERT_EQ(found->size(), 2);
    struct Case {
        QString text, name, email;
    } cases[] = {
        {found->at(1), QStringLiteral("Anna Berg"), QStringLiteral("anna@work.test")},
        {QStringLiteral("someone@else.test"), QStringLiteral("someone@else.test"), QStringLiteral("someone@else.test")},
        {QStringLiteral("not an address"), QStringLiteral("not an address"), QStringLiteral("not an address")},
    };
    // Only a text found among the tokens is split into name and email. Other text goes unchanged
    // into both, even without an "@", and every new attendee starts as required with status 0.
    for (const Case &c : cases) {
        const auto a = pane->representedObjectForEditingString(c.text);
        EXPECT_EQ(a->commonName(), c.name);
        EXPECT_EQ(a->email(), c.email);
        EXPECT_TRUE(a->address().isEmpty());
        EXPECT_TRUE(a->isRequired());
        EXPECT_EQ(a->status(), 0u);
    }
}

// The attendee's own name wins, so "Boss" stays although the card for that address says Anna Berg.
// Without a name the card's name is used, and without a card the address itself.
TEST_F(AttendeeChooserTest, DisplayStrings)
{
    struct Case {
        const char *name, *email;
        // Optional, because the pane can also answer with no display string, which is not the same
        // as an empty one.
        std::optional<QString> shown;
    } cases[] = {
        {"Boss", "anna@work.test", QStringLiteral("Boss")},
        {"", "anna@work.test", QStringLiteral("Anna Berg")},
        {"", "stranger@else.test", QStringLiteral("stranger@else.test")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pane->displayStringForAttendee(*attendee(c.name, c.email)), c.shown) << c.email;
    // A plain string is not an attendee, so there is no display string for it.
    EXPECT_FALSE(pane->tokenFieldDisplayStringForRepresentedObject(nullptr, QStringLiteral("text")));
}

// Show Contact appears only when a card holds the address, so it is missing for the second case.
// Account type 1 greys out Optional and leaves the other commands usable. The ampersand is doubled
// because Qt reads a single one in an action text as a shortcut marker.
TEST_F(AttendeeChooserTest, TokenMenus)
{
    struct Case {
        const char *email;
        int accountType;
        bool required;
        QStringList titles;
        bool optionalEnabled;
    } cases[] = {
        {"anna@work.test", 0, true,
         {QStringLiteral("anna@work.test"), QStringLiteral("-"), QStringLiteral("Optional"), QStringLiteral("Copy Address"),
          QStringLiteral("Show Contact"), QStringLiteral("Send Email")},
         true},
        {"x&y@else.test", 0, false,
         {QStringLiteral("x&&y@else.test"), QStringLiteral("-"), QStringLiteral("Optional"), QStringLiteral("Copy Address"),
          QStringLiteral("Send Email")},
         true},
        {"anna@work.test", 1, true,
         {QStringLiteral("anna@work.test"), QStringLiteral("-"), QStringLiteral("Optional"), QStringLiteral("Copy Address"),
          QStringLiteral("Show Contact"), QStringLiteral("Send Email")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        // Set for every case, because the same pane serves all of them and would keep the type of
        // the case before.
        pane->setAccountType(c.accountType);
        // The caller owns the returned menu, so it is held in a unique_ptr.
        std::unique_ptr<QMenu> menu(pane->menuForAttendee(attendee("", c.email, c.required)));
        EXPECT_EQ(titles(menu.get()), c.titles);
        QAction *optional = action(menu.get(), "Optional");
        EXPECT_EQ(optional->isEnabled(), c.optionalEnabled);
        EXPECT_TRUE(optional->isCheckable());
        EXPECT_EQ(optional->isChecked(), c.required);
        EXPECT_TRUE(action(menu.get(), "Copy Address")->isEnabled());
        EXPECT_TRUE(action(menu.get(), "Send Email")->isEnabled());
    }
    // The first call says yes even for an object that is not an attendee, so its caller must still
    // be ready for a null menu from the second.
    EXPECT_TRUE(pane->tokenFieldHasMenuForRepresentedObject(nullptr, QStringLiteral("x")));
    EXPECT_EQ(pane->tokenFieldMenuForRepresentedObject(nullptr, QStringLiteral("x")), nullptr);
}

TEST_F(AttendeeChooserTest, OptionalFlipsTheAttendeeInTheList)
{
    const auto a = attendee("Anna", "anna@work.test");
    const auto b = attendee("Bo", "bo@else.test", false);
    pane->setAttendees({a, b});
    // Attached after the list is set, so only changes made by the command are counted.
    QSignalSpy changed(pane.get(), &AttendeeChooserController::attendeesChanged);
    std::unique_ptr<QMenu> menu(pane->menuForAttendee(b));
    // Replaces Bo in place with a new attendee: required goes from false to true, while position
    // and name stay. The menu keeps referring to the old object, which matters for the second
    // trigger below.
    action(menu.get(), "Optional")->trigger();
    ASSERT_EQ(changed.size(), 1);
    ASSERT_EQ(pane->attendees().size(), 2);
    // Compares pointers: the neighbour has to be the very same object, not an equal copy.
    EXPECT_EQ(pane->attendees()[0], a);
    EXPECT_TRUE(pane->attendees()[1]->isRequired());
    EXPECT_EQ(pane->attendees()[1]->commonName(), QStringLiteral("Bo"));
    // The old attendee is no longer in the list: nothing changes.
    action(menu.get(), "Optional")->trigger();
    EXPECT_EQ(changed.size(), 1);
    // A value that holds no attendee is ignored and sends no signal.
    pane->attendeeCommandOptional(QStringLiteral("not an attendee"));
    EXPECT_EQ(changed.size(), 1);
    // An absent list is empty.
    pane->setAttendees({});
    pane->attendeeCommandOptional(QVariant::fromValue(a));
    EXPECT_TRUE(pane->attendees().isEmpty());
}

// An address is used only if it has text on both sides of the "@" and contains no white space,
// line break, "?", "&" or "#". Other special characters are percent-encoded, the percent sign
// included: "%3F" becomes "%253F" and so stays part of the address instead of turning into a
// question mark that starts a query.
TEST_F(AttendeeChooserTest, SendEmailOpensOnlyAnEncodedPlainAddress)
{
    struct Case {
        const char *email;
        const char *opened; // null: nothing opened
    } cases[] = {
        {"anna@work.test", "mailto:anna@work.test"},
        {"o'brien+x@example.org", "mailto:o%27brien%2Bx@example.org"},
        {"x@y?attach=/home/u/.ssh/id_rsa", nullptr},
        {"x@y&body=hello", nullptr},
        {"x@y#frag", nullptr},
        {"x@y\r\nBcc: z@w", nullptr},
        {"a b@c", nullptr},
        {"x%3Fattach=a@y", "mailto:x%253Fattach%3Da@y"},
        {"no-at-sign", nullptr},
        {"@y", nullptr},
        {"x@", nullptr},
    };
    for (const Case &c : cases) {
        // The opener is shared by all cases, so what the previous case opened must not be counted
        // again.
        opener.opened.clear();
        std::unique_ptr<QMenu> menu(pane->menuForAttendee(attendee("", c.email)));
        action(menu.get(), "Send Email")->trigger();
        if (!c.opened) {
            EXPECT_TRUE(opener.opened.isEmpty()) << c.email;
            continue;
        }
        ASSERT_EQ(opener.opened.size(), 1) << c.email;
        // The encoded form is compared because a decoded one would hide whether "+" was sent as
        // "%2B".
        EXPECT_EQ(opener.opened[0].toEncoded(), QByteArray(c.opened));
        EXPECT_TRUE(opener.opened[0].query().isEmpty());
    }
}

// The attendee has no name and only the home address, yet the dialog shows the name and the work
// address too: the address finds the card, and the whole card is shown.
TEST_F(AttendeeChooserTest, CopyAddressAndShowContact)
{
    std::unique_ptr<QMenu> menu(pane->menuForAttendee(attendee("", "anna@home.test")));
    action(menu.get(), "Copy Address")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("anna@home.test"));
    action(menu.get(), "Show Contact")->trigger();
    ContactCardDialog *card = pane->lastCardDialog();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(card->size(), QSize(480, 640));
    EXPECT_TRUE(card->isModal() || card->windowModality() != Qt::NonModal);
    EXPECT_TRUE(card->lines().contains(QStringLiteral("anna@work.test")));
    // The card's ADR fields are reordered for reading, with the postal code before the city. The
    // empty fields leave no stray commas.
    EXPECT_TRUE(card->lines().contains(QStringLiteral("Storgatan 1, 22350 Lund, Sweden")));
}

// The pane does not look for duplicates: one attendee at the start and the same row chosen twice
// make three.
TEST_F(AttendeeChooserTest, PickedAddressesAreAppendedEvenTwice)
{
    pane->setAttendees({attendee("Bo", "bo@else.test")});
    pane->showContactPicker(pane->showContactViewPicker());
    ContactPickerDialog *picker = pane->picker();
    ASSERT_TRUE(picker);
    // Cards with addresses and names only, one row per address.
    ASSERT_EQ(picker->list()->count(), 4);
    picker->search()->setText(QStringLiteral("anna"));
    ASSERT_EQ(picker->list()->count(), 2);
    // Within a card the picker keeps the order of the file, so the home address is row 1 here,
    // while the sorted completions have it at index 0.
    EXPECT_EQ(picker->list()->item(1)->text(), QStringLiteral("Anna Berg") + kDash + QStringLiteral("anna@home.test"));
    // The row counts within the filtered list, so the search text decides which address this
    // picks.
    picker->chooseRow(1);
    picker->chooseRow(1);
    ASSERT_EQ(pane->attendees().size(), 3);
    for (int i : {1, 2}) {
        EXPECT_EQ(pane->attendees()[i]->commonName(), QStringLiteral("Anna Berg"));
        EXPECT_EQ(pane->attendees()[i]->email(), QStringLiteral("anna@home.test"));
        EXPECT_TRUE(pane->attendees()[i]->isRequired());
    }
    // Works without a widget to attach to, and brings back the same dialog rather than a second
    // one.
    pane->showContactPicker(nullptr);
    EXPECT_EQ(pane->picker(), picker) << "made once";
    // Neither call adds anything: 42 is not a text address, and the second has no name. The count
    // stays at 3.
    pane->contactPickerDidSelectContactProperty(QStringLiteral("Anna Berg"), QVariant(42));
    pane->contactPickerDidSelectContactProperty(QString(), QStringLiteral("x@y"));
    EXPECT_EQ(pane->attendees().size(), 3);
}

TEST_F(AttendeeChooserTest, ReadOnlyStateFollowsTheAccountType)
{
    QSignalSpy readOnly(pane.get(), &AttendeeChooserController::isReadOnlyChanged);
    LVTokenGrowthField *field = pane->attendeeField();
    EXPECT_EQ(field->placeholderString(), QStringLiteral("add attendees\u2026"));
    struct Case {
        int type;
        bool readOnly;
        const char *text;
    } cases[] = {{1, true, "Apple Calendar events cannot edit attendees"}, {0, false, "add attendees\u2026"}};
    // The pane starts as editable, so going to type 1 and back to 0 gives two real changes, which
    // is what the signal count after the loop expects.
    for (const Case &c : cases) {
        pane->setAccountType(c.type);
        EXPECT_EQ(pane->isReadOnly(), c.readOnly);
        // Read by name through Qt's property system as well, the route used by code that knows the
        // pane only as a QObject.
        EXPECT_EQ(pane->property("isReadOnly").toBool(), c.readOnly);
        EXPECT_EQ(field->placeholderString(), QString::fromUtf8(c.text));
        EXPECT_EQ(field->toolTip(), QString::fromUtf8(c.text));
        EXPECT_EQ(pane->showContactViewPicker()->isEnabled(), !c.readOnly);
        EXPECT_EQ(field->isEditable(), !c.readOnly);
    }
    EXPECT_EQ(readOnly.size(), 2);
    EXPECT_EQ(field->completionDelay(), 0.5);
}

// Focus is taken only when it was asked for and the account type allows editing. The second case
// asks but is read-only, and the third is editable but does not ask.
TEST_F(AttendeeChooserTest, BecomingActiveFocusesTheFieldOnlyWhenEditable)
{
    QWidget other;
    auto *elsewhere = new QLineEdit(&other);
    other.show();
    pane->view()->show();
    struct Case {
        int type;
        bool asked, focused;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    for (const Case &c : cases) {
        pane->view()->activateWindow();
        // hasFocus() is true only in the active window, so without this wait the first case could
        // fail for reasons outside the pane.
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane->view()));
        // Puts the focus on the view itself, so a focused line edit afterwards can only come from
        // viewBecameActive().
        pane->view()->setFocus();
        pane->setAccountType(c.type);
        pane->setBecomeFirstResponderWhenBecomingActive(c.asked);
        pane->viewBecameActive();
        EXPECT_EQ(pane->attendeeField()->editLine()->hasFocus(), c.focused) << c.type << c.asked;
        EXPECT_EQ(pane->attendeeField()->placeholderString().startsWith(QLatin1String("add")), c.type == 0);
        elsewhere->setFocus();
    }
}

TEST_F(AttendeeChooserTest, TypingShowsCompletionsAfterTheDelayAndChoosingOneGivesTheAttendee)
{
    QWidget *view = pane->view();
    view->resize(400, 60);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QSignalSpy changed(pane.get(), &AttendeeChooserController::attendeesChanged);
    QLineEdit *edit = pane->attendeeField()->editLine();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("an"));
    QAbstractItemView *popup = pane->attendeeField()->completer()->popup();
    // Checked straight after typing, before the event loop has had a chance to run the delay
    // timer.
    EXPECT_FALSE(popup->isVisible()) << "not before the delay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 60000));
    EXPECT_EQ(popup->model()->rowCount(), 4);
    // No row is current at first, so the first Down goes to row 0 and the second to row 1, the
    // work address.
    EXPECT_FALSE(popup->currentIndex().isValid());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    // One signal for the whole choice: typing the two letters must not have changed the list.
    ASSERT_EQ(changed.size(), 1);
    ASSERT_EQ(pane->attendees().size(), 1);
    EXPECT_EQ(pane->attendees()[0]->commonName(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(pane->attendees()[0]->email(), QStringLiteral("anna@work.test"));
    ASSERT_EQ(pane->attendeeField()->tokenButtons().size(), 1);
    // The token shows the name alone, not the longer text that was chosen.
    EXPECT_EQ(pane->attendeeField()->tokenButtons()[0]->text(), QStringLiteral("Anna Berg"));
    // Typed text and Return: an attendee of that text; Backspace on the empty line removes it.
    QTest::keyClicks(edit, QStringLiteral("bo@else.test"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(pane->attendees().size(), 2);
    EXPECT_EQ(pane->attendees()[1]->commonName(), QStringLiteral("bo@else.test"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(pane->attendees().size(), 1);
    // Read-only: typing makes nothing.
    pane->setAccountType(1);
    QTest::keyClicks(edit, QStringLiteral("zed"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(pane->attendees().size(), 1);
}

// A value set on either side of a binding has to arrive on the other. The test covers both
// directions for the list, and the editor's side for the account type and the organizer.
TEST_F(AttendeeChooserTest, RegisteredAsTheEditorsAttendeePaneAndBoundByItsKeys)
{
    InvitationServices::registerServices();
    SubEditorFactory factory;
    // The factory hands the pane out as a more general type. The cast gives null if some other
    // kind of pane was made.
    auto *chooser = dynamic_cast<AttendeeChooserController *>(factory.attendeeChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(factory.paneForSectionType(QStringLiteral("Attendees")), chooser);
    // An editor-side object bound both ways by the three keys.
    KMDAttendeeListPane editorSide;
    ASSERT_TRUE(km::bindTwoWay(&editorSide, "attendees", chooser, "attendees"));
    ASSERT_TRUE(km::bindTwoWay(&editorSide, "organizer", chooser, "organizer"));
    ASSERT_TRUE(km::bindTwoWay(&editorSide, "accountType", chooser, "accountType"));
    // This chooser comes from the factory and is not the fixture's pane, so it needs the folder
    // set as well.
    chooser->setContactFolders({dir.path()});
    chooser->contactPickerDidSelectContactProperty(QStringLiteral("Anna Berg"), QStringLiteral("anna@work.test"));
    ASSERT_EQ(editorSide.attendees().size(), 1);
    // The variant carries the same shared attendee, so both sides refer to one object.
    EXPECT_EQ(editorSide.attendees()[0].value<std::shared_ptr<BXAttendee>>(), chooser->attendees()[0]);
    editorSide.setAccountType(1);
    EXPECT_TRUE(chooser->isReadOnly());
    const auto organizer = attendee("Org", "org@x.test");
    editorSide.setOrganizer(QVariant::fromValue(organizer));
    EXPECT_EQ(chooser->organizer(), organizer);
    // The stand-in list's forms become attendees rather than being dropped.
    editorSide.setAttendees({QStringLiteral("cy@x.test"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Dee")},
                                                                     {QStringLiteral("email"), QStringLiteral("dee@x.test")}},
                             QVariant(42)});
    // Three values go in and two attendees come out: the string and the map are converted, while
    // 42 is skipped.
    ASSERT_EQ(chooser->attendees().size(), 2);
    EXPECT_EQ(chooser->attendees()[0]->email(), QStringLiteral("cy@x.test"));
    EXPECT_EQ(chooser->attendees()[1]->commonName(), QStringLiteral("Dee"));
    EXPECT_TRUE(chooser->attendees()[1]->isRequired());
    // The makers are shared by all factories in the process, so this one is removed again to keep
    // it out of other tests.
    SubEditorFactory::removeMaker(QStringLiteral("Attendees"));
}

} // namespace
