/*
 * Checks the search field's placeholder, which KMSearchHelper words from an options map in the
 * shared settings. The test reads it with nothing registered, then with the registered defaults,
 * then after writing one map after another under the same key.
 */
#include "filters/KMSearchHelper.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

class SearchHelperTest : public km::test::ContainerTest {};

TEST_F(SearchHelperTest, PlaceholderNamesTheKindsSearched)
{
    auto *settings = KMDefaultKeys::sharedGroupDefaults();
    const QString key = QStringLiteral("KMSearchViewOptions");
    EXPECT_EQ(KMSearchHelper::SearchFieldPlaceholder(), QString()); // no setting at all
    settings->registerDefaults(KMDefaultKeys::defaultDictionary());
    EXPECT_EQ(KMSearchHelper::SearchFieldPlaceholder(), QStringLiteral("Events and Tasks"));

    // Only a real true counts: "YES" and 1 are passed over, so that map gives just "Notes".
    // CompletedTasks and Comments add no word of their own.
    const struct {
        QVariantMap options;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{{"Notes", true}}, "Notes"},
        {{{"Events", true}, {"Tasks", true}, {"Notes", true}, {"Contacts", true}}, "Events, Tasks, Notes and Contacts"},
        {{{"Tasks", true}, {"Contacts", true}, {"CompletedTasks", true}, {"Comments", true}}, "Tasks and Contacts"},
        {{{"Events", QStringLiteral("YES")}, {"Tasks", 1}, {"Notes", true}}, "Notes"},
        {{{"Events", false}, {"Notes", true}, {"Contacts", true}}, "Notes and Contacts"},
    };
    for (const auto &c : cases) {
        settings->setObjectForKey(c.options, key);
        EXPECT_EQ(KMSearchHelper::SearchFieldPlaceholder(), QString::fromLatin1(c.text)) << c.text;
    }
}

} // namespace
