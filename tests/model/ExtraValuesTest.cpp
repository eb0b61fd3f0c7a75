/*
 * Exercises the extra key/value dictionaries that calendars and events keep in a shared cache, and
 * the colours, icons, statuses and end dates worked out from them or from the system's values. A
 * small fake item supplies an external identifier, which is the cache key for its dictionary; the
 * calendar and event logic objects are built on that item. Tests either place a dictionary in the
 * cache directly or write through the logic, then read it back. The cache, the documents directory
 * and the registered bridge outlive a single test, so the fixture resets them before and after
 * each one.
 */
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalCalendarBusinessLogic.h"
#include "model/KMCalEventBusinessLogic.h"
#include "store/KMCache.h"
#include "support/FakeEventKitBridge.h"
#include "support/TestContainer.h"

#include <thread>

namespace
{

// Implements both protocols so that one type can back either logic class. The logic is given its
// address, so the item must outlive the logic object.
struct Represented : CalendarBusinessLogicProtocol, EventBusinessLogicProtocol {
    explicit Represented(QString id) : identifier(std::move(id)) {}
    QString externalIdentifier() const override { return identifier; }
    void setExternalIdentifier(const QString &id) override { identifier = id; }
    QString identifier;
};

class ExtraValuesTest : public km::test::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The remembered documents directory and the cache are shared by the whole process. They
        // are dropped once the base class has set up this test's container, so that nothing from
        // an earlier test is reused.
        km::files::resetDocumentsDirectoryCache();
        KMCache::resetForTesting();
        km::store::IEventKitBridge::setRegistered(&bridge);
    }
    void TearDown() override
    {
        // The registry was given the address of a member, so it has to be cleared before the
        // fixture is destroyed.
        km::store::IEventKitBridge::setRegistered(nullptr);
        KMCache::resetForTesting();
        km::files::resetDocumentsDirectoryCache();
        ContainerTest::TearDown();
    }
    static void store(const QString &id, const QVariantMap &dictionary)
    {
        KMCache::eventKitExtraDataCache()->setObjectForKey(dictionary, id);
    }

    km::test::FakeEventKitBridge bridge;
};

TEST_F(ExtraValuesTest, CalendarColourAndIcon)
{
    using Values = KMCalCalendarBusinessLogic::EKCalendarValues;
    const km::Color black = km::Color::calibratedRGB(0, 0, 0), blue = km::Color::calibratedRGB(0, 0, 1);
    // An own colour wins over the system's, and black is used when there is neither. A colour
    // array of two numbers gives no colour at all instead of falling back to the system's blue. An
    // empty own icon counts as none, so the birthday calendar keeps its cake.
    struct Case {
        const char *what;
        QVariantMap dictionary;
        Values calendar;
        std::optional<km::Color> color;
        QString icon;
    } cases[] = {
        {"nothing anywhere", {}, {}, black, QString()},
        {"system colour", {}, {blue, 0}, blue, QString()},
        {"own colour first",
         {{QStringLiteral("colorArray"), QVariantList{1.0, 0.0, 0.0, 1.0}}},
         {blue, 0},
         km::Color::calibratedRGB(1, 0, 0),
         QString()},
        {"broken colour array",
         {{QStringLiteral("colorArray"), QVariantList{1.0, 0.0}}},
         {blue, 0},
         std::nullopt,
         QString()},
        {"birthday", {}, {{}, 4}, black, QStringLiteral("\U0001F382")},
        {"birthday with empty icon",
         {{QStringLiteral("iconString"), QString()}},
         {{}, 4},
         black,
         QStringLiteral("\U0001F382")},
        {"own icon",
         {{QStringLiteral("iconString"), QStringLiteral("X")}},
         {{}, 4},
         black,
         QStringLiteral("X")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same identifier serves each case, so the dictionary stored here has to replace the
        // previous one whole.
        store(QStringLiteral("cal"), c.dictionary);
        Represented calendar(QStringLiteral("cal"));
        KMCalCalendarBusinessLogic logic(&calendar);
        EXPECT_EQ(logic.colorFromEKCalendar(c.calendar), c.color);
        EXPECT_EQ(logic.iconFromEKCalendar(c.calendar), c.icon);
    }
}

// The second write to the calendar must be merged into its dictionary, not replace it. A key that
// was never set, here x, is left out of the answer instead of coming back with an invalid value.
TEST_F(ExtraValuesTest, WritesSetAndRemoveKeysAndNeedAnIdentifier)
{
    Represented calendar{QStringLiteral("cal")}, event{QStringLiteral("ev")}, nameless{QString()};
    KMCalCalendarBusinessLogic calendarLogic(&calendar), namelessLogic(&nameless);
    KMCalEventBusinessLogic eventLogic(&event);
    const KMCalEventBusinessLogic::EKEventValues ek{QStringLiteral("ev"), false, km::Date(0)};

    calendarLogic.setExtraDictionaryValueForKey(QStringLiteral("A"), QStringLiteral("iconString"));
    calendarLogic.setExtraDictionaryValueForKey(true, QStringLiteral("hideETA"));
    eventLogic.setExtraDictionaryValueForKey(QStringLiteral("B"), QStringLiteral("iconString"));
    EXPECT_EQ(calendarLogic.extraDictionaryValuesForKeys(
                  {QStringLiteral("iconString"), QStringLiteral("hideETA"), QStringLiteral("x")}),
              (QVariantMap{{QStringLiteral("iconString"), QStringLiteral("A")},
                           {QStringLiteral("hideETA"), true}}));
    EXPECT_EQ(eventLogic.extraDictionaryValueForKeyFromEkEvent(QStringLiteral("iconString"), ek),
              QStringLiteral("B"));
    // Three writes and two reads so far add up to one call on the bridge.
    EXPECT_EQ(bridge.calls().size(), 1);

    // An empty string removes the key instead of being stored; the calendar's other key, hideETA,
    // has to survive.
    calendarLogic.setExtraDictionaryValueForKey(QString(""), QStringLiteral("iconString"));
    eventLogic.setExtraDictionaryValueForKey(QString(""), QStringLiteral("iconString"));
    EXPECT_FALSE(calendarLogic.extraDictionaryValueForKey(QStringLiteral("iconString")).isValid());
    EXPECT_TRUE(calendarLogic.extraDictionaryValueForKey(QStringLiteral("hideETA")).toBool());
    EXPECT_FALSE(
        eventLogic.extraDictionaryValueForKeyFromEkEvent(QStringLiteral("iconString"), ek).isValid());

    // Without an identifier there is no key to file under: the write is dropped and the read gives
    // no map, not an empty one. The list of keys then shows that no entry under an empty name was
    // made.
    namelessLogic.setExtraDictionaryValueForKey(QStringLiteral("C"), QStringLiteral("iconString"));
    EXPECT_FALSE(namelessLogic.extraDictionaryValuesForKeys({QStringLiteral("iconString")}));
    QStringList keys = KMCache::eventKitExtraDataCache()->allKeys();
    // The cache's key order is not part of what is tested, hence the sort.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("cal"), QStringLiteral("ev")}));
}

// The dictionary is found under EK-1 although the event is known as external-1. The read returns
// its value and files it under external-1, and the old entry goes, so later writes cannot split
// the data between two keys.
TEST_F(ExtraValuesTest, EventDictionaryFiledUnderTheSystemIdentifierMovesOnFirstRead)
{
    store(QStringLiteral("EK-1"), {{QStringLiteral("hideETA"), true}});
    Represented event(QStringLiteral("external-1"));
    KMCalEventBusinessLogic logic(&event);
    const KMCalEventBusinessLogic::EKEventValues ek{QStringLiteral("EK-1"), false, km::Date(0)};
    EXPECT_TRUE(logic.extraDictionaryValueForKeyFromEkEvent(QStringLiteral("hideETA"), ek).toBool());
    EXPECT_EQ(KMCache::eventKitExtraDataCache()->allKeys(), QStringList{QStringLiteral("external-1")});
}

// Setting one key means reading the dictionary, changing it and writing it back. If two threads
// overlapped in that, one would write back a map without the other's key and fewer than 80 would
// remain.
TEST_F(ExtraValuesTest, TwoWritersOfOneItemKeepBothKeys)
{
    Represented event(QStringLiteral("ev"));
    constexpr int kKeys = 40;
    const auto writer = [&event](const QString &prefix) {
        // Each thread has its own logic object, so a lock kept inside that object would not
        // protect the shared dictionary.
        KMCalEventBusinessLogic logic(&event);
        for (int i = 0; i < kKeys; ++i)
            logic.setExtraDictionaryValueForKey(i, prefix + QString::number(i));
    };
    std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(KMCache::eventKitExtraDataCache()->objectForKey(QStringLiteral("ev")).toMap().size(),
              2 * kKeys);
}

TEST_F(ExtraValuesTest, SystemEventConversions)
{
    // Values outside the known range, such as 7, fall back to 0.
    const std::pair<qint64, qint64> statuses[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 0}};
    for (const auto &[ek, ours] : statuses)
        EXPECT_EQ(KMCalEventBusinessLogic::KMCalEventStatusForEKStatus(ek), ours) << ek;
    // An all-day end at midnight, 864000, becomes 863999, the last second of the day before, so
    // the event does not reach into the next day. A timed end stays as it is.
    const km::Date midnight(86400 * 10);
    EXPECT_EQ(KMCalEventBusinessLogic::EndDateFromEKEvent({QString(), true, midnight}),
              km::Date(86400 * 10 - 1));
    EXPECT_EQ(KMCalEventBusinessLogic::EndDateFromEKEvent({QString(), false, midnight}), midnight);
}

} // namespace
