/*
 * Checks a key-value cache that keeps entries in memory and in files, mostly by opening a second
 * cache on the same folder and seeing what survives. The key is hashed into the file name, and the
 * file has to identify its key as well, since an entry found under another key's name is refused.
 * Tests that want the disk's answer use a fresh cache object, because one that has already served
 * a key may answer from memory.
 */
#include "platform/base/MemoryDiskCache.h"
#include "platform/base/Date.h"
#include "support/TestContainer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <thread>

namespace {

class MemoryDiskCacheTest : public km::test::ContainerTest {
protected:
    QString root() const { return containerPath(QStringLiteral("caches")); }
    // Every file below the container, relative to it.
    QStringList filesInContainer() const
    {
        QStringList files;
        // Hidden files are included, so a leftover with a dot name would show up too.
        QDirIterator it(containerDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(containerDir()).relativeFilePath(it.next());
        files.sort();
        return files;
    }
};

// Keys from outside never name a path: each becomes one digest-named file in the cache's folder,
// and every value comes back from disk after a restart.
TEST_F(MemoryDiskCacheTest, ValuesComeBackFromDiskUnderDigestNamesWhateverTheKey)
{
    const QVariant values[] = {QStringLiteral("text"), qlonglong(42), QVariantMap{{QStringLiteral("a"), 1.5}},
                               QVariantList{true, QStringLiteral("x")}, QVariant::fromValue(km::Date(12.5))};
    const QString keys[] = {QStringLiteral("2026-05-10"), QStringLiteral("../../escape"),
                            QStringLiteral("a/b/c"), QStringLiteral(""), QStringLiteral("/etc/passwd")};
    {
        // This cache is gone before the next one opens, so the values below cannot come from its
        // memory.
        km::MemoryDiskCache cache(QStringLiteral("days"), root());
        for (int i = 0; i < 5; ++i)
            cache.setObjectForKey(values[i], keys[i]);
    }
    km::MemoryDiskCache reopened(QStringLiteral("days"), root());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reopened.objectForKey(keys[i]), values[i]) << keys[i].toStdString();
    QStringList sortedKeys(std::begin(keys), std::end(keys));
    sortedKeys.sort();
    QStringList diskKeys = reopened.diskKeys();
    diskKeys.sort();
    EXPECT_EQ(diskKeys, sortedKeys);
    static const QRegularExpression digestFile(QStringLiteral("^caches/days/[0-9a-f]{64}$"));
    const QStringList files = filesInContainer().filter(QStringLiteral("caches/"));
    // A key used as a path would leave fewer than five: ../../escape taken from caches/days lands
    // in the container itself, outside caches.
    EXPECT_EQ(files.size(), 5);
    for (const QString &file : files)
        EXPECT_TRUE(digestFile.match(file).hasMatch()) << file.toStdString();
}

TEST_F(MemoryDiskCacheTest, FilesThatDoNotDecodeOrBelongToAnotherKeyReadAsAbsent)
{
    {
        km::MemoryDiskCache writer(QStringLiteral("c"), root());
        for (const char *key : {"k1", "k2", "k3"})
            writer.setObjectForKey(QString::fromLatin1(key).toUpper(), QString::fromLatin1(key));
    }
    const auto fileOf = [this](const char *key) {
        return root() + QStringLiteral("/c/") +
               QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    };
    // QFile::copy does not overwrite, so the target is removed first. Afterwards the file named
    // for k1 holds the entry of k2.
    ASSERT_TRUE(QFile::remove(fileOf("k1")));
    ASSERT_TRUE(QFile::copy(fileOf("k2"), fileOf("k1")));
    QFile garbage(fileOf("k3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("\xd9\xd9\xf7 not an archive");
    garbage.close();

    km::MemoryDiskCache reader(QStringLiteral("c"), root());
    EXPECT_FALSE(reader.objectForKey(QStringLiteral("k1")).isValid());
    EXPECT_EQ(reader.objectForKey(QStringLiteral("k2")), QStringLiteral("K2"));
    EXPECT_FALSE(reader.objectForKey(QStringLiteral("k3")).isValid());
    // Three files lie in the folder, but the copy under k1's name and the garbled k3 are not
    // listed.
    EXPECT_EQ(reader.diskKeys(), QStringList{QStringLiteral("k2")});

    // An entry whose size claims nothing but whose reading never ends is read only to the limit.
    ASSERT_TRUE(QFile::remove(fileOf("k2")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), fileOf("k2")));
    // A new cache, since the reader has already loaded k2.
    km::MemoryDiskCache endless(QStringLiteral("c"), root());
    EXPECT_FALSE(endless.objectForKey(QStringLiteral("k2")).isValid());
}

TEST_F(MemoryDiskCacheTest, ConcurrentUpdatesOfOneKeyLoseNothing)
{
    km::MemoryDiskCache cache(QStringLiteral("extra"), root());
    constexpr int kThreads = 4, kKeysEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&cache, t] {
            // Reading, changing and writing back have to be one step. With a separate get and set,
            // two threads could start from the same map and one would wipe out the other's entry.
            // The inserted names all differ, so the full map has 4 times 25, or 100.
            for (int i = 0; i < kKeysEach; ++i)
                cache.updateObjectForKey(QStringLiteral("item"), [&](const QVariant &current) {
                    // The first update finds no value; an invalid variant converts to an empty
                    // map.
                    QVariantMap map = current.toMap();
                    map.insert(QStringLiteral("%1-%2").arg(t).arg(i), true);
                    return QVariant(map);
                });
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(cache.objectForKey(QStringLiteral("item")).toMap().size(), kThreads * kKeysEach);
    km::MemoryDiskCache reopened(QStringLiteral("extra"), root());
    // The file has to end up with the last map too, not with an earlier one written late.
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("item")).toMap().size(), kThreads * kKeysEach);
}

} // namespace
