/*
 * Checks how KMLocalizedString looks up keys and how the hardware model is derived, using files
 * the tests write into a test container. The first test builds a German translation with lrelease,
 * installs it and then replaces it by asking for a language that has none. The second feeds the
 * model reader different file contents and compares the result with the file's text or with the
 * host name.
 */
#include "platform/base/KMLocalizedString.h"
#include "platform/base/ProcessFacts.h"
#include "support/TestContainer.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace strings_and_facts_test {

// Installed translations are reached through free functions, so they outlive the fixture object;
// TearDown removes them, or a later test in the same process would get German where it expects the
// key.
class StringsTable : public km::test::ContainerTest {
protected:
    void TearDown() override
    {
        km::removeTranslations();
        ContainerTest::TearDown();
    }
};

TEST_F(StringsTable, TranslatesInItsContextAndFallsBackToTheKey)
{
    const QString ts = containerPath(QStringLiteral("AlmanderCommon_de.ts"));
    QFile f(ts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>AlmanderCommon</name>
<message><source>Import Complete!</source><translation>Import abgeschlossen!</translation></message>
</context>
<context><name>Elsewhere</name>
<message><source>Today</source><translation>Heute</translation></message>
</context>
</TS>
)");
    // Closing flushes the text to disk; lrelease is another process and reads only what has been
    // written out.
    f.close();
    QProcess lrelease;
    // lrelease writes AlmanderCommon_de.qm beside the .ts file, which is why the container folder
    // itself is passed to installTranslations below.
    lrelease.start(QStringLiteral("/usr/lib/qt6/bin/lrelease"), {QStringLiteral("-silent"), ts});
    // False if the program can't be started or runs over a minute; the exit code means something
    // only once it has finished.
    ASSERT_TRUE(lrelease.waitForFinished(60000));
    ASSERT_EQ(lrelease.exitCode(), 0);

    EXPECT_EQ(KMLocalizedString(QStringLiteral("Import Complete!")), QStringLiteral("Import Complete!"));
    ASSERT_TRUE(km::installTranslations(containerDir(), QLocale(QStringLiteral("de_DE"))));
    EXPECT_EQ(KMLocalizedString(QStringLiteral("Import Complete!")), QStringLiteral("Import abgeschlossen!"));
    EXPECT_EQ(KMLocalizedString(QStringLiteral("Today")), QStringLiteral("Today")); // another context's entry
    EXPECT_EQ(KMLocalizedString(QStringLiteral("Trigger %1 Made…")), QStringLiteral("Trigger %1 Made…"));
    // The container holds no French table, so this returns false, and it also drops the German
    // one: the next lookup gives the key again.
    EXPECT_FALSE(km::installTranslations(containerDir(), QLocale(QStringLiteral("fr_FR"))));
    EXPECT_EQ(KMLocalizedString(QStringLiteral("Import Complete!")), QStringLiteral("Import Complete!"));
}

TEST_F(StringsTable, HardwareModelHasNoBlanksAndFallsBackToTheHostName)
{
    const QString dmi = containerPath(QStringLiteral("product_name"));
    // QByteArray gets an explicit length of 8 in the third case because a plain C string would
    // stop at the NUL; the model must end there, giving "Box". Content of blanks alone counts as
    // no model, so it has no expected text and the host name is used.
    struct Case {
        QByteArray content;
        bool fromFirmware;
        const char *expected;
    } cases[] = {
        {"ThinkPad X1 Carbon Gen 9\n", true, "ThinkPadX1CarbonGen9"},
        {"Standard PC (Q35 + ICH9, 2009)\n", true, "StandardPC(Q35+ICH9,2009)"},
        {QByteArray("Box\0junk", 8), true, "Box"},
        {" \n", false, nullptr},
    };
    for (const auto &c : cases) {
        // WriteOnly truncates, so each case fully replaces the content of the one before at the
        // same path.
        QFile f(dmi);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        const QString model = km::ProcessFacts::hardwareModel(dmi);
        if (c.fromFirmware)
            EXPECT_EQ(model, QLatin1String(c.expected));
        else
            EXPECT_EQ(model, km::ProcessFacts::hostName().remove(QLatin1Char(' ')));
        EXPECT_FALSE(model.contains(QLatin1Char(' ')));
    }
    // A file that can't be opened leads to the same fallback as a blank one.
    EXPECT_EQ(km::ProcessFacts::hardwareModel(containerPath(QStringLiteral("missing"))),
              km::ProcessFacts::hostName().remove(QLatin1Char(' ')));
    EXPECT_FALSE(km::ProcessFacts::systemVersion().isEmpty());
}

} // namespace strings_and_facts_test
