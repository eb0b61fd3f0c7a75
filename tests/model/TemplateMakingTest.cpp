/*
 * Checks how a KMTemplate is made from tasks and events and how it is applied back to a task,
 * using the store and context that ItemStoreTest supplies. Two routes lead to a template:
 * createTemplate captures a live item, and the convert functions turn a legacy template item into
 * one. The tests read the outcome from triggerProperties(), whose fields can be absent as well as
 * zero or empty. The convert functions are called for their effect, so their result is looked up
 * again in the store with lastTemplate().
 */
#include "ItemStoreTest.h"

#include "model/ItemContainers.h"
#include "model/KMCalCalendar.h"
#include "model/KMContext.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "support/FakeSyncAccount.h"
#include "support/TimeZonePin.h"

namespace km::model::test {
namespace {

class TemplateMakingTest : public ItemStoreTest {
protected:
    qsizetype templateCount() { return ItemContainers::fetch(store(), QStringLiteral("KMTemplate"), false).size(); }
    // Relies on the fetch listing the newest template last, since templates from earlier
    // conversions in the same test stay in the store. An empty fetch gives null.
    ObjectRef<KMTemplate> lastTemplate()
    {
        const ObjectList all = ItemContainers::fetch(store(), QStringLiteral("KMTemplate"), false);
        return all.isEmpty() ? nullptr : all.last().as<KMTemplate>();
    }
    // Inserts under the entity name KMCalTaskTemplate, though the object is handled as a
    // KMCalTask. An invalid QVariant as templateTitle makes conversion fall back to the item
    // title, Report. showInMenu is set so that a test can see it carried over to the converted
    // template.
    ObjectRef<KMCalTask> legacyTask(const QVariant &templateTitle)
    {
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTaskTemplate"));
        t->setTitle(QStringLiteral("Report"));
        t->setValue(u"templateTitle", templateTitle);
        t->setValue(u"showInMenu", true);
        return t;
    }
    // Lives as long as the test object, so nine o'clock in EventTiming means Paris time on any
    // machine.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
};

TEST_F(TemplateMakingTest, SubtasksMakeNoTemplate)
{
    ObjectRef<KMCalTask> parent = task(kNow);
    ObjectRef<KMCalTask> child = task(kNow);
    child->setParentTask(parent.get());
    save();
    const qsizetype before = templateCount();
    EXPECT_FALSE(KMTemplate::createTemplate(child.get()));
    ObjectRef<KMCalTask> legacyChild = legacyTask(QStringLiteral("T"));
    legacyChild->setParentTask(parent.get());
    KMTemplate::convertWithTaskTemplateTitleSuffix(store(), legacyChild.get(), QStringLiteral("(macOS)"));
    EXPECT_EQ(templateCount(), before);
}

// The same zero values come out differently by route. Capturing a live task leaves action 0,
// priority 0 and missing tags absent, while converting a legacy task stores them as 0, 0 and an
// empty list.
TEST_F(TemplateMakingTest, TaskCaptureAndItsConvertedTwin)
{
    ObjectRef<KMCalTask> t = task(kNow);
    t->setAction(0);
    t->setPriority(0);
    ObjectRef<KMCalTask> sub = task(kNow);
    // A subtask without a title still counts: it yields one empty entry in childTasks instead of
    // being dropped.
    sub->setTitle(QString());
    sub->setParentTask(t.get());
    ObjectRef<KMTemplate> made = KMTemplate::createTemplate(t.get());
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->hasChanges());
    EXPECT_EQ(made->type(), TemplateType::task);
    EXPECT_EQ(made->title(), QStringLiteral("Report"));
    EXPECT_EQ(made->value(u"stack").toString(), QString());
    const auto p = made->triggerProperties();
    EXPECT_FALSE(p->action);
    EXPECT_FALSE(p->priority);
    EXPECT_FALSE(p->tags);
    // Comparing with false and 0 demands that the values be present, because an absent optional
    // equals neither. The EXPECT_FALSE checks above demand absence.
    EXPECT_EQ(p->flagged, false);
    EXPECT_EQ(p->sensitivity, 0);
    EXPECT_EQ(p->childTasks, QStringList{QString()});

    ObjectRef<KMCalTask> legacy = legacyTask(QVariant());
    KMTemplate::convertWithTaskTemplateTitleSuffix(store(), legacy.get(), QStringLiteral("(macOS)"));
    ObjectRef<KMTemplate> twin = lastTemplate();
    // Without the comparison, a conversion that added nothing would pass the earlier template off
    // as its result.
    ASSERT_TRUE(twin && twin != made);
    EXPECT_EQ(twin->triggerProperties()->action, 0);
    EXPECT_EQ(twin->triggerProperties()->priority, 0);
    EXPECT_EQ(twin->triggerProperties()->tags, QStringList{});
    EXPECT_EQ(twin->value(u"stack").toString(), QStringLiteral("Legacy Templates"));
    EXPECT_TRUE(twin->value(u"showInMenu").toBool());
}

// A template title wins over the item title, and the suffix is joined on with one space: Weekly
// and (macOS) give Weekly (macOS). A null suffix adds no trailing space. When both titles are null
// the suffix is left out too, so the result is empty rather than a lone (macOS).
TEST_F(TemplateMakingTest, ConvertedTitles)
{
    struct Case {
        QVariant templateTitle;
        QString itemTitle;
        QString suffix;
        QString expected;
    } cases[] = {
        {QVariant(), QStringLiteral("Report"), QStringLiteral("(macOS)"), QStringLiteral("Report (macOS)")},
        {QVariant(), QStringLiteral("Report"), QString(), QStringLiteral("Report")},
        {QStringLiteral(""), QStringLiteral("Report"), QStringLiteral("(macOS)"), QStringLiteral(" (macOS)")},
        {QStringLiteral("Weekly"), QStringLiteral("Report"), QStringLiteral("(macOS)"), QStringLiteral("Weekly (macOS)")},
        {QVariant(), QString(), QStringLiteral("(macOS)"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ObjectRef<KMCalTask> legacy = legacyTask(c.templateTitle);
        legacy->setTitle(c.itemTitle);
        KMTemplate::convertWithTaskTemplateTitleSuffix(store(), legacy.get(), c.suffix);
        EXPECT_EQ(lastTemplate()->title(), c.expected);
        ObjectRef<KMCalEvent> legacyEvent = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventTemplate"));
        legacyEvent->setTitle(c.itemTitle);
        legacyEvent->setValue(u"templateTitle", c.templateTitle);
        KMTemplate::convertWithEventTemplateTitleSuffix(store(), legacyEvent.get(), c.suffix);
        EXPECT_EQ(lastTemplate()->title(), c.expected);
        // Both templates of a pass have the same title, so the type is what proves that the last
        // one came from the event.
        EXPECT_EQ(lastTemplate()->type(), TemplateType::event);
    }
}

// A captured project is stored as an identifier that combines the project with a calendar. For the
// inbox that is the cloud account's defaultTaskCalendar if there is one, and the built-in task
// calendar otherwise.
TEST_F(TemplateMakingTest, InboxProjectIsBoundToTheCloudOrBuiltInTaskCalendar)
{
    KMProject *inbox = KMProject::InboxUsingCalendarStore(store());
    ASSERT_TRUE(inbox);
    ObjectRef<KMCalTask> t = task(kNow);
    t->setProjectAndUpdateSyncAccountForProject(inbox);
    KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
    save();
    ObjectRef<KMTemplate> without = KMTemplate::createTemplate(t.get());
    ASSERT_TRUE(without);
    EXPECT_EQ(without->triggerProperties()->project.stringValue().toStdString(),
              AlmanderID::AlmanderIDFromProject(inbox, KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()))
                  .stringValue().toStdString());

    ObjectRef<> cloud = ctx()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountCloud"));
    ObjectRef<> cloudCalendar = calendar();
    cloud->setToOne(u"defaultTaskCalendar", cloudCalendar.get());
    save();
    ObjectRef<KMTemplate> with = KMTemplate::createTemplate(t.get());
    ASSERT_TRUE(with);
    EXPECT_EQ(with->triggerProperties()->project.stringValue().toStdString(),
              AlmanderID::AlmanderIDFromProject(inbox, cloudCalendar.get()).stringValue().toStdString());
    // Guards the two checks above: if the identifier ignored the calendar, both would still pass
    // and prove nothing.
    EXPECT_NE(with->triggerProperties()->project.stringValue(), without->triggerProperties()->project.stringValue());
}

TEST_F(TemplateMakingTest, EventTiming)
{
    // Seconds since the start of 2001 in UTC: 9259 whole days reach 9 May 2026, and the 25200
    // seconds left are 07:00 UTC, which is 09:00 in Paris summer time.
    const double nineAm = 800002800; // 2026-05-09 09:00 in Paris
    ObjectRef<KMCalEvent> timed = event(nineAm);
    timed->setEndTime(nineAm + 5400);
    ObjectRef<KMTemplate> fromTimed = KMTemplate::createTemplate(timed.get());
    ASSERT_TRUE(fromTimed);
    const auto p = fromTimed->triggerProperties();
    EXPECT_EQ(fromTimed->type(), TemplateType::event);
    ASSERT_TRUE(p->startTime);
    EXPECT_EQ(p->startTime->hour, 9);
    EXPECT_EQ(p->startTime->minute, 0);
    EXPECT_EQ(p->duration, 5400);
    // Holds when allDay is absent. An optional that contains false would count as true here and
    // fail.
    EXPECT_FALSE(p->allDay);
    EXPECT_TRUE(p->calendar);
    EXPECT_EQ(p->busyStatus, timed->busyStatus());

    ObjectRef<KMCalEvent> open = event(nineAm);
    // An end in the distant future stands for an open event, so the duration is left absent while
    // the start time stays.
    open->setEndTime(km::Date::kDistantFuture);
    ObjectRef<KMTemplate> fromOpen = KMTemplate::createTemplate(open.get());
    ASSERT_TRUE(fromOpen);
    EXPECT_TRUE(fromOpen->triggerProperties()->startTime);
    EXPECT_FALSE(fromOpen->triggerProperties()->duration);

    ObjectRef<KMCalEvent> allDay = event(nineAm);
    allDay->setIsAllDay(true);
    ObjectRef<KMTemplate> fromAllDay = KMTemplate::createTemplate(allDay.get());
    ASSERT_TRUE(fromAllDay);
    const auto a = fromAllDay->triggerProperties();
    EXPECT_EQ(a->allDay, true);
    EXPECT_FALSE(a->startTime);
    ASSERT_TRUE(a->duration);
    // An all-day duration is kept in days, so 43200 seconds would become 0.5. The next check needs
    // a fixture event whose length is not a whole number of days, or rounding would go unnoticed.
    EXPECT_EQ(*a->duration, allDay->duration() / 86400.0);
    EXPECT_NE(*a->duration, std::round(*a->duration)) << "all-day durations are not rounded";
}

TEST_F(TemplateMakingTest, ApplyingAddsTagsChecklistLocationContextAndProject)
{
    ObjectRef<KMCalTask> t = task(kNow);
    KMTag *own = KMTag::tagNamed(QStringLiteral("own"), true, store());
    KMTag *existing = KMTag::tagNamed(QStringLiteral("existing"), true, store());
    t->setToMany(u"tags", {ObjectRef<>(own)});
    KMContext *context = KMContext::contextWithTitle(QStringLiteral("Office"), true, store());
    ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("Launch"));
    ObjectRef<> projectCalendar = calendar();
    save();

    ObjectRef<KMTemplate> tmpl = ctx()->insertAs<KMTemplate>(QStringLiteral("KMTemplate"));
    TemplateProperties p;
    p.title = QStringLiteral("Applied");
    p.tags = QStringList{QStringLiteral("existing"), QStringLiteral("fresh")};
    p.childTasks = QStringList{QStringLiteral("step 1"), QStringLiteral("step 2")};
    p.location = TemplateProperties::Location{QStringLiteral("Desk"), std::nullopt,
                                              TemplateProperties::Coordinate{48.0, 2.0}};
    p.priority = 5;
    p.action = 0;
    p.context = AlmanderID::AlmanderIDFromObject(context);
    p.project = AlmanderID::AlmanderIDFromProject(project.get(), projectCalendar.get());
    tmpl->setTriggerProperties(p);
    tmpl->applyToTask(t.get());

    EXPECT_EQ(t->title(), QStringLiteral("Applied"));
    EXPECT_EQ(t->priority(), 5);
    QStringList tagTitles;
    for (const ObjectRef<> &tag : t->tags())
        tagTitles << tag->value(u"title").toString();
    EXPECT_EQ(tagTitles, (QStringList{"own", "existing", "fresh"}));
    // Compares the object itself, since a second tag with the same title would pass the title
    // check.
    EXPECT_TRUE(t->tags().contains(ObjectRef<>(existing)));
    QStringList childTitles;
    for (const ObjectRef<> &child : t->sortedSubtasks()) {
        childTitles << child->value(u"title").toString();
        EXPECT_EQ(child.as<KMCalTask>()->priority(), 5);
    }
    childTitles.sort();
    EXPECT_EQ(childTitles, (QStringList{"step 1", "step 2"}));
    const ObjectList locations = t->toMany(u"locations");
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations.first()->value(u"title").toString(), QStringLiteral("Desk"));
    EXPECT_EQ(locations.first().as<KMLocation>()->locationCoordinates(), (KMLocation::Coordinates{48.0, 2.0}));
    EXPECT_EQ(t->toOne(u"context"), context);
    EXPECT_EQ(t->project(), project.get());

    // Identifiers that resolve to another kind leave the task's context and project alone.
    TemplateProperties wrong;
    // The two identifiers are swapped, so each names an object of the wrong kind for its field.
    wrong.context = p.project;
    wrong.project = AlmanderID::AlmanderIDFromObject(context);
    tmpl->setTriggerProperties(wrong);
    tmpl->applyToTask(t.get());
    EXPECT_EQ(t->toOne(u"context"), context);
    EXPECT_EQ(t->project(), project.get());
}

} // namespace
} // namespace km::model::test
