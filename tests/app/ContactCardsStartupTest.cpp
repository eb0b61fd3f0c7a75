// The start-up steps that register the vCard contact cards and report the interface slots left
// without an implementation.
#include "AppFixture.h"

#include "app/ContactCardsRegistration.h"
#include "app/ServiceSlotReport.h"
#include "intermediary/VCardContactCards.h"
#include "model/IContactCards.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes small vCard files into temporary folders, runs the contact card registration and checks
// lookups and log lines through the registered interface. The fixture points XDG_DATA_HOME at an
// empty folder, so the cards of whoever runs the tests stay out of the results. Cards and settings
// are put in place before registration runs. The registered object is shared by the whole process,
// so it is cleared after each test.
void writeCard(const QString &folder, const QString &uid, const QString &name, const QString &email)
{
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + uid + QStringLiteral(".vcf"));
    // A fatal assertion returns from this helper only, so the calling test carries on and fails
    // later at its lookups as well.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The three-argument arg() fills all places in one pass, so a percent sign in a name is not
    // taken for another place.
    f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nEMAIL:%3\r\nEND:VCARD\r\n")
                .arg(uid, name, email)
                .toUtf8());
}

class ContactCardsStartupTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs before the variable is changed, and tear-down restores the variable
        // before the base tear-down.
        AppFixture::SetUp();
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }
    void TearDown() override
    {
        // Without this the next test would start with a registered slot, and the slot test first
        // expects IContactCards to be unregistered.
        km::model::IContactCards::setRegistered(nullptr);
        // A variable that was unset comes back as an empty one, which the XDG rules treat as
        // unset.
        qputenv("XDG_DATA_HOME", m_savedData);
        AppFixture::TearDown();
    }
    KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

    // m_data holds the default contacts folder; m_extra is reached only when the setting lists it.
    QTemporaryDir m_data, m_extra;
    QByteArray m_savedData;
};

// The default folder (with its address-book subfolders) and the folders the setting adds; a
// listed folder that does not exist is no error.
TEST_F(ContactCardsStartupTest, TheOwnerAndAttendeeCardsAreFoundInTheUsersFolders)
{
    // The card lies one level below "contacts", so it is found only if subfolders are searched
    // too.
    writeCard(m_data.path() + QStringLiteral("/contacts/personal"), QStringLiteral("owner-1"), QStringLiteral("Ann Owner"),
              QStringLiteral("ann@example.org"));
    writeCard(m_extra.path(), QStringLiteral("bob-1"), QStringLiteral("Bob Guest"), QStringLiteral("bob@example.org"));
    // The value comes first and the key second. The value equals the UID of the card written
    // above, which is what makes that card the owner's.
    settings()->setValueForKey(QStringLiteral("owner-1"), QStringLiteral("KMOwnerContactIdentifier"));
    settings()->setValueForKey(QVariantList{m_extra.path(), m_extra.path() + QStringLiteral("/gone")},
                               QStringLiteral("KMContactCardFolders"));

    // Registration runs inside the callback so that the lines it logs are the ones returned.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("contacts"),
                                                      [] { km::app::registerContactCards(); });
    km::model::IContactCards *cards = km::model::IContactCards::registered();
    ASSERT_NE(cards, nullptr);
    QString error;
    const auto owner = cards->cardWithIdentifier(QStringLiteral("owner-1"), &error);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->fullName, QStringLiteral("Ann Owner"));
    const auto guests = cards->cardsWithEmail(QStringLiteral("BOB@example.org"), &error);
    ASSERT_EQ(guests.size(), 1);
    EXPECT_EQ(guests.first().identifier, QStringLiteral("bob-1"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("the owner card is found")).size(), 1) << lines.join(u'\n').toStdString();
}

TEST_F(ContactCardsStartupTest, WithoutAnyFolderThereAreNoCardsAndNoError)
{
    km::app::registerContactCards();
    km::model::IContactCards *cards = km::model::IContactCards::registered();
    // An object is registered even when no contacts folder exists; missing cards are then an empty
    // answer, and the error text stays empty.
    ASSERT_NE(cards, nullptr);
    QString error;
    EXPECT_FALSE(cards->cardWithIdentifier(QStringLiteral("owner-1"), &error));
    EXPECT_TRUE(cards->cardsWithEmail(QStringLiteral("ann@example.org"), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // An empty setting leaves exactly one folder, the default under XDG_DATA_HOME.
    EXPECT_EQ(VCardContactCards::foldersFromSetting({}), QStringList{m_data.path() + QStringLiteral("/contacts")});
}

TEST_F(ContactCardsStartupTest, TheStartupLineNamesEveryUnregisteredSlot)
{
    // Checked before registration, so that the name's absence from the later list is known to come
    // from registering.
    EXPECT_TRUE(km::app::unregisteredServiceSlots(km::app::lowerServiceSlots()).contains(QStringLiteral("IContactCards")));
    km::app::registerContactCards();
    QStringList named;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("slots"), [&] {
        // Each pair gives a slot name and whether it is registered. The report joins these with
        // slots it checks itself: ISyncService is named although it is not passed here.
        named = km::app::logUnregisteredServiceSlots(
            {{QStringLiteral("IHigherSlot"), false}, {QStringLiteral("IRegisteredSlot"), true}});
    });
    EXPECT_FALSE(named.contains(QStringLiteral("IContactCards")));
    EXPECT_TRUE(named.contains(QStringLiteral("IHigherSlot")));
    EXPECT_FALSE(named.contains(QStringLiteral("IRegisteredSlot")));
    // Nothing registers the application services in this test.
    EXPECT_TRUE(named.contains(QStringLiteral("ISyncService")));
    const QStringList reported = lines.filter(QStringLiteral("Interface slots left unregistered"));
    ASSERT_EQ(reported.size(), 1) << lines.join(u'\n').toStdString();
    // The line must list the same names in the same order as the returned list, separated by a
    // comma and a space.
    EXPECT_TRUE(reported.first().contains(named.join(QStringLiteral(", ")))) << reported.first().toStdString();
}

} // namespace
