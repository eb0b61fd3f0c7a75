// The calendar filter: click tables (plain, Ctrl, Alt, the last box, stale identifiers), the tag
// form's order, rebuilds on store changes only when the list changed, the default calendar, and drop tables.
#include "editors/TimeZoneIndicator.h"
#include "filters/KMDCalendarFilterViewController.h"
#include "filters/TodayViewFilter.h"
#include "focus/TodayViewParts.h"

#include "GroupsFixture.h"
#include "support/TestClock.h"
#include "model/KMCalCalendar.h"
#include "model/KMTag.h"
#include "app/BXMenuControllerPasteboard.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/ProgressOverlay.h"
#include "intermediary/BXCalendarItem.h"
#include "model/KMCalEvent.h"
#include "store/DatabaseFiles.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "model/ItemContainers.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "support/LoopbackHttpServer.h"
#include "sync/SyncOperationICSCalendarSubscription.h"
#include "sync/SyncOperationQueue.h"

#include "store/IEventKitBridge.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <sqlite3.h>

using km::ostore::ObjectRef;
using namespace Qt::StringLiterals;

namespace calendar_filter_view_controller_test {

// Event and task notifications are counted apart, so a case can show that a change reached one
// side and left the other alone.
struct CountingDelegate : KMDFilterDelegate {
    int events = 0, tasks = 0;
    void eventFilterChanged() override { ++events; }
    void taskFilterChanged() override { ++tasks; }
};

// The helpers read the filter through its leaves, the rows with a box, and turn identifiers and
// boxes into titles that the tables can compare. Cases save their calendars before they build a
// controller, because the list is made from the store.
class CalendarFilterViewControllerTest : public km::test::GroupsTest {
protected:
    // Inserts without saving, so a case can add several calendars and save them together.
    ObjectRef<KMCalCalendar> calendar(const QString &title, const km::Color &color)
    {
        auto c = ctx()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", title);
        c->setColor(color);
        return c;
    }
    // Titles come in the order the leaves are enumerated, so comparing the result checks the order
    // of the rows as well as the boxes.
    static QStringList checkedTitles(const KMDCalendarFilterViewController &f)
    {
        QStringList out;
        f.enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &l) {
            if (l.isSelected)
                out << l.title;
        });
        return out;
    }
    // Turns a written list into titles. No list at all gives "nil", while an empty list gives no
    // titles, so the tables can tell "no filter" from "nothing checked". The order is that of the
    // leaves, not of the identifiers, and an identifier without a leaf is left out.
    static QStringList titlesOf(const KMViewFilter::IDList &ids, const KMDCalendarFilterViewController &f)
    {
        if (!ids)
            return {QStringLiteral("nil")};
        QStringList out;
        f.enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &l) {
            for (const AlmanderID &id : *ids)
                if (id.isEqual(l.almanderID))
                    out << l.title;
        });
        return out;
    }
    // Returns the address of the filter's own leaf, or nullptr when no title matches. Cases look
    // it up again after a rebuild instead of keeping it.
    CalendarLeaf *leaf(const KMDCalendarFilterViewController &f, const QString &title)
    {
        CalendarLeaf *found = nullptr;
        f.enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &l) {
            if (l.title == title)
                found = &l;
        });
        return found;
    }
    // Lets a rebuild started by a store change finish: its block on the store's queue, then its hop.
    void settle()
    {
        store()->performBlockAndWait([](KMCalCalendarStore *) {});
        km::MainQueue::runPendingHops();
    }
    // A click that turns the box to checked (or not) with the modifiers.
    void click(KMDCalendarFilterViewController &f, const QString &title, bool checked, Qt::KeyboardModifiers modifiers = {})
    {
        CalendarLeaf *l = leaf(f, title);
        ASSERT_TRUE(l);
        // The new state is stored before the handler is called, since the handler is handed just
        // the leaf and the modifiers and not the direction of the click.
        l->isSelected = checked;
        f.calendarCheckboxClicked(l, modifiers);
    }
};

TEST_F(CalendarFilterViewControllerTest, ClicksWriteTheFilter)
{
    calendar(QStringLiteral("A"), km::Color::calibratedRGB(1, 0, 0));
    calendar(QStringLiteral("B"), km::Color::calibratedRGB(0, 1, 0));
    calendar(QStringLiteral("C"), km::Color::calibratedRGB(0, 0, 1));
    save();
    KMDCalendarFilterViewController filter;
    // Checks the model's index and signal rules through all the steps below; in Fatal mode a
    // broken rule aborts the run.
    QAbstractItemModelTester tester(filter.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    CountingDelegate delegate;
    filter.setFilterDelegate(&delegate);
    filter.setShowEventFilter(true);
    EXPECT_EQ(filter.title(), "Filter");
    ASSERT_EQ(checkedTitles(filter), QStringList({"A", "B", "C"}));
    EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), QStringList{"nil"});
    EXPECT_EQ(filter.filterIcon(), "sidebar_filter");

    struct Step {
        const char *name;
        const char *title;
        bool checked;
        Qt::KeyboardModifiers modifiers;
        QStringList boxes, written;
    };
    // Each step starts from the boxes the one before it left. From A, B, C the plain clicks leave
    // A and C, then C, then none, which is written as an empty list and not as nil. Ctrl gives all
    // rows the clicked box's new state: all checked writes nil, all unchecked writes an empty
    // list. Alt leaves just the clicked row checked, even though the click itself unchecked it.
    // The last step adds A, listed before B in row order.
    const Step steps[] = {
        {"plain uncheck", "B", false, {}, {"A", "C"}, {"A", "C"}},
        {"plain uncheck", "A", false, {}, {"C"}, {"C"}},
        {"the last box", "C", false, {}, {}, {}},
        {"Ctrl to checked", "A", true, Qt::ControlModifier, {"A", "B", "C"}, {"nil"}},
        {"Ctrl to unchecked", "B", false, Qt::ControlModifier, {}, {}},
        {"Alt on an unchecked row", "B", false, Qt::AltModifier, {"B"}, {"B"}},
        {"plain check", "A", true, {}, {"A", "B"}, {"A", "B"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        click(filter, QString::fromUtf8(s.title), s.checked, s.modifiers);
        EXPECT_EQ(checkedTitles(filter), s.boxes);
        EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), s.written);
    }
    // Seven steps, seven notifications: a Ctrl or Alt click that changes several boxes still
    // reports once.
    EXPECT_EQ(delegate.events, 7);
    EXPECT_EQ(delegate.tasks, 0);
    EXPECT_EQ(filter.filterIcon(), "sidebar_filtered");

    // Showing an empty or stale list checks everything and writes nil.
    filter.setEventCalendarFilter(QList<AlmanderID>{});
    // The same empty list was kept when clicks led to it in the table above; it is showing it
    // afresh that turns it into nil.
    filter.updateViewWithEventFilter(filter.eventCalendarFilter());
    EXPECT_EQ(checkedTitles(filter), QStringList({"A", "B", "C"}));
    EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), QStringList{"nil"});
    // Through the model, as a click on the box does.
    const QModelIndex b = filter.model()->indexForLeaf(leaf(filter, "B"));
    // B is unchecked through setData, which must end in the same written filter as a click: A and
    // C.
    ASSERT_TRUE(filter.model()->setData(b, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), QStringList({"A", "C"}));
    // A null filter clears the held one.
    filter.setViewFilter(nullptr);
    EXPECT_EQ(checkedTitles(filter), QStringList({"A", "B", "C"}));
    // After the null filter, viewFilter still gives an object, and an inactive one, so it can be
    // used without a null check here.
    EXPECT_FALSE(filter.viewFilter()->isActive());
}

TEST_F(CalendarFilterViewControllerTest, TagFormListsNoTagFirst)
{
    named(QStringLiteral("KMTag"), QStringLiteral("beta"));
    named(QStringLiteral("KMTag"), QStringLiteral("Alpha"));
    save();
    KMDCalendarFilterViewController filter;
    CountingDelegate delegate;
    filter.setFilterDelegate(&delegate);
    filter.setShowTaskFilter(true);
    ASSERT_EQ(filter.model()->rowCount(), 1);
    EXPECT_EQ(filter.model()->index(0, 0).data().toString(), KMLocalizedString(QStringLiteral("TAGS")));
    QStringList titles;
    filter.enumerateCalendarLeavesAndPerformBlock([&](CalendarLeaf &l) { titles << l.title; });
    // The tags were inserted as beta, Alpha and are listed sorted. The entry for items without a
    // tag stays ahead of them whatever its localized title is.
    EXPECT_EQ(titles, QStringList({KMTag::NoTag()->localizedTitle(), "Alpha", "beta"}));
    click(filter, "beta", false);
    // Three entries less beta leaves two. The entry for no tag is one of them, so it too has an
    // identifier that can be written to the filter.
    EXPECT_EQ(titlesOf(filter.taskCalendarFilter(), filter).size(), 2);
    EXPECT_EQ(delegate.tasks, 1);
    EXPECT_EQ(filter.filterIcon(), "sidebar_filtered");
}

TEST_F(CalendarFilterViewControllerTest, StoreChangesRebuildOnlyAChangedList)
{
    ObjectRef<KMCalCalendar> home = calendar(QStringLiteral("Home"), km::Color::calibratedRGB(1, 0, 0));
    ObjectRef<KMCalCalendar> work = calendar(QStringLiteral("Work"), km::Color::calibratedRGB(0, 1, 0));
    save();
    // The default calendar is stored as the URI of its object ID, and is set before the controller
    // builds its list.
    setSetting(QStringLiteral("KMDefaultCalendarID_URL"), work->objectID().uriRepresentation().toString());
    KMDCalendarFilterViewController filter;
    filter.setShowEventFilter(true);
    EXPECT_TRUE(leaf(filter, "Work")->isDefault);
    EXPECT_FALSE(leaf(filter, "Home")->isDefault);
    EXPECT_TRUE(filter.model()->indexForLeaf(leaf(filter, "Work")).data(Qt::FontRole).value<QFont>().bold());
    // Gives the filter something to lose: the rebuild further down has to bring Home back
    // unchecked.
    click(filter, "Home", false);
    // The branch is compared by identity. The same pointer later means that the list was left
    // alone; a different one means that it was rebuilt.
    const FilterBranchPtr before = filter.model()->branches().first();

    // A saved task is a store change that touches no calendar, so the first branch must stay the
    // same object.
    task(QStringLiteral("unrelated"));
    save();
    settle();
    EXPECT_EQ(filter.model()->branches().first(), before);

    // A database refresh with nothing changed keeps the list too.
    km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, nullptr);
    settle();
    EXPECT_EQ(filter.model()->branches().first(), before);

    // The colour is part of what a row draws, so changing it alone, with the same title and order,
    // counts as a changed list.
    work->setColor(km::Color::calibratedRGB(0, 0, 1));
    save();
    settle();
    ASSERT_NE(filter.model()->branches().first(), before);
    // The rebuilt boxes show the filter as it was.
    EXPECT_EQ(checkedTitles(filter), QStringList{"Work"});
    // Even a calendar's identifier gives no drop action when there is no target row, here an
    // invalid index.
    EXPECT_EQ(filter.validateDrop({AlmanderID::AlmanderIDFromObject(work.get())}, {}, -1), 0);
}

TEST_F(CalendarFilterViewControllerTest, RowsDrawTheColouredBoxAndTakeClicksOnIt)
{
    calendar(QStringLiteral("Red"), km::Color::calibratedRGB(1, 0, 0));
    calendar(QStringLiteral("Other"), km::Color::calibratedRGB(0, 1, 0));
    save();
    KMDCalendarFilterViewController filter;
    filter.setShowEventFilter(true);
    auto *delegate = qobject_cast<CheckboxCellDelegate *>(filter.outlineView()->itemDelegate());
    ASSERT_TRUE(delegate);
    const QModelIndex red = filter.model()->indexForLeaf(leaf(filter, "Red"));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.state = QStyle::State_Enabled;
    QImage image(200, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        delegate->paint(&painter, option, red);
    }
    const QRect box = CheckboxCellDelegate::checkboxRect(option.rect);
    // The point is three pixels in from the box's left edge at half its height, where the fill
    // shows in the calendar's colour. The box comes from the same checkboxRect that the test uses
    // for its click, so a changed layout moves both.
    EXPECT_EQ(image.pixelColor(box.left() + 3, box.center().y()), QColor(Qt::red));

    // x = 150 lies in the row but outside the box. The event must be left unhandled, with the
    // filter still nil.
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(150, 10), QPointF(150, 10), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    EXPECT_FALSE(delegate->editorEvent(&outside, filter.model(), option, red));
    EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), QStringList{"nil"});
    // A release alone, without a press before it, is enough to toggle the box. Unchecking Red
    // leaves Other as the one title written.
    QMouseEvent onBox(QEvent::MouseButtonRelease, QPointF(box.center()), QPointF(box.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(delegate->editorEvent(&onBox, filter.model(), option, red));
    EXPECT_EQ(titlesOf(filter.eventCalendarFilter(), filter), QStringList{"Other"});
}

// The texts a widget draws, in drawing order, as its painting hands them to the paint engine.
class DrawnTexts : public QPaintDevice
{
public:
    explicit DrawnTexts(QSize size) : m_size(size) {}
    // The engine is handed out from a const method, as QPaintDevice declares it, so the member has
    // to be mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    // QPainter and the widget's render ask the device for its size and resolution here. The
    // answers describe a 96 dpi, 32-bit surface that has no pixels behind it.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // An inch is 25.4 mm and 96 pixels, so a pixel is 254/960 mm. A width of 260 gives
            // 66040/960, cut to 68 mm.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            // The number of colours at 32 bits doesn't fit in an int, so the largest int stands
            // for it.
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale, which gives a pixel ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Accepts all drawing and keeps just the text. drawPolygon is overridden although it does
    // nothing, because the base class passes other shapes on to it and expects an engine to
    // implement it.
    struct Engine : QPaintEngine {
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // Called for each laid-out piece of text, so a string that is split into two pieces would
        // appear as two entries.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// The bridge's name for the source of the vdir folder's calendars.
struct LocalSourceBridge : km::test::FakeEventKitBridge {
    // The title is looked up at each call and not stored, so it follows the translations that are
    // installed at that moment.
    QString sourceTitleForCalendar(const km::ostore::ManagedObject *) override
    {
        return KMLocalizedString(u"Local"_s);
    }
};

// The sheet as shown, in each language of the strings tables: each calendar's name drawn once,
// the headings in upper case with no marker of the system calendars' group; kept as PNG grabs.
TEST_F(CalendarFilterViewControllerTest, SheetDrawsEachNameOnceUnderItsHeading)
{
    LocalSourceBridge bridge;
    // The bridge is registered by address and lives in this test's scope. The last line of the
    // test puts the fixture's own bridge back before this one is destroyed.
    km::store::IEventKitBridge::setRegistered(&bridge);
    calendar(u"Personal"_s, km::Color::calibratedRGB(1, 0, 0));
    calendar(u"Work"_s, km::Color::calibratedRGB(0, 0, 1));
    // Inserted as KMCalCalendarEK, not KMCalCalendar, which is what puts Holidays under the second
    // heading.
    auto system = ctx()->insertAs<KMCalCalendar>(u"KMCalCalendarEK"_s);
    system->setValue(u"title", u"Holidays"_s);
    save();
    struct Case {
        const char *locale, *stored, *system;
    } const cases[] = {
        {"en_US", "CALENDARS", "LOCAL"},
        {"de_DE", "KALENDER", "LOKAL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // A default-constructed QLocale is a copy of the current default, kept here to be restored
        // at the end of each case.
        const QLocale saved;
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // The language has to be in place before the controller is built and shown, so that its
        // headings come out translated.
        ASSERT_TRUE(
            km::installTranslations(km::kBuiltInTranslations, QLocale(QString::fromLatin1(c.locale))));
        KMDCalendarFilterViewController filter;
        filter.setShowEventFilter(true);
        // A view paints just the rows inside its viewport, so the sheet must be tall enough for
        // two headings and three calendars, and expandAll must open the groups.
        filter.resize(260, 220);
        filter.outlineView()->expandAll();
        filter.show();
        QApplication::processEvents();
        DrawnTexts drawn(filter.size());
        // Rendering the viewport alone keeps the sheet's other texts out of the list, so the
        // counts below are about rows.
        filter.outlineView()->viewport()->render(&drawn);
        const QStringList texts = drawn.texts();
        const QString stored = QString::fromLatin1(c.stored), local = QString::fromLatin1(c.system);
        // A count of 1 fails both for a text that is missing and for one drawn twice, for example
        // by the style and again by the delegate.
        for (const QString &expected : {stored, u"Personal"_s, u"Work"_s, local, u"Holidays"_s})
            EXPECT_EQ(texts.count(expected), 1)
                << expected.toStdString() << " in " << texts.join(u" | "_s).toStdString();
        // Catches what the exact counts can miss: a heading that still carries its leading "-", or
        // a name doubled within a single text.
        for (const QString &text : texts)
            EXPECT_FALSE(text.startsWith(u"-"_s) || text.contains(u"Personal Personal"_s))
                << text.toStdString();
        const QString dir = qEnvironmentVariable("KM_TEST_GRABS_DIR", QDir::tempPath());
        EXPECT_TRUE(
            filter.grab().save(dir + u"/calendar-filter-sheet-%1.png"_s.arg(QLatin1String(c.locale)), "PNG"));
        // Removed before the next case installs its own table, so that one language can't show
        // through in the other.
        km::removeTranslations();
        QLocale::setDefault(saved);
    }
    km::store::IEventKitBridge::setRegistered(&eventKit);
}

// A calendar with a zone shows its abbreviation at the row's right end (white on a selected row);
// one without a zone shows none.
TEST_F(CalendarFilterViewControllerTest, CalendarRowsShowTheirZoneAtTheRight)
{
    // The date decides the abbreviation: in mid-July Paris is on summer time and shows CEST, while
    // a winter date would give CET.
    km::test::TestClock clock(km::Date::fromQDateTime(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)).seconds());
    auto paris = calendar(QStringLiteral("Paris"), km::Color::calibratedRGB(1, 0, 0));
    paris->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Europe/Paris"))));
    calendar(QStringLiteral("Floating"), km::Color::calibratedRGB(0, 1, 0));
    save();
    KMDCalendarFilterViewController filter;
    filter.setShowEventFilter(true);
    auto *delegate = qobject_cast<CheckboxCellDelegate *>(filter.outlineView()->itemDelegate());
    ASSERT_TRUE(delegate);
    ASSERT_TRUE(leaf(filter, "Paris")->timeZone);
    EXPECT_EQ(leaf(filter, "Paris")->timeZone->id(), QByteArray("Europe/Paris"));
    EXPECT_FALSE(leaf(filter, "Floating")->timeZone);

    const QRect row(0, 0, 240, 22);
    // An empty rectangle is how the delegate says that a row has no indicator.
    EXPECT_TRUE(delegate->tzIndicatorRect(row, *leaf(filter, "Floating")).isEmpty());
    const QRect zone = delegate->tzIndicatorRect(row, *leaf(filter, "Paris"));
    // The delegate's indicator is read straight after the rectangle for Paris is worked out, so
    // that its text and size belong to that zone. Asking for another row in between could change
    // them.
    EXPECT_EQ(delegate->tzIndicator()->displayedText(), QStringLiteral("CEST"));
    EXPECT_EQ(zone.size(), delegate->tzIndicator()->intrinsicContentSize());
    // QRect's right() is the last pixel inside: 239 for a row 240 wide. The indicator ends
    // kIndicatorMargin pixels before that.
    EXPECT_EQ(zone.right(), row.right() - CheckboxCellDelegate::kIndicatorMargin);

    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QStyleOptionViewItem option;
        option.rect = row;
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            delegate->paint(&painter, option, filter.model()->indexForLeaf(leaf(filter, "Paris")));
        }
        // A third of full intensity is 85 of 255, a dark grey. Both sides go through rgb(), which
        // drops the alpha, so just the colour is compared.
        const QColor border = selected ? QColor(Qt::white) : QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
        EXPECT_EQ(image.pixelColor(zone.center().x(), zone.top()).rgb(), border.rgb());
    }
}

TEST_F(CalendarFilterViewControllerTest, TodayViewFilterKeepsItsStateAsAnArchive)
{
    // Fills the makeViewFilter hook, through which the filter is created below as an
    // ITodayViewFilter. The cast then gives access to the concrete type's methods.
    TodayViewFilter::registerServices();
    ASSERT_TRUE(TodayViewParts::shared().makeViewFilter);
    calendar(QStringLiteral("Home"), km::Color::calibratedRGB(1, 0, 0));
    calendar(QStringLiteral("Work"), km::Color::calibratedRGB(0, 1, 0));
    save();
    std::shared_ptr<ITodayViewFilter> made = TodayViewParts::shared().makeViewFilter();
    auto *first = dynamic_cast<TodayViewFilter *>(made.get());
    ASSERT_TRUE(first);
    int changes = 0;
    first->setFilterDelegate(ITodayViewFilter::Delegate{[&] { ++changes; }, {}});
    first->setShowsEventFilter(true);
    // A null predicate stands for "no filter", as nil does in the written list. After Work is
    // unchecked, the same call must give a real one.
    EXPECT_TRUE(first->eventFetchPredicateUsingStore(store()).isNull());
    click(*first, "Work", false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(first->eventFetchPredicateUsingStore(store()).isNull());

    TodayViewFilter second;
    second.setShowsEventFilter(true);
    // Data that can't be read is refused with false and the boxes stay as they were, so a bad
    // saved state falls back to showing every calendar.
    EXPECT_FALSE(second.setViewFilterFromArchive(QByteArray("not an archive")));
    EXPECT_EQ(checkedTitles(second), QStringList({"Home", "Work"}));
    ASSERT_TRUE(second.setViewFilterFromArchive(first->viewFilterArchive()));
    EXPECT_EQ(checkedTitles(second), QStringList{"Home"});
    // The hook is shared by the whole process, so it is emptied again for later tests.
    TodayViewParts::shared().makeViewFilter = nullptr;
}

// Refresh from the context menu: a subscribed calendar is fetched from the loopback server under the
// overlay (hidden again once the refresh ends, showing the failure when there was one, which is also
// a user message); an account's
// branch goes to the account syncer; a plain calendar offers no refresh. The default calendar setting
// moves the bold row.
TEST_F(CalendarFilterViewControllerTest, RefreshesSubscribedCalendarsUnderTheOverlay)
{
    using km::test::HttpAnswer;
    using km::test::HttpExchange;
    // Read by the server's handler at each request, so setting it to 404 further down makes the
    // next fetch fail without a second server.
    std::atomic<int> status{200};
    km::test::LoopbackHttpServer server(km::test::LoopbackHttpServer::Plain, [&](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//F//EN\r\n"
                                                          "BEGIN:VEVENT\r\nUID:one@feed.test\r\nDTSTAMP:20260101T000000Z\r\n"
                                                          "DTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\n"
                                                          "SUMMARY:Fetched\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
                                        status);
        a.headers = {{"Content-Type", "text/calendar"}};
        return a;
    });
    auto feed = calendar(QStringLiteral("Feed"), km::Color::calibratedRGB(1, 0, 0));
    feed->setValue(u"type", CalCalendarTypeSubscription);
    // A subscription keeps the address of its feed in the calendar's notes, so this is what the
    // refresh fetches.
    feed->setValue(u"notes", server.url(QStringLiteral("/feed.ics")).toString());
    auto plain = calendar(QStringLiteral("Plain"), km::Color::calibratedRGB(0, 1, 0));
    auto synced = calendar(QStringLiteral("Synced"), km::Color::calibratedRGB(0, 0, 1));
    km::ostore::ObjectRef<> account = ctx()->insert(QStringLiteral("KMSyncAccount"));
    // The link to an account gives Synced a branch of its own, used below as the row that syncs
    // the account.
    synced->setToMany(u"syncAccounts", {account});
    save();
    QList<std::pair<KMSyncAccount *, unsigned>> synced_;
    // The syncer is set for the class, not for this controller, and captures a local list by
    // reference. It is cleared further down, before that list goes out of scope.
    KMDCalendarFilterViewController::setAccountSyncer(
        [&](KMSyncAccount *a, unsigned options) { synced_.append({a, options}); });

    KMDCalendarFilterViewController filter;
    filter.resize(300, 300);
    filter.setShowEventFilter(true);
    // Looks the row up at each use, because a refresh that stores events may rebuild the list and
    // make an older index invalid.
    const auto rowOf = [&](const QString &title) { return filter.model()->indexForLeaf(leaf(filter, title)); };
    ASSERT_TRUE(leaf(filter, "Feed") && leaf(filter, "Plain") && leaf(filter, "Synced"));
    EXPECT_TRUE(leaf(filter, "Feed")->canBeRefreshed);
    EXPECT_TRUE(leaf(filter, "Feed")->isSubscribedCalendar);
    EXPECT_FALSE(leaf(filter, "Plain")->canBeRefreshed);
    // Refresh is the menu's first action. Both kinds of row get the same menu object, so its
    // enabled state is read right after the call that sets it up for this row.
    const auto refreshEnabled = [&](const QModelIndex &row) {
        QMenu *menu = filter.contextMenuForRow(row);
        return menu == filter.calendarContextMenu() && menu->actions().first()->isEnabled();
    };
    EXPECT_TRUE(refreshEnabled(rowOf("Feed")));
    EXPECT_FALSE(refreshEnabled(rowOf("Plain")));
    EXPECT_EQ(filter.contextMenuForRow(QModelIndex()), nullptr);

    // A plain calendar: no overlay, nothing queued.
    filter.refreshCalendar(rowOf("Plain"));
    EXPECT_EQ(ProgressOverlay::overlayOn(&filter), nullptr);

    // The account's branch: a full sync of the account.
    const QModelIndex syncedBranch = rowOf("Synced").parent();
    EXPECT_TRUE(refreshEnabled(syncedBranch));
    filter.refreshCalendar(syncedBranch);
    ASSERT_EQ(synced_.size(), 1);
    EXPECT_EQ(synced_.first().first, account.get());
    EXPECT_EQ(synced_.first().second, 3u);
    EXPECT_EQ(ProgressOverlay::overlayOn(&filter), nullptr);

    // Runs one refresh to its end and returns the overlay's error text, which is empty when it
    // succeeded.
    const auto runRefresh = [&] {
        filter.refreshCalendar(rowOf("Feed"));
        // The overlay deletes itself when it is done. QPointer then turns null, which the waits
        // below rely on.
        QPointer<ProgressOverlay> overlay = ProgressOverlay::overlayOn(&filter);
        EXPECT_TRUE(overlay);
        // A fatal assertion can't leave a lambda that returns a QString, so the missing overlay is
        // handled by hand.
        if (!overlay)
            return QString();
        EXPECT_EQ(overlay->labelText(), KMLocalizedString(QStringLiteral("Fetching…")));
        EXPECT_EQ(overlay->detailText(), QStringLiteral("Feed"));
        EXPECT_TRUE(overlay->isIndeterminate());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The refresh hands its results back through the main queue, so the wait has to
                // run pending hops as well as Qt's events.
                km::MainQueue::runPendingHops();
                return !overlay || overlay->isHiding();
            },
            60000));
        // The error is read between the moment the overlay starts to hide and its deletion, which
        // the next line waits for.
        const QString error = overlay ? overlay->errorText() : QString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay; }, 60000));
        return error;
    };
    EXPECT_EQ(runRefresh(), QString());
    QStringList titles;
    for (const auto &e : store()->objectsForFetchRequest(
             KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(km::ostore::ObjectList{feed})))
        titles << e->value(u"title").toString();
    EXPECT_EQ(titles, QStringList{"Fetched"});

    // Counts the stored messages that carry the subscription sync's key, so messages from
    // elsewhere don't change the number.
    const auto userMessages = [&] {
        return ItemContainers::fetch(store(), QStringLiteral("KMUserMessage"), false, QStringLiteral("key1 == %@"),
                                     {SyncOperationICSCalendarSubscription::kUserMessageKey1})
            .size();
    };
    EXPECT_EQ(userMessages(), 0);
    status = 404;
    EXPECT_FALSE(runRefresh().isEmpty());
    // Beside the overlay's short note, the failure is one message for the user.
    EXPECT_EQ(userMessages(), 1);
    KMDCalendarFilterViewController::setAccountSyncer({});

    // The default calendar setting moves the bold row.
    setSetting(QStringLiteral("KMDefaultCalendarID_URL"), QVariant());
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(plain->objectID().uriRepresentation().toString(),
                                                          QStringLiteral("KMDefaultCalendarID_URL"));
    // Nothing in the store changed here, just the setting, and the mark arrives by way of the
    // event loop. The leaf is looked up on each try, since the list may be rebuilt meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaf(filter, "Plain")->isDefault; }, 60000));
    EXPECT_FALSE(leaf(filter, "Feed")->isDefault);
    EXPECT_TRUE(rowOf("Plain").data(Qt::FontRole).value<QFont>().bold());
}

// Keeps each alert and answers it at once with button 0. No message box is made, so nothing blocks
// and nullptr is returned.
struct RecordingPrompter : km::AlertPrompter {
    QList<km::AlertRequest> alerts;
    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override
    {
        alerts << request;
        done(0);
        return nullptr;
    }
};

TEST_F(CalendarFilterViewControllerTest, EventsDropOntoWritableCalendarsOnly)
{
    auto home = calendar(QStringLiteral("Home"), km::Color::calibratedRGB(1, 0, 0));
    auto work = calendar(QStringLiteral("Work"), km::Color::calibratedRGB(0, 1, 0));
    auto shared = calendar(QStringLiteral("Shared"), km::Color::calibratedRGB(0, 0, 1));
    shared->setValue(u"readOnly", true);
    // All events start in Home, so a drop that was refused can be told from one that moved them.
    auto event = [&](const QString &title) {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", home.get());
        e->setStartDate(km::Date(km::test::kNoon));
        e->setEndDate(km::Date(km::test::kNoon + 3600));
        return e;
    };
    auto lunch = event(QStringLiteral("Lunch"));
    auto walk = event(QStringLiteral("Walk"));
    auto chore = task(QStringLiteral("Chore"));
    save();
    const AlmanderID lunchID = AlmanderID::AlmanderIDFromObject(lunch.get());
    const AlmanderID walkID = AlmanderID::AlmanderIDFromObject(walk.get());
    const AlmanderID choreID = AlmanderID::AlmanderIDFromObject(chore.get());

    KMDCalendarFilterViewController filter;
    filter.setShowEventFilter(true);
    CalendarFilterModel *model = filter.model();
    const QModelIndex workRow = model->indexForLeaf(leaf(filter, "Work"));
    const QModelIndex sharedRow = model->indexForLeaf(leaf(filter, "Shared"));
    const QModelIndex branchRow = model->index(0, 0);
    // The first top-level row is a group heading: a valid index that has no leaf. The table needs
    // it as a target that isn't a calendar.
    ASSERT_TRUE(workRow.isValid() && sharedRow.isValid() && !model->leafForIndex(branchRow));

    // The shared pointer owns the data, so it lives as long as the table row that uses it.
    auto ids = [](const QList<AlmanderID> &list) { return std::shared_ptr<QMimeData>(BXMenuControllerPasteboard::mimeDataForIdentifiers(list)); };
    auto garbage = std::make_shared<QMimeData>();
    // The type is the right one and just the content is unreadable, so this gets past a check of
    // formats and has to be refused when the data is decoded.
    garbage->setData(AlmanderID::kPasteboardType, QByteArray("bplist00 not an archive"));
    // Carries a copy of the event as an item, where the other rows carry identifiers; both forms
    // have to be accepted.
    const auto snapshot = std::shared_ptr<QMimeData>(
        BXMenuControllerPasteboard::mimeDataForItems(
            {std::dynamic_pointer_cast<BXCalendarItem>(BXCalendarItem::calendarEventForCoreDataEvent(lunch.get()))}));
    struct Case {
        const char *name;
        std::shared_ptr<QMimeData> data;
        QModelIndex target;
        int row;
        bool accepted;
    };
    // In Qt a row of -1 means "onto the target" and 0 or more means "between its children", which
    // is why the same event and calendar are refused with row 0. One task among the dragged items
    // refuses the whole drag.
    const Case cases[] = {
        {"events onto a calendar", ids({lunchID, walkID}), workRow, -1, true},
        {"an event snapshot", snapshot, workRow, -1, true},
        {"a task", ids({choreID}), workRow, -1, false},
        {"an event and a task", ids({lunchID, choreID}), workRow, -1, false},
        {"a read-only calendar", ids({lunchID}), sharedRow, -1, false},
        {"a group row", ids({lunchID}), branchRow, -1, false},
        {"between rows", ids({lunchID}), workRow, 0, false},
        {"an archive that does not read", garbage, workRow, -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(model->canDropMimeData(c.data.get(), Qt::MoveAction, c.row, 0, c.target), c.accepted) << c.name;
    // The drop is tried without asking canDropMimeData first. It must make the same check itself
    // and move nothing, not even the event that would be allowed alone.
    EXPECT_FALSE(model->dropMimeData(ids({lunchID, choreID}).get(), Qt::MoveAction, -1, 0, workRow));
    EXPECT_EQ(lunch->calendar(), home.get());

    auto prompter = std::make_shared<RecordingPrompter>();
    km::setAlertPrompter(prompter);
    // Puts the prompter back on every way out, including the early return of a failed ASSERT.
    struct Restore {
        ~Restore() { km::setAlertPrompter(nullptr); }
    } restore;
    EXPECT_TRUE(model->dropMimeData(ids({lunchID, walkID}).get(), Qt::MoveAction, -1, 0, workRow));
    EXPECT_EQ(lunch->calendar(), work.get());
    EXPECT_EQ(walk->calendar(), work.get());
    EXPECT_TRUE(prompter->alerts.isEmpty());

    // The calendar goes away under the drag (a sync, another window): the event stays where it
    // was and the user is told.
    auto gone = calendar(QStringLiteral("Gone"), km::Color::calibratedRGB(1, 1, 0));
    save();
    // Lets the filter list the new calendar, so that its row can be looked up.
    settle();
    const QModelIndex goneRow = model->indexForLeaf(leaf(filter, "Gone"));
    ASSERT_NE(filter.validateDrop({walkID}, goneRow, -1), 0);
    ctx()->deleteObject(gone.get());
    // There is no settle after this save, on purpose for the case: the filter still shows Gone,
    // and goneRow still leads to a calendar that the store no longer has.
    save();
    // True means that the drop was handled, not that the event moved; the failure is told through
    // the alert.
    EXPECT_TRUE(filter.acceptDrop({walkID}, goneRow));
    // Fetched again by identifier, so the check is on the event as the store now gives it.
    auto *stayed = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchObjectWithID(store(), walkID));
    ASSERT_TRUE(stayed);
    EXPECT_EQ(stayed->calendar(), work.get());
    ASSERT_EQ(prompter->alerts.size(), 1);
    EXPECT_EQ(prompter->alerts.first().message, "The event could not be moved to this calendar.");

    // A database that refuses the move: the change is rolled back and told.
    const QString table = KMCalCalendarStore::managedObjectModel()->entity(u"KMCalEvent")->root()->name();
    QDirIterator files(containerDir(), {km::store::DatabaseFiles::kDatabaseFileName}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(files.next().toUtf8().constData(), &db), SQLITE_OK);
    // The trigger becomes part of the database's schema, so it also acts on the store's own
    // connection. Each UPDATE on the table then aborts, and saving a moved event fails.
    const QByteArray trigger =
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"%1\" BEGIN SELECT RAISE(ABORT, 'refused'); END;").arg(table).toUtf8();
    EXPECT_EQ(sqlite3_exec(db, trigger.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the drop, so that this second connection can't hold a lock and be the reason
    // the save fails.
    sqlite3_close(db);
    EXPECT_TRUE(filter.acceptDrop({walkID}, model->indexForLeaf(leaf(filter, "Home"))));
    // The event in memory must be back in Work too. If just the save had failed, it would still
    // show Home here.
    EXPECT_EQ(walk->calendar(), work.get());
    // One alert from the deleted calendar and one from the refused save.
    EXPECT_EQ(prompter->alerts.size(), 2);
}

} // namespace calendar_filter_view_controller_test
