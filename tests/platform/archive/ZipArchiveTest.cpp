// Zip archives: written atomically from callbacks, read with checks, checked by Python's zipfile.
#include "platform/archive/ZipArchive.h"
#include "support/TestContainer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace km::zip;

// Gives each test a temporary directory of its own, removed with the fixture, so archive names can
// repeat between tests.
class ZipArchiveTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Runs a Python program with the archive path as its argument; answers its standard output.
    static QString python(const QString &program, const QString &archive)
    {
        QProcess p;
        p.start(QString::fromLatin1(km::test::systemPython()), {QStringLiteral("-c"), program, archive});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir m_dir;
};

TEST_F(ZipArchiveTest, writesEntriesFromCallbacksThatPythonReads)
{
    int calls = 0;
    const QByteArray big(300000, 'x');
    // The callbacks capture by reference, so calls and big must outlive the write.
    const QList<Entry> entries = {
        {QStringLiteral("kmdb.almanderdata"), 1, [&] { ++calls; return big; }},
        {QStringLiteral("TavrosaSettings.almandersettings"), 6, [&] { ++calls; return QByteArray("<plist/>"); }},
        {QStringLiteral("Documents/Notes/ä note.txt"), 9, [&] { ++calls; return QByteArray(); }},
    };
    // Building the list must not produce any content; the callbacks run inside writeArchive, once
    // per entry, as the count of 3 shows afterwards.
    EXPECT_EQ(calls, 0);
    km::Error error;
    ASSERT_TRUE(writeArchive(path("a.zip"), entries, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(calls, 3);

    // testzip() gives None when every entry's checksum matches. Each line part is
    // name:size:method, and method 8 is deflate, so the settings entry reads 8:8 for its eight
    // bytes of "<plist/>". The empty entry is expected to be marked as deflate too.
    EXPECT_EQ(python(QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "print(z.testzip())\n"
                                    "print('|'.join(i.filename + ':' + str(i.file_size) + ':' + str(i.compress_type) for i in z.infolist()))"),
                     path("a.zip")),
              QStringLiteral("None\nkmdb.almanderdata:300000:8|TavrosaSettings.almandersettings:8:8|Documents/Notes/ä note.txt:0:8"));

    const auto reader = Reader::open(path("a.zip"), &error);
    ASSERT_TRUE(reader) << error.localizedDescription().toStdString();
    ASSERT_EQ(reader->entries().size(), 3);
    EXPECT_EQ(reader->entries()[2].name, QStringLiteral("Documents/Notes/ä note.txt"));
    // The second argument is a size limit: 1 << 20 is 1048576 bytes, enough for the 300000 here,
    // while the limit of 1000 below must fail with EntryError.
    EXPECT_EQ(reader->data(0, 1 << 20), std::optional<QByteArray>(big));
    EXPECT_EQ(reader->data(1, 1 << 20), std::optional<QByteArray>(QByteArray("<plist/>")));
    EXPECT_FALSE(reader->data(0, 1000, &error));
    EXPECT_EQ(error.code(), EntryError);
    // Index 7 is past the three entries and must give no data.
    EXPECT_FALSE(reader->data(7, 1000));
}

TEST_F(ZipArchiveTest, writingReplacesTheArchive)
{
    ASSERT_TRUE(writeArchive(path("a.zip"), {{QStringLiteral("one"), 1, [] { return QByteArray("1"); }},
                                            {QStringLiteral("two"), 1, [] { return QByteArray("2"); }}}));
    // Fewer entries than the first write, so leftovers or appending would show as a count other
    // than 1.
    ASSERT_TRUE(writeArchive(path("a.zip"), {{QStringLiteral("three"), 1, [] { return QByteArray("3"); }}}));
    const auto reader = Reader::open(path("a.zip"));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->entries().size(), 1);
    EXPECT_EQ(reader->entries()[0].name, QStringLiteral("three"));

    km::Error error;
    // The parent folders don't exist, and writing must report this instead of creating them.
    EXPECT_FALSE(writeArchive(path("missing/folder/a.zip"), {{QStringLiteral("x"), 1, [] { return QByteArray("x"); }}},
                              &error));
    EXPECT_EQ(error.code(), WriteError);
}

TEST(ZipEntryNames, onlyNamesBelowTheFolderAreSafe)
{
    // Dots are refused only as a whole path component: "a..b" passes, "a/../../x" does not. One
    // trailing slash passes as a folder name, but the empty component in "a//b" does not.
    const std::pair<const char *, bool> cases[] = {
        {"kmdb.almanderdata", true}, {"Documents/a/b.txt", true}, {"Documents/", true}, {"a..b", true},
        {"../x", false},             {"a/../../x", false},        {"/etc/x", false},    {"a\\b", false},
        {"C:/x", false},             {"c:x", false},              {"./x", false},       {"a//b", false},
        {"", false},                 {"a/./b", false},            {"..", false},
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(isSafeEntryName(QString::fromUtf8(name)), safe) << name;
    // The NUL is joined in as a QChar, since a name converted from a C string would end before it.
    EXPECT_FALSE(isSafeEntryName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_FALSE(isSafeEntryName(QStringLiteral("a\nb")));
}

TEST_F(ZipArchiveTest, craftedArchives)
{
    // The script gets a directory and writes every crafted archive into it. A symlink is marked by
    // Unix as the creating system (3) and the file mode in the upper 16 bits of external_attr.
    // good.zip is stored uncompressed, so its content can be found in the raw bytes and one byte
    // changed without touching the recorded checksum. The truncated copy loses the directory at
    // the end of the file.
    const QString make = QStringLiteral(
        "import sys, zipfile, os, stat\n"
        "d = sys.argv[1]\n"
        "with zipfile.ZipFile(d + '/names.zip', 'w') as z:\n"
        "    for n in ['../x', '/etc/x', 'a\\\\b']:\n"
        "        z.writestr(zipfile.ZipInfo(n), b'x')\n"
        "    i = zipfile.ZipInfo('link')\n"
        "    i.create_system = 3\n"
        "    i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
        "    z.writestr(i, '/etc/passwd')\n"
        "with zipfile.ZipFile(d + '/bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('kmdb.almanderdata', b'\\0' * (64 << 20))\n"
        "with zipfile.ZipFile(d + '/many.zip', 'w') as z:\n"
        "    for k in range(20000):\n"
        "        z.writestr('f%d' % k, b'')\n"
        "with zipfile.ZipFile(d + '/good.zip', 'w') as z:\n"
        "    z.writestr('kmdb.almanderdata', b'wxyz' * 1000)\n"
        "b = open(d + '/good.zip', 'rb').read()\n"
        "open(d + '/truncated.zip', 'wb').write(b[:len(b) // 2])\n"
        "k = b.index(b'wxyzwxyz')\n"
        "open(d + '/badcrc.zip', 'wb').write(b[:k] + b'X' + b[k + 1:])\n"
        "print('ok')\n");
    ASSERT_EQ(python(make, m_dir.path()), QStringLiteral("ok"));

    // Opening succeeds despite the bad names: the reader lists them as they are, and whoever
    // extracts has to call isSafeEntryName and look at isSymlink.
    auto names = Reader::open(path("names.zip"));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->entries().size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(isSafeEntryName(names->entries()[i].name)) << names->entries()[i].name.toStdString();
    EXPECT_TRUE(names->entries()[3].isSymlink);
    EXPECT_FALSE(names->entries()[0].isSymlink);

    auto bomb = Reader::open(path("bomb.zip"));
    ASSERT_TRUE(bomb);
    // The listed size is 64 << 20, or 67108864 bytes, although the zeros compress to a small file.
    // Reading with a limit of 1 << 20 must be refused.
    EXPECT_EQ(bomb->entries()[0].size, quint64(64) << 20);
    km::Error error;
    EXPECT_FALSE(bomb->data(0, 1 << 20, &error));
    EXPECT_EQ(error.code(), EntryError);

    // A large number of entries alone is no reason to refuse an archive.
    auto many = Reader::open(path("many.zip"));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->entries().size(), 20000);

    EXPECT_FALSE(Reader::open(path("truncated.zip"), &error));
    EXPECT_EQ(error.code(), OpenError);
    QFile junk(path("junk.zip"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip archive at all");
    junk.close();
    EXPECT_FALSE(Reader::open(path("junk.zip")));
    EXPECT_FALSE(Reader::open(path("absent.zip")));

    // The directory is intact, so opening works and the damage shows only when the entry's data is
    // read and its checksum compared.
    auto bad = Reader::open(path("badcrc.zip"));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->data(0, 1 << 20, &error));
    EXPECT_EQ(error.code(), EntryError);
    // The unaltered archive with the same limit is readable, so the failure above comes from the
    // changed byte.
    EXPECT_TRUE(Reader::open(path("good.zip"))->data(0, 1 << 20));
}

} // namespace
