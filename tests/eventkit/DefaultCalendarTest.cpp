// The default event calendar a fresh container ends with once the bridge has started: the
// program's own calendar without folders, else the first writable folder; never the built-in
// travel calendar nor a read-only folder.
#include "eventkit/EventKitFixture.h"

#include "model/KMCalCalendar.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

using namespace Qt::StringLiterals;
using Defaults = KMCalCalendarStoreDefaultCalendars;

struct FreshCase {
    const char *name;
    QStringList writableFolders; // titles, under the local tree
    QStringList subscribedFolders; // titles, under a subscribed (read-only) tree
    QString expected;
};

void PrintTo(const FreshCase &c, std::ostream *os) { *os << c.name; }

class DefaultCalendarTest : public EventKitFixture, public ::testing::WithParamInterface<FreshCase> {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        steps.initialDataSteps << &Defaults::createInitialData;
    }
    void SetUp() override
    {
        if (!GetParam().subscribedFolders.isEmpty())
            useSecondSource(4);
        EventKitFixture::SetUp();
    }
    QString defaultTitle()
    {
        const auto *calendar = dynamic_cast<KMCalCalendar *>(Defaults::defaultEventCalendar(store()));
        return calendar ? calendar->title() : QString();
    }
};

TEST_P(DefaultCalendarTest, aFreshContainerDefaultsToACalendarThatTakesNewEvents)
{
    const FreshCase &c = GetParam();
    for (const QString &title : c.writableFolders)
        makeFolder(title.toLower(), title);
    for (const QString &title : c.subscribedFolders)
        makeFolder(title.toLower(), title, {}, secondRoot());
    startController();
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    // The start-up validations are delivered on the main queue.
    ASSERT_TRUE(pumpUntil([] {
        return !KMDefaultKeys::sharedGroupDefaults()->URLForKey(Defaults::kDefaultCalendarKey).isEmpty();
    }));
    pumpFor(0.5);
    EXPECT_EQ(defaultTitle(), c.expected);
    km::ostore::ManagedObject *chosen = Defaults::defaultEventCalendar(store());
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(Defaults::isEditableDefault(store(), chosen));
    EXPECT_NE(chosen, KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store()));
}

INSTANTIATE_TEST_SUITE_P(
    Fresh, DefaultCalendarTest,
    ::testing::Values(FreshCase{"noFolders", {}, {}, u"My Calendar"_s},
                      FreshCase{"oneFolder", {u"Personal"_s}, {}, u"Personal"_s},
                      FreshCase{"twoFoldersTheFirstByTitle", {u"Work"_s, u"Personal"_s}, {}, u"Personal"_s},
                      FreshCase{"aReadOnlyFolderOnly", {}, {u"Holidays"_s}, u"My Calendar"_s},
                      FreshCase{"aReadOnlyFolderFirstByTitle", {u"Work"_s}, {u"Alerts"_s}, u"Work"_s}),
    [](const ::testing::TestParamInfo<FreshCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace km::eventkit::test
