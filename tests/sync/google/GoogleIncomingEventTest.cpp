// Incoming events: the JSON value functions of the private properties and the description's icon
// line, tags line and metadata block.
#include "model/KMCalEvent.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using km::google::GoogleCalendarObjectTransformer;
using T = GoogleCalendarObjectTransformer;

namespace {

// Feeds incoming values and descriptions straight to the transformer, without a sync. The value
// functions are checked on a mixed JSON array for the point where a value is converted and where
// the caller's default is used. The description tests then follow one event through
// applyIncomingDescription(), which takes icon and tags out of the text, stores the rest as notes
// and reports what it found; a second call on the same event shows how values already set affect
// it.
TEST(GoogleIncomingEventValues, JsonValuesFallBackByType)
{
    // The checks below go by index: 0 is null, 1 the empty string, 4 to 7 are a number, a
    // fraction, a boolean and an array, and 8 is a number too large for 32 bits.
    const QJsonArray values = QJsonDocument::fromJson(R"([null, "", "12.5x", "abc", 7, 2.5, true, [], "99999999999"])").array();
    EXPECT_TRUE(T::isJsonNull(values[0]));
    EXPECT_FALSE(T::isJsonNull(values[1]));
    const std::optional<QString> d = QStringLiteral("d");
    EXPECT_EQ(T::jsonToString(values[0], d), d);
    EXPECT_EQ(T::jsonToString(values[1], d), d);
    EXPECT_EQ(T::jsonToString(values[3], d), u"abc");
    EXPECT_EQ(T::jsonToString(values[4], d), u"7");
    EXPECT_EQ(T::jsonToString(values[5], std::nullopt), u"2.5");
    EXPECT_EQ(T::jsonToString(values[6], std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToDouble(values[0], 4.0), 4.0);
    // Text is read as far as it is a number, so "12.5x" gives 12.5. Text without a leading number
    // gives 0 and not the default, as "abc" shows next.
    EXPECT_EQ(T::jsonToDouble(values[2], 4.0), 12.5);
    EXPECT_EQ(T::jsonToDouble(values[3], 4.0), 0.0);
    EXPECT_EQ(T::jsonToDouble(values[5], std::nullopt), 2.5);
    EXPECT_EQ(T::jsonToDouble(values[7], std::nullopt), std::nullopt);
    EXPECT_EQ(T::jsonToFloat(values[2], std::nullopt), 12.5f);
    // The fraction is cut off: "12.5x" becomes 12.5 and then 12.
    EXPECT_EQ(T::jsonToInteger(values[2], 1), 12);
    EXPECT_EQ(T::jsonToInteger(values[4], 1), 7);
    EXPECT_EQ(T::jsonToInteger(values[6], 1), 1);
    // 99999999999 is held at the largest 32-bit value, 2147483647, and does not wrap around.
    EXPECT_EQ(T::jsonToInteger(values[8], 1), INT32_MAX);
}

class GoogleIncomingDescriptionTest : public km::test::StoreTest {
protected:
    KMCalEvent *newEvent()
    {
        // The list keeps a reference to the event, so the plain pointer handed out stays valid for
        // the whole test.
        events.append(store()->managedObjectContext()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent")));
        return events.last().get();
    }
    GoogleCalendarObjectTransformer transformer;
    QList<km::ostore::ObjectRef<KMCalEvent>> events;
};

TEST_F(GoogleIncomingDescriptionTest, IconAndTagsLinesLeaveTheNotes)
{
    KMCalEvent *event = newEvent();
    const auto result = transformer.applyIncomingDescription(
        event, QStringLiteral("Bring slides\ntags: Work,Home\nicon: \u2605"), store());
    EXPECT_TRUE(result.gaveIcon);
    EXPECT_TRUE(result.gaveTags);
    // The tags and icon lines are taken out whole, while the line break after the text that stays
    // is kept.
    EXPECT_EQ(event->notes(), u"Bring slides\n");
    EXPECT_EQ(event->icon(), u"\u2605");
    QStringList titles;
    for (const auto &tag : event->tags())
        titles.append(tag->value(u"title").toString());
    // Sorted because the order of an event's tags is not what is tested.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));

    // An empty description changes nothing.
    EXPECT_FALSE(transformer.applyIncomingDescription(event, QString(), store()).gaveIcon);
    EXPECT_EQ(event->notes(), u"Bring slides\n");
}

TEST_F(GoogleIncomingDescriptionTest, MetaDataBlockFillsWhatTheLinesDidNotGive)
{
    const QString marker = QStringLiteral("\u2013\u2013TavrosaMetaData\u2013\u2013\n");
    KMCalEvent *event = newEvent();
    const auto result = transformer.applyIncomingDescription(
        event, QStringLiteral("Agenda\n") + marker + QStringLiteral(R"({\"D\":\"x\",\"B\":\"Home\"})"), store());
    EXPECT_TRUE(result.gaveIcon);
    EXPECT_TRUE(result.gaveTags);
    EXPECT_EQ(event->notes(), u"Agenda\n");
    EXPECT_EQ(event->icon(), u"x");
    EXPECT_EQ(KMTag::tagsAsString(event->tags()), u"Home");

    // Tags and an icon already on the item: the block is not read.
    const auto again = transformer.applyIncomingDescription(
        event, QStringLiteral("New\n") + marker + QStringLiteral(R"({"D":"y","B":"Work"})"), store());
    EXPECT_FALSE(again.gaveIcon);
    // The notes are replaced and the block is cut off even when its values are not used.
    EXPECT_EQ(event->notes(), u"New\n");
    EXPECT_EQ(event->icon(), u"x");
    EXPECT_EQ(KMTag::tagsAsString(event->tags()), u"Home");
}

} // namespace
