// The authentication sheet, typed into with QTest (offscreen): Continue follows both fields,
// Cancel never calls the handler, Continue hands over the typed login once.
#include "sync/KMDAuthenticationChallengeController.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// One row of typing: what goes into each field, whether the user field is emptied afterwards, and
// the state Continue must then be in.
struct Typing {
    const char *name;
    QString user;
    QString password;
    bool clearUserAfter;
    bool continueEnabled;
};

} // namespace

TEST(KMDAuthenticationChallengeController, ContinueIsEnabledExactlyWhenBothFieldsHoldText)
{
    const QList<Typing> cases = {
        {"nothing", {}, {}, false, false},
        {"user only", QStringLiteral("anna"), {}, false, false},
        {"password only", {}, QStringLiteral("pw"), false, false},
        {"both", QStringLiteral("anna"), QStringLiteral("pw"), false, true},
        {"user cleared after both", QStringLiteral("anna"), QStringLiteral("pw"), true, false},
    };
    for (const Typing &c : cases) {
        SCOPED_TRACE(c.name);
        KMDAuthenticationChallengeController sheet;
        sheet.presentAsModalWindowFrom(nullptr);
        // Checked before any key is typed, so an enabled button at the end is known to come from
        // the typing.
        EXPECT_FALSE(sheet.continueButton()->isEnabled());
        QTest::keyClicks(sheet.username(), c.user);
        QTest::keyClicks(sheet.password(), c.password);
        // Shows that the button also goes back: "anna" and "pw" enable it, and with only "pw" left
        // it must be disabled again.
        if (c.clearUserAfter)
            sheet.username()->clear();
        EXPECT_EQ(sheet.continueButton()->isEnabled(), c.continueEnabled);
        EXPECT_EQ(sheet.password()->echoMode(), QLineEdit::Password);
    }
}

TEST(KMDAuthenticationChallengeController, CancelAndContinue)
{
    // The Cancel button and the Escape key must end the sheet in the same way.
    for (const bool useEscape : {false, true}) {
        SCOPED_TRACE(useEscape);
        KMDAuthenticationChallengeController sheet;
        int calls = 0;
        int finished = 0;
        QObject::connect(&sheet, &QDialog::finished, [&] { ++finished; });
        sheet.setCompletionHandler([&](const std::optional<km::URLCredential> &) { ++calls; });
        sheet.setTitle(QStringLiteral("https://cal.example.test/a.ics"));
        sheet.presentAsModalWindowFrom(nullptr);
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("https://cal.example.test/a.ics"));
        // Both fields are filled, so Continue would be possible; zero calls then come from
        // cancelling and not from a missing login.
        QTest::keyClicks(sheet.username(), QStringLiteral("anna"));
        QTest::keyClicks(sheet.password(), QStringLiteral("pw"));
        if (useEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(calls, 0);
        // Its owner learns that it is gone.
        EXPECT_EQ(finished, 1);
        // Typed text does not count as credentials until Continue takes it.
        EXPECT_FALSE(sheet.credentials());
    }

    KMDAuthenticationChallengeController sheet;
    QList<km::URLCredential> received;
    sheet.setCompletionHandler([&](const std::optional<km::URLCredential> &c) {
        ASSERT_TRUE(c);
        received.append(*c);
    });
    sheet.presentAsModalWindowFrom(nullptr);
    // Without a window to attach to, either form of modality is accepted.
    EXPECT_TRUE(sheet.isModal() || sheet.windowModality() != Qt::NonModal);
    // Return with an empty password does nothing.
    QTest::keyClicks(sheet.username(), QStringLiteral("anna"));
    // Only the user name is filled at this point. The sheet has to stay usable, because the
    // password is typed into it next.
    QTest::keyClick(sheet.password(), Qt::Key_Return);
    EXPECT_TRUE(received.isEmpty());
    QTest::keyClicks(sheet.password(), QStringLiteral("s3cret"));
    QTest::mouseClick(sheet.continueButton(), Qt::LeftButton);
    // Stops the test here if the count is wrong, since first() needs an element.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().user, QStringLiteral("anna"));
    EXPECT_EQ(received.first().password, QStringLiteral("s3cret"));
    // The login can still be read from the sheet after it has closed, although the password field
    // itself is emptied.
    ASSERT_TRUE(sheet.credentials());
    EXPECT_EQ(sheet.credentials()->password, QStringLiteral("s3cret"));
    EXPECT_FALSE(sheet.isVisible());
    // The password does not stay in the hidden field.
    EXPECT_TRUE(sheet.password()->text().isEmpty());
}

TEST(KMDAuthenticationChallengeController, IsWindowModalOverItsWindow)
{
    QWidget window;
    window.show();
    // Created with new because presenting makes the window its parent, as checked below; the
    // window then deletes it as its child at the end of the test.
    auto *sheet = new KMDAuthenticationChallengeController();
    sheet->presentAsModalWindowFrom(&window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    // A child widget is normally embedded in its parent, so the sheet must have kept its window
    // flag when it was given one.
    EXPECT_TRUE(sheet->isWindow());
}
