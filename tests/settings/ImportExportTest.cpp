// The settings file: export without secrets, import filtered by the description and the fixed keys,
// round trips checked against Python's plistlib as an independent reader and writer.
#include "SettingsFixture.h"

#include "platform/base/Date.h"
#include "platform/base/PropertyList.h"

#include <QDir>
#include <QProcess>
#include <QSet>

namespace import_export_test {

// Checks settings files by carrying values from the suite to a file and back, and by comparing the
// stored settings and the refreshes before and after. Python's plistlib stands on the other side,
// so a mistake shared by this program's reader and writer would still show. SetUp() waits for the
// identifier lookup before it empties the refresh record, because a late write would disturb the
// snapshots. Files are made in the fixture's container folder, and the last test checks the key
// lists taken from the settings description.
class ImportExportTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        KMDefaultKeys::initializeDefaults();
        // The start-up identifier lookup writes its setting from its own thread: done before a
        // case takes its snapshot of the settings.
        KMDefaultKeys::waitForIdentifierLookupForTesting();
        clearRefreshes();
    }
    QString file(const char *name) const { return containerPath(QString::fromLatin1(name)); }
    void writePlist(const QString &path, const QVariantMap &m) { ASSERT_TRUE(km::PropertyList::writeFile(path, m)); }
    // Runs Debian's Python on a script with the given arguments; returns its standard output.
    static QByteArray python(const QString &script, const QStringList &args)
    {
        // With -c, Python's sys.argv[0] is "-c" itself, so the first of args is sys.argv[1]. The
        // checks are EXPECT because ASSERT needs a function returning void; a script that raises
        // is reported with its error text.
        QProcess p;
        p.start(QString::fromLatin1(km::test::systemPython()), QStringList{"-c", script} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
};

TEST_F(ImportExportTest, ExportThenImportRestoresEverySettingAndCarriesNoSecret)
{
    // Covers the property list kinds: integer, boolean, real, text beyond ASCII, date, data, and
    // lists and dictionaries, one of them with a date inside.
    const QVariantMap settings{
        {"KMFontSize", qint64(10)},
        {"KMThemeUsesDark", true},
        {"KMAutomaticBackup", 2880.0},
        {"KMOwnerName", QStringLiteral("Ada L\u00f6vlace")},
        {"KMMessageCheck", QVariant::fromValue(km::Date(700000000.0))},
        {"KMColorToday", QVariantList{0.25, 0.5, 0.75, 1.0}},
        {"KMTaskGroupings", QVariantMap{{"Completed", qint64(-5)}, {"All Active", qint64(3)}}},
        {"KMDefaultTagsTasks", QVariantList{QStringLiteral("home"), QStringLiteral("work")}},
        {"KMWorkHoursStartTimeDictionary", QVariantMap{{"1", QVariant::fromValue(km::Date(3600.0 * 9))}}},
        {"KMTimeZoneSupport", QStringLiteral("Europe/Paris")},
        // Secrets that must not leave the suite.
        {"KMLaunchPassword", QStringLiteral("hunter2")},
        {"PushNotificationTokenData", QByteArray("\x01\x02token")},
        {"EvernoteCredentials", QVariantMap{{"token", QStringLiteral("S=s1:U=...")}}},
        {"uniqueIdentifier", QStringLiteral("0E1B2C3D-4E5F-4061-8273-94A5B6C7D8E9")},
    };
    QList<QPair<QString, QVariant>> values;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        values.append({it.key(), it.value()});
    ASSERT_TRUE(defaults()->setObjectsForKeys(values));
    // The snapshot includes the secrets. Comparing with it at the end therefore also shows that
    // the import neither removed nor changed them.
    const QVariantMap before = defaults()->dictionaryRepresentation();

    const QString exported = file("TavrosaSettings.almandersettings");
    ASSERT_TRUE(KMDefaultKeys::exportSettingsFile(exported));
    // An independent reader sees the same keys, and none of the secrets.
    const QByteArray keys = python(
        "import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\nprint('\\n'.join(sorted(d)))\n"
        "assert d['KMFontSize']==10 and d['KMThemeUsesDark'] is True and d['KMAutomaticBackup']==2880.0\n"
        "assert d['KMColorToday']==[0.25,0.5,0.75,1.0]\n",
        {exported});
    const QStringList exportedKeys = QString::fromUtf8(keys).split('\n', Qt::SkipEmptyParts);
    for (const char *secret : {"KMLaunchPassword", "PushNotificationTokenData", "EvernoteCredentials", "uniqueIdentifier"})
        EXPECT_FALSE(exportedKeys.contains(QLatin1String(secret))) << secret;
    // Guards the loop above: an empty key list would pass all of its checks.
    EXPECT_TRUE(exportedKeys.contains("KMFontSize"));
    QFile raw(exported);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Looks through the raw bytes, so a secret that slipped out under another key or inside a
    // nested value is found too.
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("0E1B2C3D"));

    // Change everything, then restore from the file.
    for (const char *k : {"KMFontSize", "KMThemeUsesDark", "KMOwnerName", "KMColorToday", "KMDefaultTagsTasks"})
        defaults()->removeObjectForKey(QLatin1String(k));
    // Changed instead of removed: the import must overwrite a present value as well as bring back
    // the missing ones.
    defaults()->setObjectForKey(QStringLiteral("UTC"), KMKey::KMTimeZoneSupport);
    ASSERT_TRUE(KMDefaultKeys::importSettingsFile(exported));
    EXPECT_EQ(defaults()->dictionaryRepresentation(), before);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 10);
}

TEST_F(ImportExportTest, SkippedPrefixesSecretsAndUnknownKeys)
{
    const QString path = file("import.plist");
    // The last key looks like KMFontSize but contains a zero-width space. It must neither be
    // stored under its own name nor be taken for the real key, whose value has to stay 15 and not
    // become 1.
    const QVariantMap content{
        {"com.apple.keyboard", true}, {"KMCrashReporterLastReport", qint64(3)}, {"WebKitDeveloperExtras", true},
        {"NSNavLastRootDirectory", QStringLiteral("~")}, {"AppleLanguages", QVariantList{"en"}},
        {"uniqueIdentifier", QStringLiteral("AAAAAAAA-0000-4000-8000-000000000000")},
        {"KMLaunchPassword", QStringLiteral("letmein")}, {"GoogleOAuthRefreshToken", QStringLiteral("1//x")},
        {"KMSomethingUnknown", qint64(1)},
        {"KMFontSize", qint64(15)},
        {"KMWorkHoursStartTimeDictionary", QVariantMap{{"2", QVariant::fromValue(km::Date(0.0))}}},
        {"KMWorkHoursEndTimeDictionary", QVariantMap{{"2", QVariant::fromValue(km::Date(3600.0))}}},
        {"KMTabOrder", QVariantList{qint64(2), qint64(1)}},
        {QStringLiteral("KM\u200bFontSize"), qint64(1)},
    };
    writePlist(path, content);
    const QSet<QString> neverImported{"com.apple.keyboard", "KMCrashReporterLastReport", "WebKitDeveloperExtras",
                                      "NSNavLastRootDirectory", "AppleLanguages", "uniqueIdentifier",
                                      "KMLaunchPassword", "GoogleOAuthRefreshToken", QStringLiteral("KM\u200bFontSize")};
    // With true, a key that the program does not know is left out; with false it is taken. The
    // names in neverImported stay out in both rounds.
    for (bool conditionally : {true, false}) {
        SCOPED_TRACE(conditionally);
        // Empties the suite, so that keys from the first round cannot pass for imports of the
        // second.
        defaults()->removePersistentDomainForName(KMDefaultKeys::defaultsContainerName());
        reopen();
        KMDefaultKeys::initializeDefaults();
        clearRefreshes();
        ASSERT_TRUE(KMDefaultKeys::importSettingsFileConditionally(path, conditionally));
        const QVariantMap stored = defaults()->dictionaryRepresentation();
        for (const QString &k : neverImported)
            EXPECT_FALSE(stored.contains(k)) << k.toStdString();
        EXPECT_EQ(stored.value("KMFontSize"), QVariant(qint64(15)));
        EXPECT_EQ(stored.value("KMTabOrder"), content.value("KMTabOrder"));
        EXPECT_EQ(stored.value("KMWorkHoursStartTimeDictionary"), content.value("KMWorkHoursStartTimeDictionary"));
        EXPECT_EQ(stored.contains("KMSomethingUnknown"), !conditionally);
        // One refresh per imported key.
        const int imported = conditionally ? 4 : 5;
        EXPECT_EQ(refreshes().size(), imported) << refreshes().join(',').toStdString();
    }
}

TEST_F(ImportExportTest, BadFilesChangeNothing)
{
    // Differs from the default 5, so an import that reset the setting would be noticed.
    defaults()->setIntegerForKey(10, KMKey::KMFontSize);
    const QVariantMap before = defaults()->dictionaryRepresentation();
    clearRefreshes();
    struct Case { const char *name; QByteArray bytes; };
    // In order: a sound file with the wrong root, XML that breaks off, a binary header with 3
    // bytes after it, and no bytes at all. The binary case gives its length, 8 + 3 = 11,
    // explicitly.
    const Case cases[] = {
        {"array.plist", km::PropertyList::toXml(QVariantList{1, 2})},
        {"broken.plist", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>KMFontSize</key>")},
        {"binary.plist", QByteArray("bplist00\xd1\x01\x02", 11)},
        {"empty.plist", QByteArray()},
    };
    for (const Case &c : cases) {
        writeFile(file(c.name), c.bytes);
        EXPECT_FALSE(KMDefaultKeys::importSettingsFile(file(c.name))) << c.name;
    }
    EXPECT_FALSE(KMDefaultKeys::importSettingsFile(file("missing.plist")));
    // A value of the wrong kind for its key is left out; the rest of the file is taken.
    writePlist(file("mistyped.plist"), {{"KMFontSize", QVariantMap{{"x", 1}}}, {"KMDefaultAlarm", qint64(300)}});
    EXPECT_TRUE(KMDefaultKeys::importSettingsFile(file("mistyped.plist")));
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 10);
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMDefaultAlarm), 300);
    // Built from the snapshot taken before the first bad file, so the comparison covers all the
    // imports above: the alarm is the one difference allowed.
    QVariantMap expected = before;
    expected.insert("KMDefaultAlarm", qint64(300));
    EXPECT_EQ(defaults()->dictionaryRepresentation(), expected);
    // The record was last cleared before the bad files, so neither they nor the skipped KMFontSize
    // sent a refresh.
    EXPECT_EQ(refreshes(), QStringList{"KMDefaultAlarm"});
}

TEST_F(ImportExportTest, ImportThatCannotBeStoredIsReportedAsFailed)
{
    const QString path = file("import.plist");
    writePlist(path, {{"KMFontSize", qint64(15)}});
    // The suite file cannot be replaced: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(suitePath()));
    // The result tells whether the values reached the file, not whether they were read: the 15 is
    // in the cache and the import still counts as failed.
    EXPECT_FALSE(KMDefaultKeys::importSettingsFile(path));
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 15); // this run still sees the value
    // rmdir() removes empty folders only, so this also shows that the failed write left nothing
    // inside.
    ASSERT_TRUE(QDir().rmdir(suitePath()));
    // The cache already holds 15 from the failed attempt. The second import must not take that as
    // a reason to skip the write, and the file is checked for it next.
    EXPECT_TRUE(KMDefaultKeys::importSettingsFile(path));
    EXPECT_EQ(km::PropertyList::readFile(suitePath()).toMap().value("KMFontSize"), QVariant(qint64(15)));
}

TEST_F(ImportExportTest, ReadsAFileWrittenByAnIndependentWriter)
{
    // The name is passed to the script, which looks up the plistlib constant with getattr().
    for (const char *format : {"FMT_XML", "FMT_BINARY"}) {
        SCOPED_TRACE(format);
        const QString path = file("from-python.plist");
        python("import plistlib,sys,datetime\n"
               "d={'KMFontSize':1,'KMShowISOWeekNumbers':True,'KMAutomaticBackup':4320.0,'KMOwnerEmail':'a@b.example',"
               "'KMMessageCheck':datetime.datetime(2020,1,2,3,4,5),'KMDefaultTagsEvent':['x'],'KMPrivate':b'\\x00\\x01'}\n"
               "plistlib.dump(d,open(sys.argv[1],'wb'),fmt=getattr(plistlib,sys.argv[2]))\n",
               {path, QString::fromLatin1(format)});
        // Set back to 10 in each round, so the 1 read below must come from this round's file.
        defaults()->setIntegerForKey(10, KMKey::KMFontSize);
        // Imported unconditionally, so no key is held back for being unknown.
        ASSERT_TRUE(KMDefaultKeys::importSettingsFileConditionally(path, false));
        EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 1);
        EXPECT_TRUE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
        EXPECT_EQ(defaults()->doubleForKey(KMKey::KMAutomaticBackup), 4320.0);
        EXPECT_EQ(defaults()->stringForKey(KMKey::KMOwnerEmail), QStringLiteral("a@b.example"));
        // plistlib writes a datetime without a zone as UTC, so the expected moment is built in UTC
        // and does not depend on the machine's time zone.
        EXPECT_EQ(defaults()->objectForKey(KMKey::KMMessageCheck).value<km::Date>(),
                  km::Date::fromUnixTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch()));
        EXPECT_EQ(defaults()->arrayForKey(KMKey::KMDefaultTagsEvent), QVariantList{QStringLiteral("x")});
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end.
        EXPECT_EQ(defaults()->dataForKey("KMPrivate"), QByteArray("\x00\x01", 2));
    }
}

TEST_F(ImportExportTest, DescriptionKeysWithNestedRoots)
{
    // A page with a repeated key, a key without the isSyncable mark, and a nested page that names
    // A once more without the mark.
    const QVariantList sections{
        QVariantMap{{"content", QVariantList{
            QVariantMap{{"defaultKey", "A"}, {"isSyncable", true}},
            QVariantMap{{"defaultKey", "B"}},
            QVariantMap{{"defaultKey", "A"}, {"isSyncable", true}},
            QVariantMap{{"Root", QVariantList{QVariantMap{{"content", QVariantList{
                QVariantMap{{"defaultKey", "C"}, {"isSyncable", true}}, QVariantMap{{"defaultKey", "A"}}}}}}}},
        }}},
    };
    // The second A of the outer page is dropped, while the A of the nested page is kept after C:
    // repeats are removed within a page, not across pages.
    EXPECT_EQ(KMDefaultKeys::PrefKeysForArraySyncableOnly(sections, false), (QStringList{"A", "B", "C", "A"}));
    // A missing isSyncable counts as false, so B and the nested A drop out and the outer A and C
    // remain.
    EXPECT_EQ(KMDefaultKeys::PrefKeysForArraySyncableOnly(sections, true), (QStringList{"A", "C"}));
    // The bundled description lists user preferences, and neither secrets nor the server override.
    const QStringList keys = KMDefaultKeys::PrefKeysForSettings();
    EXPECT_TRUE(keys.contains("KMFontSize"));
    EXPECT_TRUE(keys.contains("KMColorToday")); // from a nested page
    EXPECT_TRUE(keys.endsWith("DefaultEncTest"));
    // Asks for the unfiltered list, so these keys must be missing from the description itself and
    // not merely lack the mark.
    for (const char *k : {"ASDirectIP", "KMLaunchPassword", "PushNotificationTokenData", "KMCrashCount"})
        EXPECT_FALSE(KMDefaultKeys::PrefKeysForArraySyncableOnly(KMDefaultKeys::settingsDescription(), false)
                         .contains(QLatin1String(k)))
            << k;
}

} // namespace import_export_test
