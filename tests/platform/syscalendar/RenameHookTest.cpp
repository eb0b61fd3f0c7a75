// Write-back under an outside writer that replaces the file at the worst moment: right after this
// layer's rename, before it returns. rename() is interposed in this test program (as an LD_PRELOAD
// hook would be; a preload ahead of the sanitizer runtime is refused) and, while armed, lets the
// "other program" write its version of the file in that window. The next edit of the same store
// must see the change: no outside change is lost, and every file parses.
#include "SysCalFixture.h"

#include "platform/syscalendar/ItemReader.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

std::atomic<bool> g_armed{false};
std::function<void(const char *to)> g_afterRename;

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    const size_t n = std::strlen(to);
    if (r == 0 && n > 4 && std::strcmp(to + n - 4, ".ics") == 0 && g_armed.exchange(false) && g_afterRename)
        g_afterRename(to);
    return r;
}

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

class RenameHookTest : public SysCalFixture {
protected:
    void TearDown() override
    {
        g_armed = false;
        g_afterRename = nullptr;
        SysCalFixture::TearDown();
    }
    // The other program: its whole new version of the file, written to a temporary and moved
    // into place with renameat (not the hooked call).
    static void outsideReplace(const char *path, const QByteArray &marker)
    {
        QFile f(QString::fromLocal8Bit(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace("END:VEVENT", "X-OUTSIDE:" + marker + "\r\nEND:VEVENT");
        const QByteArray temp = QByteArray(path) + ".outside";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
        ASSERT_EQ(::renameat(AT_FDCWD, temp.constData(), AT_FDCWD, path), 0);
    }
    QByteArray fileText(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(RenameHookTest, AFileReplacedRightAfterOurRenameIsSeenByTheNextEdit)
{
    const QString cal = makeFolder(QStringLiteral("cal"));
    const QString path = cal + QStringLiteral("/ev.ics");
    writeFile(path, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:ev"), QStringLiteral("SUMMARY:Start"),
                              QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("DTEND:20270301T110000Z"),
                              QStringLiteral("END:VEVENT")}));
    auto store = newStore();
    auto fetch = [&] {
        return store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
            km::Date(at("UTC", 2027, 2, 1)), km::Date(at("UTC", 2027, 4, 1)), {}));
    };
    int written = 0, refused = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QByteArray marker = QByteArray::number(round);
        // What the folder watcher does on the outside write: the store reads the file again.
        store->refreshSourcesIfNecessary();
        auto events = fetch();
        ASSERT_EQ(events.size(), 1);
        // Our first edit; the other program writes its version inside our rename.
        g_afterRename = [marker](const char *to) { outsideReplace(to, marker); };
        g_armed = true;
        events.first()->setTitle(QStringLiteral("Ours-%1-a").arg(round));
        km::Error error;
        ASSERT_TRUE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error))
            << error.toString().toStdString();
        ASSERT_FALSE(g_armed.load()) << "the hook ran";
        ASSERT_TRUE(fileText(path).contains("X-OUTSIDE:" + marker));
        // Our second edit of the same item, at once: it must not write over the outside version.
        events.first()->setTitle(QStringLiteral("Ours-%1-b").arg(round));
        error = {};
        (store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error) ? written : refused) += 1;
        const QByteArray after = fileText(path);
        EXPECT_TRUE(after.contains("X-OUTSIDE:" + marker)) << "lost the outside change:\n" << after.constData();
        EXPECT_TRUE(readItem(after, path).file) << after.constData();
        if (HasFailure())
            break;
    }
    RecordProperty("written", written);
    RecordProperty("refused", refused);
    EXPECT_EQ(written + refused, kRounds);
    EXPECT_EQ(QDir(cal).entryList({QStringLiteral(".*.tmp"), QStringLiteral("*.outside")}, QDir::Files | QDir::Hidden).size(), 0);
}

} // namespace
