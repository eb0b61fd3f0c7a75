// The Today list's row actions through the helper on the test desktop (Xvfb, xfce4-panel, dunst,
// the accessibility bus), each on a vdir tree that khal and todoman read and on the program's own
// calendars: Convert to Task and Convert to Event from the row menus (the original deleted), a row
// dragged onto another day of the mini month, the to-do menu's Mark as Complete, New Event and New
// Task from a day's menu, and a to-do's title changed in its editor. What the user
// sees is read as a screen reader reads it; the files through khal and todoman and byte by byte;
// every case starts the program again and finds the item once, where it went. On a fresh container
// without folders, quick entry files the event in the default calendar the Settings pane shows.
#include "XfceDesktop.h"
#include "calendarviews/MiniMonthLayout.h"
#include "calendarviews/MiniMonthModel.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "settings/SuiteFile.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace row_actions_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 120000; // the sanitizer builds start slowly, the panel too
const QString kApp = QStringLiteral("AlmanderHelper");
const QString kEventTitle = QStringLiteral("Planning");
const QString kTaskTitle = QStringLiteral("Water plants");

QString utcStamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }
QString dateStamp(const QDate &d) { return d.toString(QStringLiteral("yyyyMMdd")); }

// Where the items live: files of the vdir tree, or the program's own calendars.
enum class Where { Vdir, Own };

class RowActionsEndToEndTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        const QString missing = km::test::XfceDesktop::missingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup installs them): " << missing.toStdString();
        for (const char *peer : {"khal", "todoman"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(peer)).isEmpty())
                GTEST_SKIP() << "not installed: " << peer;
        if (!km::test::XfceDesktop::accessibilityInstalled())
            GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
        ASSERT_TRUE(dir.isValid());
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();

        cals = containerDir() + QStringLiteral("/cals");
        personal = cals + QStringLiteral("/personal");
        tasks = cals + QStringLiteral("/tasks");
        ASSERT_TRUE(QDir().mkpath(personal));
        ASSERT_TRUE(QDir().mkpath(tasks));
        write(personal + QStringLiteral("/displayname"), "Personal");
        write(tasks + QStringLiteral("/displayname"), "Tasks");
        write(dir.filePath(QStringLiteral("khal.conf")),
              QStringLiteral("[calendars]\n[[personal]]\npath = %1\n[locale]\ntimeformat = %H:%M\n"
                             "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                             "longdatetimeformat = %Y-%m-%d %H:%M\n[sqlite]\npath = %2/khal.db\n")
                  .arg(personal, dir.path())
                  .toUtf8());
        write(dir.filePath(QStringLiteral("todoman.py")),
              QStringLiteral("path = \"%1\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                             "cache_path = \"%2/todoman.db\"\n")
                  .arg(tasks, dir.path())
                  .toUtf8());
        ASSERT_TRUE(suite([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), cals},
                                                   {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
            stored.insert(QStringLiteral("KMEKReminderSupportOn"), true);
            // Weeks start on Sunday, whatever the machine's locale: the grid the test computes.
            stored.insert(QStringLiteral("KMFirstDayOfMonthView"), 1);
        }));
        // Tomorrow, or yesterday on a month's last day: the mini month shows it without paging.
        today = QDate::currentDate();
        otherDay = today.addDays(today.addDays(1).month() == today.month() ? 1 : -1);
    }
    // The built-in calendars, as a fresh program makes them, for the own items.
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        steps.initialDataSteps = KMCalCalendarStore::defaultOpeningSteps().initialDataSteps;
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool suite(const std::function<void(QVariantMap &)> &change)
    {
        return km::settings::SuiteFile(km::settings::SuiteFile::defaultPath()).update(change);
    }
    // The files of a folder naming the title, by name.
    static QStringList filesTitled(const QString &folder, const QString &title)
    {
        QStringList out;
        const QRegularExpression summary(QStringLiteral("\\nSUMMARY:%1\\r?\\n").arg(QRegularExpression::escape(title)));
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files))
            if (summary.match(QString::fromUtf8(read(folder + u'/' + name))).hasMatch())
                out << folder + u'/' + name;
        return out;
    }

    // The event today 09:00-10:00 and the to-do due today, as vdirsyncer stores them from a server
    // (LF line endings, a priority); new tasks go to the reminder lists.
    void writeVdirItems()
    {
        const QDateTime nine(today, QTime(9, 0));
        write(personal + QStringLiteral("/planning.ics"),
              QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VEVENT\nUID:planning-1\n"
                             "DTSTAMP:20260101T000000Z\nDTSTART:%1\nDTEND:%2\nPRIORITY:2\nSUMMARY:%3\n"
                             "END:VEVENT\nEND:VCALENDAR\n")
                  .arg(utcStamp(nine), utcStamp(nine.addSecs(3600)), kEventTitle)
                  .toUtf8());
        write(tasks + QStringLiteral("/water.ics"),
              QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VTODO\nUID:water-1\n"
                             "DTSTAMP:20260101T000000Z\nDUE;VALUE=DATE:%1\nPRIORITY:3\nSUMMARY:%2\n"
                             "END:VTODO\nEND:VCALENDAR\n")
                  .arg(dateStamp(today), kTaskTitle)
                  .toUtf8());
        ASSERT_TRUE(suite([](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMDefaultTaskCalendarID_URL"), QStringLiteral("reminders://"));
        }));
    }
    // The same two in the program's own calendars, which are the defaults for new items.
    void writeOwnItems()
    {
        auto *ctx = store()->managedObjectContext();
        km::ostore::ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
        ASSERT_TRUE(calendar);
        ASSERT_FALSE(calendar->isKindOfEntity(u"KMCalCalendarEK"));
        const QDateTime nine(today, QTime(9, 0));
        auto event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        event->setTitle(kEventTitle);
        event->setToOne(u"calendar", calendar);
        event->setStartTime(km::Date::fromQDateTime(nine).seconds());
        event->setEndTime(km::Date::fromQDateTime(nine.addSecs(3600)).seconds());
        event->setToOne(u"rootItem", event.get());
        KMCalCalendar *taskCalendar = KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store());
        ASSERT_TRUE(taskCalendar);
        auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setTitle(kTaskTitle);
        task->setToOne(u"calendar", taskCalendar);
        task->setDueDateIncludesTime(false);
        task->setDueTime(km::Date::fromQDateTime(QDateTime(today, QTime(12, 0))).seconds());
        ASSERT_TRUE(store()->saveChanges().isNull());
        const QString eventCalendar = KMCalCalendarStoreLookups::URIForObject(calendar).toString();
        const QString taskList = KMCalCalendarStoreLookups::URIForObject(taskCalendar).toString();
        KMCalCalendarStore::closePersistentStore();
        ASSERT_TRUE(suite([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMDefaultCalendarID_URL"), eventCalendar);
            stored.insert(QStringLiteral("KMDefaultTaskCalendarID_URL"), taskList);
        }));
    }
    void writeItems(Where where)
    {
        if (where == Where::Vdir)
            writeVdirItems();
        else
            writeOwnItems();
    }
    // The own store's live events and tasks of the title, read after the program ended.
    // The day of the own item of the title: an event's start, a task's due date.
    QDate ownDayOf(const QString &title, bool task)
    {
        KMCalCalendarStore::reopenPersistentStore();
        km::ostore::FetchRequest request(task ? QStringLiteral("KMCalTask") : QStringLiteral("KMCalEvent"));
        request.predicate = km::pred::Predicate::parse(QStringLiteral("title == %@"), {title});
        QDate day;
        for (const km::ostore::ObjectRef<> &o : store()->objectsForFetchRequest(request)) {
            if (o->isDeleted())
                continue;
            if (const auto *t = dynamic_cast<const KMCalTask *>(o.get()))
                day = km::Date(t->dueTime()).toQDateTime().toLocalTime().date();
            else if (const auto *e = dynamic_cast<const KMCalEvent *>(o.get()))
                day = km::Date(e->startTime()).toQDateTime().toLocalTime().date();
        }
        KMCalCalendarStore::closePersistentStore();
        return day;
    }
    std::pair<int, int> ownEventsAndTasksTitled(const QString &title)
    {
        KMCalCalendarStore::reopenPersistentStore();
        int counts[2] = {0, 0};
        const QString entities[2] = {QStringLiteral("KMCalEvent"), QStringLiteral("KMCalTask")};
        for (int i = 0; i < 2; ++i) {
            km::ostore::FetchRequest request(entities[i]);
            request.predicate = km::pred::Predicate::parse(QStringLiteral("title == %@"), {title});
            for (const km::ostore::ObjectRef<> &o : store()->objectsForFetchRequest(request))
                counts[i] += o->isDeleted() ? 0 : 1;
        }
        KMCalCalendarStore::closePersistentStore();
        return {counts[0], counts[1]};
    }

    km::test::PeerResult peer(const QString &program, const QStringList &args) const
    {
        const km::test::PeerResult r = km::test::spawnPeer(program, args, QProcessEnvironment::systemEnvironment(), 120000);
        EXPECT_TRUE(r.finished && r.status == 0) << program.toStdString() << ": " << r.err.toStdString();
        return r;
    }
    // khal's events of one day.
    QString khalOn(const QDate &day) const
    {
        const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
        return QString::fromUtf8(
            peer(QStringLiteral("khal"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("khal.conf")),
                                          QStringLiteral("list"), d, d})
                .out);
    }
    // todoman's to-dos (open ones unless a status is given) as its JSON objects.
    QJsonArray todoman(const QStringList &args = {}) const
    {
        return QJsonDocument::fromJson(
                   peer(QStringLiteral("todoman"), QStringList{QStringLiteral("--config"),
                                                               dir.filePath(QStringLiteral("todoman.py")),
                                                               QStringLiteral("--porcelain"), QStringLiteral("list")} +
                                                       args)
                       .out)
            .array();
    }
    static QJsonArray titled(const QJsonArray &todos, const QString &title)
    {
        QJsonArray out;
        for (const QJsonValue &t : todos)
            if (t[QStringLiteral("summary")].toString() == title)
                out.append(t);
        return out;
    }

    QProcessEnvironment helperEnvironment() const
    {
        QProcessEnvironment env = desktop.helperEnvironment(containerDir());
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        return env;
    }
    QString dump() const
    {
        return QString::fromUtf8(QJsonDocument(desktop.accessibleObjects(kApp)).toJson(QJsonDocument::Compact));
    }
    // The rows of the Today list that show the title: its list items of that name.
    QJsonArray rows(const QString &title) const
    {
        QJsonArray out;
        const QJsonObject list = todayList();
        for (const QJsonValue &o : desktop.accessibleNamed(kApp, title))
            if (o[QStringLiteral("role")].toString() != QLatin1String("tree") && !list.isEmpty() &&
                QRect(list[QStringLiteral("x")].toInt(), list[QStringLiteral("y")].toInt(), list[QStringLiteral("width")].toInt(),
                      list[QStringLiteral("height")].toInt())
                    .contains(QPoint(o[QStringLiteral("x")].toInt() + 2, o[QStringLiteral("y")].toInt() + 2)))
                out.append(o);
        return out;
    }
    // How many rows show the title: the distinct lines its objects stand on.
    int rowsNamed(const QString &title) const
    {
        QSet<int> lines;
        for (const QJsonValue &o : rows(title))
            lines.insert(o[QStringLiteral("y")].toInt() + o[QStringLiteral("height")].toInt() / 2);
        return int(lines.size());
    }
    // The section of the Today list the title's row stands in: the full-width header row above it.
    QString sectionOf(const QString &title) const
    {
        const QJsonObject list = todayList();
        QString section;
        bool inList = false;
        for (const QJsonValue &o : desktop.accessibleObjects(kApp)) {
            if (o.toObject() == list)
                inList = true;
            else if (!inList || o[QStringLiteral("role")].toString() != QLatin1String("table cell"))
                continue;
            else if (o[QStringLiteral("width")].toInt() == list[QStringLiteral("width")].toInt())
                section = o[QStringLiteral("name")].toString();
            else if (o[QStringLiteral("name")].toString() == title)
                return section;
        }
        return {};
    }
    QJsonObject todayList() const
    {
        for (const QJsonValue &o : desktop.accessibleObjects(kApp))
            if (o[QStringLiteral("role")].toString() == QLatin1String("tree") && o[QStringLiteral("width")].toInt() > 0)
                return o.toObject();
        return {};
    }
    static QPoint centre(const QJsonObject &o)
    {
        return {o[QStringLiteral("x")].toInt() + o[QStringLiteral("width")].toInt() / 2,
                o[QStringLiteral("y")].toInt() + o[QStringLiteral("height")].toInt() / 2};
    }
    // Starts the program and clicks its panel item: the popover shows its list.
    void start(km::test::PeerProcess &helper)
    {
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
        QRect icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); }, kWaitMs))
            << "the panel draws no item: " << helper.errors().toStdString();
        ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(showToday(helper));
    }
    // The popover open again when a window of the program took it away.
    // The pop-up menus open: override-redirect windows.
    int openMenus() const
    {
        int n = 0;
        for (const QJsonValue &w : desktop.windows())
            n += w[QStringLiteral("override")].toBool() ? 1 : 0;
        return n;
    }
    // One try at a shown Today list. The click toggles the popover: a list read empty while it
    // reloads gets time to come back before a click.
    bool reopenToday()
    {
        if (waitUntil([&] { return !todayList().isEmpty(); }, 5000))
            return true;
        desktop.click(desktop.itemOnPanel().center(), 1);
        return waitUntil([&] { return !todayList().isEmpty(); }, 10000);
    }
    void showToday(km::test::PeerProcess &helper)
    {
        if (!todayList().isEmpty())
            return;
        // A click that closed the popover is followed by another.
        ASSERT_TRUE(waitUntil([&] { return reopenToday(); }, kWaitMs))
            << "no Today list: " << dump().toStdString() << helper.errors().right(3000).toStdString();
    }
    void waitForRow(km::test::PeerProcess &helper, const QString &title)
    {
        ASSERT_TRUE(waitUntil([&] { return rowsNamed(title) > 0; }, kWaitMs))
            << "the Today list reads no " << title.toStdString() << " row: " << dump().toStdString()
            << helper.errors().right(3000).toStdString();
    }
    // A right click on the title's row and a click on the item of its menu.
    void chooseFromRowMenu(km::test::PeerProcess &helper, const QString &title, const QString &item)
    {
        const QJsonArray found = rows(title);
        ASSERT_FALSE(found.isEmpty()) << dump().toStdString();
        const QJsonObject row = found.first().toObject();
        // Clear of the check box at the head of a task row.
        const QPoint at(row[QStringLiteral("x")].toInt() + row[QStringLiteral("width")].toInt() / 2, centre(row).y());
        const auto menus = [&] { return openMenus(); };
        const int before = menus();
        ASSERT_TRUE(desktop.click(at, 3));
        ASSERT_TRUE(waitUntil([&] { return menus() > before; }, kWaitMs))
            << "no row menu: " << QJsonDocument(desktop.windows()).toJson().toStdString() << helper.errors().right(3000).toStdString();
        ASSERT_TRUE(desktop.chooseMenuItem(item)) << helper.errors().right(3000).toStdString();
    }
    // The button of the question the program asks.
    void answer(km::test::PeerProcess &helper, const QString &button)
    {
        QJsonObject found;
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue &o : desktop.accessibleNamed(kApp, button))
                if (o[QStringLiteral("role")].toString() == QLatin1String("push button"))
                    found = o.toObject();
            return !found.isEmpty();
        }, kWaitMs)) << "no question with " << button.toStdString() << ": " << dump().toStdString()
                     << helper.errors().right(3000).toStdString();
        ASSERT_TRUE(desktop.click(centre(found), 1));
    }
    // The screen point of a day in the popover's mini month, from the program's own grid layout over
    // the month view's place on the screen.
    QPoint dayInMiniMonth(const QDate &day) const
    {
        // The month view: the object between the month header and the quick entry field, as wide
        // as the field and as tall as the month layout makes it.
        QJsonObject field, view;
        const QJsonArray objects = desktop.accessibleObjects(kApp);
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("role")].toString() == QLatin1String("text") && o[QStringLiteral("width")].toInt() > 100)
                field = o.toObject();
        for (const QJsonValue &o : objects) {
            const int w = o[QStringLiteral("width")].toInt(), h = o[QStringLiteral("height")].toInt();
            if (w > 100 && std::abs(h - int(MiniMonthLayout::heightForWidth(w))) <= 2 &&
                o[QStringLiteral("y")].toInt() + h <= field[QStringLiteral("y")].toInt())
                view = o.toObject();
        }
        if (view.isEmpty())
            return {};
        const MiniMonthModel model = MiniMonthModel::forMonth(km::Date::now().seconds(), 1);
        const MiniMonthLayout layout(QSizeF(view[QStringLiteral("width")].toInt(), view[QStringLiteral("height")].toInt()),
                                     MiniMonthOptions(), model);
        const int cell = int(model.firstDayInView.daysTo(day));
        const QPointF in = layout.cellRect(cell / 7, cell % 7).center();
        return {view[QStringLiteral("x")].toInt() + int(in.x()), view[QStringLiteral("y")].toInt() + int(in.y())};
    }
    // The next start shows the title once in the Today list of the day (after a click on the day
    // in the mini month when it is not today).
    void nextStartShowsOnce(const QString &title, const QDate &day)
    {
        km::test::PeerProcess again;
        ASSERT_NO_FATAL_FAILURE(start(again));
        if (day != today) {
            const QPoint at = dayInMiniMonth(day);
            ASSERT_FALSE(at.isNull()) << "no mini month: " << dump().toStdString();
            // The list of the start may still be loading: a later click again.
            ASSERT_TRUE(waitUntil([&] {
                desktop.click(at, 1);
                return waitUntil([&] { return rowsNamed(title) > 0; }, 5000);
            }, kWaitMs)) << "the clicked day shows no " << title.toStdString() << ": " << dump().toStdString()
                         << again.errors().right(3000).toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(waitForRow(again, title));
        }
        // Both lists, the mirrors' and the store's, have come in.
        waitUntil([] { return false; }, 3000);
        EXPECT_EQ(rowsNamed(title), 1) << dump().toStdString();
        EXPECT_EQ(again.terminate(), 0) << again.errors().right(2000).toStdString();
    }

    // The editor window a step opened: a utility window of the program that was not there before.
    QJsonObject newEditor(km::test::PeerProcess &helper, const QJsonArray &before) const
    {
        QJsonObject editor;
        const auto utility = [&] {
            QJsonArray out;
            for (const QJsonValue &w : desktop.windows())
                if (w[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
                    out.append(w);
            return out;
        };
        waitUntil([&] {
            for (const QJsonValue &w : utility())
                if (!before.contains(w))
                    editor = w.toObject();
            return !editor.isEmpty();
        }, kWaitMs);
        EXPECT_FALSE(editor.isEmpty()) << "no editor: " << QJsonDocument(desktop.windows()).toJson().toStdString()
                                       << helper.errors().right(3000).toStdString();
        return editor;
    }
    // The title typed into the editor's title field (at its top; no window manager gives the
    // editor the keyboard, so a click does), then Return.
    void typeTitleAndReturn(const QJsonObject &editor, const QString &title) const
    {
        // The editor, not the summary: it is as tall as its panes.
        EXPECT_GT(editor[QStringLiteral("height")].toInt(), 300) << QJsonDocument(editor).toJson().toStdString();
        ASSERT_TRUE(desktop.click(QPoint(editor[QStringLiteral("x")].toInt() + editor[QStringLiteral("width")].toInt() / 2,
                                         editor[QStringLiteral("y")].toInt() + 24),
                                  1));
        ASSERT_TRUE(desktop.keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(desktop.type(title));
        ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    }

    km::test::XfceDesktop desktop;
    QTemporaryDir dir;
    QString cals, personal, tasks;
    QDate today, otherDay;
};

// ---- Convert to Task, Convert to Event ----

class RowActionsConvertTest : public RowActionsEndToEndTest, public ::testing::WithParamInterface<Where> {};

// The event becomes a task and the to-do an event, each original deleted by the question's Delete:
// both show in the Today list; on the vdir tree the task is a file of the reminder list that
// todoman lists and the event one of the calendar that khal lists, the originals' files gone; the
// next start shows each once.
TEST_P(RowActionsConvertTest, AnEventBecomesATaskAndAToDoAnEventAndTheNextStartShowsEachOnce)
{
    const Where where = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeItems(where));
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(start(helper));
        ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kEventTitle));
        ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kTaskTitle));

        ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(helper, kEventTitle, QStringLiteral("Convert to Task")));
        ASSERT_NO_FATAL_FAILURE(answer(helper, QStringLiteral("Delete")));
        if (where == Where::Vdir) {
            ASSERT_TRUE(waitUntil([&] { return filesTitled(tasks, kEventTitle).size() == 1; }, kWaitMs))
                << "no to-do file for the converted event: " << QDir(tasks).entryList().join(u' ').toStdString()
                << helper.errors().right(4000).toStdString();
            EXPECT_TRUE(read(filesTitled(tasks, kEventTitle).first()).contains("BEGIN:VTODO"));
            EXPECT_TRUE(waitUntil([&] { return filesTitled(personal, kEventTitle).isEmpty(); }, kWaitMs))
                << "the converted event kept its file";
            EXPECT_EQ(titled(todoman(), kEventTitle).size(), 1);
            EXPECT_FALSE(khalOn(today).contains(kEventTitle));
        }
        ASSERT_NO_FATAL_FAILURE(showToday(helper));
        const QString events = QStringLiteral("Events");
        EXPECT_TRUE(waitUntil([&] { return rowsNamed(kEventTitle) == 1 && !sectionOf(kEventTitle).isEmpty() &&
                                           sectionOf(kEventTitle) != events; }, kWaitMs))
            << "the Today list shows the converted event " << rowsNamed(kEventTitle) << " times, in "
            << sectionOf(kEventTitle).toStdString() << ": " << dump().toStdString();

        ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(helper, kTaskTitle, QStringLiteral("Convert to Event")));
        ASSERT_NO_FATAL_FAILURE(answer(helper, QStringLiteral("Delete")));
        if (where == Where::Vdir) {
            ASSERT_TRUE(waitUntil([&] { return filesTitled(personal, kTaskTitle).size() == 1; }, kWaitMs))
                << "no event file for the converted to-do: " << QDir(personal).entryList().join(u' ').toStdString()
                << helper.errors().right(4000).toStdString();
            EXPECT_TRUE(read(filesTitled(personal, kTaskTitle).first()).contains("BEGIN:VEVENT"));
            EXPECT_TRUE(waitUntil([&] { return filesTitled(tasks, kTaskTitle).isEmpty(); }, kWaitMs))
                << "the converted to-do kept its file";
            EXPECT_TRUE(khalOn(today).contains(kTaskTitle));
            EXPECT_TRUE(titled(todoman(), kTaskTitle).isEmpty());
        }
        ASSERT_NO_FATAL_FAILURE(showToday(helper));
        EXPECT_TRUE(waitUntil([&] { return rowsNamed(kTaskTitle) == 1 && sectionOf(kTaskTitle) == events; }, kWaitMs))
            << "the Today list shows the converted to-do " << rowsNamed(kTaskTitle) << " times, in "
            << sectionOf(kTaskTitle).toStdString() << ": " << dump().toStdString();
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    if (where == Where::Own) {
        EXPECT_EQ(ownEventsAndTasksTitled(kEventTitle), std::make_pair(0, 1));
        EXPECT_EQ(ownEventsAndTasksTitled(kTaskTitle), std::make_pair(1, 0));
    } else {
        EXPECT_EQ(filesTitled(tasks, kEventTitle).size() + filesTitled(personal, kEventTitle).size(), 1);
        EXPECT_EQ(filesTitled(tasks, kTaskTitle).size() + filesTitled(personal, kTaskTitle).size(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(nextStartShowsOnce(kEventTitle, today));
    ASSERT_NO_FATAL_FAILURE(nextStartShowsOnce(kTaskTitle, today));
}

INSTANTIATE_TEST_SUITE_P(Calendars, RowActionsConvertTest, ::testing::Values(Where::Vdir, Where::Own),
                         [](const ::testing::TestParamInfo<Where> &info) {
                             return std::string(info.param == Where::Vdir ? "Vdir" : "Own");
                         });

// ---- a row dragged onto a day of the mini month ----

struct DragCase {
    const char *name;
    Where where;
    bool task; // the to-do's row, else the event's
};

class RowActionsDragTest : public RowActionsEndToEndTest, public ::testing::WithParamInterface<DragCase> {};

// The row dragged onto the other day moves the item there: on the vdir tree only the date lines of
// its file change (UID, PRIORITY and the LF line endings as they were), and khal or todoman give
// the new day; the next start shows the item once on the clicked day.
TEST_P(RowActionsDragTest, ARowDraggedOntoAnotherDayOfTheMiniMonthMovesTheItemThere)
{
    const DragCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeItems(c.where));
    const QString title = c.task ? kTaskTitle : kEventTitle;
    const QString file = c.task ? tasks + QStringLiteral("/water.ics") : personal + QStringLiteral("/planning.ics");
    const QByteArray before = read(file);
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(start(helper));
        ASSERT_NO_FATAL_FAILURE(waitForRow(helper, title));
        // The rest of the start's lists in.
        waitUntil([] { return false; }, 3000);
        const QPoint day = dayInMiniMonth(otherDay);
        ASSERT_FALSE(day.isNull()) << "no mini month: " << dump().toStdString();
        const QJsonObject row = rows(title).first().toObject();
        const QString section = sectionOf(title);
        const QPoint from(row[QStringLiteral("x")].toInt() + row[QStringLiteral("width")].toInt() / 2, centre(row).y());
        ASSERT_TRUE(desktop.drag(from, day));

        if (c.where == Where::Vdir) {
            // The date line no longer on today.
            const QByteArray onToday = (c.task ? "\nDUE;VALUE=DATE:" : "\nDTSTART:") + dateStamp(today).toUtf8();
            ASSERT_TRUE(waitUntil([&] { return !read(file).contains(onToday); }, kWaitMs))
                << "the dragged item's file: " << read(file).toStdString() << helper.errors().right(4000).toStdString();
        } else {
            // Gone from today's list, or (due yesterday) moved to another of its sections.
            ASSERT_TRUE(waitUntil([&] { return rowsNamed(title) == 0 || sectionOf(title) != section; }, kWaitMs))
                << "the dragged row stays on today: " << dump().toStdString() << helper.errors().right(4000).toStdString();
        }
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    if (c.where == Where::Own) {
        EXPECT_EQ(ownDayOf(title, c.task), otherDay);
    }
    if (c.where == Where::Vdir) {
        const QByteArray after = read(file);
        EXPECT_FALSE(after.contains('\r')) << "CR in an LF file: " << after.toStdString();
        if (c.task) {
            EXPECT_TRUE(after.contains("\nDUE;VALUE=DATE:" + dateStamp(otherDay).toUtf8() + '\n')) << after.toStdString();
            const QJsonArray listed = titled(todoman(), title);
            ASSERT_EQ(listed.size(), 1);
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(listed.first()[QStringLiteral("due")].toInteger()).date(), otherDay)
                << QJsonDocument(listed).toJson().toStdString();
        } else {
            // The time of day kept, the file's UTC form too.
            const QDateTime nine(otherDay, QTime(9, 0));
            EXPECT_TRUE(after.contains("\nDTSTART:" + utcStamp(nine).toUtf8() + '\n')) << after.toStdString();
            EXPECT_TRUE(after.contains("\nDTEND:" + utcStamp(nine.addSecs(3600)).toUtf8() + '\n')) << after.toStdString();
            EXPECT_TRUE(khalOn(otherDay).contains(title));
            EXPECT_FALSE(khalOn(today).contains(title));
        }
        // Every other line as it was.
        const QRegularExpression dated(QStringLiteral("^(DTSTART|DTEND|DUE|DTSTAMP|LAST-MODIFIED|SEQUENCE)[;:]"));
        for (const QByteArray &line : before.split('\n')) {
            if (!line.isEmpty() && !dated.match(QString::fromUtf8(line)).hasMatch()) {
                EXPECT_TRUE(after.contains('\n' + line + '\n') || after.startsWith(line + '\n'))
                    << "lost: " << line.toStdString() << "\n" << after.toStdString();
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(nextStartShowsOnce(title, otherDay));
}

INSTANTIATE_TEST_SUITE_P(Rows, RowActionsDragTest,
                         ::testing::Values(DragCase{"VdirEvent", Where::Vdir, false}, DragCase{"VdirToDo", Where::Vdir, true},
                                           DragCase{"OwnEvent", Where::Own, false}, DragCase{"OwnTask", Where::Own, true}),
                         [](const ::testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

// ---- Mark as Complete ----

// The to-do row menu's Mark as Complete on a vdir to-do: the file gets STATUS:COMPLETED and a
// COMPLETED time, its UID, PRIORITY and LF line endings as they were; todoman lists it completed.
TEST_F(RowActionsEndToEndTest, MarkAsCompleteFromTheToDoRowMenuCompletesTheVdirFile)
{
    ASSERT_NO_FATAL_FAILURE(writeVdirItems());
    const QString water = tasks + QStringLiteral("/water.ics");
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(start(helper));
    ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kTaskTitle));
    ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(helper, kTaskTitle, QStringLiteral("Mark as Complete")));
    ASSERT_TRUE(waitUntil([&] { return read(water).contains("\nSTATUS:COMPLETED\n"); }, kWaitMs))
        << "the completed to-do's file: " << read(water).toStdString() << helper.errors().right(4000).toStdString();
    const QByteArray done = read(water);
    EXPECT_TRUE(done.contains("\nCOMPLETED:")) << done.toStdString();
    EXPECT_TRUE(done.contains("\nPRIORITY:3\n")) << done.toStdString();
    EXPECT_TRUE(done.contains("\nUID:water-1\n")) << done.toStdString();
    EXPECT_TRUE(done.contains("\nDUE;VALUE=DATE:" + dateStamp(today).toUtf8() + '\n')) << done.toStdString();
    EXPECT_FALSE(done.contains('\r')) << "CR in an LF file: " << done.toStdString();
    EXPECT_EQ(titled(todoman({QStringLiteral("--status"), QStringLiteral("COMPLETED")}), kTaskTitle).size(), 1);
    EXPECT_TRUE(titled(todoman(), kTaskTitle).isEmpty());
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

// ---- New Event and New Task from a day's menu; a to-do edited in its editor ----

struct NewItemCase {
    const char *name;
    Where where;
    bool task; // New Task, else New Event
};

class RowActionsNewItemTest : public RowActionsEndToEndTest, public ::testing::WithParamInterface<NewItemCase> {};

// A right click on another day in the mini month (a new event on today starts at the next full
// hour, tomorrow late in the evening), New Event or New Task, a typed title and Return: on the
// vdir tree a file of the default calendar (an event khal lists on that day) or of the reminder
// list (a to-do due that day that todoman lists); on the own calendars one row of the store; the
// day's list shows it, and the next start shows it once.
TEST_P(RowActionsNewItemTest, ADaysMenuMakesTheItemOnThatDayInItsCalendar)
{
    const NewItemCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeItems(c.where));
    const QString title = c.task ? QStringLiteral("Call Ann") : QStringLiteral("Dentist");
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(start(helper));
        ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kEventTitle));
        const QPoint day = dayInMiniMonth(otherDay);
        ASSERT_FALSE(day.isNull()) << "no mini month: " << dump().toStdString();
        const auto menus = [&] { return openMenus(); };
        const int menusBefore = menus();
        QJsonArray windowsBefore = desktop.windows();
        ASSERT_TRUE(desktop.click(day, 3));
        ASSERT_TRUE(waitUntil([&] { return menus() > menusBefore; }, kWaitMs))
            << "no day menu: " << QJsonDocument(desktop.windows()).toJson().toStdString()
            << helper.errors().right(3000).toStdString();
        ASSERT_TRUE(desktop.chooseMenuItem(c.task ? QStringLiteral("New Task") : QStringLiteral("New Event")))
            << helper.errors().right(3000).toStdString();
        const QJsonObject editor = newEditor(helper, windowsBefore);
        ASSERT_FALSE(editor.isEmpty());
        ASSERT_NO_FATAL_FAILURE(typeTitleAndReturn(editor, title));

        if (c.where == Where::Vdir) {
            const QString folder = c.task ? tasks : personal;
            ASSERT_TRUE(waitUntil([&] { return filesTitled(folder, title).size() == 1; }, kWaitMs))
                << "no file for the new item: " << QDir(folder).entryList().join(u' ').toStdString()
                << helper.errors().right(4000).toStdString();
            const QString text = QString::fromUtf8(read(filesTitled(folder, title).first()));
            EXPECT_TRUE(text.contains(c.task ? QStringLiteral("BEGIN:VTODO") : QStringLiteral("BEGIN:VEVENT"))) << text.toStdString();
            if (c.task) {
                const QJsonArray listed = titled(todoman(), title);
                ASSERT_EQ(listed.size(), 1) << text.toStdString();
                EXPECT_EQ(QDateTime::fromSecsSinceEpoch(listed.first()[QStringLiteral("due")].toInteger()).date(), otherDay)
                    << text.toStdString();
            } else {
                EXPECT_TRUE(khalOn(otherDay).contains(title)) << text.toStdString();
            }
        }
        ASSERT_NO_FATAL_FAILURE(showToday(helper));
        // The day's list, after a click on the day (again while the list may still be loading). The
        // popover may close a moment after the editor it opened does: then it is opened again.
        EXPECT_TRUE(waitUntil([&] {
            if (!reopenToday())
                return false;
            if (const QPoint at = dayInMiniMonth(otherDay); !at.isNull())
                desktop.click(at, 1);
            return waitUntil([&] { return rowsNamed(title) == 1; }, 5000);
        }, kWaitMs))
            << "the Today list shows the new item " << rowsNamed(title) << " times: " << dump().toStdString()
            << helper.errors().right(3000).toStdString();
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    if (c.where == Where::Own) {
        EXPECT_EQ(ownEventsAndTasksTitled(title), c.task ? std::make_pair(0, 1) : std::make_pair(1, 0));
        EXPECT_EQ(ownDayOf(title, c.task), otherDay);
    }
    ASSERT_NO_FATAL_FAILURE(nextStartShowsOnce(title, otherDay));
}

INSTANTIATE_TEST_SUITE_P(DayMenu, RowActionsNewItemTest,
                         ::testing::Values(NewItemCase{"VdirEvent", Where::Vdir, false},
                                           NewItemCase{"VdirTask", Where::Vdir, true},
                                           NewItemCase{"OwnEvent", Where::Own, false},
                                           NewItemCase{"OwnTask", Where::Own, true}),
                         [](const ::testing::TestParamInfo<NewItemCase> &info) { return std::string(info.param.name); });

class RowActionsEditToDoTest : public RowActionsEndToEndTest, public ::testing::WithParamInterface<Where> {};

// A double click on the to-do's row opens the task editor; a new title and Return save it: on the
// vdir tree only the summary line changes (UID, PRIORITY, DUE and LF as they were) and todoman
// lists the new title; the next start shows it once.
TEST_P(RowActionsEditToDoTest, ADoubleClickedToDoTakesANewTitleInItsEditor)
{
    const Where where = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeItems(where));
    const QString title = QStringLiteral("Water the ferns");
    const QString water = tasks + QStringLiteral("/water.ics");
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(start(helper));
        ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kTaskTitle));
        const QJsonArray windowsBefore = desktop.windows();
        const QJsonObject row = rows(kTaskTitle).first().toObject();
        // Clear of the check box at the head of the row.
        ASSERT_TRUE(desktop.click(QPoint(row[QStringLiteral("x")].toInt() + row[QStringLiteral("width")].toInt() / 2,
                                         centre(row).y()),
                                  1, 2));
        const QJsonObject editor = newEditor(helper, windowsBefore);
        ASSERT_FALSE(editor.isEmpty());
        ASSERT_NO_FATAL_FAILURE(typeTitleAndReturn(editor, title));
        if (where == Where::Vdir) {
            ASSERT_TRUE(waitUntil([&] { return read(water).contains("\nSUMMARY:" + title.toUtf8() + '\n'); }, kWaitMs))
                << "the edited to-do's file: " << read(water).toStdString() << helper.errors().right(4000).toStdString();
            const QByteArray after = read(water);
            for (const QByteArray &line : {QByteArray("UID:water-1"), QByteArray("PRIORITY:3"),
                                          "DUE;VALUE=DATE:" + dateStamp(today).toUtf8()})
                EXPECT_TRUE(after.contains('\n' + line + '\n')) << "lost: " << line.toStdString() << "\n" << after.toStdString();
            EXPECT_FALSE(after.contains('\r')) << "CR in an LF file: " << after.toStdString();
            EXPECT_EQ(titled(todoman(), title).size(), 1);
            EXPECT_TRUE(titled(todoman(), kTaskTitle).isEmpty());
        }
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    if (where == Where::Own) {
        EXPECT_EQ(ownEventsAndTasksTitled(title), std::make_pair(0, 1));
    }
    ASSERT_NO_FATAL_FAILURE(nextStartShowsOnce(title, today));
}

INSTANTIATE_TEST_SUITE_P(Calendars, RowActionsEditToDoTest, ::testing::Values(Where::Vdir, Where::Own),
                         [](const ::testing::TestParamInfo<Where> &info) {
                             return std::string(info.param == Where::Vdir ? "Vdir" : "Own");
                         });


// ---- An event moved to another system calendar in its editor ----

// A double click on the vdir event's row opens its editor; the calendar chosen in its calendar
// pop-up and a new title typed, Return saves: the file leaves the first folder for the other one
// with the new title and its UID, and khal lists it in the other calendar.
TEST_F(RowActionsEndToEndTest, AVdirEventMovedToAnotherCalendarInItsEditorMovesItsFile)
{
    const QString home = cals + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    write(home + QStringLiteral("/displayname"), "Home");
    write(dir.filePath(QStringLiteral("khal.conf")),
          QStringLiteral("[calendars]\n[[personal]]\npath = %1\n[[home]]\npath = %2\n[locale]\ntimeformat = %H:%M\n"
                         "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                         "longdatetimeformat = %Y-%m-%d %H:%M\n[sqlite]\npath = %3/khal.db\n")
              .arg(personal, home, dir.path())
              .toUtf8());
    ASSERT_NO_FATAL_FAILURE(writeVdirItems());
    const QString title = QStringLiteral("Planning at home");
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(start(helper));
    ASSERT_NO_FATAL_FAILURE(waitForRow(helper, kEventTitle));
    const QJsonArray windowsBefore = desktop.windows();
    const QJsonObject row = rows(kEventTitle).first().toObject();
    ASSERT_TRUE(desktop.click(centre(row), 1, 2));
    const QJsonObject editor = newEditor(helper, windowsBefore);
    ASSERT_FALSE(editor.isEmpty());
    const QRect editorRect(editor[QStringLiteral("x")].toInt(), editor[QStringLiteral("y")].toInt(),
                           editor[QStringLiteral("width")].toInt(), editor[QStringLiteral("height")].toInt());
    // The calendar pop-up shows the event's calendar.
    QJsonObject popup;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &o : desktop.accessibleNamed(kApp, QStringLiteral("Personal")))
            if (editorRect.contains(centre(o.toObject())))
                popup = o.toObject();
        return !popup.isEmpty();
    }, kWaitMs)) << "no calendar pop-up in the editor: " << dump().toStdString();
    const auto menus = [&] { return openMenus(); };
    const int before = menus();
    ASSERT_TRUE(desktop.click(centre(popup), 1));
    ASSERT_TRUE(waitUntil([&] { return menus() > before; }, kWaitMs))
        << "no calendar menu: " << QJsonDocument(popup).toJson().toStdString() << dump().toStdString();
    // The pop-up is a list: typing a calendar's name goes to it, Return takes it.
    ASSERT_TRUE(desktop.type(QStringLiteral("Home")));
    ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &o : desktop.accessibleNamed(kApp, QStringLiteral("Home")))
            if (editorRect.contains(centre(o.toObject())))
                return true;
        return false;
    }, kWaitMs)) << "the calendar pop-up does not show Home: " << dump().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeTitleAndReturn(editor, title));
    ASSERT_TRUE(waitUntil([&] { return filesTitled(home, title).size() == 1; }, kWaitMs))
        << "no file of the new title in the other folder: " << QDir(home).entryList().join(u' ').toStdString()
        << helper.errors().right(4000).toStdString();
    const QByteArray moved = read(filesTitled(home, title).first());
    EXPECT_TRUE(moved.contains("\nUID:planning-1\r\n") || moved.contains("\nUID:planning-1\n")) << moved.toStdString();
    // The old file goes once the new one is written.
    EXPECT_TRUE(waitUntil([&] { return QDir(personal).entryList({QStringLiteral("*.ics")}, QDir::Files).isEmpty(); }, kWaitMs))
        << QDir(personal).entryList().join(u' ').toStdString();
    const QString d = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString listed = QString::fromUtf8(
        peer(QStringLiteral("khal"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("khal.conf")), QStringLiteral("list"),
                                      QStringLiteral("--format"), QStringLiteral("{calendar}|{title}"), d, d})
            .out);
    EXPECT_TRUE(listed.contains(QStringLiteral("home|") + title)) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("personal|"))) << listed.toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
}

// ---- A fresh container's default calendar ----

// No calendar folders and nothing stored: the program starts from an empty container.
class FreshContainerEndToEndTest : public RowActionsEndToEndTest {
protected:
    void SetUp() override
    {
        RowActionsEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(suite([](QVariantMap &stored) { stored.remove(QStringLiteral("KMSystemCalendarFolders")); }));
    }
    // The own event of the title and its calendar's title, read after the program ended.
    QString calendarOfOwnEvent(const QString &title)
    {
        KMCalCalendarStore::reopenPersistentStore();
        km::ostore::FetchRequest request(QStringLiteral("KMCalEvent"));
        request.predicate = km::pred::Predicate::parse(QStringLiteral("title == %@"), {title});
        QString calendar;
        for (const km::ostore::ObjectRef<> &o : store()->objectsForFetchRequest(request))
            if (!o->isDeleted())
                if (const auto *c = dynamic_cast<const KMCalCalendar *>(o->toOne(u"calendar")))
                    calendar = c->title();
        KMCalCalendarStore::closePersistentStore();
        return calendar;
    }
    // What the Calendar pane of Settings shows as the default calendar: the button on the line of
    // its "Default calendar:" label.
    QString defaultCalendarShown() const
    {
        QJsonObject label;
        const QJsonArray objects = desktop.accessibleObjects(kApp);
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("name")].toString() == QLatin1String("Default calendar:") &&
                o[QStringLiteral("width")].toInt() > 0)
                label = o.toObject();
        if (label.isEmpty())
            return {};
        const int line = centre(label).y();
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("role")].toString() == QLatin1String("push button") &&
                o[QStringLiteral("x")].toInt() > label[QStringLiteral("x")].toInt() &&
                std::abs(centre(o.toObject()).y() - line) <= o[QStringLiteral("height")].toInt() / 2 + 2)
                return o[QStringLiteral("name")].toString();
        return {};
    }
};

// Quick entry on a fresh container stores the event in the calendar the Calendar pane shows as the
// default, and a double click on its row opens the event editor (the built-in travel calendar,
// which the editor refuses, takes no new events).
TEST_F(FreshContainerEndToEndTest, QuickEntryGoesToTheDefaultThePaneShowsAndItsRowOpensTheEditor)
{
    const QDate tomorrow = today.addDays(1);
    QString title;
    QString shown;
    {
        km::test::PeerProcess helper;
        ASSERT_NO_FATAL_FAILURE(start(helper));
        ASSERT_TRUE(waitUntil([&] { return desktop.popoverHasTheKeyboard(); }, kWaitMs)) << "the popover has no keyboard";
        ASSERT_TRUE(desktop.type(QStringLiteral("Lunch tomorrow at 1pm")));
        ASSERT_TRUE(desktop.keys({QStringLiteral("Return")}));
        // The row of tomorrow's event: in the list, or after a click on tomorrow in the mini month.
        const auto lunchRows = [&] {
            for (const QString &t : {QStringLiteral("Lunch"), QStringLiteral("Lunch tomorrow at 1pm")})
                if (rowsNamed(t) > 0) {
                    title = t;
                    return true;
                }
            return false;
        };
        if (!waitUntil(lunchRows, 10000)) {
            const QPoint at = dayInMiniMonth(tomorrow);
            ASSERT_FALSE(at.isNull()) << "no mini month: " << dump().toStdString();
            ASSERT_TRUE(waitUntil([&] {
                desktop.click(at, 1);
                return waitUntil(lunchRows, 5000);
            }, kWaitMs)) << "no row of the typed event: " << dump().toStdString() << helper.errors().right(3000).toStdString();
        }
        waitUntil([] { return false; }, 1000);
        const QJsonArray windowsBefore = desktop.windows();
        const QJsonObject row = rows(title).first().toObject();
        ASSERT_TRUE(desktop.click(centre(row), 1, 2));
        const QJsonObject editor = newEditor(helper, windowsBefore);
        ASSERT_FALSE(editor.isEmpty()) << "the typed event's row opens no editor";
        // The editor, not the summary: it is as tall as its panes.
        EXPECT_GT(editor[QStringLiteral("height")].toInt(), 300) << QJsonDocument(editor).toJson().toStdString();
        ASSERT_TRUE(desktop.keys({QStringLiteral("Escape")}));

        // Settings from the panel's menu of the status item (the entry above Quit), then its
        // Calendar pane; a menu that missed the keys under load is opened again.
        QJsonObject pane;
        const auto paneButton = [&] {
            // The toolbar's panes read as check boxes.
            for (const QJsonValue &o : desktop.accessibleNamed(kApp, QStringLiteral("Calendar")))
                if (o[QStringLiteral("role")].toString() == QLatin1String("check box"))
                    pane = o.toObject();
            return !pane.isEmpty();
        };
        ASSERT_TRUE(waitUntil([&] {
            desktop.click(desktop.itemOnPanel().center(), 3);
            waitUntil([] { return false; }, 1500);
            desktop.keys({QStringLiteral("End")});
            desktop.keys({QStringLiteral("Up")});
            desktop.keys({QStringLiteral("Return")});
            return waitUntil(paneButton, 10000);
        }, kWaitMs)) << "no Calendar pane in Settings: " << dump().toStdString() << helper.errors().right(3000).toStdString();
        // A notice the start raised (an empty calendar folder) is closed first, as a user would.
        for (const QJsonValue &o : desktop.accessibleNamed(kApp, QStringLiteral("OK")))
            if (o[QStringLiteral("role")].toString() == QLatin1String("push button"))
                desktop.click(centre(o.toObject()), 1);
        ASSERT_TRUE(waitUntil([&] {
            if (!(shown = defaultCalendarShown()).isEmpty())
                return true;
            desktop.click(centre(pane), 1);
            return waitUntil([&] { return !(shown = defaultCalendarShown()).isEmpty(); }, 5000);
        }, kWaitMs)) << "the Calendar pane shows no default calendar: " << dump().toStdString();
        EXPECT_EQ(helper.terminate(), 0) << helper.errors().right(2000).toStdString();
    }
    EXPECT_EQ(shown, QStringLiteral("My Calendar"));
    EXPECT_EQ(calendarOfOwnEvent(title), shown) << "the typed event is not in the default calendar the pane shows";
}

} // namespace row_actions_end_to_end_test
