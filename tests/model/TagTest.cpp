/*
 * Exercises tags through the default store: parsing and joining lists of titles, lookups by title,
 * colour reading, marking for sync, and the built-in tag that stands for having no tag. The helper
 * tag() finds or creates a tag by title, and most tests start from it. Tests that count or compare
 * stored rows save first, because a rollback or a reopen keeps only what was saved.
 */
#include "ItemStoreTest.h"

#include "model/KMTag.h"
#include "platform/base/NotificationCenter.h"

namespace km::model::test
{
namespace
{

class TagTest : public ItemStoreTest
{
protected:
    KMTag *tag(const QString &title)
    {
        auto *t = KMTag::tagNamed(title, store());
        EXPECT_TRUE(t);
        return t;
    }
    static QStringList titles(const ObjectList &tags)
    {
        QStringList out;
        for (const ObjectRef<> &t : tags)
            out << t->value(u"title").toString();
        return out;
    }
    // Pointers taken from the store before this call belong to the closed one, so a test must save
    // what it wants to find and look its objects up again afterwards.
    void reopen()
    {
        KMCalCalendarStore::closePersistentStore();
        KMCalCalendarStore::resetForTesting();
    }
};

TEST_F(TagTest, ParsesTagListsIntoExistingThenNewTags)
{
    tag(QStringLiteral("Home"));
    tag(QStringLiteral("work"));
    save();
    // Tags that already exist come first, then the new ones. In the first row the empty piece and
    // the second "Home" drop out, "Work" is new because case counts here and only "work" is
    // stored, and "  x" loses just one of its two leading spaces.
    struct Case {
        QString text;
        QStringList expected;
        int created;
    } cases[] = {
        {QStringLiteral("Work , Home,,Home,  x"),
         {QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral(" x")},
         2},
        {QStringLiteral("work,Home"), {QStringLiteral("Home"), QStringLiteral("work")}, 0},
        {QStringLiteral(",,"), {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMTag"))).size();
        const auto tags = KMTag::tagsFromString(c.text, QStringLiteral(","), store());
        // A text of separators alone still gives a result, an empty list, while a null text or a
        // null store gives none. Callers can tell the two apart.
        ASSERT_TRUE(tags);
        EXPECT_EQ(titles(*tags), c.expected);
        EXPECT_EQ(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMTag"))).size() - before, c.created);
        // Drops the tags this row created, so each row starts with just "Home" and "work" saved.
        ctx()->rollback();
    }
    EXPECT_FALSE(KMTag::tagsFromString(QString(), QStringLiteral(","), store()));
    EXPECT_FALSE(KMTag::tagsFromString(QStringLiteral("a"), QStringLiteral(","), nullptr));
}

TEST_F(TagTest, TitlesLookupsAndText)
{
    KMTag *comma = tag(QStringLiteral("a,b"));
    // Commas become hyphens both on creation and on a later title change. Otherwise a title such
    // as "c,d" would come back as two tags once joined and parsed with a comma.
    EXPECT_EQ(comma->title(), QStringLiteral("a-b"));
    comma->setValue(u"title", QStringLiteral("c,d"));
    EXPECT_EQ(comma->title(), QStringLiteral("c-d"));
    KMTag *home = tag(QStringLiteral("home"));
    // Passing false looks up without creating and ignores case, whereas tagWithTitle needs the
    // exact case.
    EXPECT_EQ(KMTag::tagNamed(QStringLiteral("HOME"), false, store()), home);
    EXPECT_EQ(KMTag::tagWithTitle(QStringLiteral("HOME"), store()), nullptr);
    EXPECT_EQ(KMTag::tagNamed(QStringLiteral("nothing"), false, store()), nullptr);
    EXPECT_EQ(KMTag::tagNamed(QString(), store()), nullptr);
    EXPECT_EQ(KMTag::tagsAsString({ObjectRef<>(home), ObjectRef<>(comma)}), QStringLiteral("home,c-d"));
    EXPECT_EQ(KMTag::tagsAsString({}), QString());
    home->setValue(u"icon", QStringLiteral("*"));
    EXPECT_EQ(home->titleWithIcon(), QStringLiteral("* home"));
    EXPECT_FALSE(home->calendarItems());
    EXPECT_TRUE(home->itemsWithClass(QStringLiteral("KMAlarmNotification")).isEmpty());
}

TEST_F(TagTest, ColourReading)
{
    KMTag *t = tag(QStringLiteral("t"));
    EXPECT_EQ(t->color(), KMTag::defaultColor());
    // The qualified call writes through the base class, which puts a null colour in place. That
    // reads as black, not as the default colour of a new tag.
    t->ManagedObject::setValue(u"color", QVariant());
    EXPECT_EQ(t->color(), km::Color::blackColor());
    // Zero alpha reads as the clear colour whatever the other channels are, while an alpha of 0.5
    // keeps the red.
    t->setColor(km::Color::deviceRGB(1, 0, 0, 0));
    EXPECT_EQ(t->color(), km::Color::clearColor());
    t->setColor(km::Color::deviceRGB(1, 0, 0, 0.5));
    EXPECT_EQ(t->color(), km::Color::deviceRGB(1, 0, 0, 0.5));
}

TEST_F(TagTest, SyncMarkingIgnoresHiddenAndItemLinks)
{
    KMTag *t = tag(QStringLiteral("t"));
    // Without this save the tag would still be a pending insert, and the check below could not
    // show that the hidden flag and the task link alone leave it unmarked.
    save();
    t->setValue(u"hidden", true);
    t->addToMany(u"tasks", task(kNow).get());
    EXPECT_FALSE(t->shouldUpdateSyncInfoRecordsOnSave());
    t->setColor(km::Color::blackColor());
    EXPECT_TRUE(t->shouldUpdateSyncInfoRecordsOnSave());
    EXPECT_FALSE(t->uid().isEmpty());
}

TEST_F(TagTest, BuiltInTagIsMadeOnceAndSurvivesAReopen)
{
    // This unsaved tag gives the store pending changes, so making the built-in tag must not save
    // them as a side effect. Its object id therefore stays temporary until the test saves.
    tag(QStringLiteral("pending"));
    KMTag *noTag = KMTag::NoTagUsingStore(store());
    ASSERT_TRUE(noTag);
    EXPECT_TRUE(noTag->isNoTag());
    EXPECT_TRUE(noTag->objectID().isTemporary()) << "a store with pending changes is not saved";
    EXPECT_EQ(KMTag::NoTagUsingStore(store()), noTag);
    save();
    EXPECT_EQ(KMTag::NoTag(), noTag);
    EXPECT_EQ(KMTag::tagWithTitle(KMTag::kNoTagTitle, store()), nullptr);

    reopen();
    KMTag *afterReopen = KMTag::NoTag();
    ASSERT_TRUE(afterReopen);
    // The tag must come from the new context, not from a pointer kept from the closed store. The
    // count of one KMInternalTag shows that it was found and not made a second time.
    EXPECT_EQ(afterReopen->context(), ctx());
    EXPECT_EQ(afterReopen->objectID(), KMTag::NoTagUsingStore(store())->objectID());
    EXPECT_EQ(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMInternalTag"))).size(), 1);

    // Only the notification is posted here and the store stays open, so the lookup that follows
    // must end at the same object.
    km::NotificationCenter::defaultCenter().post(QStringLiteral("DatabaseWillCloseNotification"));
    EXPECT_EQ(KMTag::NoTag(), afterReopen) << "found again in the same store";
    EXPECT_EQ(KMTag::NoTag()->color(), km::Color::clearColor());
}

} // namespace
} // namespace km::model::test
