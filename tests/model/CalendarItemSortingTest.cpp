// Mixed lists of events, tasks, notes and other objects ordered by kind, fuzzed.
#include "ItemStoreTest.h"
#include "ModelTestSupport.h"

#include "model/KMCalCalendarItemSorting.h"

#include <random>

namespace km::model::test {
namespace {

// The declaration order is the expected sort order, since the tests compare these values with
// less-than; moving an enumerator changes what they demand.
enum Rank { Foreign, Event, Task, Note };

// Works out the expected group independently of the comparison under test. An object that is
// neither event, task nor note ends up as Foreign, the lowest rank.
Rank rankOf(const ManagedObject *o)
{
    if (o->isKindOfEntity(u"KMCalEvent"))
        return Event;
    if (o->isKindOfEntity(u"KMCalTask"))
        return Task;
    return o->isKindOfEntity(u"KMCalNote") ? Note : Foreign;
}

class CalendarItemSortingTest : public ItemStoreTest {
protected:
    // Items of every kind with values drawn from small sets, so that ties occur.
    ObjectList pool(std::mt19937 &random, int count)
    {
        const QString titles[] = {QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("\u00E9t\u00E9")};
        // Gives a number from 0 to n - 1, so n must be positive. Plain modulo on the generator's
        // output gives the same draws everywhere, which the standard distributions do not promise.
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        ObjectRef<> cal = calendar();
        ObjectList items;
        for (int i = 0; i < count; ++i) {
            const QString title = titles[pick(3)];
            switch (pick(5)) {
            case 0: {
                // Only three start times, one hour apart, and three titles are possible, so events
                // that agree in several fields turn up often.
                ObjectRef<KMCalEvent> e = event(kNow + 3600 * pick(3), cal.get());
                e->setTitle(title);
                e->setIsAllDay(pick(2));
                items << e;
                break;
            }
            case 1: {
                ObjectRef<KMCalTask> t = task(kNow + 86400 * pick(2));
                t->setTitle(title);
                // About a third of the tasks lose their due date, which mixes dated and undated
                // tasks in the comparisons.
                if (pick(3) == 0)
                    t->setDueDate(std::nullopt);
                t->setPriority(QList<qint64>{0, 1, 5, 10, 15}[pick(5)]);
                // The qualified name selects ManagedObject's own setValue, not one that KMCalTask
                // may declare itself.
                if (pick(4) == 0)
                    t->ManagedObject::setValue(u"completedDate", date(kNow));
                items << t;
                break;
            }
            case 2: {
                ObjectRef<> p = ctx()->insert(QStringLiteral("KMProject"));
                p->setValue(u"title", title);
                items << p;
                break;
            }
            case 3: {
                ObjectRef<> n = note();
                n->setValue(u"title", title);
                // About half of the notes are pinned, on one of two days; the others have no date
                // to compare by.
                if (pick(2))
                    n->setValue(u"dateToPinOnCalendar", date(kNow + 86400 * pick(2)));
                items << n;
                break;
            }
            default:
                // Tags and contexts are there to test objects outside the three calendar kinds.
                items << ctx()->insert(pick(2) ? QStringLiteral("KMTag") : QStringLiteral("KMContext"));
            }
        }
        return items;
    }
};

TEST_F(CalendarItemSortingTest, FuzzedMixedListsSortByKindInAStrictWeakOrder)
{
    // The fixed seed makes a failure repeatable. The same generator fills the pool and later
    // drives the shuffles, so an extra draw anywhere changes everything after it.
    std::mt19937 random(20260511);
    // The triple loop below grows with the cube of this count: 36 items already mean 46656
    // combinations.
    const ObjectList items = pool(random, 36);
    save();
    const auto cmp = [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return compareCalendarItemsByKind(a.get(), b.get(), KMTaskOrderTag::None);
    };
    for (const auto &a : items) {
        EXPECT_EQ(cmp(a, a), 0);
        for (const auto &b : items) {
            const int ab = cmp(a, b);
            // Swapping the arguments must flip the sign exactly, so a pair that ties one way has
            // to tie the other way too.
            ASSERT_EQ(ab, -cmp(b, a));
            if (rankOf(a.get()) != rankOf(b.get())) {
                ASSERT_EQ(ab, rankOf(a.get()) < rankOf(b.get()) ? -1 : 1);
            }
            // Both "less than" and "equal" must carry over from a to b to c. Sorting algorithms
            // rely on this, and an order that breaks it can give results that depend on the
            // input's arrangement.
            for (const auto &c : items) {
                const int bc = cmp(b, c), ac = cmp(a, c);
                if (ab < 0 && bc < 0) {
                    ASSERT_LT(ac, 0);
                }
                if (ab == 0 && bc == 0) {
                    ASSERT_EQ(ac, 0);
                }
            }
        }
    }

    for (int round = 0; round < 50; ++round) {
        // Takes a prefix of 1 to 36 items, never an empty list.
        ObjectList list = items.mid(0, 1 + int(random() % unsigned(items.size())));
        std::shuffle(list.begin(), list.end(), random);
        ObjectList sorted = list;
        sortTasks(sorted, &compareCalendarItemsByKind, KMTaskOrderTag::None);
        // Both ID lists are sorted by ID before they are compared, which ignores the order and
        // shows that sorting neither lost nor repeated an object.
        QList<km::ostore::ObjectID> before, after;
        for (const auto &o : list)
            before << o->objectID();
        for (const auto &o : sorted)
            after << o->objectID();
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        ASSERT_EQ(before, after);
        // Checking neighbours is enough, because the comparison was shown above to be transitive
        // over these same items.
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            ASSERT_LE(rankOf(sorted[i - 1].get()), rankOf(sorted[i].get()));
            ASSERT_LE(cmp(sorted[i - 1], sorted[i]), 0);
        }
    }
}

TEST_F(CalendarItemSortingTest, ObjectsOfOtherKindsAreEqualAndComeFirst)
{
    ObjectRef<> tag = ctx()->insert(QStringLiteral("KMTag"));
    ObjectRef<> context = ctx()->insert(QStringLiteral("KMContext"));
    ObjectRef<KMCalEvent> e = event(kNow);
    // Two different entities outside the three kinds tie in both directions, so neither the entity
    // name nor the order of insertion decides between them.
    EXPECT_EQ(compareCalendarItemsByKind(tag.get(), context.get(), KMTaskOrderTag::None), 0);
    EXPECT_EQ(compareCalendarItemsByKind(context.get(), tag.get(), KMTaskOrderTag::None), 0);
    EXPECT_EQ(compareCalendarItemsByKind(tag.get(), e.get(), KMTaskOrderTag::None), -1);
    EXPECT_EQ(compareCalendarItemsByKind(e.get(), tag.get(), KMTaskOrderTag::None), 1);
}

TEST_F(CalendarItemSortingTest, TitlesCompareIgnoringCaseAndDiacritics)
{
    // "a" against "B" is the telling case: by character code 'B' (66) comes before 'a' (97), so
    // the expected -1 needs a comparison that ignores case.
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {{"apple", "Apple", 0}, {"\u00C9clair", "eclair", 0}, {"a", "B", -1}, {"b", "A", 1}, {"", "a", -1}};
    for (const auto &c : cases) {
        ObjectRef<> x = note(), y = note();
        // The accented literal is UTF-8; reading it as Latin-1 would turn the one letter into two
        // and the comparison with "eclair" would fail.
        x->setValue(u"title", QString::fromUtf8(c.a));
        y->setValue(u"title", QString::fromUtf8(c.b));
        EXPECT_EQ(compareItemsByTitle(x.get(), y.get()), c.expected) << c.a << " vs " << c.b;
    }
}

} // namespace
} // namespace km::model::test
