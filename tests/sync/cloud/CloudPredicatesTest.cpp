// Smart-group predicates as cloud JSON and back, and the smart-group record, on a store with a
// cloud account.
#include "CloudTestSupport.h"

#include "model/KMSmartGroup.h"
#include "model/KMSyncAccount.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreObjectResolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::test;
using km::ostore::ManagedObject;
using km::pred::Expression;
using km::pred::Op;
using km::pred::Predicate;
using T = KMOnlineObjectTransformer;

namespace {

// Translates smart-group predicates from cloud JSON to stored form and back, then does the same
// for the record that carries one. Each test gets a full-sync operation that is built but not run:
// it supplies the account, the mapping between UIDs and local objects, and the transformer. Test
// bodies run inside inStore, where insert registers objects under a UID, so that JSON naming "PRJ"
// can be resolved to a local object and written out as "PRJ" again. The JSON is put together with
// comparison and compound and goes in through read.
class CloudPredicatesTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        op = std::dynamic_pointer_cast<SyncOperationKMOnline>(SyncOperation::createSyncOperationWithAccountDelegateOperationType(
            accountOnMain(), {}, SyncOperation::kFullTwoWay));
        // A fatal failure in SetUp keeps the test body from running, so the helpers use the
        // operation without checking it for null.
        ASSERT_TRUE(op);
    }
    void TearDown() override
    {
        // Released before the base fixture takes down the account and store the operation was
        // built on.
        op.reset();
        CloudTest::TearDown();
    }
    // Runs the body with the store and the account as that store sees it, and returns when it is
    // done, so bodies may capture locals by reference. The flag guards against a block that was
    // never run, which would otherwise pass with nothing checked. An ASSERT inside a body leaves
    // only that body.
    void inStore(const std::function<void(KMCalCalendarStore *, KMSyncAccount *)> &body)
    {
        bool ran = false;
        op->performBlockAndWait([&](KMCalCalendarStore *s) {
            ran = true;
            body(s, op->syncAccountWithStore(s));
        });
        ASSERT_TRUE(ran);
    }
    // With no UID given, the object stays unknown to the account, which is how the tests get
    // something that cannot be named in cloud JSON. Nothing is saved here, so the object's ID is
    // temporary until a save.
    ManagedObject *insert(KMCalCalendarStore *s, const QString &entity, const QString &uid = {})
    {
        ManagedObject *o = KMCalCalendarStoreLookups::insertNewObjectOfType(s, entity);
        if (!uid.isEmpty())
            op->setUIDForObjectStore(uid, o, s);
        return o;
    }
    // The right side is any JSON value because "between" and "in" take an array where the other
    // operators take text. The outer key is what marks the object as a comparison and not a
    // compound.
    static QJsonObject comparison(const char *left, const QJsonValue &op, const QJsonValue &right)
    {
        return {{"comparisonPredicate", QJsonObject{{"leftExpr", left}, {"operator", op}, {"rightExpr", right}}}};
    }
    static QJsonObject compound(const char *type, const QJsonArray &subs)
    {
        return {{"compoundPredicate", QJsonObject{{"type", type}, {"subPredicates", subs}}}};
    }
    // A null predicate is passed as the last argument, and the tests read a null result as a
    // refusal of the JSON.
    Predicate read(const QJsonValue &json, KMCalCalendarStore *s)
    {
        return T::jsonToPredicate(json, op.get(), s, Predicate());
    }
    std::shared_ptr<SyncOperationKMOnline> op;
};

TEST_F(CloudPredicatesTest, ReadingBuildsTreesOfKnownKeyPaths)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *) {
        ManagedObject *home = insert(s, u"KMTag"_qs, u"TAG-HOME"_qs);
        ManagedObject *work = insert(s, u"KMTag"_qs, u"TAG-WORK"_qs);
        insert(s, u"KMProject"_qs, u"PRJ"_qs); // temporary until the reader saves the store
        const QJsonObject dueEmpty = comparison("dueDate", "==", "");
        struct Case {
            const char *name;
            QJsonObject json;
            QString expected; // format() of the result; "" for none
        };
        // Cloud names turn into internal key paths, such as "startDate" into startDateInternal,
        // and the text "2" becomes the number 2 for priorityInteger. The rows also separate two
        // outcomes for bad input: an unknown project still gives a comparison, with nil, while an
        // unknown key path, a bad date token or a refused pattern gives no predicate. An internal
        // name such as endDateInternal is not accepted from the cloud.
        const QList<Case> cases = {
            {"between relative days", comparison("startDate", "between", QJsonArray{"{{-7day}}", "{{+2wek}}"}),
             u"startDateInternal BETWEEN {\"{{-7day}}\", \"{{+2wek}}\"}"_qs},
            {"one bad token", comparison("startDate", "between", QJsonArray{"{{-7day}}", "{{+2week}}"}), {}},
            {"no due date", dueEmpty, u"endDateInternal == nil"_qs},
            {"no created date", comparison("createdDate", "==", ""), {}},
            {"unknown project", comparison("project", "==", "NOPE"), u"project == nil"_qs},
            {"priority has no options", comparison("priority", ">=", "2"), u"priorityInteger >= 2"_qs},
            {"title case-insensitive", comparison("title", "[=\u2026=]", "Call"), u"title CONTAINS[c] \"Call\""_qs},
            {"unknown key path", comparison("endDateInternal", "==", ""), {}},
            {"unregistered custom comparison", comparison("title", "isCloseTo:", "x"), {}},
            {"NOT takes the first", compound("not", {comparison("flagged", "==", "1"), comparison("type", "==", "2")}),
             u"NOT flaggedInteger == 1"_qs},
            {"unreadable subpredicates dropped",
             compound("OR", {comparison("flagged", "==", "1"), comparison("nothing", "==", "1")}),
             u"flaggedInteger == 1"_qs},
            {"matches pattern that does not compile", comparison("title", "matches", "(a"), {}},
            {"matches pattern over the limit", comparison("title", "matches", QString(257, u'a')), {}},
            {"not an object", {}, {}},
        };
        for (const Case &c : cases) {
            const Predicate p = read(c.json, s);
            const QString got = p.isNull() ? QString() : p.format();
            // A compound of one reads as the compound; compare its only member.
            const QString one = p.isCompound() && p.subpredicates().size() == 1 && p.compoundType() != Predicate::CompoundType::Not
                                    ? p.subpredicates().first().format()
                                    : got;
            // A NOT is compared whole although it too has one member. Unwrapping it would lose the
            // negation and make "NOT flaggedInteger == 1" look like "flaggedInteger == 1".
            EXPECT_EQ(one, c.expected) << c.name;
        }
        // Tags by UID, the unknown one skipped; the project saved first to give a lasting URI.
        const Predicate tags = read(comparison("tags", "in", QJsonArray{"TAG-HOME", "TAG-GONE", "TAG-WORK"}), s);
        ASSERT_TRUE(tags.isComparison());
        // The result follows the order of the JSON array, and the unknown UID between the two
        // leaves no gap or null entry.
        EXPECT_EQ(tags.right().constantValue().toList(),
                  (QVariantList{home->objectID().uriRepresentation(), work->objectID().uriRepresentation()}));
        const Predicate project = read(comparison("project", "==", "PRJ"), s);
        ASSERT_TRUE(project.isComparison());
        const QUrl uri = project.right().constantValue().toUrl();
        // A temporary ID is replaced when the object is saved, so a predicate holding its URI
        // would stop pointing at the project. The project was inserted above without a save, which
        // makes this show that reading did the saving.
        EXPECT_FALSE(KMCalCalendarStore::managedObjectIDForURIRepresentation(uri).isTemporary()) << uri.toString().toStdString();
    });
}

TEST_F(CloudPredicatesTest, LimitsMakeTheWholeValueUnreadable)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *) {
        // The depth includes the comparison at the centre: nested(1) is the bare comparison and
        // nested(32) wraps it in 31 compounds. 32 levels are read and 33 are refused.
        const auto nested = [](int depth) {
            QJsonObject json = comparison("flagged", "==", "1");
            for (int i = 1; i < depth; ++i)
                json = compound("AND", {json});
            return json;
        };
        EXPECT_FALSE(read(nested(32), s).isNull());
        EXPECT_TRUE(read(nested(33), s).isNull());
        QJsonArray wide;
        for (int i = 0; i < T::kMaximumSubpredicates; ++i)
            wide.append(comparison("priority", "==", QString::number(i)));
        // The limit is exclusive. The array holds exactly kMaximumSubpredicates entries and is
        // already refused; with one fewer it is read.
        EXPECT_TRUE(read(compound("OR", wide), s).isNull());
        wide.removeLast();
        EXPECT_FALSE(read(compound("OR", wide), s).isNull());
        // A bad pattern anywhere refuses the whole tree, not just its comparison.
        EXPECT_TRUE(read(compound("OR", {comparison("flagged", "==", "1"), comparison("title", "matches", "[")}), s).isNull());
    });
}

TEST_F(CloudPredicatesTest, WritingAndReadingGiveTheSameTree)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        ManagedObject *project = insert(s, u"KMProject"_qs, u"PRJ"_qs);
        ManagedObject *tag = insert(s, u"KMTag"_qs, u"TAG"_qs);
        ManagedObject *unsynced = insert(s, u"KMProject"_qs);
        // Saved before any URI is taken, since the trees below would otherwise hold temporary IDs.
        // The project without a UID is saved too, so the missing UID is the one thing that sets it
        // apart.
        ASSERT_FALSE(s->saveChanges());
        // If format() left the quotes unescaped, the text would parse as title == "" OR
        // TRUEPREDICATE OR title == "", which matches every object.
        const QString hostile = u"\" OR TRUEPREDICATE OR title == \""_qs;
        // The first tree covers text and the case-insensitive option. The second covers the kinds
        // of value that need translating: date tokens in an aggregate, a single object URI under a
        // NOT, and a list of URIs.
        const QList<Predicate> trees = {
            Predicate::comparison(Expression::keyPath(u"title"_qs), Op::Equal, Expression::constant(hostile),
                                  km::pred::Modifier::Direct, km::pred::CaseInsensitive),
            Predicate::andOf({Predicate::comparison(Expression::keyPath(u"endDateInternal"_qs), Op::Between,
                                                    Expression::aggregate({Expression::constant(u"{{-7day}}"_qs),
                                                                           Expression::constant(u"{{+2wek}}"_qs)})),
                              Predicate::notOf(Predicate::comparison(
                                  Expression::keyPath(u"project"_qs), Op::Equal,
                                  Expression::constant(project->objectID().uriRepresentation()))),
                              Predicate::comparison(Expression::keyPath(u"tags"_qs), Op::In,
                                                    Expression::constant(QVariantList{tag->objectID().uriRepresentation()}))}),
        };
        for (const Predicate &tree : trees) {
            // The stored form is format() text: the hostile title stays one constant.
            const Predicate stored = Predicate::parse(tree.format());
            ASSERT_EQ(stored, tree) << tree.format().toStdString();
            // An empty optional means the tree could not be written, which is different from an
            // empty JSON object.
            const std::optional<QJsonObject> json = T::predicateToJson(stored, u"Task"_qs, a, s);
            ASSERT_TRUE(json) << tree.format().toStdString();
            // Compared with the original tree and not with the JSON, so anything lost on the way
            // out shows up here. The URIs have to become UIDs and then the same URIs again.
            EXPECT_EQ(read(*json, s), tree) << QJsonDocument(*json).toJson().toStdString();
        }
        // A project without a UID for the account cannot be written.
        EXPECT_FALSE(T::predicateToJson(Predicate::comparison(Expression::keyPath(u"project"_qs), Op::Equal,
                                                               Expression::constant(unsynced->objectID().uriRepresentation())),
                                        u"Task"_qs, a, s));
        // The operator is accepted with three full stops as well as with the single ellipsis
        // character used in the first test. The given default, 4, comes back for a null value but
        // not for unknown text, which gives 11.
        EXPECT_EQ(T::jsonToComparisonOperatorWithDefault(QJsonValue(u"[=...=]"_qs), 4), int(Op::Contains));
        EXPECT_EQ(T::jsonToComparisonOperatorWithDefault(QJsonValue(), 4), 4);
        EXPECT_EQ(T::jsonToComparisonOperatorWithDefault(QJsonValue(u"weird"_qs), 4), 11);
    });
}

TEST_F(CloudPredicatesTest, SmartGroupRecordsBothWays)
{
    inStore([&](KMCalCalendarStore *s, KMSyncAccount *a) {
        // Passes a record through the incoming transformer as a sync would. The result is null
        // when no group comes out of it, and a record with a known UID works on the existing
        // group.
        auto in = [&](const QJsonObject &record) {
            return dynamic_cast<KMSmartGroup *>(op->transformer()->transformIncomingObjectToTypeWithAttributeUpdaterIgnoringUIDsUsingStore(
                record, u"KMSmartGroup"_qs, op->transformer()->smartGroupAttributeUpdateBlock(), {}, s));
        };
        ManagedObject *project = insert(s, u"KMProject"_qs, u"PRJ"_qs);
        ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalCalendar"_qs);
        // Tasks 0 and 2 belong to the project and task 1 does not, so the fetch below must find
        // two. A predicate that had been dropped would let all three through.
        for (int i = 0; i < 3; ++i) {
            ManagedObject *task = KMCalCalendarStoreLookups::insertNewObjectOfType(s, u"KMCalTask"_qs);
            task->setValue(u"title"_qs, QStringLiteral("task %1").arg(i));
            task->setToOne(u"calendar", calendar);
            if (i != 1)
                task->setToOne(u"project", project);
        }
        ASSERT_FALSE(s->saveChanges());
        const QJsonObject predicate = comparison("project", "==", "PRJ");
        KMSmartGroup *group = in({{"uid", "SG-1"}, {"title", "Project"}, {"entityName", "Task"}, {"predicate", predicate},
                                  {"icon", ""}});
        ASSERT_TRUE(group);
        // The cloud's "Task" is stored as the model's "KMCalTask", and the outgoing record turns
        // it back into "Task".
        EXPECT_EQ(group->groupEntityName(), u"KMCalTask"_qs);
        EXPECT_FALSE(group->value(u"icon").isValid() && !group->value(u"icon").isNull());
        ASSERT_FALSE(s->saveChanges());
        // Runs the predicate that was read against real tasks, which shows that the project UID
        // was resolved to this very object and not merely to something that formats correctly.
        const std::optional<KMFetchRequest> request = group->fetchRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(KMCalCalendarStoreFetching::objectsForFetchRequest(s, &*request).size(), 2);

        const QJsonObject written = op->transformer()->transformOutgoingSmartGroup()(group, a, s);
        EXPECT_EQ(written.value(u"entityName").toString(), u"Task"_qs);
        // The record must carry the same JSON that came in, so the local object has been turned
        // back into its UID.
        EXPECT_EQ(written.value(u"predicate").toObject(), predicate);

        // An unreadable predicate leaves the group as it was and makes no new one.
        in({{"uid", "SG-1"}, {"title", "Changed"}, {"predicate", comparison("title", "matches", "(")}});
        // The new title was readable, yet it must not be applied: a refused predicate rejects the
        // record as a whole, not field by field.
        EXPECT_EQ(group->title(), u"Project"_qs);
        // This record has no predicate at all, which counts as unreadable too.
        EXPECT_FALSE(in({{"uid", "SG-2"}, {"title", "New"}}));
        // The null result alone would not show whether an object had been inserted and left in the
        // store, so the UID is looked up as well.
        EXPECT_FALSE(KMOnlineObjectTransformer::universallySyncedObjectForUIDOfTypeUsingStore(u"SG-2"_qs, u"KMSmartGroup"_qs, s));

        // Another entity name keeps the model default.
        KMSmartGroup *other = in({{"uid", "SG-3"}, {"entityName", "Event"}, {"predicate", predicate}});
        ASSERT_TRUE(other);
        // The expected value is taken from the entity's model, so changing the default there does
        // not break this check.
        EXPECT_EQ(other->groupEntityName(),
                  T::defaultValueForAttributeWithInfo(u"groupEntityName"_qs, other->entity()).toString());

        // A predicate naming a project the account does not know is left out; the group is still sent.
        ManagedObject *unsynced = insert(s, u"KMProject"_qs);
        ASSERT_FALSE(s->saveChanges());
        // Built with a URI and then passed through the resolver, because the group is given the
        // form that holds the object itself. Writing it out must then look for the project's UID
        // and find none.
        group->setPredicate(PredicateByReplacingURIWithManagedObjectForPredicateUsingStore(
            Predicate::comparison(Expression::keyPath(u"project"_qs), Op::Equal,
                                  Expression::constant(unsynced->objectID().uriRepresentation())),
            KMCalCalendarStoreObjectResolver(s)));
        // Only the predicate is left out. The UID must still be there, as it is what ties the
        // record to the group on the service.
        const QJsonObject withoutPredicate = op->transformer()->transformOutgoingSmartGroup()(group, a, s);
        EXPECT_EQ(withoutPredicate.value(u"uid").toString(), u"SG-1"_qs);
        EXPECT_FALSE(withoutPredicate.contains(u"predicate"));
    });
}

} // namespace
