// Files of outside data read under a budget: regular files within it, larger ones refused while
// reading, and special files (a FIFO, a link to /dev/zero) refused without blocking.
#include "platform/base/LimitedFileRead.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LimitedFileReadTest, RegularFilesWithinTheBudgetAndSpecialFilesRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.path() + QStringLiteral("/plain");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    const km::LimitedFileRead read = km::readFileWithLimit(plain, 100);
    EXPECT_EQ(read.status, km::LimitedFileRead::Read);
    EXPECT_EQ(read.bytes.size(), 100);
    EXPECT_EQ(km::readFileWithLimit(plain, 99).status, km::LimitedFileRead::TooLarge);

    // Opening a FIFO for reading would wait for a writer; reading /dev/zero would never end.
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.path() + QStringLiteral("/zero");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    for (const QString &path : {fifo, zero}) {
        const km::LimitedFileRead r = km::readFileWithLimit(path, 1 << 20);
        EXPECT_EQ(r.status, km::LimitedFileRead::Failed) << path.toStdString();
        EXPECT_FALSE(r.errorString.isEmpty());
    }
    EXPECT_EQ(km::readFileWithLimit(dir.path() + QStringLiteral("/missing"), 10).status, km::LimitedFileRead::Failed);
}

} // namespace
