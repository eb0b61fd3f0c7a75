// The attendee question: its texts by change type, the answers through the prompter, the keys of
// the real message box, and the attendee setters.
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "intermediary/BXAttendee.h"
#include "invitations/NotifyAttendeesHandler.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using km::test::ScriptedPrompter;

namespace {

// Puts a scripted prompter in the place of real message boxes, so each test queues the button to
// press and then reads back what was asked.
class AttendeeQuestion : public ::testing::Test {
protected:
    void SetUp() override { prompter = ScriptedPrompter::install(); }
    void TearDown() override
    {
        // A test may have registered the handler as the event menus' question. That registration
        // is static, so it is taken back here before the next test.
        NotifyAttendeesQuestion::setQuestion(nullptr);
        ScriptedPrompter::uninstall();
    }
    std::shared_ptr<ScriptedPrompter> prompter;
};

TEST_F(AttendeeQuestion, EachChangeTypeAsksItsOwnQuestion)
{
    struct Case {
        EventChangeType type;
        const char *title, *question;
    } cases[] = {
        {EventChangeType::New, "Meeting Attendees", "Would you like to send attendees a meeting invite?"},
        {EventChangeType::Changed, "Meeting Attendees", "Would you like to send a meeting update to the attendees?"},
        {EventChangeType::Deleted, "Delete Event & Notify Attendees", "Notify attendees of meeting cancellation?"},
    };
    for (const Case &c : cases) {
        // The answer has to be queued before the question is asked, because asking returns with
        // the answer already in hand.
        prompter->answer(0);
        NotifyAttendeesHandler(c.type).askIfAttendeesShouldBeNotified();
        // back() on an empty list is undefined, so the test stops here if nothing was asked.
        ASSERT_FALSE(prompter->questions.isEmpty());
        // The title from the table is the prompt's main message, and the question itself goes into
        // the smaller informative text.
        EXPECT_EQ(prompter->questions.back().message, QString::fromUtf8(c.title));
        EXPECT_EQ(prompter->questions.back().informativeText, QString::fromUtf8(c.question));
        EXPECT_EQ(prompter->questions.back().buttons,
                  (QStringList{QStringLiteral("Send"), QStringLiteral("Don't Send"), QStringLiteral("Cancel")}));
    }
    // Made for a deletion, asked as an update.
    NotifyAttendeesHandler handler(EventChangeType::Deleted);
    // The type is read when the question is asked and not fixed at construction, so the later
    // value decides the wording.
    handler.setChangeType(EventChangeType::Changed);
    prompter->answer(0);
    handler.askIfAttendeesShouldBeNotified();
    EXPECT_EQ(prompter->questions.back().informativeText,
              QStringLiteral("Would you like to send a meeting update to the attendees?"));
}

TEST_F(AttendeeQuestion, ButtonsAnswerTheirTagsAndAnythingElseIsDontSend)
{
    // The tags do not follow the button order: Send, Don't Send, Cancel are buttons 0, 1, 2 but
    // answer 9000, 9002, 9001. An index without a button, such as -1 or 7, counts as 9002 and so
    // neither sends nor cancels.
    const std::pair<int, qint64> cases[] = {{0, 9000}, {1, 9002}, {2, 9001}, {-1, 9002}, {7, 9002}};
    for (const auto &[button, tag] : cases) {
        prompter->answer(button);
        EXPECT_EQ(NotifyAttendeesHandler(EventChangeType::New).askIfAttendeesShouldBeNotified(), tag) << button;
    }
    // The raw value conversions return nothing for a number outside the enum: the tags end at
    // 9002, and 3 is no change type.
    EXPECT_FALSE(attendeeHandlerResponseFromRawValue(9003));
    EXPECT_FALSE(eventChangeTypeFromRawValue(3));
    EXPECT_EQ(eventChangeTypeFromRawValue(1), EventChangeType::Changed);
}

TEST_F(AttendeeQuestion, TheEventMenusAskThroughTheHandlerOnceRegistered)
{
    NotifyAttendeesHandler::registerAsEventMenusQuestion();
    // Button 1 is Don't Send. The title checked below shows that kDeletion was carried over to the
    // handler's deletion type on the way.
    prompter->answer(1);
    EXPECT_EQ(NotifyAttendeesQuestion::askIfAttendeesShouldBeNotified(NotifyAttendeesQuestion::kDeletion),
              NotifyAttendeesQuestion::kDontSend);
    EXPECT_EQ(prompter->questions.back().message, QStringLiteral("Delete Event & Notify Attendees"));
}

// The real message box: Return, Escape and Ctrl+D.
TEST(AttendeeQuestionKeys, ReturnSendsEscapeCancelsCtrlDDoesNotSend)
{
    // Without a scripted prompter the handler opens its real box, which the keys below need.
    ScriptedPrompter::uninstall();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 tag;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 9000},
        {Qt::Key_Escape, Qt::NoModifier, 9001},
        {Qt::Key_D, Qt::ControlModifier, 9002},
    };
    for (const Case &c : cases) {
        // Asking blocks in the box's own event loop, so the key press is scheduled beforehand and
        // runs once that loop is turning. The case is captured by value because the timer runs
        // later.
        QTimer::singleShot(0, [c] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            // Key presses and shortcuts are handled by the active window, so the box is activated
            // and waited for before the key is sent.
            box->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            // A box without a focused child still gets the key itself.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QTest::keyClick(target, c.key, c.modifiers);
        });
        // A key that reaches no button fails the case instead of leaving the box open.
        QTimer::singleShot(3000, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->done(-1);
        });
        EXPECT_EQ(NotifyAttendeesHandler(EventChangeType::New).askIfAttendeesShouldBeNotified(), c.tag) << c.key;
    }
}

TEST(AttendeeAddresses, OnlyAttendeesWithAnAddressAreAppendedEachTime)
{
    // Bob has no address and must be skipped, without leaving an empty entry between Ann and Cy.
    QList<std::shared_ptr<BXAttendee>> attendees{
        BXAttendee::initWithName(QStringLiteral("Ann"), QString(), QStringLiteral("ann@example.org"), false, 0),
        BXAttendee::initWithName(QStringLiteral("Bob"), QString(), QString(), false, 0),
        BXAttendee::initWithName(QStringLiteral("Cy"), QString(), QStringLiteral("cy@example.org"), false, 0),
    };
    NotifyAttendeesHandler handler(EventChangeType::New);
    handler.setBXAttendees(attendees);
    EXPECT_EQ(handler.emailAddresses(), (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("cy@example.org")}));
    // Setting attendees adds to the addresses already collected and does not drop duplicates: 2
    // from the first call and the same 2 again make 4. Use a new handler for a fresh list.
    handler.setBXAttendees(attendees);
    EXPECT_EQ(handler.emailAddresses().size(), 4);
}

} // namespace
