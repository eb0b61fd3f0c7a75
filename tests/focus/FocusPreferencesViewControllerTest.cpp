// The focus section settings as the focus views read them: the display order, and dropping smart
// filters whose group is gone.
#include "focus/FocusPreferencesViewController.h"

#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

using km::ostore::ObjectRef;

namespace focus_preferences_view_controller_test {

// Section lists are written to the shared group defaults as maps under one key, and static
// functions of FocusPreferencesViewController are then run on that key. Smart filter entries carry
// the identifier string of a KMSmartGroup object, so the groups are inserted and saved in the test
// store first. One test checks the hash from section key to position; the other compares the
// stored list before and after validation and counts the writes an observer sees.
const QString kKey = QStringLiteral("KMTodaySidebarViewSections");
const QString kSmart = QStringLiteral("KMTodayViewSectionTypeSmartFilter");
const QString kStandard = QStringLiteral("KMTodayViewSectionTypeStandard");

// Without a sequence the key is left out altogether, so an entry with no place of its own differs
// from one stored at position 0.
QVariantMap entry(const QString &id, const QString &type, std::optional<qint64> sequence = std::nullopt)
{
    QVariantMap m{{QStringLiteral("KMTodayViewSectionTypeKey"), type},
                  {QStringLiteral("KMTodayViewSectionIDKey"), id},
                  {QStringLiteral("KMTodayViewSectionEnabledKey"), true}};
    if (sequence)
        m.insert(QStringLiteral("KMTodayViewSectionItemSequence"), *sequence);
    return m;
}

class FocusPreferencesTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    }
    // The pointer returned does not own the object: the local reference ends with the function,
    // and callers rely on the context to keep the group.
    km::ostore::ManagedObject *group(const QString &title)
    {
        ObjectRef<> g = store()->managedObjectContext()->insert(QStringLiteral("KMSmartGroup"));
        g->setValue(u"title", title);
        g->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        return g.get();
    }
    static QString id(const km::ostore::ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o).stringValue(); }
    static QVariantList stored() { return KMDefaultKeys::sharedGroupDefaults()->arrayForKey(kKey); }
};

TEST_F(FocusPreferencesTest, PreferredSortOrder)
{
    auto *kept = group(QStringLiteral("Kept"));
    auto *fresh = group(QStringLiteral("Fresh"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The weather entry has a stored position of 1 and is still expected to be missing from the
    // order, so being stored is not enough. The plain string is no map at all and has to be passed
    // over without upsetting the entries around it.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(
        QVariantList{entry(QStringLiteral("KMTodayShowNotes"), kStandard, 0), entry(id(kept), kSmart, 3),
                     entry(QStringLiteral("KMTodayShowWeather"), kStandard, 1), QStringLiteral("junk")},
        kKey);
    const QHash<QString, qint64> order = FocusPreferencesViewController::PreferredSortOrderForKey(kKey);
    // Positions need not be unique: notes are stored at 0 and events keep their default index 0,
    // so neither pushes the other along. A group that is in the store but not in the setting is
    // still listed, with kUnsequenced as its position.
    struct Case {
        QString key;
        std::optional<qint64> sequence; // nullopt: not in the order
    } cases[] = {
        {QStringLiteral("KMTodayShowEvents"), 0},       // default index
        {QStringLiteral("KMTodayShowNotes"), 0},        // stored
        {QStringLiteral("KMTodayShowMeetings"), 9},     // default index
        {id(kept), 3},                                  // stored
        {id(fresh), FocusPreferencesViewController::kUnsequenced},
        {QStringLiteral("KMTodayShowWeather"), std::nullopt},
        {QStringLiteral("KMTodayShowAlarms"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Presence is checked apart from the value because QHash::value() gives 0 for a missing
        // key, and 0 is also a real position here.
        EXPECT_EQ(order.contains(c.key), c.sequence.has_value());
        if (c.sequence) {
            EXPECT_EQ(order.value(c.key), *c.sequence);
        }
    }
    // The two groups make up two of the twelve, which leaves ten other keys; a stray key from the
    // string entry would show up in this count.
    EXPECT_EQ(order.size(), 12);
    EXPECT_EQ(FocusPreferencesViewController::AllStandardSections().value(QStringLiteral("KMTodayShowMeetings")),
              QStringLiteral("Attendees"));
}

// Only a smart filter whose key parses and whose group the open store lacks is dropped; the
// setting is written only when something goes.
TEST_F(FocusPreferencesTest, ValidateIncludedSmartFilters)
{
    auto *present = group(QStringLiteral("Present"));
    auto *gone = group(QStringLiteral("Gone"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The identifier is taken as a string while the object still exists. The deletion is then
    // saved too, so the store no longer has the group when validation looks for it.
    const QString goneID = id(gone);
    store()->managedObjectContext()->deleteObject(gone);
    ASSERT_TRUE(store()->saveChanges().isNull());

    const QVariantMap standard = entry(QStringLiteral("KMTodayShowEvents"), kStandard, 0);
    const QVariantMap kept = entry(id(present), kSmart, 1);
    const QVariantMap unparsable = entry(QStringLiteral("not an identifier"), kSmart);
    const QVariantMap dropped = entry(goneID, kSmart, 2);
    // A standard entry naming the gone group is not a smart filter: it stays.
    const QVariantMap standardNamingGone = entry(goneID, kStandard);
    struct Case {
        const char *name;
        QVariantList before, after;
    } cases[] = {
        {"gone group dropped", {standard, dropped, kept, unparsable}, {standard, kept, unparsable}},
        {"nothing to drop", {standard, kept, unparsable, standardNamingGone}, {standard, kept, unparsable, standardNamingGone}},
        {"only the gone one", {dropped}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the observer is added, so that this write is not counted.
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(c.before, kKey);
        int writes = 0;
        const auto token = KMDefaultKeys::sharedGroupDefaults()->addObserver(
            kKey, [&](const QString &, const QVariant &, const QVariant &) { ++writes; });
        FocusPreferencesViewController::ValidateIncludedSmartFiltersForSyncKey(kKey);
        // The observer holds a reference to the loop's own counter, so it has to go before the
        // iteration ends.
        KMDefaultKeys::sharedGroupDefaults()->removeObserver(token);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(writes, c.before == c.after ? 0 : 1);
    }
}

} // namespace focus_preferences_view_controller_test
