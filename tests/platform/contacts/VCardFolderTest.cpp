/*
 * Tests reading, searching and extending a folder of vCard files. Most tests write small files
 * into a temporary folder, open a VCardFolder on it and compare the cards it returns; others pass
 * text straight to the static parser. Later tests cover the cards kept between reads, and the two
 * writing calls, which must agree with the reader on where a card begins and ends.
 */
#include "platform/contacts/VCardFolder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using km::contacts::VCardFolder;

namespace {

// Replaces a file that already exists. The QFile closes on return, so the content is on disk
// before the caller goes on. A failed assertion leaves only this helper, not the calling test.
void write(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(VCardFolderTest, ReadsGoodCardsSkippingBadLinesAndCutCards)
{
    QTemporaryDir dir;
    // Unfolding removes the line break and one blank; the second blank in front of "Berg" stays
    // and separates the names. The group "item1." and the TYPE parameter don't hinder the match on
    // EMAIL.
    write(dir, "a.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna\r\n  Berg\r\nitem1.EMAIL;TYPE=work:Anna@Example.org\r\n"
          "EMAIL:anna@home.test\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\r\nFN:Broken\r\nthis line has no colon\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\nFN:No Uid\nEMAIL:nouid@example.org\nEND:VCARD\n");
    // Has no END line, so its card must not appear in any result.
    write(dir, "b.vcf", "BEGIN:VCARD\nUID:cut\nFN:Cut Off\nEMAIL:cut@example.org\n");
    // One byte over the limit, the smallest size that is refused.
    write(dir, "big.vcf", QByteArray(VCardFolder::kMaximumFileBytes + 1, 'x'));
    // A complete card, ignored because of the file's extension.
    write(dir, "notes.txt", "BEGIN:VCARD\nUID:ignored\nEND:VCARD\n");

    const VCardFolder folder(dir.path());
    ASSERT_TRUE(folder.isAuthorized());
    const QList<km::contacts::VCard> cards = folder.allCards();
    // A line that is not a property is skipped and its card kept.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].identifier, QStringLiteral("anna"));
    EXPECT_EQ(cards[0].fullName, QStringLiteral("Anna Berg"));
    EXPECT_EQ(cards[0].emails, (QStringList{QStringLiteral("Anna@Example.org"), QStringLiteral("anna@home.test")}));
    EXPECT_EQ(cards[1].fullName, QStringLiteral("Broken"));
    // A card without a UID is named by its file and its position there, counted from 1: this is
    // the third card of a.vcf.
    EXPECT_EQ(cards[2].identifier, QStringLiteral("a.vcf#3"));

    // Addresses are compared without regard to case, though the card keeps the spelling from the
    // file.
    EXPECT_EQ(folder.cardsWithEmail(QStringLiteral("anna@example.ORG")).size(), 1);
    EXPECT_TRUE(folder.cardsWithEmail(QStringLiteral("cut@example.org")).isEmpty());
    EXPECT_EQ(folder.cardWithIdentifier(QStringLiteral("anna"))->fullName, QStringLiteral("Anna Berg"));
    EXPECT_FALSE(folder.cardWithIdentifier(QStringLiteral("ignored")));
}

TEST(VCardFolderTest, FifosAndDeviceLinksAreSkippedWithoutBlocking)
{
    QTemporaryDir dir;
    write(dir, "a.vcf", "BEGIN:VCARD\r\nUID:anna\r\nFN:Anna\r\nEND:VCARD\r\n");
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends.
    // Both get the .vcf extension so that they aren't passed over merely for their names.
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
    // Asks the same folder object each time, so cards kept from an earlier read have to be checked
    // against the disk.
    const auto names = [&] {
        QStringList n;
        for (const auto &c : folder.allCards())
            n << c.fullName;
        return n;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bo")}));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bo")})) << "read again from what was kept";
    // One change of each kind before a single read: a.vcf is rewritten, b.vcf removed and c.vcf
    // added.
    write(dir, "a.vcf", "BEGIN:VCARD\r\nUID:anna\r\nFN:Anna Berg\r\nEND:VCARD\r\n");
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("b.vcf"))));
    write(dir, "c.vcf", "BEGIN:VCARD\r\nUID:cy\r\nFN:Cy\r\nEND:VCARD\r\n");
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Cy")}));
}

TEST(VCardFolderTest, MissingFolderIsNotAuthorised)
{
    const VCardFolder folder(QStringLiteral("/nonexistent/contacts"));
    EXPECT_FALSE(folder.isAuthorized());
    // The message tells a folder that can't be read from one that simply has no cards, since the
    // list is empty in both cases.
    QString error;
    EXPECT_TRUE(folder.allCards(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

TEST(VCardFolderTest, PostalAddressesAndKindAreReadAndMalformedAddressesSkipped)
{
    // An ADR value has seven parts separated by semicolons, with the street third, the locality
    // fourth, the postal code sixth and the country last. The escaped comma in the first address
    // belongs to the street. KIND:org and X-ABShowAs:COMPANY each mark a card as an organisation.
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
    // The search text may run across the blank between two names.
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("Zoë Müller"), QStringLiteral("zoe mu")));
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("BERG")));
    EXPECT_FALSE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("Bergen")));
    // Blanks alone match nobody, rather than everybody as an empty search text would in a plain
    // substring test.
    EXPECT_FALSE(VCardFolder::nameMatches(QStringLiteral("Anna Berg"), QStringLiteral("  ")));
}

} // namespace

namespace {

// A folder as users export it: cards with several addresses, a name only in N, folded and
// quoted-printable lines, photos, a large file and a file in Latin-1.
class VCardFixtureFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The EMAIL line after the photo starts with a blank, so it continues the photo data and
        // must not yield an address. The card "nfn" has no FN; its name is put together from N,
        // whose parts are family, given, additional, prefix and suffix. In "qp" the "=" at the
        // line end is a soft break, so the name goes on in the next line.
        write(dir, "people.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Berg\r\nEMAIL;TYPE=work:anna@work.test\r\n"
              "EMAIL;TYPE=home:anna@home.test\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n AAAQABAAD/2wBDAAgGBgcGBQgHBwcJ\r\n"
              " EMAIL:not-an-address@photo.test\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:nomail\r\nFN:Anders No-Mail\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:nfn\r\nN:Lund;Per;Erik;Dr.;\r\nEMAIL:per@lund.test\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:qp\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zo=C3=AB =\r\nM=C3=BCller\r\n"
              "EMAIL;INTERNET:zoe@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:fold\r\nFN:Folded\r\n  Name\r\nEMAIL:fo\r\n ld@example.org\r\nEND:VCARD\r\n");
        // About 2 MiB: one card whose photo fills the file.
        QByteArray big = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:big\r\nFN:Big Photo\r\nPHOTO;ENCODING=b:";
        // Each chunk ends with a line break and a blank, making the next one a continuation. The
        // whole photo is thus one property of some 27,000 folded lines, and the "AA" below closes
        // it.
        for (int i = 0; i < 2 * 1024 * 1024 / 76; ++i)
            big += QByteArray(75, 'A') + "\r\n ";
        big += "AA\r\nEMAIL:big@example.org\r\nEND:VCARD\r\n";
        write(dir, "big.vcf", big);
        // The byte F6 followed by "r" is not valid UTF-8, which makes the reader skip the whole
        // file.
        write(dir, "latin1.vcf", "BEGIN:VCARD\r\nUID:latin\r\nFN:J\xf6rg\r\nEND:VCARD\r\n");
    }
    // Each test gets its own fixture object and so its own folder, which is deleted with it; tests
    // may change the files freely.
    QTemporaryDir dir;
};

TEST_F(VCardFixtureFolderTest, EveryUsableCardIsReadAndTheLatin1FileSkipped)
{
    const VCardFolder folder(dir.path());
    QStringList ids;
    for (const auto &c : folder.allCards())
        ids << c.identifier;
    // Files come in order of name, so big.vcf precedes people.vcf, and cards within a file keep
    // their order.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("big"), QStringLiteral("anna"), QStringLiteral("nomail"), QStringLiteral("nfn"),
                                QStringLiteral("qp"), QStringLiteral("fold")}));
    struct Case {
        const char *id, *fullName;
        QStringList emails;
    } cases[] = {
        {"anna", "Anna Berg", {QStringLiteral("anna@work.test"), QStringLiteral("anna@home.test")}},
        {"nomail", "Anders No-Mail", {}},
        {"nfn", "Dr. Per Erik Lund", {QStringLiteral("per@lund.test")}},
        {"qp", "Zoë Müller", {QStringLiteral("zoe@example.org")}},
        {"fold", "Folded Name", {QStringLiteral("fold@example.org")}},
        {"big", "Big Photo", {QStringLiteral("big@example.org")}},
    };
    // Looks each card up by identifier, so the table needn't follow the order of the files.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const auto card = folder.cardWithIdentifier(QString::fromLatin1(c.id));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->fullName, QString::fromUtf8(c.fullName));
        EXPECT_EQ(card->emails, c.emails);
    }
    EXPECT_FALSE(folder.cardWithIdentifier(QStringLiteral("latin")));
}

TEST_F(VCardFixtureFolderTest, NameMatchingUsesTheKeptCards)
{
    // A time the file system keeps exactly (whole seconds), to be put back below.
    const QString people = dir.filePath(QStringLiteral("people.vcf"));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        // ReadWrite opens the file without truncating it, and setFileTime needs an open file.
        QFile file(people);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const VCardFolder folder(dir.path());
    const auto names = [&](const char *text) {
        QStringList n;
        for (const auto &c : folder.cardsMatchingName(QString::fromUtf8(text)))
            n << c.identifier;
        return n;
    };
    // "an" is found in "Anna Berg" and "Anders No-Mail" and in no other name of the folder.
    EXPECT_EQ(names("an"), (QStringList{QStringLiteral("anna"), QStringLiteral("nomail")}));
    EXPECT_EQ(names("MULL"), (QStringList{QStringLiteral("qp")}));
    EXPECT_EQ(names("lund"), (QStringList{QStringLiteral("nfn")}));
    // Matching reads no file again while its inode, size and time stay: the same bytes rewritten
    // in place with the old time keep the kept cards.
    QFile file(people);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Same length, so the size stays equal. "Xnna Berg" no longer contains "an": had the file been
    // read again, "anna" would be missing from the next result.
    bytes.replace("FN:Anna Berg", "FN:Xnna Berg");
    // readAll left the position at the end; without the seek the bytes would be appended and the
    // size would change.
    ASSERT_TRUE(file.seek(0));
    file.write(bytes);
    // Buffered data must reach the file before its time is put back, as a later write would set a
    // new modification time.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(names("an"), (QStringList{QStringLiteral("anna"), QStringLiteral("nomail")}));
    // A changed file is read again.
    write(dir, "people.vcf", "BEGIN:VCARD\r\nUID:x\r\nFN:Annika\r\nEND:VCARD\r\n");
    EXPECT_EQ(names("an"), (QStringList{QStringLiteral("x")}));
}

// The reader takes names in any case, with groups, spaces and parameters, values with escapes,
// folded lines and soft line breaks; lines it needs no copy of and lines it joins alike.
TEST(VCardFolderTest, NamesAndValuesReadInEveryFormTheyCome)
{
    // A null street means that the card should have no postal address.
    struct Case {
        const char *what;
        const char *text;
        const char *fullName;
        QStringList emails;
        const char *street;
    } cases[] = {
        {"lower-case names", "begin:vcard\nfn:Lower Case\nemail:l@x.test\nadr:;;Gata 1;Lund;;;\nend:vcard\n", "Lower Case",
         {QStringLiteral("l@x.test")}, "Gata 1"},
        {"groups and spaces", "BEGIN:VCARD\nitem1.FN :Grouped\nitem2.EMAIL;TYPE=work:g@x.test\nEND:VCARD\n", "Grouped",
         {QStringLiteral("g@x.test")}, nullptr},
        {"escapes", "BEGIN:VCARD\nFN:Berg\\, Anna\nEMAIL: \\;a@x.test \nADR:;;Gata 1\\; bv;Lund;;;\nEND:VCARD\n",
         "Berg, Anna", {QStringLiteral(";a@x.test")}, "Gata 1; bv"},
        {"folded into one line", "BEGIN:VCARD\nFN:Fol\n ded\nEMAIL:f@\n\tx.test\nEND:VCARD\n", "Folded",
         {QStringLiteral("f@x.test")}, nullptr},
        {"a soft line break", "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:Soft=\n Break\nEND:VCARD\n", "Soft Break", {}, nullptr},
        {"the name from N", "BEGIN:VCARD\nN:Lund\\;s;Per;;;\nEMAIL:p@x.test\nEND:VCARD\n", "Per Lund;s",
         {QStringLiteral("p@x.test")}, nullptr},
        {"a name of other letters", "BEGIN:VCARD\nFN:Zo\xc3\xab\nEMA\xc4\xb1L:z@x.test\nEND:VCARD\n", "Zo\xc3\xab",
         {QStringLiteral("z@x.test")}, nullptr},
    };
    // A tab folds a line just as a blank does. After a soft break the blank that begins the next
    // line is kept, giving "Soft Break", whereas a fold would drop it. The escaped semicolon in N
    // doesn't split the field, so the family name is "Lund;s". In the last case the property name
    // contains a dotless i (U+0131), whose upper-case form is I, and the line is expected to count
    // as EMAIL.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<km::contacts::VCard> cards = VCardFolder::parse(QString::fromUtf8(c.text), QStringLiteral("t"));
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].fullName, QString::fromUtf8(c.fullName));
        EXPECT_EQ(cards[0].emails, c.emails);
        // Checked before the street is read, as indexing an empty list would go out of bounds.
        ASSERT_EQ(cards[0].postalAddresses.size(), c.street ? 1 : 0);
        if (c.street) {
            EXPECT_EQ(cards[0].postalAddresses[0].street, QString::fromUtf8(c.street));
        }
    }
    // Matching folds ASCII and other names alike.
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("ANNA BERG"), QStringLiteral("nna b")));
    // Here the accent is in the search text and not in the name; both sides are folded before they
    // are compared.
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("anna"), QStringLiteral("\u00c5NN")));
    EXPECT_TRUE(VCardFolder::nameMatches(QStringLiteral("\u00c5sa"), QStringLiteral("ASA")));
}

TEST(VCardFolderTest, OneCardFromBytes)
{
    // Given several cards, it returns the first one.
    const auto card = VCardFolder::cardFromBytes("BEGIN:VCARD\nFN:One\nEND:VCARD\nBEGIN:VCARD\nFN:Two\nEND:VCARD\n");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->fullName, QStringLiteral("One"));
    // Invalid UTF-8, a card with no END and empty input each give no card.
    EXPECT_FALSE(VCardFolder::cardFromBytes("BEGIN:VCARD\nFN:J\xf6rg\nEND:VCARD\n"));
    EXPECT_FALSE(VCardFolder::cardFromBytes("BEGIN:VCARD\nFN:Cut\n"));
    EXPECT_FALSE(VCardFolder::cardFromBytes(QByteArray()));
}

TEST(VCardFolderTest, URLEntriesTakeTheirGroupsLabelOrTheirType)
{
    // The label for item2 comes after its URL, so the two can only be joined by group once both
    // lines have been read. Without a group label the TYPE parameter serves as label, and with
    // neither the label is empty. The label of item3 has no URL beside it and adds no entry.
    const QList<km::contacts::VCard> cards = VCardFolder::parse(
        QStringLiteral("BEGIN:VCARD\r\nUID:u\r\nitem2.URL:https://a.example\r\nitem2.X-ABLabel:Tavrosa\r\n"
                       "URL;TYPE=Tavrosa:typed\r\nURL:plain\r\nitem3.X-ABLabel:unused\r\nEND:VCARD\r\n"),
        QStringLiteral("t"));
    ASSERT_EQ(cards.size(), 1);
    using U = km::contacts::VCardURL;
    EXPECT_EQ(cards[0].urls, (QList<U>{U{QStringLiteral("Tavrosa"), QStringLiteral("https://a.example")},
                                       U{QStringLiteral("Tavrosa"), QStringLiteral("typed")}, U{QString(), QStringLiteral("plain")}}));
}

TEST(VCardFolderTest, ALabelledURLIsAddedToItsCardOnlyAndEveryOtherLineStays)
{
    QTemporaryDir dir;
    const QByteArray first = "BEGIN:VCARD\r\nUID:one\r\nFN:One\r\nitem1.EMAIL:o@example.org\r\nEND:VCARD\r\n";
    // Differs from the first card in its bare LF line ends, its folded name and the missing line
    // break after END, all of which must survive the writing.
    const QByteArray second = "BEGIN:VCARD\nUID:two\nFN:Two\n  folded\nEND:VCARD";
    write(dir, "both.vcf", first + second);
    const VCardFolder folder(dir.path());
    // The later card in the file is changed first, so the second call must cope with a file
    // already rewritten by the first.
    ASSERT_TRUE(folder.addLabelledURL(QStringLiteral("two"), QStringLiteral("Tavrosa"), QStringLiteral("Mac_1")));
    ASSERT_TRUE(folder.addLabelledURL(QStringLiteral("one"), QStringLiteral("Tavrosa"), QStringLiteral("Mac_2")));
    QFile f(dir.filePath(QStringLiteral("both.vcf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // New lines go directly before END and use the line ending of their own card. The group number
    // is one the card doesn't use yet: "one" already has item1 and gets item2, while "two" has no
    // groups and gets item1.
    EXPECT_EQ(f.readAll(), QByteArray("BEGIN:VCARD\r\nUID:one\r\nFN:One\r\nitem1.EMAIL:o@example.org\r\n"
                                      "item2.URL:Mac_2\r\nitem2.X-ABLabel:Tavrosa\r\nEND:VCARD\r\n"
                                      "BEGIN:VCARD\nUID:two\nFN:Two\n  folded\nitem1.URL:Mac_1\nitem1.X-ABLabel:Tavrosa\nEND:VCARD"));
    EXPECT_EQ(folder.cardWithIdentifier(QStringLiteral("two"))->fullName, QStringLiteral("Two folded"));
    EXPECT_EQ(folder.cardText(QStringLiteral("one"))->left(11), QByteArray("BEGIN:VCARD"));
    // A line break in the value would put a UID line of its own into the card, so the call is
    // refused.
    EXPECT_FALSE(folder.addLabelledURL(QStringLiteral("one"), QStringLiteral("Tavrosa"), QStringLiteral("a\r\nUID:x")));
    EXPECT_FALSE(folder.addLabelledURL(QStringLiteral("nobody"), QStringLiteral("Tavrosa"), QStringLiteral("x")));
}

// The writer finds a card where the reader does: a card ends at its END line whatever follows on
// it, a folded END and one after a quoted-printable soft break are read as the reader reads them,
// and a card named by its position counts the cards cut off before it. The URL is then read in
// that card and in no other.
TEST(VCardFolderTest, ALabelledURLGoesIntoTheCardTheReaderFinds)
{
    // In the soft-break case the first END:VCARD is part of the NOTE value, and the card runs on
    // to the second one. In the last case the cut-off card takes number 1 although it is never
    // returned, which makes "Second" p.vcf#2 and "Third" p.vcf#3.
    struct Case {
        const char *what;
        QByteArray text;
        const char *identifier;
    } cases[] = {
        {"END with more on its line",
         "BEGIN:VCARD\r\nUID:a\r\nFN:Ann\r\nEND:VCARD\rD:ann\r\nFN:Outside\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nUID:b\r\nFN:Bo\r\nEND:VCARD\r\n", "a"},
        {"folded END", "BEGIN:VCARD\nUID:a\nFN:Ann\nEND:VC\n ARD\nBEGIN:VCARD\nUID:b\nFN:Bo\nEND:VCARD\n", "a"},
        {"END joined to a soft line break",
         "BEGIN:VCARD\nVERSION:2.1\nUID:a\nNOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 =\nEND:VCARD\nFN:Ann\nEND:VCARD\n"
         "BEGIN:VCARD\nUID:b\nFN:Bo\nEND:VCARD\n", "a"},
        {"named after a card cut off",
         "BEGIN:VCARD\nFN:Cut off\nBEGIN:VCARD\nFN:Second\nEND:VCARD\nBEGIN:VCARD\nFN:Third\nEND:VCARD\n", "p.vcf#2"},
    };
    const km::contacts::VCardURL url{QStringLiteral("Home"), QStringLiteral("https://ann.example.org")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        write(dir, "p.vcf", c.text);
        // The cache is cleared through a static call, so it isn't tied to one folder object; every
        // case starts without kept cards.
        VCardFolder::clearCache();
        const VCardFolder folder(dir.path());
        const QList<km::contacts::VCard> before = folder.allCards();
        // Records the failure and moves on, so that one bad case doesn't hide the results of the
        // others.
        if (!folder.addLabelledURL(QString::fromLatin1(c.identifier), url.label, url.value)) {
            ADD_FAILURE() << "not added";
            continue;
        }
        const QList<km::contacts::VCard> after = folder.allCards();
        // The loop below uses one index for both lists, so they must be equally long.
        if (after.size() != before.size()) {
            ADD_FAILURE() << after.size() << " cards after, " << before.size() << " before";
            continue;
        }
        for (qsizetype i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].identifier, before[i].identifier);
            EXPECT_EQ(after[i].fullName, before[i].fullName);
            // Compares two truth values: the URL has to be present in the named card and absent
            // from every other one.
            EXPECT_EQ(after[i].urls.contains(url), after[i].identifier == QLatin1String(c.identifier)) << after[i].identifier.toStdString();
        }
    }
}

TEST(VCardFolderTest, AnAddedCardIsOneUTF8CardInAFileNamedByUs)
{
    QTemporaryDir dir;
    const VCardFolder folder(dir.path());
    const QByteArray one = "BEGIN:VCARD\r\nUID:new\r\nFN:New\r\nEND:VCARD\r\n";
    // On success the call returns the identifier of the new card, here its UID.
    EXPECT_EQ(folder.addCard(one), std::optional<QString>(QStringLiteral("new")));
    // Two cards in one call are refused as a whole; the first isn't added on its own.
    EXPECT_FALSE(folder.addCard(one + one));
    EXPECT_FALSE(folder.addCard("BEGIN:VCARD\r\nFN:\xff\xfe\r\nEND:VCARD\r\n"));
    EXPECT_FALSE(folder.addCard("BEGIN:VCARD\r\nFN:cut\r\n"));
    EXPECT_FALSE(folder.addCard(QByteArray(VCardFolder::kMaximumFileBytes + 1, 'x')));
    const QList<km::contacts::VCard> cards = folder.allCards();
    // Only the first call may have left a card behind; the refused ones add nothing that the
    // reader finds.
    ASSERT_EQ(cards.size(), 1);
    // The name has 36 characters before ".vcf". It isn't built from the UID alone, which would
    // give just "new.vcf", so the card's content doesn't choose the path.
    EXPECT_EQ(cards[0].file.size(), 40);
    EXPECT_TRUE(cards[0].file.endsWith(QStringLiteral(".vcf")));
}

} // namespace
