// Write-back under an outside writer that replaces the file at the worst moments: right before this
// layer puts its new file in place (after every check it makes) and right after. rename() and
// renameat2() are interposed in this test program (as an LD_PRELOAD hook would be; a preload ahead
// of the sanitizer runtime is refused) and, while armed, let the "other program" write its version
// of the file in that window. No outside change is lost, and every file parses.
#include "SysCalFixture.h"

#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/SysCalError.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

std::atomic<bool> g_armed{false};
std::function<void(const char *to)> g_beforeRename;
std::function<void(const char *to)> g_afterRename;

bool isItem(const char *to)
{
    const size_t n = std::strlen(to);
    return n > 4 && std::strcmp(to + n - 4, ".ics") == 0;
}

// Runs the armed hooks (once) around the real call.
template <typename Call>
int hooked(const char *to, Call real)
{
    const bool fire = isItem(to) && g_armed.exchange(false);
    if (fire && g_beforeRename)
        g_beforeRename(to);
    const int r = real();
    const int saved = errno;
    if (fire && r == 0 && g_afterRename)
        g_afterRename(to);
    errno = saved;
    return r;
}

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return hooked(to, [&] { return real(from, to); });
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename2 = int (*)(int, const char *, int, const char *, unsigned int);
    static const Rename2 real = reinterpret_cast<Rename2>(::dlsym(RTLD_NEXT, "renameat2"));
    return hooked(to, [&] { return real(fromDir, from, toDir, to, flags); });
}

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

class RenameHookTest : public SysCalFixture {
protected:
    void TearDown() override
    {
        g_armed = false;
        g_beforeRename = nullptr;
        g_afterRename = nullptr;
        SysCalFixture::TearDown();
    }
    // The other program puts its whole file in place: a temporary of its own, moved over the path
    // with renameat (not a hooked call).
    static void outsideWrite(const char *path, const QByteArray &text)
    {
        const QByteArray temp = QByteArray(path) + ".outside";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
        ASSERT_EQ(::renameat(AT_FDCWD, temp.constData(), AT_FDCWD, path), 0);
    }
    // Its new version of the file there.
    static void outsideReplace(const char *path, const QByteArray &marker)
    {
        QFile f(QString::fromLocal8Bit(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace("END:VEVENT", "X-OUTSIDE:" + marker + "\r\nEND:VEVENT");
        outsideWrite(path, text);
    }
    // An item folder with one event file.
    QString eventFolder()
    {
        const QString cal = makeFolder(QStringLiteral("cal"));
        writeFile(cal + QStringLiteral("/ev.ics"),
                  calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:ev"), QStringLiteral("SUMMARY:Start"),
                            QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("DTEND:20270301T110000Z"),
                            QStringLiteral("END:VEVENT")}));
        return cal;
    }
    static QList<EKEventPtr> fetch(EKEventStore &store)
    {
        return store.eventsMatchingPredicate(store.predicateForEventsWithStartDateEndDateCalendars(
            km::Date(at("UTC", 2027, 2, 1)), km::Date(at("UTC", 2027, 4, 1)), {}));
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
    const QString cal = eventFolder();
    const QString path = cal + QStringLiteral("/ev.ics");
    auto store = newStore();
    int written = 0, refused = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QByteArray marker = QByteArray::number(round);
        // What the folder watcher does on the outside write: the store reads the file again.
        store->refreshSourcesIfNecessary();
        auto events = fetch(*store);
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

TEST_F(RenameHookTest, AFileReplacedJustBeforeOursGoesInStaysAndOurEditIsAConflict)
{
    const QString cal = eventFolder();
    const QString path = cal + QStringLiteral("/ev.ics");
    auto store = newStore();
    auto events = fetch(*store);
    ASSERT_EQ(events.size(), 1);
    // The other program's version goes in after every check of ours, just before our file would.
    g_beforeRename = [](const char *to) { outsideReplace(to, "before"); };
    g_armed = true;
    events.first()->setTitle(QStringLiteral("Ours"));
    km::Error error;
    EXPECT_FALSE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error));
    ASSERT_FALSE(g_armed.load()) << "the hook ran";
    EXPECT_TRUE(error.is(kErrorDomain, Conflict)) << error.toString().toStdString();
    QByteArray after = fileText(path);
    EXPECT_TRUE(after.contains("X-OUTSIDE:before")) << "lost the outside change:\n" << after.constData();
    EXPECT_TRUE(after.contains("SUMMARY:Start")) << after.constData();

    // Read again, the edit goes in over the outside version and keeps it.
    store->refreshSourcesIfNecessary();
    events = fetch(*store);
    ASSERT_EQ(events.size(), 1);
    events.first()->setTitle(QStringLiteral("Ours"));
    error = {};
    EXPECT_TRUE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    after = fileText(path);
    EXPECT_TRUE(after.contains("X-OUTSIDE:before")) << after.constData();
    EXPECT_TRUE(after.contains("SUMMARY:Ours")) << after.constData();

    // A new item's file that another program creates at the same name first is not written over.
    auto e = EKEvent::eventWithEventStore(store.get());
    e->setCalendar(store->calendarsForEntityType(EKEntityTypeEvent)[0]);
    e->setTitle(QStringLiteral("New"));
    e->setStartDate(km::Date(at("UTC", 2027, 3, 2, 10)));
    e->setEndDate(km::Date(at("UTC", 2027, 3, 2, 11)));
    QString created;
    g_beforeRename = [&created](const char *to) {
        created = QString::fromLocal8Bit(to);
        outsideWrite(to, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:theirs"), QStringLiteral("SUMMARY:Theirs"),
                                   QStringLiteral("DTSTART:20270302T100000Z"), QStringLiteral("END:VEVENT")}));
    };
    g_armed = true;
    error = {};
    EXPECT_FALSE(store->saveEventSpanCommit(e, EKSpanThisEvent, true, &error));
    ASSERT_FALSE(g_armed.load()) << "the hook ran";
    EXPECT_TRUE(error.is(kErrorDomain, Conflict)) << error.toString().toStdString();
    after = fileText(created);
    EXPECT_TRUE(after.contains("SUMMARY:Theirs")) << after.constData();
    EXPECT_FALSE(after.contains("SUMMARY:New")) << after.constData();
    EXPECT_EQ(QDir(cal).entryList({QStringLiteral(".*.tmp"), QStringLiteral("*.outside")}, QDir::Files | QDir::Hidden).size(), 0);
}

} // namespace
