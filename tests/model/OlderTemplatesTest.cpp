/*
 * Checks task and event templates in both directions, made from an item and turned back into one.
 * Applying a task template dates the task from today, while an event template hands back the
 * event's own times. Expected times are worked out from kNow in a fixed default time zone, so the
 * machine's zone doesn't move the day boundaries. Titles are checked for both kinds, since they
 * share the rule for what a template is called.
 */
#include "ItemStoreTest.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalEventTemplate.h"
#include "model/KMCalTaskTemplate.h"
#include "model/ProgressHUD.h"
#include "support/TimeZonePin.h"

namespace km::model::test {
namespace {

class RecordingHUD : public ProgressHUD {
public:
    void sharedHUDWithText(const QString &text) override { shown << text; }
    QStringList shown;
};

class OlderTemplatesTest : public ItemStoreTest {
protected:
    void TearDown() override
    {
        // The HUD is a local of the test body and is gone by now, so its pointer is cleared before
        // the base class tears down.
        ProgressHUD::setRegistered(nullptr);
        ItemStoreTest::TearDown();
    }
    double startOfToday() { return beginningOfDayInTimeZone(cachedDefaultTimeZone(), kNow); }
    // As a member the pin is in place before SetUp and outlasts TearDown. startOfToday() depends
    // on it.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
};

TEST_F(OlderTemplatesTest, AppliedTaskTemplatesDateTheTaskFromToday)
{
    ObjectRef<KMCalTaskTemplate> withDefaults =
        KMCalTask::taskWithDefaultsUsingStore(store(), QStringLiteral("KMCalTaskTemplate")).as<KMCalTaskTemplate>();
    ASSERT_TRUE(withDefaults);
    ObjectRef<KMCalTask> fromDefaults = task(kNow);
    withDefaults->applyTemplateToTask(fromDefaults.get());
    ASSERT_TRUE(fromDefaults->dueDate());
    EXPECT_FALSE(fromDefaults->dueDateIncludesTime());
    // Date-only: due on tomorrow's day.
    EXPECT_GE(fromDefaults->dueTime(), startOfToday() + 86400);
    // The time of day is left open for a date-only task, so a whole day is accepted, from
    // tomorrow's midnight up to the next.
    EXPECT_LT(fromDefaults->dueTime(), startOfToday() + 2 * 86400);

    RecordingHUD hud;
    // The HUD must be registered before the template is made, because that call shows the text
    // checked below.
    ProgressHUD::setRegistered(&hud);
    // The source is made for three days ahead, yet the task filled from its template is due today,
    // one second after midnight: the source's own date isn't carried over.
    ObjectRef<KMCalTask> source = task(kNow + 3 * 86400);
    ObjectRef<KMCalTask> sub = task(kNow);
    sub->setParentTask(source.get());
    ObjectRef<KMCalTaskTemplate> fromTask = KMCalTaskTemplate::insertNewTemplateObject(source.get());
    ASSERT_TRUE(fromTask);
    EXPECT_EQ(hud.shown, QStringList{QStringLiteral("Trigger Report Made…")});
    ASSERT_EQ(fromTask->countOf(u"subTasks"), 1);
    // Subtasks are copied into the template but kept out of the menu.
    EXPECT_FALSE(fromTask->toMany(u"subTasks").first()->value(u"showInMenu").toBool());
    ObjectRef<KMCalTask> fromCopy = task(kNow);
    fromTask->applyTemplateToTask(fromCopy.get());
    EXPECT_EQ(fromCopy->dueTime(), startOfToday() + 1) << "due today";
    EXPECT_EQ(fromCopy->countOf(u"subTasks"), 1);

    ObjectRef<KMCalTaskTemplate> undated = KMCalTaskTemplate::taskTemplate();
    ASSERT_TRUE(undated);
    ObjectRef<KMCalTask> plain = task(kNow);
    undated->applyTemplateToTask(plain.get());
    EXPECT_FALSE(plain->dueDate());
    EXPECT_FALSE(plain->startDate());
}

TEST_F(OlderTemplatesTest, EffectiveTitles)
{
    // A template title wins and is shown without the icon. Without one it is icon and title, then
    // the title alone, then a fixed text.
    struct Case {
        QString templateTitle;
        QString title;
        QString icon;
        QString expected;
    } cases[] = {
        {QStringLiteral("Weekly"), QStringLiteral("Report"), QStringLiteral("*"), QStringLiteral("Weekly")},
        {QString(), QStringLiteral("Report"), QStringLiteral("*"), QStringLiteral("* Report")},
        {QString(), QStringLiteral("Report"), QString(), QStringLiteral("Report")},
        {QString(), QString(), QString(), QStringLiteral("Unnamed Template")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ObjectRef<KMCalTaskTemplate> t = ctx()->insertAs<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
        ObjectRef<KMCalEventTemplate> e = ctx()->insertAs<KMCalEventTemplate>(QStringLiteral("KMCalEventTemplate"));
        // Both pointers are cast to the common base because a braced list needs a single type.
        for (KMCalCalendarItem *item : {static_cast<KMCalCalendarItem *>(t.get()), static_cast<KMCalCalendarItem *>(e.get())}) {
            item->setValue(u"templateTitle", c.templateTitle);
            item->setTitle(c.title);
            item->setValue(u"icon", c.icon);
            // Nothing is saved here, so the icon string has to be rebuilt by hand.
            item->updateIconString();
        }
        EXPECT_EQ(t->effectiveTitle(), c.expected);
        EXPECT_EQ(e->effectiveTitle(), c.expected);
    }
}

TEST_F(OlderTemplatesTest, NamedTaskTemplateDropsThePlaceholderTitleOnSave)
{
    ObjectRef<KMCalTaskTemplate> named = ctx()->insertAs<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
    named->setTemplateTitle(QStringLiteral("Weekly"));
    // "New Task" is only a placeholder, so a template that has its own title loses it on save.
    named->setTitle(QStringLiteral("New Task"));
    ObjectRef<KMCalTaskTemplate> unnamed = ctx()->insertAs<KMCalTaskTemplate>(QStringLiteral("KMCalTaskTemplate"));
    save();
    EXPECT_EQ(named->title(), QString());
    EXPECT_TRUE(unnamed->title().isEmpty()) << "templates get no default title";
    EXPECT_FALSE(named->project()) << "templates are not put into the Inbox";
}

TEST_F(OlderTemplatesTest, EventTemplatesMakeEventsAtTheirOwnTimes)
{
    ObjectRef<KMCalEventTemplate> made = KMCalEventTemplate::eventTemplate();
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->usesEKCalendar());
    EXPECT_GT(made->startTime(), kNow);
    ObjectRef<KMCalEvent> source = event(kNow + 86400);
    ObjectRef<KMCalEventTemplate> fromEvent = KMCalEventTemplate::insertNewTemplateObject(source.get());
    ASSERT_TRUE(fromEvent);
    ObjectRef<KMCalEvent> back = fromEvent->eventFromTemplate();
    ASSERT_TRUE(back);
    // The result must be an ordinary event, not another template.
    EXPECT_FALSE(back->isKindOfEntity(u"KMCalEventTemplate"));
    EXPECT_EQ(back->title(), source->title());
    EXPECT_EQ(back->startTime(), source->startTime());
    EXPECT_EQ(back->endTime(), source->endTime());

    const double tomorrow = startOfToday() + 86400;
    ObjectRef<KMCalEvent> allDay = event(tomorrow);
    allDay->setIsAllDay(true);
    allDay->setStartTime(tomorrow);
    // 86399 seconds after midnight is 23:59:59, the last second of a 24-hour day.
    allDay->setEndTime(tomorrow + 86399);
    ObjectRef<KMCalEventTemplate> allDayTemplate = KMCalEventTemplate::insertNewTemplateObject(allDay.get());
    ASSERT_TRUE(allDayTemplate);
    EXPECT_TRUE(allDayTemplate->isAllDay());
    ObjectRef<KMCalEvent> allDayBack = allDayTemplate->eventFromTemplate();
    ASSERT_TRUE(allDayBack);
    EXPECT_TRUE(allDayBack->isAllDay());
    // Compared with the source's getters and not with tomorrow, so an adjustment made by the
    // setters doesn't matter. std::fixed prints the failing time in full digits and not in rounded
    // exponent form.
    EXPECT_EQ(allDayBack->startTime(), allDay->startTime()) << std::fixed << allDay->startTime();
    EXPECT_EQ(allDayBack->endTime(), allDay->endTime()) << std::fixed << allDay->endTime();
}

} // namespace
} // namespace km::model::test
