// Fixture of the task behaviour tests: tasks with rules, children and projects in the default
// store, under a pinned zone.
#pragma once

#include "ItemStoreTest.h"
#include "ModelTestSupport.h"

#include "model/KMCalRecurrenceRule.h"
#include "model/KMProject.h"
#include "support/FakeSyncAccount.h"
#include "support/TimeZonePin.h"

namespace km::model::test {

// The pin is a member, so the zone is set before SetUp runs. A test that needs another zone moves
// this pin with setZone.
class TaskBehaviourTest : public ItemStoreTest {
protected:
    // Weekly from the due date; a count of 0 never ends.
    ObjectRef<KMCalRecurrenceRule> repeatWeekly(KMCalTask *t, qint64 count = 0)
    {
        auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
        rule->setWeeklyRecurrenceWithIntervalEnd(
            1, count > 0 ? std::optional(KMCalRecurrenceEnd::initWithOccurrenceCount(count)) : std::nullopt);
        t->setRecurrenceRuleFixRule(rule.get(), true);
        return rule;
    }
    // The child copies the calendar and project its parent has at this moment; a project given to
    // the parent later must be set on the child too. Type 1 makes a checklist item. The
    // expectation fails if setParentTask refuses the link, as it does for a cycle.
    ObjectRef<KMCalTask> childOf(KMCalTask *parent, const QString &title, qint64 type = 0)
    {
        ObjectRef<KMCalTask> c = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        c->setTitle(title);
        c->setType(type);
        c->setToOne(u"calendar", parent->calendar());
        c->setToOne(u"project", parent->toOne(u"project"));
        EXPECT_TRUE(c->setParentTask(parent));
        return c;
    }
    ObjectRef<KMProject> project(const QString &title, qint64 type = 0, const QString &entity = QStringLiteral("KMProject"))
    {
        auto p = ctx()->insertAs<KMProject>(entity);
        p->setTitle(title);
        // Written through the base class, so the type is stored directly without going through a
        // setter of KMProject.
        p->ManagedObject::setValue(u"typeInteger", qlonglong(type));
        return p;
    }
    ObjectRef<km::test::FakeSyncAccount> serviceAccount(const QString &entity, const QStringList &supported = {})
    {
        // The entity is chosen by the caller, while the C++ object is the fake account, which
        // takes its supported list from here.
        auto a = ctx()->insertAs<km::test::FakeSyncAccount>(entity);
        a->supported = supported;
        return a;
    }
    KMCalCalendarStore *s() { return store(); }

    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
};

} // namespace km::model::test
