/*
 * Checks the path text functions, the cleaning of file names and the file operations that copy,
 * move, replace, append and pick free names. The text rules run as plain tests, while the tests
 * that work on files use a fixture whose containerDir() and containerPath() say where those files
 * go. Small helpers write, read and list files, so a test can set up the disk, make one call and
 * compare names and bytes afterwards. Failing calls are checked twice: for the reported error, and
 * for files that must be left as they were.
 */
#include "foundation/FileManagerExpanded.h"
#include "foundation/FilenameExtensionsTornel.h"
#include "foundation/MCFileAppend.h"
#include "foundation/PathUtilities.h"
#include "foundation/RelativePath.h"

#include "BuildConfig.h"
#include "support/TestContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace files_test {

// The initialiser runs before main(), so the reset is registered before a test starts. The
// documents path is kept for the whole process once computed, which makes it state that outlives a
// single test. The constant itself only gives the call a place to run.
const bool g_registered = [] {
    km::test::registerCacheReset("almanderDocumentsDirectory", &km::files::resetDocumentsDirectoryCache);
    return true;
}();

// Gives a marker instead of empty bytes when the file cannot be opened, so a comparison can tell a
// missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failed open therefore
// ends only this helper; the calling test records the failure and goes on. The bytes are flushed
// when f is destroyed, so they are in the file once the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every path under root, relative to it, sorted.
QStringList tree(const QString &root)
{
    QStringList out;
    QDir dir(root);
    // Hidden is needed so that a leftover whose name starts with a dot also shows up in a
    // comparison.
    for (const QFileInfo &fi : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        out << fi.fileName();
        // A link to a folder is listed but not entered, so a link pointing back up the tree cannot
        // make this recurse forever.
        if (fi.isDir() && !fi.isSymLink())
            for (const QString &sub : tree(fi.filePath()))
                out << fi.fileName() + u"/"_s + sub;
    }
    // Directory order is not fixed. Sorting lets two listings be compared with a plain equality.
    out.sort();
    return out;
}

class Files : public km::test::ContainerTest {};

TEST(PathTexts, Rules)
{
    using namespace km::path;
    // One separator is left at each joint: the base's trailing slash, the component's leading,
    // doubled and trailing slashes all collapse.
    EXPECT_EQ(appendingPathComponent(u"/tmp/"_s, u"/x//y/"_s), u"/tmp/x/y"_s);
    // An empty base gives a relative path; no slash is put in front, which would turn it into an
    // absolute one.
    EXPECT_EQ(appendingPathComponent(u""_s, u"a"_s), u"a"_s);
    EXPECT_EQ(appendingPathComponent(u"/"_s, u"a"_s), u"/a"_s);
    // The leading slash is a component of its own, which keeps absolute and relative paths apart.
    // Doubled and trailing slashes yield no empty components.
    EXPECT_EQ(pathComponents(u"/a//b/"_s), (QStringList{"/", "a", "b"}));
    EXPECT_EQ(pathWithComponents({u"/"_s, u"a"_s, u"b"_s}), u"/a/b"_s);
    EXPECT_EQ(lastPathComponent(u"/a/b.txt"_s), u"b.txt"_s);
    EXPECT_EQ(pathExtension(u"/x/a.tar.gz"_s), u"gz"_s);
    // A dot that begins the name marks a hidden file, not an extension.
    EXPECT_EQ(pathExtension(u"/x/.hidden"_s), u""_s);
    EXPECT_EQ(deletingPathExtension(u"/x/a.tar.gz"_s), u"/x/a.tar"_s);
    // The parent of a top-level entry is the root, not an empty string.
    EXPECT_EQ(deletingLastPathComponent(u"/a"_s), u"/"_s);
    EXPECT_EQ(expandingTildeInPath(u"~/x"_s), QDir::homePath() + u"/x"_s);
}

TEST(RelativePath, Conversions)
{
    // The dot is dropped and "a" is cancelled by the ".." after it, so only "b" is added to the
    // base.
    EXPECT_EQ(absolutePathFromBaseDirPath(u"./a/../b"_s, u"/base/dir"_s), u"/base/dir/b"_s);
    // Climbing above the root has no answer. It gives a null string rather than stopping at "/",
    // so callers have to check for null.
    EXPECT_TRUE(absolutePathFromBaseDirPath(u".."_s, u"/"_s).isNull());
    EXPECT_EQ(absolutePathFromBaseDirPath(u"~/x"_s, u"/base"_s), QDir::homePath() + u"/x"_s);
    EXPECT_EQ(absolutePathFromBaseDirPath(u"sub/file"_s, u"/base"_s), u"/base/sub/file"_s);
    EXPECT_EQ(absolutePathFromBaseDirPath(u"../x"_s, u"/base/dir"_s), u"/base/x"_s);
    EXPECT_EQ(relativePathFromBaseDirPath(u"/a/b/c"_s, u"/a/b"_s), u"c"_s);
    // The base counts as a folder even at its last part: two steps up leave c and b, reach /a, and
    // x follows.
    EXPECT_EQ(relativePathFromBaseDirPath(u"/a/x"_s, u"/a/b/c"_s), u"../../x"_s);
    // Equal paths give "/", not an empty string or a dot.
    EXPECT_EQ(relativePathFromBaseDirPath(u"/a/b"_s, u"/a/b"_s), u"/"_s);
    // The two conversions undo each other.
    EXPECT_EQ(absolutePathFromBaseDirPath(u"./"_s + relativePathFromBaseDirPath(u"/a/x/y"_s, u"/a/b/c"_s), u"/a/b/c"_s),
              u"/a/x/y"_s);
}

TEST(FilenameExtensionsTornel, Sanitize)
{
    // The slash and the question mark are removed, not replaced, while the colon stays.
    EXPECT_EQ(sanitizeFileNameString(u"a/b:c?.txt"_s), u"ab:c.txt"_s);
    EXPECT_EQ(sanitizeFileNameString(u""_s), u""_s);
    // A name made up of nothing but removed characters comes back empty, so callers must be ready
    // for an empty result.
    EXPECT_EQ(sanitizeFileNameString(u"\\?%*|\"<>"_s), u""_s);
    EXPECT_EQ(sanitizeFileNameString(u".hidden"_s), u".hidden"_s);
    // Taking out the slash alone would leave four dots; the expected result is nothing at all. A
    // single leading dot, as in the line above, is kept.
    EXPECT_EQ(sanitizeFileNameString(u"../.."_s), u""_s);
    // The literal's length includes the embedded null, so the text does not end at "a". Both
    // control characters go and the letters around them close up.
    EXPECT_EQ(sanitizeFileNameString(u"a\u0000b\nc"_s), u"abc"_s);
    const QString longName = QString(300, u'\u00e9') + u".txt"_s; // 604 bytes
    const QString cut = sanitizeFileNameString(longName);
    // The limit counts UTF-8 bytes, not characters. With 4 bytes for ".txt", 251 remain for the
    // stem, room for at most 125 of the two-byte letters. The cut falls in the stem so that the
    // extension survives.
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(u".txt"_s));
    // Each of these characters takes 4 bytes in UTF-8 and a surrogate pair in UTF-16. 63 of them
    // make 252 bytes and a 64th would make 256, so the cut stops below 255 on a whole character.
    EXPECT_EQ(sanitizeFileNameString(u"\U0001F600"_s.repeated(100)).toUtf8().size(), 252); // no split pair
}

TEST_F(Files, FoldersAreMadeOnDemandInsideTheContainer)
{
    const QString root = containerDir();
    // Asking for the library URL only builds a path, as the next check shows. The folder appears
    // when one of the directories below it is asked for.
    EXPECT_EQ(_groupLibraryURL().toLocalFile(), root + u"/Library"_s);
    EXPECT_FALSE(QFileInfo::exists(root + u"/Library"_s));
    EXPECT_EQ(cachesDirectory(), root + u"/Library/Caches"_s);
    EXPECT_TRUE(QFileInfo(cachesDirectory()).isDir());
    const QString docs = almanderDocumentsDirectory();
    // Adjacent literals are joined by the compiler, so ALMANDER_MAIN_BUNDLE_ID has to be a string
    // literal. The empty literal at the end carries the suffix that makes the joined text a
    // QString.
    EXPECT_EQ(docs, root + u"/Library/Application Support/" ALMANDER_MAIN_BUNDLE_ID ""_s);
    EXPECT_TRUE(QFileInfo(docs).isDir());
    EXPECT_TRUE(QFileInfo(applicationSupport()).isDir());
    // Kept once computed: removing the folder does not make the call touch the disk again.
    QDir(docs).removeRecursively();
    EXPECT_EQ(almanderDocumentsDirectory(), docs);
    EXPECT_FALSE(QFileInfo::exists(docs));
    // Only after the reset does the call compute the path again and make the folder anew.
    km::files::resetDocumentsDirectoryCache();
    EXPECT_EQ(almanderDocumentsDirectory(), docs);
    EXPECT_TRUE(QFileInfo(docs).isDir());
    // Only the path is checked here: it has to lie outside the container.
    EXPECT_FALSE(preSandboxAlmanderDocumentsDirectory().startsWith(root));
}

TEST_F(Files, FolderThatCannotBeMadeIsStillReturned)
{
    // A regular file in the place of a parent folder stops the creation for root too, which a
    // permission bit would not.
    writeFile(containerPath(u"Library"_s), "a file where a folder belongs");
    // The path comes back even though making the folder failed, so a returned path is no proof
    // that the folder exists.
    EXPECT_EQ(cachesDirectory(), containerDir() + u"/Library/Caches"_s);
    EXPECT_FALSE(QFileInfo(cachesDirectory()).isDir());
}

TEST_F(Files, UniquePaths)
{
    const QString dir = containerDir();
    EXPECT_EQ(uniquePath(dir + u"/report.txt"_s), dir + u"/report.txt"_s);
    writeFile(dir + u"/report.txt"_s, "1");
    writeFile(dir + u"/report-1.txt"_s, "2");
    // report.txt and report-1.txt are taken, so the first free number is 2.
    EXPECT_EQ(uniquePath(dir + u"/report.txt"_s), dir + u"/report-2.txt"_s);
    writeFile(dir + u"/notes"_s, "n");
    EXPECT_EQ(uniquePath(dir + u"/notes"_s), dir + u"/notes-1"_s);
    writeFile(dir + u"/a.tar.gz"_s, "n");
    // The number goes in front of the last extension only: a.tar.gz splits into "a.tar" and ".gz".
    // A name without an extension, like notes above, gets it at the end.
    EXPECT_EQ(uniquePath(dir + u"/a.tar.gz"_s), dir + u"/a.tar-1.gz"_s);

    km::Error err;
    const QString made = createFileAtUniquePath(dir + u"/report.txt"_s, "new", &err);
    // The same choice as uniquePath made above, but this call also writes the file. The existing
    // report.txt keeps its bytes.
    EXPECT_EQ(made, dir + u"/report-2.txt"_s);
    EXPECT_EQ(readFile(made), QByteArray("new"));
    EXPECT_EQ(readFile(dir + u"/report.txt"_s), QByteArray("1"));
    // A dangling link at a candidate is taken as occupied, never written through.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dir + u"/link.txt"_s).constData()), 0);
    EXPECT_EQ(createFileAtUniquePath(dir + u"/link.txt"_s, "x", &err), dir + u"/link-1.txt"_s);
    // A missing parent folder is an error and not a taken name, so no further numbers can help.
    // The result is null and the folder is not made.
    EXPECT_TRUE(createFileAtUniquePath(dir + u"/missing/x.txt"_s, "x", &err).isNull());
    EXPECT_EQ(err.code(), km::files::NoSuchFileError);
}

TEST_F(Files, HostileNamesStayInsideTheirFolder)
{
    const QString parent = containerPath(u"inner"_s);
    QDir().mkpath(parent);
    writeFile(parent + u"/keep.txt"_s, "keep");
    writeFile(containerPath(u"outside.txt"_s), "outside");
    // Taken before the loop, so one comparison at the end covers the calls made for every name.
    const QStringList before = tree(containerDir());

    // Names that climb out, directly or through a subfolder, an absolute path, the folder itself,
    // an empty name, and one longer than the 255 bytes Linux allows. The name with the embedded
    // null would read as "keep.txt" to a system call that stops at the null.
    const QString hostile[] = {u"../outside.txt"_s, u"/etc/passwd"_s, u"a/../../outside.txt"_s, u".."_s, u"."_s,
                               u""_s, u"keep.txt\u0000.png"_s, QString(300, u'x'), u"../"_s};
    for (const QString &name : hostile) {
        km::Error err;
        EXPECT_FALSE(removeItemNamedParentDirectoryError(name, parent, &err)) << name.toStdString();
        EXPECT_FALSE(err.isNull());
        // keep.txt exists and is a valid source, so the refusal must come from the new name. The
        // last of the moves turns this round and uses the hostile name as the source.
        EXPECT_FALSE(copyItemNamedToPathParentDirectoryError(u"keep.txt"_s, name, parent, &err)) << name.toStdString();
        EXPECT_FALSE(moveItemNamedToPathParentDirectoryError(u"keep.txt"_s, name, parent, &err)) << name.toStdString();
        EXPECT_FALSE(moveItemNamedToPathParentDirectoryError(name, u"x.txt"_s, parent, &err)) << name.toStdString();

        // A sanitised name joined onto the folder is always a direct child of it (or nothing).
        const QString clean = sanitizeFileNameString(name);
        // Some names have nothing left after cleaning and are skipped. Others become harmless
        // text: "/etc/passwd" turns into "etcpasswd", a plain child of the folder.
        if (!clean.isEmpty()) {
            const QString path = km::files::childPath(parent, clean, &err);
            ASSERT_FALSE(path.isNull()) << clean.toStdString();
            EXPECT_EQ(QFileInfo(path).absolutePath(), parent);
        }
    }
    EXPECT_EQ(tree(containerDir()), before);
    // The listing compares names only, so the contents of the file outside are read separately.
    EXPECT_EQ(readFile(containerPath(u"outside.txt"_s)), QByteArray("outside"));

    // A 300-byte name cannot be made on Linux: the failure is reported, nothing is written.
    km::Error err;
    EXPECT_TRUE(createFileAtUniquePath(parent + u"/"_s + QString(300, u'y'), "x", &err).isNull());
    EXPECT_EQ(err.code(), km::files::WriteInvalidFileNameError);
    EXPECT_EQ(tree(containerDir()), before);
}

TEST_F(Files, CopyMoveRemoveInsideAFolder)
{
    const QString p = containerDir();
    writeFile(p + u"/a.txt"_s, "A");
    QDir().mkpath(p + u"/sub/deep"_s);
    writeFile(p + u"/sub/deep/f"_s, "F");
    km::Error err;
    EXPECT_TRUE(copyItemNamedToPathParentDirectoryError(u"a.txt"_s, u"b.txt"_s, p, &err));
    EXPECT_EQ(readFile(p + u"/b.txt"_s), QByteArray("A"));
    // An existing target is refused, never overwritten; replacing is left to moveAndReplace.
    EXPECT_FALSE(copyItemNamedToPathParentDirectoryError(u"a.txt"_s, u"b.txt"_s, p, &err));
    EXPECT_EQ(err.code(), km::files::WriteFileExistsError);
    EXPECT_TRUE(copyItemNamedToPathParentDirectoryError(u"sub"_s, u"sub2"_s, p, &err));
    EXPECT_EQ(readFile(p + u"/sub2/deep/f"_s), QByteArray("F"));
    // The new name may lead into a subfolder as long as it stays below the parent.
    EXPECT_TRUE(moveItemNamedToPathParentDirectoryError(u"b.txt"_s, u"sub/c.txt"_s, p, &err));
    EXPECT_EQ(readFile(p + u"/sub/c.txt"_s), QByteArray("A"));
    EXPECT_FALSE(moveItemNamedToPathParentDirectoryError(u"a.txt"_s, u"sub/c.txt"_s, p, &err));
    EXPECT_EQ(readFile(p + u"/a.txt"_s), QByteArray("A"));
    EXPECT_FALSE(moveItemNamedToPathParentDirectoryError(u"nothing"_s, u"x"_s, p, &err));
    EXPECT_EQ(err.domain(), km::files::kCocoaErrorDomain);
    EXPECT_TRUE(removeItemNamedParentDirectoryError(u"sub2"_s, p, &err));
    EXPECT_FALSE(QFileInfo::exists(p + u"/sub2"_s));
    // Removing something that is already gone is a failure, not a silent success.
    EXPECT_FALSE(removeItemNamedParentDirectoryError(u"sub2"_s, p, &err));
}

TEST_F(Files, MoveAndReplace)
{
    const QString p = containerDir();
    auto url = [&](const QString &n) { return QUrl::fromLocalFile(p + u"/"_s + n); };
    writeFile(p + u"/export.tmp"_s, "new export");
    writeFile(p + u"/chosen.csv"_s, "old");
    km::Error err;
    EXPECT_TRUE(moveAndReplace(url(u"export.tmp"_s), url(u"chosen.csv"_s), &err));
    EXPECT_EQ(readFile(p + u"/chosen.csv"_s), QByteArray("new export"));
    EXPECT_FALSE(QFileInfo::exists(p + u"/export.tmp"_s));

    writeFile(p + u"/export.tmp"_s, "second");
    // With no file at the target the same call is a plain move, so callers need not check first.
    EXPECT_TRUE(moveAndReplace(url(u"export.tmp"_s), url(u"free.csv"_s), &err));
    EXPECT_EQ(readFile(p + u"/free.csv"_s), QByteArray("second"));

    // An unreadable source is an error, and the target stays as it was.
    EXPECT_FALSE(moveAndReplace(url(u"vanished.tmp"_s), url(u"chosen.csv"_s), &err));
    EXPECT_FALSE(err.isNull());
    EXPECT_EQ(readFile(p + u"/chosen.csv"_s), QByteArray("new export"));
    // Here both the source and the target's folder are missing.
    EXPECT_FALSE(moveAndReplace(url(u"vanished.tmp"_s), url(u"nowhere/x.csv"_s), &err));
}

TEST_F(Files, MoveAndReplaceOnlyReplacesRegularFiles)
{
    // A folder or a named pipe at the target is refused, not replaced by a file.
    const QString src = containerPath(u"export.tmp"_s);
    writeFile(src, "data");
    // The inner folder gives the target some content, so the check after the loop would notice if
    // the folder had been emptied or replaced.
    QDir().mkpath(containerPath(u"folder/inside"_s));
    const QString fifo = containerPath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &target : {containerPath(u"folder"_s), fifo}) {
        km::Error err;
        EXPECT_FALSE(moveAndReplace(QUrl::fromLocalFile(src), QUrl::fromLocalFile(target), &err)) << target.toStdString();
        EXPECT_FALSE(err.isNull());
        // The source has to survive the first refusal, as the second round uses it again.
        EXPECT_EQ(readFile(src), QByteArray("data"));
    }
    EXPECT_TRUE(QFileInfo(containerPath(u"folder/inside"_s)).isDir());
    struct stat st;
    // lstat looks at the entry without opening it. Reading the pipe would block, since no writer
    // is attached.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Files, MoveAndReplaceAcrossFileSystemsReportsAFailedWrite)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // /dev/shm is another file system than the temporary container on most machines; the write
    // into a read-only folder must fail, keep the source and the old target.
    QTemporaryDir shm(u"/dev/shm/km-test-XXXXXX"_s);
    ASSERT_TRUE(shm.isValid());
    const QString src = shm.path() + u"/export.tmp"_s;
    writeFile(src, "data");
    const QString dir = containerPath(u"locked"_s);
    QDir().mkpath(dir);
    // The old target is written while the folder still has its write permission. Mode 0555 then
    // bars new, renamed and removed entries, and 0755 is restored straight after the call so the
    // folder can be emptied again.
    writeFile(dir + u"/target.csv"_s, "old");
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    km::Error err;
    EXPECT_FALSE(moveAndReplace(QUrl::fromLocalFile(src), QUrl::fromLocalFile(dir + u"/target.csv"_s), &err));
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    EXPECT_FALSE(err.isNull());
    EXPECT_EQ(readFile(src), QByteArray("data"));
    EXPECT_EQ(readFile(dir + u"/target.csv"_s), QByteArray("old"));
}

// A write that fails part-way (a file-size limit binds root too) is reported: the source stays, the
// old target stays whole, and no partial file is left at a free target.
TEST_F(Files, MoveAndReplaceReportsAWriteThatFailsPartWay)
{
    QTemporaryDir shm(u"/dev/shm/km-test-XXXXXX"_s);
    if (!shm.isValid())
        GTEST_SKIP() << "no /dev/shm";
    struct stat a, b;
    // On one file system a move can be a rename, which writes no data and would never meet the
    // size limit. Different device numbers force a real copy.
    if (::stat(QFile::encodeName(shm.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(containerDir()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "the container and /dev/shm share a file system";
    // Four times the 64 KiB limit set below, so the copy is cut off after part of the data has
    // been written.
    const QByteArray data(256 * 1024, 'd');
    const QString src = shm.path() + u"/export.tmp"_s;
    writeFile(src, data);
    const QString target = containerPath(u"target.csv"_s), free = containerPath(u"free.csv"_s);
    // Both files are written before the limit is lowered; the source alone would exceed it.
    writeFile(target, "old");

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
    // write fails with an error instead, which is what the code under test has to handle.
    void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down. The hard limit stays, so a process without privileges may
    // raise the soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are stored and checked only after the limit and the signal handler are back. The
    // limit holds for the whole process, and a fatal assertion in between would leave it on for
    // later tests.
    km::Error replaceError, moveError;
    const bool replaced = moveAndReplace(QUrl::fromLocalFile(src), QUrl::fromLocalFile(target), &replaceError);
    const bool moved = moveAndReplace(QUrl::fromLocalFile(src), QUrl::fromLocalFile(free), &moveError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(replaced);
    EXPECT_FALSE(replaceError.isNull());
    EXPECT_FALSE(moved);
    EXPECT_FALSE(moveError.isNull());
    EXPECT_EQ(readFile(src), data);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(free));
    // The whole listing is compared, so a partial or temporary file under some other name would be
    // found as well.
    EXPECT_EQ(tree(containerDir()), QStringList{u"target.csv"_s});
}

TEST_F(Files, AppendToFile)
{
    const QString path = containerPath(u"log.txt"_s);
    // The first call creates the file, the second adds to its end.
    EXPECT_TRUE(appendToFileUsingEncoding(u"one\n"_s, path, QStringConverter::Utf8));
    EXPECT_TRUE(appendToFileUsingEncoding(u"t\u00e9o\n"_s, path, QStringConverter::Utf8));
    EXPECT_EQ(readFile(path), QByteArray("one\nt\xC3\xA9o\n"));
    // This character does not exist in Latin-1. The text is refused as a whole, with no substitute
    // written, and a file that did not exist is not created either.
    EXPECT_FALSE(appendToFileUsingEncoding(u"\u65e5"_s, path, QStringConverter::Latin1));
    EXPECT_FALSE(appendToFileUsingEncoding(u"\u65e5"_s, containerPath(u"new.txt"_s), QStringConverter::Latin1));
    EXPECT_FALSE(QFileInfo::exists(containerPath(u"new.txt"_s)));
    EXPECT_EQ(readFile(path), QByteArray("one\nt\xC3\xA9o\n"));
    // Missing parent folders are not made on the way.
    EXPECT_FALSE(appendToFileUsingEncoding(u"x"_s, containerPath(u"no/such/folder.txt"_s), QStringConverter::Utf8));
    // Something that exists but cannot be opened for writing is never replaced.
    QDir().mkpath(containerPath(u"adir/inside"_s));
    EXPECT_FALSE(appendToFileUsingEncoding(u"x"_s, containerPath(u"adir"_s), QStringConverter::Utf8));
    EXPECT_TRUE(QFileInfo(containerPath(u"adir/inside"_s)).isDir());
}

TEST_F(Files, AppendNeverReplacesAFileItCannotOpen)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // The folder stays writable, so deleting the file and making a new one would work. The call
    // must fail instead and leave the bytes alone.
    const QString path = containerPath(u"readonly.txt"_s);
    writeFile(path, "precious");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    EXPECT_FALSE(appendToFileUsingEncoding(u"more"_s, path, QStringConverter::Utf8));
    EXPECT_EQ(readFile(path), QByteArray("precious"));
}

TEST_F(Files, TemporaryPathsAndBackupAttribute)
{
    const QString a = temporaryFilePathWithExtension(u"zip"_s);
    const QString b = temporaryFilePathWithExtension(u"zip"_s);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.endsWith(u".zip"_s));
    EXPECT_EQ(km::path::deletingLastPathComponent(a), QDir::tempPath());
    // Only a path is handed out; creating the file is up to the caller.
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(temporaryFileURLWithExtension(u"m4a"_s).scheme(), u"file"_s);

    const QString f = containerPath(u"cache.db"_s);
    writeFile(f, "x");
    const bool marked = addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(f));
    char value[16] = {};
    // The value has no terminating null, so its length comes from the return value, which is
    // negative when the attribute cannot be read.
    const ssize_t n = ::getxattr(QFile::encodeName(f).constData(), "user.xdg.robots.backup", value, sizeof value);
    if (marked)
        EXPECT_EQ(QByteArray(value, int(n)), QByteArray("false"));
    else
        EXPECT_LT(n, 0); // file system without user attributes: reported, nothing claimed
    EXPECT_FALSE(addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(containerPath(u"missing"_s))));
}

} // namespace files_test
