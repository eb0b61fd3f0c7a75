/*
 * Covers how a KMTemplate behaves in the store: the title it takes on saving, the field values it
 * holds, its sync and deletion records, and its recurrence rules. The values are a
 * TemplateProperties object held by the template, which tests edit through triggerProperties() and
 * read back after a save and a context reset. Some tests switch state that outlives one template,
 * such as the migration flag, the current action and the ignored accounts, and must switch it back
 * before the next case.
 */
#include "ItemStoreTest.h"

#include "model/ItemContainers.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTemplate.h"
#include "platform/base/KeyedArchiver.h"
#include "support/FakeSyncAccount.h"

namespace km::model::test {
namespace {

class TemplateTest : public ItemStoreTest {
protected:
    ObjectRef<KMTemplate> newTemplate()
    {
        return ctx()->insertAs<KMTemplate>(QStringLiteral("KMTemplate"));
    }
    // The storageUID shows up as the last word of a deletion record, as in KMTemplate T1 c1.
    ObjectRef<> cloudAccount(const QString &storageUID)
    {
        ObjectRef<km::test::FakeSyncAccount> a =
            ctx()->insertAs<km::test::FakeSyncAccount>(QStringLiteral("KMSyncAccountCloud"));
        a->storageUID = storageUID;
        return a;
    }
};

// The template's own title comes first, then the title in its values, then New Trigger. The
// filling in happens during save() and is skipped while a migration is in progress.
TEST_F(TemplateTest, TitleOnSave)
{
    struct Case {
        const char *title;
        std::optional<QString> valuesTitle;
        bool migrating;
        const char *expected;
    } cases[] = {
        {"", QStringLiteral("From values"), false, "From values"},
        {"", std::nullopt, false, "New Trigger"},
        {"", QStringLiteral(""), false, "New Trigger"},
        {"Mine", QStringLiteral("From values"), false, "Mine"},
        {"", QStringLiteral("From values"), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        ObjectRef<KMTemplate> t = newTemplate();
        t->setTitle(QString::fromUtf8(c.title));
        TemplateProperties values;
        values.title = c.valuesTitle;
        t->setTriggerProperties(values);
        KMCalCalendarStore::SetMigrationInProgress(c.migrating);
        save();
        // The flag is set through a static call and outlasts this template, so it is cleared
        // before the next case can see it.
        KMCalCalendarStore::SetMigrationInProgress(false);
        EXPECT_EQ(t->title(), QString::fromUtf8(c.expected));
    }
}

TEST_F(TemplateTest, DisplayTitleTypeAndHeldValues)
{
    ObjectRef<KMTemplate> t = newTemplate();
    EXPECT_FALSE(t->uid().isEmpty());
    ASSERT_TRUE(t->triggerProperties());
    TemplateProperties values;
    values.title = QStringLiteral("Values");
    t->setTriggerProperties(values);
    EXPECT_EQ(t->displayTitle(), QStringLiteral("Values"));
    t->setTitle(QStringLiteral("Own"));
    EXPECT_EQ(t->displayTitle(), QStringLiteral("Own"));

    // setTriggerProperties() keeps a copy, so later edits to the local object do not reach the
    // template; triggerProperties() hands out the held object, so edits through it do.
    values.title = QStringLiteral("edited after");
    EXPECT_EQ(t->triggerProperties()->title, QStringLiteral("Values"));
    t->triggerProperties()->notes = QStringLiteral("in place");
    EXPECT_EQ(t->triggerProperties()->notes, QStringLiteral("in place"));

    // Raw values outside 0 to 2 give no type at all instead of a default.
    const std::pair<qint64, std::optional<TemplateType>> types[] = {
        {0, TemplateType::event}, {1, TemplateType::task}, {2, TemplateType::eventAndTask},
        {3, std::nullopt}, {-1, std::nullopt}};
    for (const auto &[raw, expected] : types) {
        t->setValue(u"typeInt", raw);
        EXPECT_EQ(t->type(), expected) << raw;
    }
}

TEST_F(TemplateTest, FieldValuesSurviveTheDatabaseUnderEitherClassName)
{
    ObjectRef<KMTemplate> t = newTemplate();
    TemplateProperties values;
    values.title = QStringLiteral("Stored");
    values.coveyPriority = KMCalFCPriority::fromString(QStringLiteral("B2"));
    values.duration = 90;
    t->setTriggerProperties(values);
    ObjectRef<KMTemplate> aliased = newTemplate();
    // An archive of the main application's class name for the same values.
    class Aliased : public TemplateProperties {
    public:
        QString archiveClassName() const override { return kArchiveClassAlias; }
    };
    Aliased alias;
    alias.title = QStringLiteral("Aliased");
    // The shared pointer is made from Aliased so that the object keeps its derived type, and with
    // it the overridden archiveClassName().
    aliased->setValue(u"keyValueStore", QVariant::fromValue(km::CodablePtr(std::make_shared<Aliased>(alias))));
    save();
    const km::ostore::ObjectID id = t->objectID(), aliasedID = aliased->objectID();
    // Dropping the references and resetting the context makes the lookups below read what was
    // stored, not the objects still in memory.
    t = nullptr;
    aliased = nullptr;
    ctx()->reset();
    ObjectRef<KMTemplate> back = ctx()->existingObject(id).as<KMTemplate>();
    ASSERT_TRUE(back && back->triggerProperties());
    EXPECT_EQ(back->triggerProperties()->title, QStringLiteral("Stored"));
    EXPECT_EQ(back->triggerProperties()->duration, 90);
    ASSERT_TRUE(back->triggerProperties()->coveyPriority);
    EXPECT_EQ(back->triggerProperties()->coveyPriority->priorityString(), QStringLiteral("B2"));
    ObjectRef<KMTemplate> backAliased = ctx()->existingObject(aliasedID).as<KMTemplate>();
    ASSERT_TRUE(backAliased && backAliased->triggerProperties());
    EXPECT_EQ(backAliased->triggerProperties()->title, QStringLiteral("Aliased"));
}

TEST_F(TemplateTest, SyncRecordsOnlyForCloudAccounts)
{
    ObjectRef<> cloud = cloudAccount(QStringLiteral("c1"));
    // A plain account sits beside the cloud one and must not appear in the result.
    account();
    save();
    ObjectRef<KMTemplate> t = newTemplate();
    EXPECT_EQ(t->syncAccountsToCreateRecordsForOnInsert(), ObjectList{cloud});
    EXPECT_TRUE(t->shouldUpdateSyncInfoRecordsOnSave());
}

TEST_F(TemplateTest, DeletionRecordsSkipIgnoredAccountsAndMerges)
{
    struct Case {
        bool ignoreSecond;
        bool merging;
        QStringList expected;
    } cases[] = {
        {false, false, {QStringLiteral("KMTemplate T1 c1"), QStringLiteral("KMTemplate T2 c2")}},
        {true, false, {QStringLiteral("KMTemplate T1 c1")}},
        {false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.size());
        ObjectRef<> first = cloudAccount(QStringLiteral("c1"));
        ObjectRef<> second = cloudAccount(QStringLiteral("c2"));
        ObjectRef<KMTemplate> t = newTemplate();
        syncRecord(t.get(), first.get(), QStringLiteral("T1"));
        syncRecord(t.get(), second.get(), QStringLiteral("T2"));
        save();
        if (c.ignoreSecond)
            store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{second->objectID()});
        if (c.merging)
            store()->setCurrentAction(CalendarStoreCurrentActionMerge);
        // processPendingChanges() brings out the deletion records without a save, so the ignored
        // accounts and the current action must be set before it and can be cleared right after.
        ctx()->deleteObject(t.get());
        ctx()->processPendingChanges();
        store()->setCurrentAction(CalendarStoreCurrentActionNone);
        store()->setSyncAccountsToIgnoreObjectIds(std::nullopt);
        QStringList found = deletedItems();
        found.sort();
        EXPECT_EQ(found, c.expected);
        // Undoes the unsaved deletion, so its records are not counted again in the next case.
        ctx()->rollback();
    }
}

TEST_F(TemplateTest, RecurrenceReadsGiveNewRulesAndClearing)
{
    ObjectRef<KMTemplate> t = newTemplate();
    EXPECT_FALSE(t->recurrenceRule());
    // Text that is not a rule reads as null, and setting a null rule makes the text absent.
    t->triggerProperties()->recurrence = QStringLiteral("not a rule");
    EXPECT_FALSE(t->recurrenceRule());
    t->setRecurrenceRule(nullptr);
    EXPECT_FALSE(t->triggerProperties()->recurrence);

    t->triggerProperties()->recurrence = QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2");
    ObjectRef<KMCalRecurrenceRule> first = t->recurrenceRule();
    ASSERT_TRUE(first);
    ObjectRef<KMCalRecurrenceRule> second = t->recurrenceRule();
    ASSERT_TRUE(second);
    // Each read gives another rule object. They are temporary: after the save no
    // KMCalRecurrenceRule is found in the store, and the recurrence stays as text in the values.
    EXPECT_NE(first, second);
    t->setRecurrenceRule(first.get());
    EXPECT_TRUE(t->triggerProperties()->recurrence);
    save();
    EXPECT_TRUE(ItemContainers::fetch(store(), QStringLiteral("KMCalRecurrenceRule"), false).isEmpty());
}

} // namespace
} // namespace km::model::test
