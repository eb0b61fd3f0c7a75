// The one atomic file write: a rewrite keeps the file's mode, a new file gets the mode asked for,
// a stopped write leaves the old bytes and no temporary, and a followed link keeps the link.
#include "platform/base/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class AtomicFileWriteTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QStringList leftovers() const { return QDir(dir.path()).entryList({QStringLiteral("*tmp*")}, QDir::Files | QDir::Hidden); }
};

TEST_F(AtomicFileWriteTest, NewFileGetsTheModeAskedForAndARewriteKeepsItsOwn)
{
    const QString p = path("a.plist");
    km::AtomicWriteResult r = km::writeFileAtomically(p, "one");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(contentOf(p), QByteArray("one"));
    EXPECT_EQ(modeOf(p), mode_t(0600));
    EXPECT_EQ(qint64(r.written.st_size), 3);

    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    for (auto kind : {km::AtomicWriteOptions::Temporary::Hidden, km::AtomicWriteOptions::Temporary::Suffixed}) {
        km::AtomicWriteOptions o;
        o.temporary = kind;
        ASSERT_TRUE(km::writeFileAtomically(p, "two", o).ok());
        EXPECT_EQ(contentOf(p), QByteArray("two"));
        EXPECT_EQ(modeOf(p), mode_t(0640));
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AtomicFileWriteTest, AStoppedOrFailedWriteLeavesTheOldBytesAndNoTemporary)
{
    const QString p = path("item.ics");
    ASSERT_TRUE(km::writeFileAtomically(p, "old").ok());
    km::AtomicWriteOptions o;
    bool halfSeen = false;
    o.halfWritten = [&] { halfSeen = true; };
    o.beforeRename = [] { return false; };
    const km::AtomicWriteResult r = km::writeFileAtomically(p, "new bytes", o);
    EXPECT_EQ(r.failedStep, km::AtomicWriteResult::Stopped);
    EXPECT_TRUE(halfSeen);
    EXPECT_EQ(contentOf(p), QByteArray("old"));
    EXPECT_TRUE(leftovers().isEmpty());

    const km::AtomicWriteResult missing = km::writeFileAtomically(path("no/such/folder"), "x");
    EXPECT_EQ(missing.failedStep, km::AtomicWriteResult::Create);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST_F(AtomicFileWriteTest, AFollowedLinkStaysALinkAndItsTargetIsWritten)
{
    const QString target = path("target.txt");
    const QString link = path("link.txt");
    ASSERT_TRUE(km::writeFileAtomically(target, "old").ok());
    ASSERT_TRUE(QFile::link(target, link));
    km::AtomicWriteOptions o;
    o.followSymlinksAndRefuseReadOnly = true;
    const km::AtomicWriteResult r = km::writeFileAtomically(link, "new", o);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("new"));
    EXPECT_EQ(r.writtenPath, target);

    // Without following, the link itself is replaced by the file.
    ASSERT_TRUE(km::writeFileAtomically(link, "own").ok());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("new"));
}

} // namespace
