// The link pane: the placeholder of an empty link, the link shown on activation, every edit
// written back, Tab moving on and Return asking the editor to close (neither entering the text),
// and the factory's empty attachment and photo panes.
#include "editors/URLEditorController.h"

#include "editors/KMDTextViewWithPlaceholder.h"
#include "editors/SubEditorFactory.h"
#include "platform/base/NotificationCenter.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Puts the link pane in a shown window above a plain line edit and drives it with key events,
// comparing what the field shows with what the pane reports as its link. Text goes two ways:
// setURL() reaches the field at the next viewBecameActive(), while typing reaches URL() at once.
// The line edit takes the focus when it leaves the pane. The factory test needs no window and
// checks only types and identity.
class URLEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(pane.view());
        next = new QLineEdit(&window);
        next->setObjectName(u"next"_s);
        layout->addWidget(next);
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        // hasFocus() holds only in an active window, so the focus checks depend on this wait; a
        // fatal failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    URLEditorController pane;
    QLineEdit *next = nullptr;
};

TEST_F(URLEditorTest, AnEmptyLinkShowsThePlaceholderAndAStoredOneIsShownOnActivation)
{
    KMDTextViewWithPlaceholder *field = pane.urlField();
    // Parks the focus elsewhere, so that the later check can show that activation alone does not
    // take it.
    next->setFocus();
    EXPECT_EQ(field->customPlaceholder(), u"Add URL"_s);
    EXPECT_EQ(field->document()->documentMargin(), 5);
    pane.viewWillBecomeActive();
    pane.viewBecameActive();
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_TRUE(field->drawsPlaceholder());

    // A link set by the editor shows when the pane opens again; loading it is not an edit.
    QSignalSpy changes(&pane, &URLEditorController::URLChanged);
    // The one signal comes from this call; the count is still 1 after the activation that loads
    // the text.
    pane.setURL(u"https://example.org"_s);
    EXPECT_EQ(changes.count(), 1);
    pane.viewBecameActive();
    EXPECT_EQ(field->toPlainText(), u"https://example.org"_s);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(field->drawsPlaceholder());
    EXPECT_FALSE(field->hasFocus());

    // Asked to, the pane takes the focus; an emptied link shows nothing.
    pane.setURL(QString());
    pane.setBecomeFirstResponderWhenBecomingActive(true);
    pane.viewBecameActive();
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(URLEditorTest, EveryEditIsWrittenAndTabAndReturnEnterNothing)
{
    KMDTextViewWithPlaceholder *field = pane.urlField();
    pane.setBecomeFirstResponderWhenBecomingActive(true);
    pane.viewBecameActive();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, u"a.example"_s);
    EXPECT_EQ(pane.URL(), u"a.example"_s);

    int dismissals = 0;
    // The token is kept to the end of the test; the counter it writes to is declared first and so
    // outlives it.
    [[maybe_unused]] auto token = km::NotificationCenter::defaultCenter().observe(u"SubEditorRequestingToDismiss"_s, &pane,
                                                                 [&](const km::Notification &) { ++dismissals; });
    // Return and the keypad's Enter are separate keys, and each must post one request, hence 2.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(pane.URL(), u"a.example"_s);

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(pane.URL(), u"a.example"_s);
    EXPECT_TRUE(next->hasFocus());
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasFocus());
    // One character goes, from a.example to a.exampl, so coming back by Shift+Tab left the cursor
    // at the end with nothing selected.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(pane.URL(), u"a.exampl"_s);
}

TEST(URLEditorFactoryTest, TheFactoryMakesTheLinkAttachmentAndPhotoPanesOnce)
{
    SubEditorFactory factory;
    SubEditorViewController *url = factory.URLEditor();
    ASSERT_NE(qobject_cast<URLEditorController *>(url), nullptr);
    // The same pointer from the getter and from the lookup by section type shows that one pane is
    // kept and shared.
    EXPECT_EQ(factory.URLEditor(), url);
    EXPECT_EQ(factory.paneForSectionType(u"URL"_s), url);
    SubEditorViewController *attachments = factory.attachmentChooser();
    SubEditorViewController *photos = factory.photoChooser();
    ASSERT_NE(qobject_cast<AttachmentChooserController *>(attachments), nullptr);
    ASSERT_NE(qobject_cast<PhotoChooserController *>(photos), nullptr);
    EXPECT_EQ(factory.attachmentChooser(), attachments);
    EXPECT_EQ(factory.photoChooser(), photos);
    EXPECT_NE(attachments->view(), nullptr);
}

} // namespace
