// The Today popover of the running program on a desktop of its own (Xvfb, xfce4-panel, dunst and the
// accessibility bus), opened from the panel's item and read as a user sees it: the window's pixels as
// the X server holds them, the rows and controls where a screen reader finds them. The mini month
// shows its seven weekdays and every week of the month (six where the month needs six) inside the
// window, today marked; every event, task, subtask and note row paints its texts whole where the
// cells lay them out at the row's place, titles at least 4.5:1 against their row (items of a white
// calendar among them); the group rows show their labels; the space bar opens a row's summary.
// From the rows on: the row menus' month picker, the Notebook pop-up and the settings panes' project
// pop-up (checked items as a screen reader hears them), the editor's option bar and the note
// window's voice panel.
#include "XfceDesktop.h"
#include "calendarviews/EventRow.h"
#include "calendarviews/EventTitleTableCell.h"
#include "calendarviews/MiniMonthModel.h"
#include "editors/KMDEditorFieldPicker.h"
#include "filters/KMGroupManager.h"
#include "focus/FocusItemCellRenderers.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/KMDFocusDayItemGroupRow.h"
#include "focus/KMDFocusItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "noteviews/NoteTableCell.h"
#include "notes/NoteRow.h"
#include "peers/FakeMainApp.h"
#include "peers/PeerProcess.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "settings/Color.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SuiteFile.h"
#include "store/KMCalCalendarStore.h"
#include "support/ClippedCellTexts.h"
#include "support/StoreTest.h"
#include "taskviews/TaskRow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <memory>

namespace today_view_on_x_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 120000; // the sanitizer builds start slowly, the panel too
const QString kApp = QStringLiteral("AlmanderHelper");
const QString kUtility = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");

QRect rectOf(const QJsonValue &o)
{
    return QRect(o[QStringLiteral("x")].toInt(), o[QStringLiteral("y")].toInt(), o[QStringLiteral("width")].toInt(),
                 o[QStringLiteral("height")].toInt());
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The colour most pixels of the rectangle have: what the text is drawn on.
QRgb backgroundOf(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// A pixel drawn over the background: a channel apart by more than a faint shade.
bool isInk(QRgb pixel, QRgb background)
{
    return std::abs(qRed(pixel) - qRed(background)) > 40 || std::abs(qGreen(pixel) - qGreen(background)) > 40 ||
           std::abs(qBlue(pixel) - qBlue(background)) > 40;
}

bool holdsInk(const QImage &image, const QRect &rect, QRgb background)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isInk(image.pixel(x, y), background))
                return true;
    return false;
}

// The highest contrast any pixel of the rectangle has against the background: the text's own colour
// where its strokes are whole.
double textContrast(const QImage &image, const QRect &rect, QRgb background)
{
    double best = 1;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), QColor(background)));
    return best;
}

// Runs of lines (rows or columns) that hold ink, closed by more than `gap` blank lines.
struct InkRun {
    int from = 0;
    int to = 0; // inclusive
};
QList<InkRun> runs(int count, const std::function<bool(int)> &inked, int gap)
{
    QList<InkRun> out;
    int blank = gap + 1;
    for (int i = 0; i < count; ++i) {
        if (!inked(i)) {
            ++blank;
            continue;
        }
        if (blank > gap || out.isEmpty())
            out.append({i, i});
        else
            out.last().to = i;
        blank = 0;
    }
    return out;
}

// What a mini month shows in its rectangle of the grab: its lines of text (month title, weekday
// letters, weeks) and the groups of ink along each line (a weekday letter, a day's number).
struct MonthGrid {
    QList<InkRun> lines;
    QList<QList<InkRun>> groups; // per line, in x
};
MonthGrid readMonth(const QImage &image, const QRect &month)
{
    const QRgb bg = backgroundOf(image, month);
    MonthGrid grid;
    grid.lines = runs(month.height(), [&](int y) {
        for (int x = month.left(); x <= month.right(); ++x)
            if (isInk(image.pixel(x, month.top() + y), bg))
                return true;
        return false;
    }, 2);
    // Rules one or two pixels high (a frame, a selection line) are no line of text.
    grid.lines.removeIf([](const InkRun &line) { return line.to - line.from < 2; });
    for (InkRun &line : grid.lines) {
        line.from += month.top();
        line.to += month.top();
        QList<InkRun> groups = runs(month.width(), [&](int x) {
            for (int y = line.from; y <= line.to; ++y)
                if (isInk(image.pixel(month.left() + x, y), bg))
                    return true;
            return false;
        }, 4);
        for (InkRun &g : groups) {
            g.from += month.left();
            g.to += month.left();
        }
        grid.groups.append(groups);
    }
    return grid;
}

// Today's disc: the box of the mini month's red pixels.
QRect redBox(const QImage &image, const QRect &month)
{
    QRect box;
    for (int y = month.top(); y <= month.bottom(); ++y)
        for (int x = month.left(); x <= month.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

enum class Kind { event, task, note };
struct Row {
    Kind kind = Kind::event;
    std::shared_ptr<KMDFocusItem> item;
    bool subtask = false;
};

class TodayViewOnXEndToEndTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        const QString missing = km::test::XfceDesktop::missingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup installs them): " << missing.toStdString();
        if (!km::test::XfceDesktop::accessibilityInstalled())
            GTEST_SKIP() << "not installed (scripts/setup installs them): at-spi2-core, python3-pyatspi";
        // The texts are laid out here as the program's en_US session writes them.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startAccessibility(&why)) << why.toStdString();
        ASSERT_TRUE(desktop.startPanel(&why)) << why.toStdString();
        // A calendar folder (without one the program raises its calendar-access alert) and the
        // Today list's sections: events, tasks due and the notes pinned on the day.
        ASSERT_TRUE(QDir().mkpath(containerDir() + QStringLiteral("/cals/personal")));
        QVariantList sections;
        for (const char *key : {"KMTodayShowEvents", "KMTodayShowDueTasks", "KMTodayShowPinnedNotes"})
            sections << QVariantMap{{QStringLiteral("KMTodayViewSectionTypeKey"), QStringLiteral("KMTodayViewSectionTypeStandard")},
                                    {QStringLiteral("KMTodayViewSectionIDKey"), QString::fromLatin1(key)},
                                    {QStringLiteral("KMTodayViewSectionEnabledKey"), true}};
        km::settings::SuiteFile suite(km::settings::SuiteFile::defaultPath());
        ASSERT_TRUE(suite.update([&](QVariantMap &stored) {
            stored.insert(QStringLiteral("KMSystemCalendarFolders"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), containerDir() + QStringLiteral("/cals")},
                                                   {QStringLiteral("kind"), 0},
                                                   {QStringLiteral("title"), QStringLiteral("Local")}}});
            stored.insert(QStringLiteral("KMTodaySidebarViewSections"), sections);
        }));
    }

    void TearDown() override
    {
        QLocale::setDefault(m_locale);
        StoreTest::TearDown();
    }

    // Today's items, late in the day so that none is past or overdue while the test runs: in a white
    // calendar an event and a task with two subtasks, in a blue one an all-day event and a long-titled
    // subtask; a pinned note. The rows the cells are laid out from are made here, the store is then
    // closed for the program.
    void writeDay()
    {
        auto *ctx = store()->managedObjectContext();
        const auto calendar = [&](const QString &title, const km::Color &color) {
            auto c = ctx->insert(QStringLiteral("KMCalCalendar"));
            c->setValue(u"title", title);
            c->setValue(u"color", QVariant::fromValue(color));
            return c;
        };
        auto white = calendar(QStringLiteral("Paper"), km::Color::calibratedRGB(1, 1, 1));
        auto blue = calendar(QStringLiteral("Home"), km::Color::calibratedRGB(0.2, 0.4, 0.8));
        const QDate today = QDate::currentDate();
        const auto at = [&](int hour, int minute) { return km::Date::fromQDateTime(QDateTime(today, QTime(hour, minute))).seconds(); };
        QList<km::ostore::ObjectRef<KMCalEvent>> events;
        const auto event = [&](const QString &title, km::ostore::ManagedObject *in, double start, double end, bool allDay) {
            auto e = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
            e->setTitle(title);
            e->setToOne(u"calendar", in);
            if (allDay)
                e->setIsAllDay(true);
            e->setStartTime(start);
            e->setEndTime(end);
            e->setToOne(u"rootItem", e.get());
            events << e;
        };
        event(QStringLiteral("Team review"), white.get(), at(23, 15), at(23, 59), false);
        // A place: a location line and the strip's location icon.
        auto place = ctx->insert(QStringLiteral("KMLocation"));
        place->setValue(u"title", QStringLiteral("Room 4"));
        events.first()->setToMany(u"locations", {place});
        event(QStringLiteral("Conference day"), blue.get(), at(0, 0), at(0, 0) + 86400, true);
        const auto task = [&](const QString &title, km::ostore::ManagedObject *in, KMCalTask *parent) {
            auto t = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
            t->setTitle(title);
            t->setToOne(u"calendar", in);
            t->setDueDateIncludesTime(true);
            t->setDueTime(at(23, 59));
            if (parent)
                parent->addSubTasksObject(t.get());
            return t;
        };
        auto invoice = task(QStringLiteral("Send the invoice"), white.get(), nullptr);
        task(QStringLiteral("Print the invoice"), white.get(), invoice.get());
        task(QStringLiteral("Ask the bank about the fees for the transfer from the office in Lyon"), blue.get(), invoice.get());
        auto note = ctx->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        note->setTitle(QStringLiteral("Packing list for the trip"));
        note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(at(12, 0))));
        ASSERT_TRUE(store()->saveChanges().isNull());

        const auto add = [&](Kind kind, const QString &title, std::any object, bool subtask = false) {
            auto item = std::make_shared<KMDFocusItem>();
            item->setRepresentedObject(std::move(object));
            rows.insert(title, Row{kind, item, subtask});
        };
        // As the list's query makes them: on the day shown, with the past-event style.
        for (const auto &e : events) {
            EventRow row = EventRow::eventRowWithEvent(*e.get());
            row.referenceTime = km::Date::now().seconds();
            row.pastAppointmentStyle = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMPastDueStyle"));
            add(Kind::event, e->title(), row);
        }
        std::function<void(const TaskRow::Ptr &, bool)> addTask = [&](const TaskRow::Ptr &row, bool subtask) {
            add(Kind::task, row->title, row, subtask);
            for (const TaskRow::Ptr &sub : row->subtasks)
                addTask(sub, true);
        };
        addTask(TaskRow::taskRowWithTask(invoice.get()), false);
        add(Kind::note, note->title(), NoteRow(*note.get()));
        KMCalCalendarStore::closePersistentStore();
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

    QJsonObject windowOfType(const QString &type) const
    {
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("types")].toArray().contains(type))
                return w.toObject();
        return {};
    }
    // The first showing object of that name with a size, of one of the roles (any when empty).
    static QJsonObject objectNamed(const QJsonArray &objects, const QString &name, const QStringList &roles = {})
    {
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("name")].toString() == name && o[QStringLiteral("width")].toInt() > 0 &&
                (roles.isEmpty() || roles.contains(o[QStringLiteral("role")].toString())))
                return o.toObject();
        return {};
    }
    static QJsonObject objectOfRole(const QJsonArray &objects, const QString &role)
    {
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("role")].toString() == role && o[QStringLiteral("width")].toInt() > 0)
                return o.toObject();
        return {};
    }

    // The popover's pixels once two grabs in a row agree (loads and fades have ended).
    QImage settledGrab(qint64 id) const
    {
        QImage last;
        waitUntil([&] {
            const QImage now = desktop.grabWindow(id);
            const bool same = !now.isNull() && now == last;
            last = now;
            return same;
        }, kWaitMs);
        return last;
    }

    // A month grid in the grab (month: its rectangle in the window) shows the weekday letters and
    // `weeks` weeks of seven days, every one inside the month's rectangle and the window; with
    // markToday, today's red disc on its day's cell (todayCell: week and column) and none elsewhere.
    // Answers the grid read.
    MonthGrid checkMonth(const QImage &image, const QRect &month, int weeks, std::optional<std::pair<int, int>> todayCell,
                         const std::string &what, bool markToday = true) const
    {
        SCOPED_TRACE(what);
        EXPECT_TRUE(image.rect().contains(month)) << "the month " << describe(month).toStdString()
                                                  << " leaves the window " << image.width() << "x" << image.height();
        const MonthGrid grid = readMonth(image, month.intersected(image.rect()));
        QStringList seen;
        for (int i = 0; i < grid.lines.size(); ++i)
            seen << QStringLiteral("%1-%2: %3 groups").arg(grid.lines[i].from).arg(grid.lines[i].to).arg(grid.groups[i].size());
        const std::string lines = seen.join(QStringLiteral("; ")).toStdString();
        // The last lines are the weekday letters and the weeks (a month title may come first).
        EXPECT_GE(grid.lines.size(), weeks + 1) << lines;
        if (grid.lines.size() < weeks + 1)
            return grid;
        const int letters = int(grid.lines.size()) - weeks - 1;
        for (int i = letters; i < grid.lines.size(); ++i)
            EXPECT_EQ(grid.groups[i].size(), 7) << "line " << i << ": " << lines;
        // The last week is whole: blank lines below it before the month's edge.
        EXPECT_LT(grid.lines.last().to, month.bottom() - 1) << "the last week runs to the month's edge: " << lines;
        EXPECT_GT(grid.groups[letters].first().from, month.left()) << lines;
        EXPECT_LT(grid.groups[letters].last().to, month.right()) << "Saturday's letter at the edge: " << lines;
        if (!markToday)
            return grid;
        const QRect disc = redBox(image, month);
        if (!todayCell) {
            EXPECT_TRUE(disc.isEmpty()) << "a day marked as today in another month at " << describe(disc).toStdString();
            return grid;
        }
        EXPECT_FALSE(disc.isEmpty()) << "today is not marked";
        const int line = letters + 1 + todayCell->first;
        const int column = todayCell->second;
        if (disc.isEmpty() || line >= grid.lines.size() || column >= grid.groups[line].size()) {
            ADD_FAILURE() << "no cell of week " << todayCell->first << ", column " << column << ": " << lines;
            return grid;
        }
        const QPoint c = disc.center();
        EXPECT_TRUE(c.y() >= grid.lines[line].from && c.y() <= grid.lines[line].to)
            << "today's disc " << describe(disc).toStdString() << " is not on week " << todayCell->first << ": " << lines;
        EXPECT_TRUE(c.x() >= grid.groups[line][column].from && c.x() <= grid.groups[line][column].to)
            << "today's disc " << describe(disc).toStdString() << " is not in column " << column;
        return grid;
    }

    // The row's texts as its cell lays them out at the row's place (window coordinates), the way the
    // list paints them with the settings the program reads.
    CellTexts layoutOf(const Row &row, const QRect &cell, bool selected) const
    {
        auto *defaults = KMDefaultKeys::sharedGroupDefaults();
        FocusRowStyle style;
        style.narrow = true;
        style.selected = selected;
        switch (row.kind) {
        case Kind::event: {
            style.colorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorDisplay"));
            style.pastApppointmentStyle = defaults->integerForKey(QStringLiteral("KMPastDueStyle"));
            EventRowCellRenderer renderer;
            return renderer.textLayout(*row.item, cell, QApplication::palette(), style);
        }
        case Kind::task: {
            style.colorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorTaskDisplay"));
            style.fadeIfStartDateIsFuture = defaults->boolForKey(QStringLiteral("KMTasksFadedIfStartDateIsFuture"));
            style.taskMode = defaults->integerForKey(QStringLiteral("KMTaskMode2"));
            TaskRowCellRenderer renderer;
            return renderer.textLayout(*row.item, cell, QApplication::palette(), style);
        }
        case Kind::note: {
            style.colorStyle = defaults->integerForKey(QStringLiteral("KMCalendarColorNoteDisplay"));
            NoteRowCellRenderer renderer;
            return renderer.textLayout(*row.item, cell, QApplication::palette(), style);
        }
        }
        return {};
    }
    static QSet<QString> mayElide(Kind kind)
    {
        if (kind == Kind::task)
            return {QStringLiteral("date")};
        if (kind == Kind::note)
            return {QStringLiteral("title"), QStringLiteral("date"), QStringLiteral("project")};
        return {};
    }

    // Starts the program and opens the popover from the panel's item until it reads the title's row.
    void startWithRow(km::test::PeerProcess &helper, const QString &title)
    {
        ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
        QRect icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); }, kWaitMs))
            << "the panel draws no item: " << helper.errors().toStdString();
        ASSERT_TRUE(desktop.click(icon.center(), 1));
        QJsonArray shown;
        ASSERT_TRUE(waitUntil([&] { return !objectNamed(shown = desktop.accessibleObjects(kApp), title).isEmpty(); }, kWaitMs))
            << "the popover reads no " << title.toStdString() << " row: " << QJsonDocument(shown).toJson().toStdString();
    }
    // A window wider than 100 that was not there before `act`, which is done again after half a
    // minute without one; empty when none came.
    QJsonObject newWindow(const std::function<void()> &act) const
    {
        QSet<qint64> before;
        for (const QJsonValue &w : desktop.windows())
            before.insert(w[QStringLiteral("id")].toInteger());
        QJsonObject found;
        QElapsedTimer since;
        act();
        since.start();
        waitUntil([&] {
            for (const QJsonValue &w : desktop.windows())
                if (!before.contains(w[QStringLiteral("id")].toInteger()) && w[QStringLiteral("width")].toInt() > 100) {
                    found = w.toObject();
                    return true;
                }
            if (since.elapsed() > 30000) {
                act();
                since.start();
            }
            return false;
        }, kWaitMs);
        return found;
    }
    // The program's pop-up menus on the screen (override-redirect windows), oldest first.
    QList<QJsonObject> menus() const
    {
        QList<QJsonObject> out;
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("override")].toBool())
                out << w.toObject();
        return out;
    }
    // A right click on the row (its right half, clear of a check box): its menu, once shown.
    QJsonObject openRowMenu(const QString &title) const
    {
        const QRect row = rectOf(objectNamed(desktop.accessibleObjects(kApp), title));
        EXPECT_FALSE(row.isEmpty()) << "no row " << title.toStdString();
        const QPoint at(row.left() + row.width() * 3 / 4, row.center().y());
        QJsonObject menu;
        QElapsedTimer since;
        EXPECT_TRUE(desktop.click(at, 3));
        since.start();
        EXPECT_TRUE(waitUntil([&] {
            const QList<QJsonObject> now = menus();
            if (!now.isEmpty()) {
                menu = now.first();
                return true;
            }
            if (since.elapsed() > 30000) {
                desktop.click(at, 3);
                since.start();
            }
            return false;
        }, kWaitMs)) << "a right click on " << title.toStdString() << " opened no menu";
        return menu;
    }
    // The menu that opens over the one shown (a submenu), after `act`.
    QJsonObject newMenu(const QList<QJsonObject> &before, const std::function<void()> &act) const
    {
        QJsonObject found;
        act();
        EXPECT_TRUE(waitUntil([&] {
            for (const QJsonObject &m : menus())
                if (!before.contains(m)) {
                    found = m;
                    return true;
                }
            return false;
        }, kWaitMs)) << "no submenu opened: " << QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString();
        return found;
    }
    void closeMenus() const
    {
        for (int i = 0; i < 4 && !menus().isEmpty(); ++i) {
            desktop.keys({QStringLiteral("Escape")});
            waitUntil([&] { return menus().isEmpty(); }, 5000);
        }
        EXPECT_TRUE(menus().isEmpty()) << "the menus stay open";
    }

    // Two projects of this computer, for tasks and notes, in the open store.
    void writeProjects()
    {
        for (const char *title : {"Errands", "Garden"}) {
            auto project = store()->managedObjectContext()->insert(QStringLiteral("KMProject"));
            project->setValue(u"title", QString::fromLatin1(title));
        }
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
    // The items a screen reader hears going down the open menu, and those of them checked.
    std::pair<QStringList, QStringList> heardItems(std::string *dump) const
    {
        const QJsonArray heard = desktop.menuItemStates();
        *dump = QJsonDocument(heard).toJson(QJsonDocument::Compact).toStdString();
        QStringList names, checked;
        for (const QJsonValue &item : heard) {
            names << item[QStringLiteral("name")].toString();
            if (item[QStringLiteral("checked")].toBool())
                checked << item[QStringLiteral("name")].toString();
        }
        return {names, checked};
    }

    // The live object of the entity with the title in the reopened store, or none.
    km::ostore::ObjectRef<> fetchTitled(const QString &entity, const QString &title)
    {
        km::ostore::FetchRequest request(entity);
        request.predicate = km::pred::Predicate::parse(QStringLiteral("title == %@"), {title});
        for (const km::ostore::ObjectRef<> &o : store()->objectsForFetchRequest(request))
            if (!o->isDeleted())
                return o;
        return {};
    }

    // Where a grab is kept: the container, or KM_KEEP_GRABS when set.
    QString grabPath(const QString &name) const
    {
        const QString keep = qEnvironmentVariable("KM_KEEP_GRABS");
        return (keep.isEmpty() ? containerDir() : keep) + QLatin1Char('/') + name;
    }

    km::test::XfceDesktop desktop;
    QHash<QString, Row> rows;
    QLocale m_locale;
};


TEST_F(TodayViewOnXEndToEndTest, ThePopoverShowsItsMonthAndRowsWholeAndReadableAndASpaceOpensTheSummary)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, helperEnvironment()));
    QRect icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = desktop.itemOnPanel()).isEmpty() || !helper.running(); }, kWaitMs))
        << "the panel draws no item: " << helper.errors().toStdString();
    ASSERT_TRUE(helper.running()) << helper.errors().toStdString();
    ASSERT_TRUE(desktop.click(icon.center(), 1));
    QJsonArray shown;
    const auto rowsRead = [&](bool withSubtasks) {
        shown = desktop.accessibleObjects(kApp);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if ((withSubtasks || !it->subtask) && objectNamed(shown, it.key()).isEmpty())
                return false;
        return true;
    };
    // The subtasks show once their task is opened with its disclosure triangle, left of the row.
    QElapsedTimer sinceClick;
    const auto openTask = [&] {
        const QRect tree = rectOf(objectOfRole(shown, QStringLiteral("tree")));
        const QRect task = rectOf(objectNamed(shown, QStringLiteral("Send the invoice")));
        EXPECT_TRUE(desktop.click(QPoint(tree.left() + (task.left() - tree.left()) / 2, task.center().y()), 1));
        sinceClick.start();
    };
    const auto allRowsRead = [&] {
        if (!rowsRead(false))
            return false;
        if (rowsRead(true))
            return true;
        if (!sinceClick.isValid() || sinceClick.elapsed() > 30000)
            openTask();
        return false;
    };
    if (!waitUntil(allRowsRead, kWaitMs)) {
        QStringList missing, names;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (objectNamed(shown, it.key()).isEmpty())
                missing << it.key();
        for (const QJsonValue &o : shown)
            names << o[QStringLiteral("role")].toString() + QLatin1Char(':') + o[QStringLiteral("name")].toString();
        const QJsonObject w = windowOfType(kUtility);
        if (!w.isEmpty())
            desktop.grabWindow(w[QStringLiteral("id")].toInteger()).save(grabPath(QStringLiteral("today-on-x-missing.png")));
        FAIL() << "the popover does not read " << missing.join(QStringLiteral(", ")).toStdString() << "; it reads "
               << names.join(QStringLiteral(" | ")).toStdString() << helper.errors().right(3000).toStdString();
    }
    const QJsonObject window = windowOfType(kUtility);
    ASSERT_FALSE(window.isEmpty()) << "no popover window";
    const QRect popover = rectOf(window);
    const qint64 popoverId = window[QStringLiteral("id")].toInteger();
    QImage image = settledGrab(popoverId);
    ASSERT_FALSE(image.isNull()) << "the popover's pixels could not be read";
    ASSERT_EQ(image.size(), popover.size());
    shown = desktop.accessibleObjects(kApp);
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("today-on-x.png")), "PNG"));
    const auto inWindow = [&](const QJsonValue &o) { return rectOf(o).translated(-popover.topLeft()); };

    // The controls above the list, as a screen reader finds them: the Today button and the list.
    const QJsonObject todayButton = objectNamed(shown, QStringLiteral("Today"), {QStringLiteral("push button")});
    ASSERT_FALSE(todayButton.isEmpty()) << QJsonDocument(shown).toJson().toStdString();
    const QJsonObject tree = objectOfRole(shown, QStringLiteral("tree"));
    ASSERT_FALSE(tree.isEmpty()) << QJsonDocument(shown).toJson().toStdString();
    const QRect list = inWindow(tree);
    EXPECT_TRUE(image.rect().contains(list)) << "the list " << describe(list).toStdString() << " leaves the window";

    // The mini month: the widget between the header's buttons and the list.
    const auto findMonth = [&](const QJsonArray &objects) {
        const QRect header = inWindow(objectNamed(objects, QStringLiteral("Today"), {QStringLiteral("push button")}));
        QRect best;
        for (const QJsonValue &o : objects) {
            const QRect r = inWindow(o);
            if (r.width() >= 200 && r.height() >= 100 && r.top() >= header.bottom() && r.bottom() <= list.top() &&
                (best.isEmpty() || r.height() > best.height()))
                best = r;
        }
        return best;
    };
    const QRect month = findMonth(shown);
    ASSERT_FALSE(month.isEmpty()) << "no mini month between the header and the list: "
                                  << QJsonDocument(shown).toJson().toStdString();
    // The program's first weekday: its default, from the locale of its en_US session.
    const int firstWeekday = int(QLocale(QLocale::English, QLocale::UnitedStates).firstDayOfWeek()) % 7 + 1;
    const QDate today = QDate::currentDate();
    const MiniMonthModel thisMonth = MiniMonthModel::forMonth(MiniMonthModel::startOfDate(today), firstWeekday);
    const int lead = int(thisMonth.firstDayInView.daysTo(today));
    checkMonth(image, month, thisMonth.rowCount, std::make_pair(lead / 7, lead % 7), "this month");

    // Each row the program reports paints its texts whole, inside the window and the list, where its
    // cell lays them out; titles read at least 4.5:1 against their row.
    // A row beyond the list's end is brought in with the wheel, as a user scrolls.
    const auto bringIn = [&](const QString &title) {
        QJsonObject o = objectNamed(shown, title);
        for (int i = 0; i < 20 && !o.isEmpty() && !list.contains(inWindow(o)); ++i) {
            const QRect was = rectOf(o);
            EXPECT_TRUE(desktop.click(popover.topLeft() + QPoint(list.left() + 2, list.center().y()), inWindow(o).bottom() > list.bottom() ? 5 : 4));
            waitUntil([&] { return rectOf(o = objectNamed(shown = desktop.accessibleObjects(kApp), title)) != was; }, 10000);
            image = settledGrab(popoverId);
            shown = desktop.accessibleObjects(kApp);
            o = objectNamed(shown, title);
        }
        return o;
    };
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject o = bringIn(it.key());
        QRect cell = inWindow(o);
        ASSERT_TRUE(list.contains(cell)) << "the row " << describe(cell).toStdString() << " is not whole in the list "
                                         << describe(list).toStdString();
        // Event cells start at their own left edge whatever the row's indentation.
        if (it->kind == Kind::event)
            cell.setLeft(list.left() + KMDCalendarFocusDayItemsControllerOutlineView::kEventCellLeft);
        const CellTexts texts = layoutOf(*it, cell, o[QStringLiteral("selected")].toBool());
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(km::test::clippedCellTexts(texts, cell, mayElide(it->kind)).join(u'\n').toStdString(), "");
        const QRgb bg = backgroundOf(image, cell);
        bool titled = false;
        for (const CellText &text : texts) {
            if (text.text.isEmpty())
                continue;
            EXPECT_TRUE(holdsInk(image, text.rect.toAlignedRect(), bg))
                << text.name.toStdString() << " \"" << text.text.toStdString() << "\" is not drawn at "
                << describe(text.rect.toAlignedRect()).toStdString();
            if (text.name != QLatin1String("title"))
                continue;
            titled = text.text == it.key();
            const double ratio = textContrast(image, text.rect.toAlignedRect(), bg);
            EXPECT_GE(ratio, 4.5) << "the title reads " << ratio << ":1 on #" << QString::number(bg, 16).toStdString();
        }
        EXPECT_TRUE(titled) << "no title laid out";
        // The layout is the program's: the timed event's row shows its start time and place.
        if (it.key() == QLatin1String("Team review")) {
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const CellText &t) {
                return t.name == QLatin1String("time") && t.text.contains(QLatin1String("11:15"));
            })) << "no start time laid out";
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const CellText &t) {
                return t.name == QLatin1String("location") && t.text == QLatin1String("Room 4");
            })) << "no place laid out";
            // The icon strip, flush with the cell's right edge and 5 below its top, draws the place's icon.
            EventCellStyle eventStyle;
            eventStyle.fontSizeSetting = km::cells::fontSizeSetting();
            const QSize strip = EventTitleTableCell::eventCellPresentation(*std::any_cast<EventRow>(&it->item->representedObject()),
                                                                           eventStyle)
                                    .strip.intrinsicContentSize();
            ASSERT_FALSE(strip.isEmpty()) << "no icon strip";
            const QRect stripRect(cell.left() + cell.width() - strip.width(), cell.top() + 5, strip.width(), strip.height());
            EXPECT_TRUE(cell.contains(stripRect)) << describe(stripRect).toStdString();
            EXPECT_TRUE(holdsInk(image, stripRect, bg)) << "the strip at " << describe(stripRect).toStdString() << " draws nothing";
        }
    }

    // The group rows: a label drawn in a row of the group height, inside the list.
    for (const char *group : {"Events", "Due today", "Notes"}) {
        SCOPED_TRACE(group);
        const QJsonObject o = bringIn(QString::fromLatin1(group));
        ASSERT_FALSE(o.isEmpty()) << "no group row " << group;
        const QRect row = inWindow(o);
        EXPECT_TRUE(list.contains(row)) << describe(row).toStdString();
        EXPECT_EQ(row.height(), int(KMDFocusDayItemGroupRow::rowHeight()));
        EXPECT_TRUE(holdsInk(image, row.adjusted(0, 2, -row.width() / 2, -2), backgroundOf(image, row))) << "no label";
    }

    // A month of six weeks, reached with the header's next-month button: the sixth week shows whole.
    const QJsonObject next = objectNamed(shown, QString::fromUtf8("\u203A"), {QStringLiteral("push button")});
    ASSERT_FALSE(next.isEmpty()) << QJsonDocument(shown).toJson().toStdString();
    QDate shownMonth(today.year(), today.month(), 1);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int step = 1; step <= 12; ++step) {
        shownMonth = shownMonth.addMonths(1);
        // The header's label names the month shown.
        const QString title = english.toString(shownMonth, QStringLiteral("MMMM yyyy"));
        ASSERT_TRUE(desktop.click(rectOf(next).center(), 1));
        ASSERT_TRUE(waitUntil([&] { return !objectNamed(desktop.accessibleObjects(kApp), title, {QStringLiteral("label")}).isEmpty(); },
                              kWaitMs))
            << "the header does not show " << title.toStdString();
        if (MiniMonthModel::forMonth(MiniMonthModel::startOfDate(shownMonth), firstWeekday).rowCount == 6)
            break;
    }
    ASSERT_EQ(MiniMonthModel::forMonth(MiniMonthModel::startOfDate(shownMonth), firstWeekday).rowCount, 6);
    image = settledGrab(popoverId);
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("today-on-x-six-weeks.png")), "PNG"));
    const QRect sixWeeks = findMonth(desktop.accessibleObjects(kApp));
    ASSERT_FALSE(sixWeeks.isEmpty());
    checkMonth(image, sixWeeks, 6, std::nullopt, shownMonth.toString(QStringLiteral("MMMM yyyy")).toStdString());
    ASSERT_TRUE(desktop.click(rectOf(todayButton).center(), 1));

    // The space bar on a selected row opens its summary: a window of its own inside the screen whose
    // text holds the task, its subtasks, and is drawn whole inside that window.
    const QSet<qint64> before = [&] {
        QSet<qint64> ids;
        for (const QJsonValue &w : desktop.windows())
            ids.insert(w[QStringLiteral("id")].toInteger());
        return ids;
    }();
    shown = desktop.accessibleObjects(kApp);
    const QRect taskRow = rectOf(bringIn(QStringLiteral("Send the invoice")));
    ASSERT_FALSE(taskRow.isEmpty());
    // The row's right half: its title, clear of the check box.
    const QPoint onTitle(taskRow.left() + taskRow.width() * 3 / 4, taskRow.center().y());
    QJsonObject summary;
    QElapsedTimer sinceKeys;
    const auto ask = [&] {
        EXPECT_TRUE(desktop.click(onTitle, 1));
        EXPECT_TRUE(desktop.keys({QStringLiteral("space")}));
        sinceKeys.start();
    };
    ask();
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &w : desktop.windows())
            if (!before.contains(w[QStringLiteral("id")].toInteger()) && w[QStringLiteral("width")].toInt() > 100 &&
                w[QStringLiteral("height")].toInt() > 50) {
                summary = w.toObject();
                return true;
            }
        if (sinceKeys.elapsed() > 30000)
            ask();
        return false;
    }, kWaitMs)) << "the space bar opened no summary: " << QJsonDocument(desktop.windows()).toJson().toStdString();
    const QRect summaryRect = rectOf(summary);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(summaryRect)) << describe(summaryRect).toStdString();
    QJsonObject text;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &o : desktop.accessibleObjects(kApp))
            if (o[QStringLiteral("text")].toString().contains(QStringLiteral("Send the invoice")) &&
                summaryRect.contains(rectOf(o).center())) {
                text = o.toObject();
                return true;
            }
        return false;
    }, kWaitMs)) << "the summary reads no title";
    for (const char *line : {"Print the invoice", "Ask the bank"})
        EXPECT_TRUE(text[QStringLiteral("text")].toString().contains(QString::fromLatin1(line))) << line;
    const QImage summaryImage = settledGrab(summary[QStringLiteral("id")].toInteger());
    ASSERT_FALSE(summaryImage.isNull());
    EXPECT_TRUE(summaryImage.save(grabPath(QStringLiteral("today-summary-on-x.png")), "PNG"));
    const QRect textRect = rectOf(text).translated(-summaryRect.topLeft());
    EXPECT_TRUE(summaryImage.rect().contains(textRect))
        << "the summary's text " << describe(textRect).toStdString() << " leaves its window";
    EXPECT_TRUE(holdsInk(summaryImage, textRect, backgroundOf(summaryImage, textRect))) << "the summary draws no text";
    ASSERT_TRUE(desktop.keys({QStringLiteral("Escape")}));
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The start date of the event's editor, opened by a double click on the row: its expanded picker shows
// the seven weekdays and six weeks inside its window and the screen, each day drawn, and a click on a
// day of the last column (Friday and Saturday were once cut off) sets the field to that day.
TEST_F(TodayViewOnXEndToEndTest, TheEditorsExpandedDatePickerShowsEveryWeekdayAndTakesAClickOnTheLastColumn)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Team review")));
    const QJsonArray shown = desktop.accessibleObjects(kApp);

    // The start date field: the first date field that reads today's year or month.
    const QString year = QString::number(QDate::currentDate().year());
    const QString monthName = QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), QStringLiteral("MMM"));
    const auto datePicker = [&] {
        for (const QJsonValue &o : desktop.accessibleObjects(kApp)) {
            const QString text = o[QStringLiteral("text")].toString();
            if (o[QStringLiteral("role")].toString() == QLatin1String("spin button") && o[QStringLiteral("width")].toInt() > 0 &&
                (text.contains(year) || text.contains(monthName)))
                return o.toObject();
        }
        return QJsonObject();
    };
    const QRect row = rectOf(objectNamed(shown, QStringLiteral("Team review")));
    const QJsonObject editor = newWindow([&] { EXPECT_TRUE(desktop.click(row.center(), 1, 2)); });
    ASSERT_FALSE(editor.isEmpty()) << "a double click on the row opened no editor: " << helper.errors().right(2000).toStdString();
    QJsonObject picker;
    ASSERT_TRUE(waitUntil([&] { return !(picker = datePicker()).isEmpty(); }, kWaitMs))
        << "the editor reads no date field: " << QJsonDocument(desktop.accessibleObjects(kApp)).toJson().toStdString();
    const QString dateBefore = picker[QStringLiteral("text")].toString();

    const QJsonObject expanded = newWindow([&] { EXPECT_TRUE(desktop.click(rectOf(picker).center(), 1)); });
    ASSERT_FALSE(expanded.isEmpty()) << "a click on the date field opened no picker";
    const QRect window = rectOf(expanded);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(window)) << "the picker " << describe(window).toStdString() << " leaves the screen";

    // The picker as the X server shows it: the weekday header and six weeks of seven days, all inside
    // its window. (Its window is a pop-up that the accessibility bus does not list.)
    const QImage image = settledGrab(expanded[QStringLiteral("id")].toInteger());
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("expanded-date-picker-on-x.png")), "PNG"));
    const MonthGrid grid = checkMonth(image, image.rect().adjusted(4, 4, -4, -4), 6, std::nullopt, "the expanded picker", false);
    ASSERT_GE(grid.lines.size(), 7);
    // A click on the last column of the month's middle week: the field takes that day.
    const int line = int(grid.lines.size()) - 6 + 2;
    ASSERT_EQ(grid.groups[line].size(), 7);
    const QPoint onDay(window.left() + (grid.groups[line].last().from + grid.groups[line].last().to) / 2,
                       window.top() + (grid.lines[line].from + grid.lines[line].to) / 2);
    ASSERT_TRUE(desktop.click(onDay, 1));
    const QDate before = QDate::fromString(dateBefore, QStringLiteral("M/d/yyyy"));
    ASSERT_TRUE(before.isValid()) << dateBefore.toStdString();
    QString dateAfter;
    EXPECT_TRUE(waitUntil([&] {
        const QJsonObject now = datePicker();
        dateAfter = now[QStringLiteral("text")].toString();
        return !now.isEmpty() && dateAfter != dateBefore;
    }, kWaitMs)) << "a click on the last column left the field at " << dateBefore.toStdString();
    const QDate after = QDate::fromString(dateAfter, QStringLiteral("M/d/yyyy"));
    const int lastWeekday = (QLocale(QLocale::English, QLocale::UnitedStates).firstDayOfWeek() + 5) % 7 + 1;
    EXPECT_EQ(after.dayOfWeek(), lastWeekday) << dateAfter.toStdString();
    EXPECT_EQ(after.month(), before.month()) << dateAfter.toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The Events group's "Filter >" opens the calendar filter over the popover: each calendar's name
// whole and readable inside its window with its coloured box (a white calendar's one visible too),
// and a click on a box takes that calendar's event, and only that one, out of the Today list.
TEST_F(TodayViewOnXEndToEndTest, TheEventsFilterListsTheCalendarsWithTheirColoursAndAClickOnABoxHidesItsEvents)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Conference day")));
    QJsonArray shown = desktop.accessibleObjects(kApp);
    const QJsonObject popover = windowOfType(kUtility);
    ASSERT_FALSE(popover.isEmpty());

    // "Filter >" sits at the right end of the Events group's row.
    const QRect events = rectOf(objectNamed(shown, QStringLiteral("Events")));
    ASSERT_FALSE(events.isEmpty());
    const QPoint onFilter(events.right() - 30, events.center().y());
    QElapsedTimer sinceClick;
    const auto openFilter = [&] {
        EXPECT_TRUE(desktop.click(onFilter, 1));
        sinceClick.start();
    };
    openFilter();
    QJsonObject home, paper;
    ASSERT_TRUE(waitUntil([&] {
        shown = desktop.accessibleObjects(kApp);
        home = objectNamed(shown, QStringLiteral("Home"));
        paper = objectNamed(shown, QStringLiteral("Paper"));
        if (!home.isEmpty() && !paper.isEmpty())
            return true;
        if (sinceClick.elapsed() > 30000)
            openFilter();
        return false;
    }, kWaitMs)) << "the filter lists no Home and Paper: " << QJsonDocument(shown).toJson(QJsonDocument::Compact).toStdString();

    // The window that holds the calendars: the popover's sheet or a window of its own.
    QJsonObject window;
    for (const QJsonValue &w : desktop.windows())
        if (rectOf(w).contains(rectOf(home)) && w[QStringLiteral("types")].toArray().contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")) == false &&
            (window.isEmpty() || rectOf(w).width() * rectOf(w).height() < rectOf(window).width() * rectOf(window).height()))
            window = w.toObject();
    ASSERT_FALSE(window.isEmpty()) << QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString();
    const QRect frame = rectOf(window);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << describe(frame).toStdString();
    const QImage image = settledGrab(window[QStringLiteral("id")].toInteger());
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("today-filter-on-x.png")), "PNG"));
    for (const QJsonObject &calendar : {home, paper}) {
        const QString name = calendar[QStringLiteral("name")].toString();
        SCOPED_TRACE(name.toStdString());
        const QRect r = rectOf(calendar).translated(-frame.topLeft());
        EXPECT_TRUE(image.rect().contains(r)) << describe(r).toStdString() << " leaves its window";
        const QRgb bg = backgroundOf(image, r);
        EXPECT_TRUE(holdsInk(image, r, bg)) << "the name is not drawn";
        EXPECT_GE(textContrast(image, r, bg), 4.5) << "the name does not read";
    }
    // Each calendar's box, left of its name on its line: Home's in its blue, Paper's (white) visible
    // on the white list too.
    // The first mark drawn from the row's left: the box (the name comes after a gap).
    const auto boxOf = [&](const QJsonObject &calendar) {
        const QRect row = rectOf(calendar).translated(-frame.topLeft()).intersected(image.rect());
        const QRgb bg = backgroundOf(image, row);
        const QList<InkRun> marks = runs(row.width(), [&](int x) {
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (isInk(image.pixel(row.left() + x, y), bg))
                    return true;
            return false;
        }, 2);
        QRect box;
        if (marks.isEmpty())
            return box;
        for (int x = row.left() + marks.first().from; x <= row.left() + marks.first().to; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (isInk(image.pixel(x, y), bg))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect homeBox = boxOf(home);
    const QRect paperBox = boxOf(paper);
    ASSERT_FALSE(homeBox.isEmpty()) << "Home's box is not drawn";
    const QRgb homeColour = image.pixel(homeBox.center());
    EXPECT_TRUE(std::abs(qRed(homeColour) - 51) < 30 && std::abs(qGreen(homeColour) - 102) < 30 && std::abs(qBlue(homeColour) - 204) < 30)
        << "Home's box is not in its colour: #" << QString::number(homeColour & 0xffffff, 16).toStdString();
    // Paper's first mark is its box, where Home's is, not its name.
    EXPECT_TRUE(std::abs(paperBox.left() - homeBox.left()) <= 2 && std::abs(paperBox.width() - homeBox.width()) <= 2)
        << "the white calendar's box does not show on the list: its first mark is at " << describe(paperBox).toStdString()
        << ", Home's box at " << describe(homeBox).toStdString();

    // A click on a box hides that calendar's event and no other.
    const struct {
        QRect box;
        const char *hidden;
        const char *kept;
    } clicks[] = {{paperBox, "Team review", "Conference day"}, {homeBox, "Conference day", nullptr}};
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.hidden);
        ASSERT_TRUE(desktop.click(frame.topLeft() + c.box.center(), 1));
        EXPECT_TRUE(waitUntil([&] { return objectNamed(desktop.accessibleObjects(kApp), QString::fromLatin1(c.hidden)).isEmpty(); },
                              kWaitMs))
            << "the event stays in the list after its calendar's box was cleared";
        if (c.kept) {
            EXPECT_FALSE(objectNamed(desktop.accessibleObjects(kApp), QString::fromLatin1(c.kept)).isEmpty())
                << "the other calendar's event left the list too";
        }
    }
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The row menus of the Today list, opened with a right click as a user does: a menu of the program's
// inside the screen whose items' labels end inside it (the note's five items each on a line of their
// own; the pop-up menus are not on the accessibility bus, so they are read from their pixels), and
// Escape closes it.
TEST_F(TodayViewOnXEndToEndTest, TheRowMenusOpenInsideTheScreenWithTheirItemsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Send the invoice")));
    const QJsonArray shown = desktop.accessibleObjects(kApp);

    const auto menus = [&] {
        QList<QJsonObject> out;
        for (const QJsonValue &w : desktop.windows())
            if (w[QStringLiteral("override")].toBool())
                out << w.toObject();
        return out;
    };
    const struct {
        const char *row;
        int items; // lines of text the menu shows; 0: at least three
    } cases[] = {
        {"Packing list for the trip", 5}, // Pin to Calendar, Notebook, Share, Duplicate, Delete
        {"Send the invoice", 0},
        {"Team review", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(menus().isEmpty());
        const QJsonObject menu = openRowMenu(QString::fromLatin1(c.row));
        ASSERT_FALSE(menu.isEmpty());
        const QRect frame = rectOf(menu);
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << "the menu " << describe(frame).toStdString() << " leaves the screen";
        const QImage image = settledGrab(menu[QStringLiteral("id")].toInteger());
        ASSERT_FALSE(image.isNull());
        // Lines of text down the menu: its items, each label (and a submenu's arrow) ending inside it.
        const MonthGrid lines = readMonth(image, image.rect().adjusted(2, 2, -2, -2));
        if (c.items)
            EXPECT_EQ(lines.lines.size(), c.items);
        else
            EXPECT_GE(lines.lines.size(), 3) << "the menu draws fewer than three items";
        for (int k = 0; k < lines.lines.size(); ++k) {
            ASSERT_FALSE(lines.groups[k].isEmpty());
            EXPECT_LT(lines.groups[k].last().to, image.width() - 4) << "the item at " << lines.lines[k].from << " runs to the menu's edge";
            EXPECT_GT(lines.lines[k].to - lines.lines[k].from, 4) << "the item at " << lines.lines[k].from << " is cut";
        }
        ASSERT_TRUE(desktop.keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return menus().isEmpty(); }, kWaitMs)) << "Escape left the menu open";
    }
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The month of a row menu's date entry (a task's Due Date, a note's Pin to Calendar): the weekday
// letters and every week of the month, seven days each, drawn inside the submenu's window and the
// screen; a click on a day of the month closes the menus and makes it the task's due day or the
// note's pinned day, as the store holds it after the program ended.
TEST_F(TodayViewOnXEndToEndTest, TheRowMenusMonthShowsEveryWeekdayAndAClickedDayBecomesTheItemsDay)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    const QDate today = QDate::currentDate();
    const QDate target(today.year(), today.month(), today.day() > 15 ? 10 : 20);
    const int firstWeekday = int(QLocale(QLocale::English, QLocale::UnitedStates).firstDayOfWeek()) % 7 + 1;
    const MiniMonthModel month = MiniMonthModel::forMonth(MiniMonthModel::startOfDate(QDate(today.year(), today.month(), 1)), firstWeekday);
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Send the invoice")));
    const struct {
        const char *row;
        const char *entry;
    } cases[] = {{"Send the invoice", "Due Date"}, {"Packing list for the trip", "Pin to Calendar"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QJsonObject menu = openRowMenu(QString::fromLatin1(c.row));
        ASSERT_FALSE(menu.isEmpty());
        const QJsonObject sub = newMenu({menu}, [&] { EXPECT_TRUE(desktop.chooseMenuItem(QString::fromLatin1(c.entry))); });
        ASSERT_FALSE(sub.isEmpty()) << helper.errors().right(2000).toStdString();
        const QRect frame = rectOf(sub);
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << "the submenu " << describe(frame).toStdString() << " leaves the screen";
        const QImage image = settledGrab(sub[QStringLiteral("id")].toInteger());
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(grabPath(QStringLiteral("row-menu-month-%1.png").arg(QString::fromLatin1(c.entry).replace(u' ', u'-'))), "PNG"));
        // The month: the longest run of lines of seven marks (the weekday letters, then the weeks).
        const MonthGrid grid = readMonth(image, image.rect().adjusted(2, 2, -2, -2));
        QStringList seen;
        int first = -1, length = 0;
        for (int i = 0, run = 0; i < grid.lines.size(); ++i) {
            seen << QStringLiteral("%1-%2: %3 marks").arg(grid.lines[i].from).arg(grid.lines[i].to).arg(grid.groups[i].size());
            run = grid.groups[i].size() == 7 ? run + 1 : 0;
            if (run > length) {
                length = run;
                first = i - run + 1;
            }
        }
        const std::string lines = seen.join(QStringLiteral("; ")).toStdString();
        ASSERT_EQ(length, month.rowCount + 1) << "the month does not show its weekdays and " << month.rowCount << " weeks: " << lines;
        for (int i = first; i < first + length; ++i) {
            EXPECT_GT(grid.groups[i].first().from, 3) << "line " << i << " starts at the window's edge: " << lines;
            EXPECT_LT(grid.groups[i].last().to, image.width() - 4) << "line " << i << " runs to the window's edge: " << lines;
            EXPECT_GT(grid.lines[i].to - grid.lines[i].from, 4) << "line " << i << " is cut: " << lines;
        }
        EXPECT_LT(grid.lines[first + length - 1].to, image.height() - 4) << "the last week runs to the window's edge: " << lines;
        // The target day's cell, from the program's grid: its week's line, its column's mark.
        const int cell = int(month.firstDayInView.daysTo(target));
        const int line = first + 1 + cell / 7;
        const InkRun mark = grid.groups[line][cell % 7];
        const QPoint onDay(frame.left() + (mark.from + mark.to) / 2, frame.top() + (grid.lines[line].from + grid.lines[line].to) / 2);
        ASSERT_TRUE(desktop.click(onDay, 1));
        EXPECT_TRUE(waitUntil([&] { return menus().isEmpty(); }, kWaitMs)) << "the click on a day left the menus open";
        closeMenus();
    }
    // The changes are saved as they are made.
    waitUntil([] { return false; }, 3000);
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();

    KMCalCalendarStore::reopenPersistentStore();
    const km::ostore::ObjectRef<> taskRef = fetchTitled(QStringLiteral("KMCalTask"), QStringLiteral("Send the invoice"));
    const auto *task = dynamic_cast<KMCalTask *>(taskRef.get());
    ASSERT_TRUE(task);
    EXPECT_EQ(km::Date(task->dueTime()).toQDateTime().toLocalTime().date(), target) << "the task's due day";
    const km::ostore::ObjectRef<> noteRef = fetchTitled(QStringLiteral("KMCalNote"), QStringLiteral("Packing list for the trip"));
    const auto *note = dynamic_cast<KMCalNote *>(noteRef.get());
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->dateToPinOnCalendar().has_value()) << "the note lost its pinned day";
    EXPECT_EQ(note->dateToPinOnCalendar()->toQDateTime().toLocalTime().date(), target) << "the note's pinned day";
    KMCalCalendarStore::closePersistentStore();
}

// The note row menu's Notebook pop-up, the group list of the notes' projects: every name drawn whole
// inside the pop-up and at least 4.5:1 against it, its lines those of the program's group list (None,
// the section's heading, the projects); a screen reader hears only the chosen item checked, the same
// after the checked item is chosen again, and the store holds the note in that project.
TEST_F(TodayViewOnXEndToEndTest, TheNotebookPopUpShowsItsGroupsReadableAndOnlyTheChosenOneChecked)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    KMCalCalendarStore::reopenPersistentStore();
    ASSERT_NO_FATAL_FAILURE(writeProjects());
    // The pop-up's lines, from the program's own group list: None, then each section's heading and groups.
    struct Line {
        QString name;
        bool heading = false;
    };
    QList<Line> expected{{QStringLiteral("None")}};
    for (const KMGroupSection &section : KMGroupManager::sharedManager()->projectGroupsForNotesShowAll(true)) {
        if (!section.title.isEmpty())
            expected << Line{section.title, true};
        for (const KMGroupPtr &group : section.items)
            expected << Line{group->name()};
    }
    KMCalCalendarStore::closePersistentStore();
    QStringList names;
    for (const Line &l : expected)
        names << l.name;
    ASSERT_TRUE(names.contains(QStringLiteral("Errands")) && names.contains(QStringLiteral("Garden"))) << names.join(u',').toStdString();

    const QString note = QStringLiteral("Packing list for the trip");
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, note));
    const struct {
        const char *checked; // what the pop-up shows checked when it opens
        const char *choose;  // then chosen; none: closed
    } rounds[] = {{"None", "Errands"}, {"Errands", "Errands"}, {"Errands", nullptr}};
    int round = 0;
    for (const auto &r : rounds) {
        SCOPED_TRACE(round++);
        const QJsonObject menu = openRowMenu(note);
        ASSERT_FALSE(menu.isEmpty());
        // Notebook: the menu's second line (Pin to Calendar, Notebook, Share, Duplicate, Delete),
        // opened with the pointer so that no item of the pop-up is highlighted.
        const QRect menuFrame = rectOf(menu);
        const MonthGrid menuLines = readMonth(settledGrab(menu[QStringLiteral("id")].toInteger()), QRect(QPoint(2, 2), menuFrame.size() - QSize(4, 4)));
        ASSERT_EQ(menuLines.lines.size(), 5);
        const QPoint onNotebook(menuFrame.left() + menuFrame.width() / 3,
                                menuFrame.top() + (menuLines.lines[1].from + menuLines.lines[1].to) / 2);
        const QJsonObject sub = newMenu({menu}, [&] { EXPECT_TRUE(desktop.click(onNotebook, 1)); });
        ASSERT_FALSE(sub.isEmpty()) << helper.errors().right(2000).toStdString();
        const QRect frame = rectOf(sub);
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << "the pop-up " << describe(frame).toStdString() << " leaves the screen";
        const QImage image = settledGrab(sub[QStringLiteral("id")].toInteger());
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(grabPath(QStringLiteral("notebook-pop-up-%1.png").arg(round)), "PNG"));
        const MonthGrid lines = readMonth(image, image.rect().adjusted(2, 2, -2, -2));
        ASSERT_EQ(lines.lines.size(), expected.size()) << "the pop-up does not draw a line for each of " << names.join(u',').toStdString();
        for (int i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name.toStdString());
            const QRect line(0, lines.lines[i].from - 1, image.width(), lines.lines[i].to - lines.lines[i].from + 3);
            ASSERT_FALSE(lines.groups[i].isEmpty());
            EXPECT_LT(lines.groups[i].last().to, image.width() - 4) << "the name runs to the pop-up's edge";
            EXPECT_GT(lines.lines[i].to - lines.lines[i].from, 4) << "the name is cut";
            if (expected[i].heading)
                continue;
            // The name: the line's last mark (one word each; a check mark comes before it).
            const QRect name(lines.groups[i].last().from, line.top(), lines.groups[i].last().to - lines.groups[i].last().from + 1, line.height());
            const double ratio = textContrast(image, name, backgroundOf(image, line));
            EXPECT_GE(ratio, 4.5) << "the name reads " << ratio << ":1";
        }
        // What a screen reader hears going down the pop-up: the groups, the chosen one alone checked.
        std::string heard;
        const auto [heardNames, checked] = heardItems(&heard);
        QStringList groups;
        for (const Line &l : expected)
            if (!l.heading)
                groups << l.name;
        EXPECT_EQ(QSet<QString>(heardNames.begin(), heardNames.end()), QSet<QString>(groups.begin(), groups.end())) << heard;
        EXPECT_EQ(checked.join(u','), QString::fromLatin1(r.checked)) << heard;
        if (r.choose) {
            ASSERT_TRUE(desktop.chooseMenuItem(QString::fromLatin1(r.choose))) << helper.errors().right(2000).toStdString();
            EXPECT_TRUE(waitUntil([&] { return menus().isEmpty(); }, kWaitMs)) << "the choice left the menus open";
        }
        closeMenus();
    }
    waitUntil([] { return false; }, 3000);
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
    KMCalCalendarStore::reopenPersistentStore();
    const km::ostore::ObjectRef<> stored = fetchTitled(QStringLiteral("KMCalNote"), note);
    ASSERT_TRUE(stored);
    const km::ostore::ManagedObject *project = stored->toOne(u"project");
    ASSERT_TRUE(project) << "the note is in no project";
    EXPECT_EQ(project->value(u"title").toString(), QStringLiteral("Errands"));
    KMCalCalendarStore::closePersistentStore();
}

// The default project pop-up of the Task and Notes settings panes, opened from the panel item's
// Settings… (a pop-up that lives with its pane): after a choice a screen reader hears only the chosen
// item checked, the button reads it, and choosing the checked item again keeps it checked (both
// were once wrong: the old and new item checked, the checked one turned off).
TEST_F(TodayViewOnXEndToEndTest, TheSettingsPanesProjectPopUpChecksOnlyTheChoice)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    KMCalCalendarStore::reopenPersistentStore();
    ASSERT_NO_FATAL_FAILURE(writeProjects());
    KMCalCalendarStore::closePersistentStore();
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Send the invoice")));
    ASSERT_TRUE(desktop.keys({QStringLiteral("Escape")}));
    // Settings… from the item's menu as the panel shows it.
    const QString normal = QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL");
    QElapsedTimer since;
    const auto askSettings = [&] {
        EXPECT_TRUE(desktop.click(desktop.itemOnPanel().center(), 3));
        waitUntil([] { return false; }, 1500);
        desktop.chooseMenuItem(QString::fromUtf8("Settings\u2026"));
        since.start();
    };
    askSettings();
    ASSERT_TRUE(waitUntil([&] {
        if (!windowOfType(normal).isEmpty())
            return true;
        if (since.elapsed() > 30000) {
            desktop.keys({QStringLiteral("Escape")});
            askSettings();
        }
        return false;
    }, kWaitMs)) << "Settings… opened no window: " << QJsonDocument(desktop.windows()).toJson(QJsonDocument::Compact).toStdString()
                 << helper.errors().right(2000).toStdString();
    const QRect settings = rectOf(windowOfType(normal));

    for (const char *pane : {"Task", "Notes"}) {
        SCOPED_TRACE(pane);
        QJsonObject tab;
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue &o : desktop.accessibleNamed(kApp, QString::fromLatin1(pane)))
                if (settings.contains(rectOf(o).center()))
                    tab = o.toObject();
            return !tab.isEmpty();
        }, kWaitMs)) << "the settings show no " << pane << " pane: " << QJsonDocument(desktop.accessibleObjects(kApp)).toJson(QJsonDocument::Compact).toStdString();
        ASSERT_TRUE(desktop.click(rectOf(tab).center(), 1));
        // The pop-up: the button on the line of "Default project:".
        const auto popUp = [&] {
            const QJsonArray objects = desktop.accessibleObjects(kApp);
            QRect label;
            for (const QJsonValue &o : objects)
                if (o[QStringLiteral("name")].toString() == QLatin1String("Default project:") && o[QStringLiteral("width")].toInt() > 0 &&
                    settings.contains(rectOf(o).center()))
                    label = rectOf(o);
            for (const QJsonValue &o : objects)
                if (!label.isEmpty() && o[QStringLiteral("role")].toString() == QLatin1String("push button") && rectOf(o).left() > label.left() &&
                    std::abs(rectOf(o).center().y() - label.center().y()) < 8)
                    return o.toObject();
            return QJsonObject();
        };
        QJsonObject button;
        ASSERT_TRUE(waitUntil([&] { return !(button = popUp()).isEmpty(); }, kWaitMs))
            << "no Default project pop-up: " << QJsonDocument(desktop.accessibleObjects(kApp)).toJson(QJsonDocument::Compact).toStdString();
        const struct {
            bool first;         // what the pop-up shows checked is its own default
            const char *choose; // then chosen; none: closed
        } rounds[] = {{true, "Errands"}, {false, "Errands"}, {false, "Garden"}, {false, nullptr}};
        int round = 0;
        for (const auto &r : rounds) {
            SCOPED_TRACE(round++);
            const QJsonObject menu = newMenu(menus(), [&] { EXPECT_TRUE(desktop.click(rectOf(popUp()).center(), 1)); });
            ASSERT_FALSE(menu.isEmpty()) << helper.errors().right(2000).toStdString();
            const QRect frame = rectOf(menu);
            EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << "the pop-up " << describe(frame).toStdString() << " leaves the screen";
            const QImage image = settledGrab(menu[QStringLiteral("id")].toInteger());
            const MonthGrid lines = readMonth(image, image.rect().adjusted(2, 2, -2, -2));
            for (int i = 0; i < lines.lines.size(); ++i)
                EXPECT_LT(lines.groups[i].last().to, image.width() - 4) << "the item at " << lines.lines[i].from << " runs to the pop-up's edge";
            std::string heard;
            const auto [names, checked] = heardItems(&heard);
            for (const char *group : {"Errands", "Garden"})
                EXPECT_TRUE(names.contains(QString::fromLatin1(group))) << group << ": " << heard;
            if (r.first)
                EXPECT_EQ(checked.size(), 1) << heard;
            else
                EXPECT_EQ(checked.join(u','), QString::fromLatin1(rounds[round - 2].choose)) << heard;
            if (!r.choose) {
                closeMenus();
                continue;
            }
            ASSERT_TRUE(desktop.chooseMenuItem(QString::fromLatin1(r.choose))) << helper.errors().right(2000).toStdString();
            EXPECT_TRUE(waitUntil([&] { return menus().isEmpty(); }, kWaitMs)) << "the choice left the pop-up open";
            EXPECT_TRUE(waitUntil([&] { return popUp()[QStringLiteral("name")].toString() == QLatin1String(r.choose); }, kWaitMs))
                << "the button reads " << popUp()[QStringLiteral("name")].toString().toStdString();
        }
    }
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The option bar of the event's editor, opened by a double click on the row: its five buttons (icon,
// tags, attendees, comments, link) on one line inside the editor and the screen, apart from each
// other, each drawing its image and named for a screen reader by its tool tip; a click on the link
// button turns it on (its image glows blue) and adds the link pane, a field inside the editor that
// has the keyboard and shows the typed link.
TEST_F(TodayViewOnXEndToEndTest, TheEditorsOptionBarShowsItsButtonsWholeAndAClickAddsThePane)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, QStringLiteral("Team review")));
    const QRect row = rectOf(objectNamed(desktop.accessibleObjects(kApp), QStringLiteral("Team review")));
    const QJsonObject editor = newWindow([&] { EXPECT_TRUE(desktop.click(row.center(), 1, 2)); });
    ASSERT_FALSE(editor.isEmpty()) << "a double click on the row opened no editor: " << helper.errors().right(2000).toStdString();
    const QRect frame = rectOf(editor);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << describe(frame).toStdString();
    // The bar's buttons: buttons of the bar's height, five on one line.
    const auto bar = [&](const QJsonArray &objects) {
        QMap<int, QList<QJsonObject>> lines;
        for (const QJsonValue &o : objects) {
            const QRect r = rectOf(o);
            const QString role = o[QStringLiteral("role")].toString();
            if ((role.contains(QLatin1String("button")) || role == QLatin1String("check box")) && frame.contains(r.center()) &&
                r.height() == KMDEditorFieldPicker::kButtonHeight)
                lines[r.top()] << o.toObject();
        }
        for (const QList<QJsonObject> &line : lines)
            if (line.size() == 5)
                return line;
        return QList<QJsonObject>();
    };
    QJsonArray objects;
    QList<QJsonObject> buttons;
    ASSERT_TRUE(waitUntil([&] { return (buttons = bar(objects = desktop.accessibleObjects(kApp))).size() == 5; }, kWaitMs))
        << "the editor reads no bar of five buttons: " << QJsonDocument(objects).toJson(QJsonDocument::Compact).toStdString();
    std::sort(buttons.begin(), buttons.end(), [](const QJsonObject &a, const QJsonObject &b) { return rectOf(a).left() < rectOf(b).left(); });
    QImage image = settledGrab(editor[QStringLiteral("id")].toInteger());
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("editor-option-bar.png")), "PNG"));
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect r = rectOf(buttons[i]).translated(-frame.topLeft());
        EXPECT_TRUE(image.rect().contains(r)) << "the button " << describe(r).toStdString() << " leaves the editor";
        EXPECT_TRUE(holdsInk(image, r, backgroundOf(image, r))) << "the button draws no image";
        if (i > 0) {
            EXPECT_GE(r.left() - rectOf(buttons[i - 1]).translated(-frame.topLeft()).right(), 5) << "the buttons touch";
        }
    }
    // A screen reader names each button by its tool tip.
    QStringList names;
    for (const QJsonObject &b : buttons)
        names << b[QStringLiteral("name")].toString();
    EXPECT_EQ(names.join(u'|').toStdString(), "Icon and colour|Tags|Attendees|Notes|Link");
    // The link button, the last: a text field comes, its placeholder drawn.
    QSet<QString> before;
    for (const QJsonValue &o : objects)
        before.insert(QJsonDocument(o.toObject()).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(desktop.click(rectOf(buttons.last()).center(), 1));
    QJsonObject field;
    ASSERT_TRUE(waitUntil([&] {
        objects = desktop.accessibleObjects(kApp);
        for (const QJsonValue &o : objects)
            if (o[QStringLiteral("role")].toString() == QLatin1String("text") && frame.contains(rectOf(o).center()) &&
                rectOf(o).width() > 50 && !before.contains(QJsonDocument(o.toObject()).toJson(QJsonDocument::Compact))) {
                field = o.toObject();
                return true;
            }
        return false;
    }, kWaitMs)) << "the click added no field: " << QJsonDocument(objects).toJson(QJsonDocument::Compact).toStdString();
    // The field has the keyboard (its placeholder gives way) and shows what is typed.
    const QString link = QStringLiteral("example.org/plan");
    ASSERT_TRUE(desktop.type(link));
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonValue &o : desktop.accessibleObjects(kApp))
            if (rectOf(o) == rectOf(field) && o[QStringLiteral("text")].toString() == link)
                return true;
        return false;
    }, kWaitMs)) << "the link field does not take the typed text";
    image = settledGrab(editor[QStringLiteral("id")].toInteger());
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("editor-link-pane.png")), "PNG"));
    const QRect r = rectOf(field).translated(-frame.topLeft());
    EXPECT_TRUE(image.rect().contains(r)) << "the field " << describe(r).toStdString() << " leaves the editor";
    EXPECT_TRUE(holdsInk(image, r.adjusted(2, 2, -2, -2), backgroundOf(image, r))) << "the field draws no text";
    // The button is on: its image glows blue.
    const auto blue = [&](const QRect &in) {
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qBlue(p) > 200 && qRed(p) < 90 && qGreen(p) < 90)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(blue(rectOf(buttons.last()).translated(-frame.topLeft()).intersected(image.rect()))) << "the link button is not shown on";
    EXPECT_FALSE(blue(rectOf(buttons.first()).translated(-frame.topLeft()).intersected(image.rect()))) << "the icon button shows on";
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

// The note window, opened by a double click on the note's row, with its voice note panel under the
// details: the window inside the screen, the panel's record button inside it with its mark drawn
// whole, clear of the button's edges. (The test desktop has no sound server, so the program finds no
// microphone and nothing can be recorded here; the recording itself is tested with the fake kit.)
// Qt Multimedia waits for audio's first use: the program showing its Today list has not loaded it
// (nor libcrypto and libzip), the voice panel's microphone check loads its module.
TEST_F(TodayViewOnXEndToEndTest, TheNoteWindowShowsItsVoiceRecorderWhole)
{
    ASSERT_NO_FATAL_FAILURE(writeDay());
    const QString title = QStringLiteral("Packing list for the trip");
    km::test::PeerProcess helper;
    ASSERT_NO_FATAL_FAILURE(startWithRow(helper, title));
    const auto mappings = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(helper.pid()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    };
    ASSERT_FALSE(mappings().isEmpty());
    EXPECT_FALSE(mappings().contains("libQt6Multimedia")) << "Qt Multimedia is loaded before any audio is used";
    EXPECT_FALSE(mappings().contains("km_audio_multimedia"));
    // Nor are the cipher's and the archives' libraries, before a secret or an archive is used.
    EXPECT_FALSE(mappings().contains("/libcrypto.so")) << "libcrypto is loaded at start";
    EXPECT_FALSE(mappings().contains("/libzip.so")) << "libzip is loaded at start";
    const QRect row = rectOf(objectNamed(desktop.accessibleObjects(kApp), title));
    const QJsonObject window = newWindow([&] { EXPECT_TRUE(desktop.click(row.center(), 1, 2)); });
    ASSERT_FALSE(window.isEmpty()) << "a double click on the note opened no window: " << helper.errors().right(2000).toStdString();
    const QRect frame = rectOf(window);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << describe(frame).toStdString();
    QJsonObject record;
    QJsonArray objects;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &o : objects = desktop.accessibleObjects(kApp))
            if (o[QStringLiteral("name")].toString() == QString::fromUtf8("\u25CF") && frame.contains(rectOf(o).center()))
                record = o.toObject();
        return !record.isEmpty();
    }, kWaitMs)) << "the note window reads no record button: " << QJsonDocument(objects).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(mappings().contains("km_audio_multimedia")) << "the voice panel asked for a microphone without the audio module";
    const QImage image = settledGrab(window[QStringLiteral("id")].toInteger());
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(grabPath(QStringLiteral("note-window-voice-panel.png")), "PNG"));
    const QRect button = rectOf(record).translated(-frame.topLeft());
    ASSERT_TRUE(image.rect().contains(button)) << "the record button " << describe(button).toStdString() << " leaves the window "
                                               << image.width() << "x" << image.height();
    ASSERT_GE(button.width(), 12);
    ASSERT_GE(button.height(), 12);
    // The mark: what stands out of the button's fill (a gradient: each line against its own left
    // end inside the frame), whole inside the frame.
    const QRect inside = button.adjusted(3, 3, -3, -3);
    QRect mark;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(inside.left(), y))) > 24)
                mark |= QRect(x, y, 1, 1);
    ASSERT_FALSE(mark.isEmpty()) << "the record button draws no mark";
    EXPECT_TRUE(mark.contains(button.center())) << "the mark " << describe(mark).toStdString() << " is off the button's centre";
    EXPECT_TRUE(inside.adjusted(1, 1, -1, -1).contains(mark))
        << "the mark " << describe(mark).toStdString() << " is cut by the button " << describe(button).toStdString();
    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

} // namespace today_view_on_x_end_to_end_test
