#include "platform/contacts/VCardFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using km::contacts::VCardFolder;

namespace {

void write(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(VCardFolderTest, ReadsGoodCardsAndSkipsBadOnes)
{
    QTemporaryDir dir;
    write(dir, "a.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna\r\n  Berg\r\nitem1.EMAIL;TYPE=work:Anna@Example.org\r\n"
          "EMAIL:anna@home.test\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\r\nFN:Broken\r\nthis line has no colon\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\nFN:No Uid\nEMAIL:nouid@example.org\nEND:VCARD\n");
    write(dir, "b.vcf", "BEGIN:VCARD\nUID:cut\nFN:Cut Off\nEMAIL:cut@example.org\n");
    write(dir, "big.vcf", QByteArray(VCardFolder::kMaximumFileBytes + 1, 'x'));
    write(dir, "notes.txt", "BEGIN:VCARD\nUID:ignored\nEND:VCARD\n");

    const VCardFolder folder(dir.path());
    ASSERT_TRUE(folder.isAuthorized());
    const QList<km::contacts::VCard> cards = folder.allCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].identifier, QStringLiteral("anna"));
    EXPECT_EQ(cards[0].fullName, QStringLiteral("Anna Berg"));
    EXPECT_EQ(cards[0].emails, (QStringList{QStringLiteral("Anna@Example.org"), QStringLiteral("anna@home.test")}));
    EXPECT_EQ(cards[1].identifier, QStringLiteral("a.vcf#3"));

    EXPECT_EQ(folder.cardsWithEmail(QStringLiteral("anna@example.ORG")).size(), 1);
    EXPECT_TRUE(folder.cardsWithEmail(QStringLiteral("cut@example.org")).isEmpty());
    EXPECT_EQ(folder.cardWithIdentifier(QStringLiteral("anna"))->fullName, QStringLiteral("Anna Berg"));
    EXPECT_FALSE(folder.cardWithIdentifier(QStringLiteral("ignored")));
}

TEST(VCardFolderTest, FifosAndDeviceLinksAreSkippedWithoutBlocking)
{
    QTemporaryDir dir;
    write(dir, "a.vcf", "BEGIN:VCARD\r\nUID:anna\r\nFN:Anna\r\nEND:VCARD\r\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.vcf"))).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.filePath(QStringLiteral("zero.vcf"))).constData()), 0);
    const QList<km::contacts::VCard> cards = VCardFolder(dir.path()).allCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].identifier, QStringLiteral("anna"));
}

TEST(VCardFolderTest, ChangedAddedAndRemovedFilesAreSeenByTheNextRead)
{
    QTemporaryDir dir;
    write(dir, "a.vcf", "BEGIN:VCARD\r\nUID:anna\r\nFN:Anna\r\nEND:VCARD\r\n");
    write(dir, "b.vcf", "BEGIN:VCARD\r\nUID:bo\r\nFN:Bo\r\nEND:VCARD\r\n");
    const VCardFolder folder(dir.path());
    const auto names = [&] {
        QStringList n;
        for (const auto &c : folder.allCards())
            n << c.fullName;
        return n;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bo")}));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bo")})) << "read again from what was kept";
    write(dir, "a.vcf", "BEGIN:VCARD\r\nUID:anna\r\nFN:Anna Berg\r\nEND:VCARD\r\n");
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("b.vcf"))));
    write(dir, "c.vcf", "BEGIN:VCARD\r\nUID:cy\r\nFN:Cy\r\nEND:VCARD\r\n");
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Cy")}));
}

TEST(VCardFolderTest, MissingFolderIsNotAuthorised)
{
    const VCardFolder folder(QStringLiteral("/nonexistent/contacts"));
    EXPECT_FALSE(folder.isAuthorized());
    QString error;
    EXPECT_TRUE(folder.allCards(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

TEST(VCardFolderTest, PostalAddressesAndKindAreReadAndMalformedAddressesSkipped)
{
    const auto cards = VCardFolder::parse(
        QStringLiteral("BEGIN:VCARD\r\nFN:Annex Bakery\r\nKIND:org\r\n"
                       "item2.ADR;TYPE=work:;;2 Rue Cler\\, Bât. B;Paris;;75007;France\r\n"
                       "ADR:;;one;two;three;four;five;six\r\n"
                       "ADR:;;;;;;\r\n"
                       "ADR:;;Short St;Springfield\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nFN:Old Company\r\nX-ABShowAs:COMPANY\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n"),
        QStringLiteral("t.vcf"));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0].isOrganisation);
    EXPECT_TRUE(cards[1].isOrganisation);
    EXPECT_FALSE(cards[2].isOrganisation);
    // Eight components and an all-empty value are skipped; fewer than seven are padded.
    ASSERT_EQ(cards[0].postalAddresses.size(), 2);
    EXPECT_EQ(cards[0].postalAddresses[0].street, QStringLiteral("2 Rue Cler, Bât. B"));
    EXPECT_EQ(cards[0].postalAddresses[0].postalCode, QStringLiteral("75007"));
    EXPECT_EQ(cards[0].postalAddresses[0].country, QStringLiteral("France"));
    EXPECT_EQ(cards[0].postalAddresses[1].locality, QStringLiteral("Springfield"));
    EXPECT_TRUE(cards[0].postalAddresses[1].country.isEmpty());
}

TEST(VCardFolderTest, NamesMatchIgnoringCaseAndDiacritics)
{
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("Zoë Müller"), QStringLiteral("zoe mu")));
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("BERG")));
    EXPECT_FALSE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("Bergen")));
    EXPECT_FALSE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("  ")));
}

} // namespace
