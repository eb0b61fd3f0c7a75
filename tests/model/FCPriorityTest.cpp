/*
 * Checks a priority made of one letter and an optional number: how it is parsed, ordered and
 * compared, and how it survives being turned into bytes. The number -1 stands for no number, and a
 * null letter differs from an empty one. There are two byte forms, the plain ASCII text of the
 * transformer and a keyed archive; both are read back and compared with the value they came from.
 * The last test sends priorities through a task in the store and reads them after a reset.
 */
#include "ItemStoreTest.h"

#include "model/KMCalFCPriority.h"
#include "model/KMCalFCPriorityTransformer.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace km::model::test
{
namespace
{

struct ParseCase {
    const char16_t *text;
    const char16_t *letter;
    qint64 number;
};

TEST(FCPriorityTest, ParsesLetterAndNumber)
{
    // Letter and number are looked for separately, so 1A gives the same as A1. Only the first
    // letter counts, a minus sign is skipped, and a number too large is held at 2147483647.
    // Without a letter the number is dropped as well, as 12 shows.
    const ParseCase cases[] = {
        {u"A1", u"A", 1},
        {u"B", u"B", -1},
        {u"a10", u"a", 10},
        {u"AB2", u"A", 2},
        {u"1A", u"A", 1},
        {u"12", u"", -1},
        {u"", u"", -1},
        {u"\u00C91", u"\u00C9", 1},
        {u"C-3", u"C", 3},
        {u"D 99999999999", u"D", 2147483647},
        {u"\U0001D400"
         u"1",
         u"", -1}, // a letter of two UTF-16 units
    };
    for (const ParseCase &c : cases) {
        const KMCalFCPriority p = KMCalFCPriority::fromString(QString::fromUtf16(c.text));
        EXPECT_EQ(p.abcComponent(), QString::fromUtf16(c.letter)) << QString::fromUtf16(c.text).toStdString();
        // Empty but not null: equality tells the two apart, so a parsed value must not carry a
        // null letter.
        EXPECT_FALSE(p.abcComponent().isNull());
        EXPECT_EQ(p.numericComponent(), c.number) << QString::fromUtf16(c.text).toStdString();
    }
}

// Numbers sort by value, A2 before A10, and a letter without a number comes after its numbered
// ones. Capitals precede small letters, and the empty priority is last.
TEST(FCPriorityTest, SortsLettersThenNumbersNoNumberLast)
{
    const QStringList ordered{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A10"),
                              QStringLiteral("A"),  QStringLiteral("B1"), QStringLiteral("a1"),
                              QStringLiteral("")};
    for (int i = 0; i < ordered.size(); ++i)
        for (int j = 0; j < ordered.size(); ++j) {
            // Each pair is compared in both directions and each value with itself, so an order
            // that contradicts itself fails. The result is cut down to its sign because its size
            // carries no meaning.
            const int c =
                KMCalFCPriority::fromString(ordered[i]).compare(KMCalFCPriority::fromString(ordered[j]));
            EXPECT_EQ(c < 0   ? -1
                      : c > 0 ? 1
                              : 0,
                      i < j   ? -1
                      : i > j ? 1
                              : 0)
                << ordered[i].toStdString() << " vs " << ordered[j].toStdString();
        }
    // A plain string is not parsed for the comparison: Z sorts after A1, yet the result is
    // negative.
    EXPECT_LT(KMCalFCPriority::fromString(QStringLiteral("Z")).compare(QVariant(QStringLiteral("A1"))), 0);
}

TEST(FCPriorityTest, EqualityTellsNullLetterFromEmpty)
{
    EXPECT_EQ(KMCalFCPriority(), KMCalFCPriority());
    // Both have the same text but are not equal, since the default value's letter is null and the
    // parsed one's is empty.
    EXPECT_FALSE(KMCalFCPriority() == KMCalFCPriority::fromString(QString()));
    EXPECT_EQ(KMCalFCPriority().priorityString(), KMCalFCPriority::fromString(QString()).priorityString());
    EXPECT_EQ(KMCalFCPriority::fromString(QStringLiteral("A1")), KMCalFCPriority(QStringLiteral("Apple"), 1));
    EXPECT_FALSE(KMCalFCPriority::fromString(QStringLiteral("A1")) ==
                 KMCalFCPriority::fromString(QStringLiteral("A2")));
    // The constructor looks at the first character alone, so 7x has no letter although parsing 1A
    // finds one. Unlike parsing, it keeps the number.
    EXPECT_EQ(KMCalFCPriority(QStringLiteral("7x"), 4).abcComponent(), QString());
    EXPECT_EQ(KMCalFCPriority(QStringLiteral("7x"), 4).numericComponent(), 4);
}

TEST(FCPriorityTest, TransformerAndCoderRoundTrips)
{
    // The class has to be registered with the archiver before a value is archived or read back.
    KMCalFCPriority::registerCoding();
    const KMCalFCPriorityTransformer t;
    const KMCalFCPriority a1 = KMCalFCPriority::fromString(QStringLiteral("A1"));

    const auto bytes = t.transform(QVariant::fromValue(a1));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("A1"));
    EXPECT_EQ(KMCalFCPriority::fromValue(t.reverseTransform(*bytes, {})), a1);
    // The transformer takes a priority only, not a string that looks like one, and it refuses
    // bytes outside ASCII on the way back.
    EXPECT_FALSE(t.transform(QVariant(QStringLiteral("A1"))));
    EXPECT_FALSE(t.reverseTransform(QByteArray("\xC3\x89"
                                               "1"),
                                    {})
                     .isValid());

    const QByteArray archive = km::KeyedArchiver::archivedData(a1);
    const auto back = km::KeyedUnarchiver::unarchivedObjectOfClass<KMCalFCPriority>(
        archive, {KMCalFCPriority::kArchiveClassName});
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a1);

    // A number without a letter has no text form: it reads back as the empty value.
    const auto numberOnly = km::KeyedUnarchiver::unarchivedObjectOfClass<KMCalFCPriority>(
        km::KeyedArchiver::archivedData(KMCalFCPriority(QString(), 5)), {KMCalFCPriority::kArchiveClassName});
    ASSERT_TRUE(numberOnly);
    EXPECT_EQ(*numberOnly, KMCalFCPriority::fromString(QString()));
}

class FCPriorityStoreTest : public ItemStoreTest
{
};

TEST_F(FCPriorityStoreTest, TaskPriorityIsStoredAndNonAsciiIsLeftEmpty)
{
    ObjectRef<KMCalTask> plain = task(kNow);
    plain->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("B3"))));
    ObjectRef<KMCalTask> accented = task(kNow);
    accented->setValue(u"FCPriority",
                       QVariant::fromValue(KMCalFCPriority::fromString(QStringLiteral("\u00C91"))));
    save();
    // The identifiers are taken after the save, and the references are dropped before the reset,
    // so that the checks below read from the store and not from objects still in memory.
    const auto plainID = plain->objectID();
    const auto accentedID = accented->objectID();
    plain = {};
    accented = {};
    ctx()->reset();

    EXPECT_EQ(KMCalFCPriority::fromValue(ctx()->existingObject(plainID)->value(u"FCPriority")),
              KMCalFCPriority::fromString(QStringLiteral("B3")));
    // The accented letter has no ASCII form. The save still goes through, and the attribute is
    // left without a value.
    EXPECT_FALSE(ctx()->existingObject(accentedID)->value(u"FCPriority").isValid());
}

} // namespace
} // namespace km::model::test
