// What the layer leaves in folders other programs share: colours as written (or none), the kind of
// a folder from its content, file modes, read-only trees, and a root that cannot be read for a while.
#include "SysCalFixture.h"

#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/SysCalError.h"
#include "support/VdirFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// Sets up folders on disk, lets a store read or change them, and then looks at the files directly
// rather than trusting the store's own view. Folders are mostly made before the store, so that its
// first reading finds them; a second store or a refresh shows what survives on disk. The helpers
// read bytes and modes without failing the test themselves, so a missing file shows up as a
// mismatch in the comparison that follows.
class FolderFilesTest : public SysCalFixture {
protected:
    // A file that cannot be opened gives the same empty result as an empty one, so a test that
    // cares about the difference checks existence separately.
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
    // gives -1, which equals no real mode.
    static int modeOf(const QString &path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Uses EXPECT because ASSERT can only be used in functions returning void. A wrong count
    // therefore fails the test but still returns the first calendar, or null if there is none.
    EKCalendarPtr only(EKEventStore &store, int type)
    {
        const auto cals = store.calendarsForEntityType(type);
        EXPECT_EQ(cals.size(), 1);
        return cals.isEmpty() ? nullptr : cals.first();
    }
};

struct ColorCase {
    const char *name;
    const char *file;      // null: no color file
    QColor read;           // invalid: no colour
    const char *afterSave; // null: still no color file
};

TEST_F(FolderFilesTest, ColourFilesAreReadAndLeftAsWritten)
{
    // Alpha comes last in the file: #1A2B3C80 is red 1A, green 2B, blue 3C, alpha 80. QColor's own
    // parser takes eight digits as alpha first, so handing it the text unchanged would give
    // another colour.
    const ColorCase cases[] = {
        {"none", nullptr, QColor(), nullptr},
        {"opaque", "#1A2B3C", QColor(0x1A, 0x2B, 0x3C), "#1A2B3C"},
        {"alpha", "#1A2B3C80", QColor(0x1A, 0x2B, 0x3C, 0x80), "#1A2B3C80"},
    };
    for (const ColorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        makeFolder(name, QStringLiteral("Cal ") + name, c.file ? QString::fromLatin1(c.file) : QString());
    }
    auto store = newStore();
    for (const ColorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EKCalendarPtr cal;
        // The folder name finds the calendar, since it stays the same when the title is changed
        // below.
        for (const auto &k : store->calendarsForEntityType(EKEntityTypeEvent))
            if (k->folderName() == name)
                cal = k;
        ASSERT_TRUE(cal);
        // Validity is compared on its own because an invalid QColor still returns an rgba value,
        // that of opaque black.
        EXPECT_EQ(cal->color().isValid(), c.read.isValid());
        if (c.read.isValid()) {
            EXPECT_EQ(cal->color().rgba(), c.read.rgba());
        }
        // Only the title changes, so the save has something to write while the colour file should
        // stay as it was.
        cal->setTitle(QStringLiteral("Renamed ") + name);
        km::Error error;
        ASSERT_TRUE(store->saveCalendarCommit(cal, true, &error)) << error.toString().toStdString();
        const QString colorPath = folder(name) + QStringLiteral("/color");
        // Existence is checked apart from the content, as read() cannot tell a missing file from
        // an empty one.
        EXPECT_EQ(QFileInfo::exists(colorPath), c.afterSave != nullptr);
        if (c.afterSave) {
            EXPECT_EQ(read(colorPath).trimmed(), QByteArray(c.afterSave));
        }
        EXPECT_EQ(read(folder(name) + QStringLiteral("/displayname")), (QStringLiteral("Renamed ") + name).toUtf8());
    }

    // A colour set here keeps its alpha in the file and back.
    auto cal = EKCalendar::calendarForEntityTypeEventStore(EKEntityTypeEvent, store.get());
    cal->setTitle(QStringLiteral("Translucent"));
    cal->setColor(QColor(0x10, 0x20, 0x30, 0x40));
    km::Error error;
    ASSERT_TRUE(store->saveCalendarCommit(cal, true, &error)) << error.toString().toStdString();
    // Compared without trimming, so a trailing newline would fail here.
    EXPECT_EQ(read(root() + QLatin1Char('/') + cal->folderName() + QStringLiteral("/color")), QByteArray("#10203040"));
    // A new store has to get the colour from disk, not from the calendar object still held above.
    EXPECT_EQ(newStore()->calendarWithIdentifier(cal->calendarIdentifier())->color().rgba(), QColor(0x10, 0x20, 0x30, 0x40).rgba());
}

TEST_F(FolderFilesTest, AFolderIsAReminderListOnlyWithToDosOrWhenMadeAsOne)
{
    makeFolder(QStringLiteral("empty"), QStringLiteral("Empty"));
    makeFolder(QStringLiteral("todos"), QStringLiteral("Todos"));
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("Todos"), QStringLiteral("Milk")});
    auto store = newStore();
    // The store is captured by reference, so each call shows its current state. Sorting makes the
    // comparisons independent of the order of calendars.
    const auto titles = [&](int type) {
        QStringList t;
        for (const auto &c : store->calendarsForEntityType(type))
            t << c->title();
        t.sort();
        return t;
    };
    EXPECT_EQ(titles(EKEntityTypeEvent), QStringList{QStringLiteral("Empty")});
    EXPECT_EQ(titles(EKEntityTypeReminder), QStringList{QStringLiteral("Todos")});

    // Made here as a reminder list: a list while empty, in this store and the next, with nothing
    // but its own files in the folder.
    auto list = EKCalendar::calendarForEntityTypeEventStore(EKEntityTypeReminder, store.get());
    list->setTitle(QStringLiteral("Errands"));
    km::Error error;
    ASSERT_TRUE(store->saveCalendarCommit(list, true, &error)) << error.toString().toStdString();
    // The refresh looks at the folders again; the still empty list must not turn into an event
    // calendar as "Empty" is.
    store->refreshSourcesIfNecessary();
    EXPECT_EQ(titles(EKEntityTypeReminder), (QStringList{QStringLiteral("Errands"), QStringLiteral("Todos")}));
    EXPECT_EQ(titles(EKEntityTypeEvent), QStringList{QStringLiteral("Empty")});
    // Hidden entries are listed too, so a marker file with a leading dot would fail this. What
    // makes the folder a reminder list has to be remembered somewhere else.
    EXPECT_EQ(QDir(root() + QLatin1Char('/') + list->folderName()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("displayname")});
    auto next = newStore();
    ASSERT_TRUE(next->calendarWithIdentifier(list->calendarIdentifier()));
    EXPECT_EQ(next->calendarWithIdentifier(list->calendarIdentifier())->entityType(), int(EKEntityTypeReminder));
}

TEST_F(FolderFilesTest, RewritesKeepTheModeAndNewFilesArePrivate)
{
    makeFolder(QStringLiteral("cal"), QStringLiteral("Cal"));
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Cal"), QStringLiteral("2027-03-01"), QStringLiteral("10:00"),
          QStringLiteral("11:00"), QStringLiteral("Khal's")});
    // khal chooses the file name, so the test finds it by listing the folder.
    const QStringList written = QDir(folder(QStringLiteral("cal"))).entryList({QStringLiteral("*.ics")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString khalFile = folder(QStringLiteral("cal")) + QLatin1Char('/') + written.first();
    // The mode khal gave is recorded rather than assumed; only a change to it matters.
    const int khalMode = modeOf(khalFile);
    const QString shared = folder(QStringLiteral("cal")) + QStringLiteral("/shared.ics");
    writeFile(shared, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:shared"), QStringLiteral("SUMMARY:Shared"),
                                QStringLiteral("DTSTART:20270302T100000Z"), QStringLiteral("DTEND:20270302T110000Z"), QStringLiteral("END:VEVENT")}));
    // 0640 differs both from the 0600 expected of new files and from the 0644 that a plain create
    // with 0666 gives under umask 022. A rewrite that loses the mode shows up either way. With
    // that umask, the 0600 checked at the end cannot come from the umask either.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    ::umask(022);

    auto store = newStore();
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 3, 1)), km::Date(at("UTC", 2027, 3, 3)), {}));
    // One event comes from each file, so the loop below rewrites both.
    ASSERT_EQ(events.size(), 2);
    km::Error error;
    for (const auto &e : events) {
        e->setTitle(e->title() + QStringLiteral(" edited"));
        ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    }
    EXPECT_EQ(modeOf(khalFile), khalMode);
    EXPECT_EQ(modeOf(shared), 0640);
    EXPECT_TRUE(QFileInfo::exists(khalFile)) << "the file keeps its name";

    auto fresh = EKEvent::eventWithEventStore(store.get());
    fresh->setCalendar(only(*store, EKEntityTypeEvent));
    fresh->setTitle(QStringLiteral("New"));
    fresh->setStartDate(km::Date(at("UTC", 2027, 3, 4, 9)));
    fresh->setEndDate(km::Date(at("UTC", 2027, 3, 4, 10)));
    ASSERT_TRUE(store->saveEventSpanCommit(fresh, EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    // The path also fixes the naming: a new event's file is its identifier plus ".ics". Under
    // another name modeOf() would return -1 and fail.
    EXPECT_EQ(modeOf(folder(QStringLiteral("cal")) + QLatin1Char('/') + fresh->calendarItemIdentifier() + QStringLiteral(".ics")), 0600);
}

TEST_F(FolderFilesTest, ReadOnlyTreeIsReadButNeverWritten)
{
    makeFolder(QStringLiteral("mine"), QStringLiteral("Mine"));
    // The second tree lies beside root(), not in it, so it is reached only through the provider's
    // second entry.
    const QString other = m_dir.path() + QStringLiteral("/shared");
    km::test::makeCalendarFolder(other + QStringLiteral("/team"), QStringLiteral("Team"), QString());
    // An all-day event without DTEND lasts one day, here 5 March.
    const QByteArray text = calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:t"), QStringLiteral("SUMMARY:Team day"),
                                      QStringLiteral("DTSTART;VALUE=DATE:20270305"), QStringLiteral("END:VEVENT")});
    writeFile(other + QStringLiteral("/team/t.ics"), text);
    const QString r = root();
    // The paths are captured by value, so the provider does not depend on this function's locals
    // when it is called later.
    setFolderConfigurationProvider([r, other] {
        return QVariantList{QVariantMap{{QStringLiteral("path"), r}},
                            QVariantMap{{QStringLiteral("path"), other}, {QStringLiteral("readOnly"), true}}};
    });
    auto store = newStore();
    ASSERT_EQ(store->calendarsForEntityType(EKEntityTypeEvent).size(), 2);
    EKCalendarPtr team;
    for (const auto &c : store->calendarsForEntityType(EKEntityTypeEvent))
        if (c->title() == QLatin1String("Team"))
            team = c;
    ASSERT_TRUE(team);
    EXPECT_FALSE(team->allowsContentModifications());
    // The default for new events has to be the writable calendar, though both hold events.
    EXPECT_EQ(store->defaultCalendarForNewEvents()->title(), QStringLiteral("Mine"));
    // All-day times follow the default zone. The window leaves at least a day on either side of 5
    // March, so the event falls inside it in any zone.
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 3, 4)), km::Date(at("UTC", 2027, 3, 7)), {}));
    ASSERT_EQ(events.size(), 1);
    // Changing the object in memory is not what is refused; the refusal comes from the save.
    events.first()->setTitle(QStringLiteral("Changed"));
    km::Error error;
    EXPECT_FALSE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error));
    EXPECT_TRUE(error.is(kErrorDomain, CalendarReadOnly)) << error.toString().toStdString();
    team->setTitle(QStringLiteral("Ours"));
    EXPECT_FALSE(store->saveCalendarCommit(team, true, &error));
    // The bytes are compared with what was written at the start, so even a rewrite with equal
    // meaning would fail.
    EXPECT_EQ(read(other + QStringLiteral("/team/t.ics")), text);
    EXPECT_EQ(read(other + QStringLiteral("/team/displayname")), QByteArray("Team"));
}

TEST_F(FolderFilesTest, CalendarsStayWhileTheRootCannotBeReadAndGoWithAScanThatReadsIt)
{
    makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    makeFolder(QStringLiteral("b"), QStringLiteral("B"));
    auto store = newStore();
    ASSERT_EQ(store->calendarsForEntityType(EKEntityTypeEvent).size(), 2);
    const QString away = m_dir.path() + QStringLiteral("/away");
    // Moving the root aside leaves its path missing, which the store has to treat as unreadable
    // and not as emptied.
    ASSERT_TRUE(QDir().rename(root(), away));
    store->refreshSourcesIfNecessary();
    EXPECT_EQ(store->calendarsForEntityType(EKEntityTypeEvent).size(), 2);
    EXPECT_TRUE(warned(QStringLiteral("cannot be read")));

    ASSERT_TRUE(QDir().rename(away, root()));
    // Now the root is readable and one folder is really gone, so the same refresh call has to drop
    // that calendar.
    ASSERT_TRUE(QDir(folder(QStringLiteral("b"))).removeRecursively());
    store->refreshSourcesIfNecessary();
    const auto left = store->calendarsForEntityType(EKEntityTypeEvent);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first()->title(), QStringLiteral("A"));
}

// Root lists any folder whatever its mode: the calling thread gives up that power for the scope.
class NoFileModeOverride {
public:
    // Does nothing for other users, whom file modes already bind. If either system call fails,
    // m_active stays false and the destructor leaves the thread alone.
    NoFileModeOverride()
    {
        if (::geteuid() != 0)
            return;
        // Process id 0 means the calling thread. Version 3 of the interface passes two data
        // structs, each holding 32 capability bits, hence the arrays of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have to go, since either one lets a folder of mode 0 be listed. Their
        // numbers are 1 and 2, so both bits are in the first struct. Only the effective set is
        // lowered: the permitted set keeps them, which is what lets the destructor raise them
        // again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~NoFileModeOverride()
    {
        if (!m_active)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }

private:
    // Holds the state to restore and is used for that only when m_active is true.
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

TEST_F(FolderFilesTest, AFolderThatCannotBeListedIsToldOnceUntilItCanBe)
{
    makeFolder(QStringLiteral("a"), QStringLiteral("A"));
    makeFolder(QStringLiteral("b"), QStringLiteral("B"));
    QStringList told;
    // The handler refers to the local list, so it must not stay installed once this function has
    // returned.
    setUnreadableFolderHandler([&](const QString &path, const QString &) { told << path; });
    const QByteArray b = QFile::encodeName(folder(QStringLiteral("b")));
    ASSERT_EQ(::chmod(b.constData(), 0), 0);
    {
        // Declared before the store so that it is in force for every scan and is undone after the
        // store is destroyed.
        const NoFileModeOverride guard;
        auto store = newStore();
        store->refreshSourcesIfNecessary();
        // Making the store and refreshing it give one report between them, not one each.
        EXPECT_EQ(told, QStringList{folder(QStringLiteral("b"))});
        EXPECT_TRUE(warned(QStringLiteral("cannot be read (Permission denied)")));

        ASSERT_EQ(::chmod(b.constData(), 0755), 0);
        // This refresh has to see the folder readable. Without it the two unreadable spells would
        // look like one and the second would not be reported.
        store->refreshSourcesIfNecessary();
        ASSERT_EQ(::chmod(b.constData(), 0), 0);
        store->refreshSourcesIfNecessary();
        EXPECT_EQ(told.size(), 2) << "told again after it could be read for a while";
    }
    ::chmod(b.constData(), 0755);
    setUnreadableFolderHandler(nullptr);
}

} // namespace
