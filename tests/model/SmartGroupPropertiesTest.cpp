// The task properties of smart-group rules and their value lists.
#include "ItemStoreTest.h"
#include "ModelTestSupport.h"

#include "model/KMSyncAccount.h"
#include "model/KMProject.h"
#include "model/PredicateBuilderProperty.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace km::model::test {
namespace {

// The helpers build titled objects and turn KMCalTask's property and value lists into plain
// strings, so that a whole list, order included, is checked by one comparison.
class SmartGroupPropertiesTest : public ItemStoreTest {
protected:
    ObjectRef<> titled(const QString &entity, const QString &title)
    {
        ObjectRef<> o = ctx()->insert(entity);
        o->setValue(u"title", title);
        return o;
    }
    // setToMany replaces the whole set, so the object ends up with this one account. The same
    // object is returned, which lets calls nest around titled().
    ObjectRef<> syncedBy(ObjectRef<> object, const QString &accountTitle)
    {
        ObjectRef<> a = account();
        a->setValue(u"title", accountTitle);
        object->setToMany(u"syncAccounts", {a});
        return object;
    }
    // Asks for the properties again on each call, so a test can call it after a save and see the
    // effect of the new objects.
    static QStringList fieldNames()
    {
        QStringList names;
        for (const PredicateBuilderProperty &p : KMCalTask::smartGroupProperties())
            names << p.fieldName;
        return names;
    }
    // "name=value" for numbers, "name" for objects, in the list's order.
    static QStringList entries(const QVariantMap &list)
    {
        QStringList out;
        // A QVariantMap iterates by key, so the result is sorted by name whatever order the values
        // were added in. The type test is exact: a value held as int would come out as a bare
        // name.
        for (auto it = list.begin(); it != list.end(); ++it)
            out << (it.value().metaType() == QMetaType::fromType<qlonglong>() ? it.key() + u'=' + it.value().toString()
                                                                               : it.key());
        return out;
    }
};

TEST_F(SmartGroupPropertiesTest, ChoicesWithoutValuesAreLeftOut)
{
    // All twelve names in the order they have to appear; the expected lists below are cut from
    // this one, so order is checked along with presence.
    const QStringList all{"actionInteger", "context",          "completedDate", "createdDate",
                          "endDateInternal", "percentComplete", "priorityInteger", "project",
                          "flaggedInteger", "startDateInternal", "typeInteger",  "title"};
    QStringList withoutBoth = all;
    withoutBoth.removeAll(QStringLiteral("context"));
    withoutBoth.removeAll(QStringLiteral("project"));
    EXPECT_EQ(fieldNames(), withoutBoth);

    ObjectRef<> done = titled(QStringLiteral("KMProject"), QStringLiteral("Done"));
    // A completion date is enough to keep the project from being offered, so "project" stays out
    // although the store has one.
    done->setValue(u"completedDate", date(kNow));
    titled(QStringLiteral("KMInternalProject"), KMProject::kInboxTitle);
    save();
    EXPECT_EQ(fieldNames(), withoutBoth) << "completed projects and the Inbox are no choice";

    titled(QStringLiteral("KMProject"), QStringLiteral("Trip"));
    save();
    QStringList withoutContexts = all;
    withoutContexts.removeAll(QStringLiteral("context"));
    // Twelve names less "context" leave 11: one open project brings its property back, while
    // contexts are still missing.
    EXPECT_EQ(fieldNames().size(), 11);
    EXPECT_EQ(fieldNames(), withoutContexts);

    titled(QStringLiteral("KMContext"), QStringLiteral("Calls"));
    save();
    EXPECT_EQ(fieldNames(), all);

    for (const PredicateBuilderProperty &p : KMCalTask::smartGroupProperties()) {
        SCOPED_TRACE(p.fieldName.toStdString());
        EXPECT_EQ(p.sortSelectListByValue, p.fieldName == QLatin1String("priorityInteger"));
        // Checks both directions: a choice must have values, and a property of another type must
        // have none.
        EXPECT_EQ(p.selectListValues.isEmpty(), p.type != PredicateBuilderProperty::ChoiceType);
        EXPECT_FALSE(p.displayName.isEmpty());
    }
}

TEST_F(SmartGroupPropertiesTest, ProjectsAndContextsOfOneTitleShowTheirAccount)
{
    ObjectRef<> work = syncedBy(titled(QStringLiteral("KMProject"), QStringLiteral("Trip")), QStringLiteral("Work"));
    ObjectRef<> home = syncedBy(titled(QStringLiteral("KMProject"), QStringLiteral("Trip")), QStringLiteral("Home"));
    // Garden is the only project of its title, so it keeps the bare title even though it has an
    // account.
    syncedBy(titled(QStringLiteral("KMProject"), QStringLiteral("Garden")), QStringLiteral("Home"));
    syncedBy(titled(QStringLiteral("KMContext"), QStringLiteral("Calls")), QStringLiteral("Work"));
    syncedBy(titled(QStringLiteral("KMContext"), QStringLiteral("Calls")), QStringLiteral("Home"));
    save();

    // The account part is the account's titleWithAccountName: "<short title>: <title>".
    const auto *workAccount = dynamic_cast<const KMSyncAccount *>(work->toMany(u"syncAccounts").first().get());
    ASSERT_NE(workAccount, nullptr);
    const QString p = workAccount->shortTitle() + QStringLiteral(": ");
    const QString tripHome = QStringLiteral("Trip (") + p + QStringLiteral("Home)");
    const QString tripWork = QStringLiteral("Trip (") + p + QStringLiteral("Work)");
    const QVariantMap projects = KMCalTask::_selectListValuesForProperty(QStringLiteral("project"));
    EXPECT_EQ(entries(projects), (QStringList{QStringLiteral("Garden"), tripHome, tripWork}));
    // The value is the object itself, so the longer names must lead back to the right one of the
    // two Trips.
    EXPECT_EQ(projects.value(tripWork).value<ObjectRef<>>().get(), work.get());
    EXPECT_EQ(projects.value(tripHome).value<ObjectRef<>>().get(), home.get());
    EXPECT_EQ(entries(KMCalTask::_selectListValuesForProperty(QStringLiteral("context"))),
              (QStringList{QStringLiteral("Calls (") + p + QStringLiteral("Home)"),
                           QStringLiteral("Calls (") + p + QStringLiteral("Work)")}));
}

TEST_F(SmartGroupPropertiesTest, FixedValueLists)
{
    // Set before the lists are read, so the size of 11 for the action list is checked under a
    // known mode.
    KMDefaultKeys::sharedGroupDefaults()->setValueForKey(0, QStringLiteral("KMTaskMode2"));
    // Expected entries follow the names, not the numbers: High=5 comes before Low=15, and None=0
    // only third.
    const struct {
        const char *property;
        QStringList entries;
    } cases[] = {
        {"priorityInteger", {"High=5", "Low=15", "None=0", "Normal=10", "Top=1"}},
        {"flaggedInteger", {"No=0", "Yes=1"}},
        {"isAllDay", {"No=0", "Yes=1"}},
        {"typeInteger", {"Checklist=1", "Task=0"}},
        {"title", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entries(KMCalTask::_selectListValuesForProperty(QString::fromLatin1(c.property))), c.entries)
            << c.property;
    EXPECT_EQ(KMCalTask::_selectListValuesForProperty(QStringLiteral("actionInteger")).size(), 11);

    // Sorted by value, the priorities read None, Top, High, Normal, Low.
    QList<std::pair<qlonglong, QString>> byValue;
    const QVariantMap priorities = KMCalTask::_selectListValuesForProperty(QStringLiteral("priorityInteger"));
    for (auto it = priorities.begin(); it != priorities.end(); ++it)
        byValue.append({it.value().toLongLong(), it.key()});
    // Pairs compare by number first, so 0, 1, 5, 10, 15 put None ahead of High, unlike the map's
    // own order.
    std::sort(byValue.begin(), byValue.end());
    QStringList names;
    for (const auto &[value, name] : byValue)
        names << name;
    EXPECT_EQ(names, (QStringList{"None", "Top", "High", "Normal", "Low"}));
}

} // namespace
} // namespace km::model::test
