// The task editor over a reminders list through the real bridge: a changed title and due date
// reach the VTODO that todoman lists, and a save the list refuses keeps the editor with its values.
#include "editors/KMDTaskEditorController.h"

#include "eventkit/ReminderFixture.h"
#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

using namespace Qt::StringLiterals;

// The script, except for the controller's privacy alert: a tree of reminders alone has no event
// calendar, and the controller raises that alert on its own at a moment the machine's load decides.
// It is closed at once and not recorded.
class RemindersPrompter : public km::test::ScriptedPrompter {
public:
    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override
    {
        if (request.message == KMLocalizedString(u"Apple Calendar Privacy Settings"_s)) {
            done(-1);
            return nullptr;
        }
        return ScriptedPrompter::present(request, std::move(done));
    }
};

class TaskEditorOnRemindersTest : public ReminderFixture {
protected:
    // A mirror as the reminder cache leaves it: on the built-in Reminders calendar.
    KMCalTask *mirror(const QString &stem)
    {
        KMCalTask *task = mirrorTask(reminder(stem));
        if (task)
            task->setToOne(u"calendar", KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store()));
        EXPECT_TRUE(saveAsBridge().isNull());
        // Installed once the bridge's start-up questions are past.
        prompter = std::make_shared<RemindersPrompter>();
        km::setAlertPrompter(prompter);
        return task;
    }
    void TearDown() override
    {
        editor.reset();
        km::test::ScriptedPrompter::uninstall();
        ReminderFixture::TearDown();
    }
    QString fileText(const QString &stem) const
    {
        QFile f(folder() + u'/' + stem + u".ics"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    KMDTaskEditorController *openOn(KMCalTask *task)
    {
        editor = std::make_unique<KMDTaskEditorController>();
        editor->loadViewIfNeeded();
        editor->setupEditorWithTask(task);
        return editor.get();
    }
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    std::unique_ptr<KMDTaskEditorController> editor;
};

TEST_F(TaskEditorOnRemindersTest, aReminderSavedFromTheEditorIsWhatTodomanLists)
{
    startReminders();
    writeTodo(u"call"_s, {u"SUMMARY:Call"_s, u"DUE:20270105T090000Z"_s});
    KMCalTask *task = mirror(u"call"_s);
    ASSERT_TRUE(task);
    KMDTaskEditorController *ed = openOn(task);
    EXPECT_EQ(ed->accountType(), 1);
    ed->setItemTitle(u"Call the office"_s);
    ed->setEndDate(QDateTime(QDate(2027, 1, 6), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    const QString text = fileText(u"call"_s);
    EXPECT_TRUE(text.contains(u"SUMMARY:Call the office"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"20270106"_s)) << text.toStdString();
    const QString listed = QString::fromUtf8(todoman({u"--porcelain"_s, u"list"_s}));
    EXPECT_TRUE(listed.contains(u"Call the office"_s)) << listed.toStdString();
    EXPECT_TRUE(task->isEKReminder());
}

TEST_F(TaskEditorOnRemindersTest, aSaveTheListRefusesKeepsTheEditorWithItsValues)
{
    startReminders();
    // Two rules: more than this program writes back, so the file is never replaced.
    writeTodo(u"rules"_s, {u"SUMMARY:Rules"_s, u"DUE:20270105T090000Z"_s, u"RRULE:FREQ=DAILY"_s, u"RRULE:FREQ=WEEKLY"_s});
    KMCalTask *task = mirror(u"rules"_s);
    ASSERT_TRUE(task);
    KMDTaskEditorController *ed = openOn(task);
    ed->setItemTitle(u"Mine"_s);
    EXPECT_FALSE(ed->saveEditorChanges());
    EXPECT_FALSE(ed->isSaving());
    EXPECT_EQ(ed->itemTitle(), u"Mine"_s);
    EXPECT_TRUE(fileText(u"rules"_s).contains(u"SUMMARY:Rules"_s));
    // The bridge tells the user; the editor adds no alert of its own.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

} // namespace
} // namespace km::eventkit::test
