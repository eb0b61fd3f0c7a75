// The time chooser on plain values: an editor stand-in bound both ways to the chooser's
// properties, fakes for the zone pickers, alarm rows and custom repeat editor, Europe/Paris and
// America/New_York, a fixed clock and en_US.
#include "editors/PropertyBinding.h"
#include "editors/TimeChooserController.h"
#include "editors/AlarmRows.h"
#include "OnX.h"
#include "editors/CustomRecurrence.h"
#include "editors/TimePaneControls.h"
#include "editors/ExpandedDatePicker.h"

#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace time_chooser_test {

namespace {

// The same zone the fixture pins as the local one, so the tests use kParis wherever an empty zone
// name stands for local time. New York is the foreign zone.
const QTimeZone kParis("Europe/Paris");
const QTimeZone kNewYork("America/New_York");
const QString kNY = QStringLiteral("America/New_York");

// Reads a wall clock in the given zone and returns the UTC instant, so dates from different zones
// compare directly. On 20 May 2024, 09:00 in New York is 13:00 UTC and 17:00 in Paris is 15:00
// UTC, so an event between them lasts two hours.
QDateTime at(const QTimeZone &zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone).toUTC();
}
QDateTime paris(int y, int mo, int d, int h, int mi, int s = 0) { return at(kParis, y, mo, d, h, mi, s); }
// The way back from an instant to a clock reading. It lets a test say that the reading stayed
// while the instant moved.
QTime wall(const QDateTime &dt, const QTimeZone &zone) { return dt.toTimeZone(zone).time(); }

// The editor's side of the bindings.
// The editor's side of the bindings.
class EditorValues : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime startDate MEMBER startDate NOTIFY startDateChanged)
    Q_PROPERTY(QDateTime endDate MEMBER endDate NOTIFY endDateChanged)
    Q_PROPERTY(bool isAllDay MEMBER isAllDay NOTIFY isAllDayChanged)
    Q_PROPERTY(QString startDateTimeZone MEMBER startDateTimeZone NOTIFY startDateTimeZoneChanged)
    Q_PROPERTY(QString endDateTimeZone MEMBER endDateTimeZone NOTIFY endDateTimeZoneChanged)
    Q_PROPERTY(QVariantList alarms MEMBER alarms NOTIFY alarmsChanged)
    Q_PROPERTY(bool hasRecurrence MEMBER hasRecurrence NOTIFY hasRecurrenceChanged)
    Q_PROPERTY(int recurrenceType MEMBER recurrenceType NOTIFY recurrenceTypeChanged)
    Q_PROPERTY(int recurrenceInterval MEMBER recurrenceInterval NOTIFY recurrenceIntervalChanged)
    Q_PROPERTY(QVariant recurrenceEnd MEMBER recurrenceEnd NOTIFY recurrenceEndChanged)
public:
    // Public so that a test can fill them directly before open(). A direct assignment emits no
    // signal, so a chooser that is already bound doesn't hear of it; a change meant to reach the
    // chooser goes through set().
    QDateTime startDate;
    QDateTime endDate;
    bool isAllDay = false;
    QString startDateTimeZone;
    QString endDateTimeZone;
    QVariantList alarms;
    bool hasRecurrence = false;
    int recurrenceType = 0;
    int recurrenceInterval = 1;
    QVariant recurrenceEnd;
    // Writes through the property system, which emits the NOTIFY signal when the value differs.
    // That signal is what carries an outside change over to the bound chooser.
    void set(const char *name, const QVariant &v) { setProperty(name, v); }
signals:
    // One signal for each property, because the two-way binding listens to the property's own
    // NOTIFY signal. moc writes the bodies, and as the class lives in a .cpp file, the .moc
    // include further down has to stay.
    void startDateChanged();
    void endDateChanged();
    void isAllDayChanged();
    void startDateTimeZoneChanged();
    void endDateTimeZoneChanged();
    void alarmsChanged();
    void hasRecurrenceChanged();
    void recurrenceTypeChanged();
    void recurrenceIntervalChanged();
    void recurrenceEndChanged();
};

// Stands in for a zone picker. It records what the chooser tells it in public fields, and choose()
// plays the user's part by reporting back to the delegate.
struct FakeZonePicker : TimeChooserZonePicker {
    QComboBox *popup;
    QList<km::TimeZone> included;
    KMDTimeZonePickerDelegate *delegate;
    // Stays nullopt until the chooser selects something, so a test can tell "never told" from the
    // local option.
    std::optional<QString> selected; // empty string: the local option
    bool local = true;
    bool manualOpen = false;
    int dismissed = 0;
    FakeZonePicker(QComboBox *p, QList<km::TimeZone> z, KMDTimeZonePickerDelegate *d) : popup(p), included(z), delegate(d) {}
    void select(const km::TimeZone &zone) override { selected = zone.name(); }
    void selectLocalOption() override { selected = QString(); }
    void setShowLocalOption(bool show) override { local = show; }
    bool showsLocalOption() const override { return local; }
    bool isManualTimePickerOpen() const override { return manualOpen; }
    void prepareToDismiss() override { ++dismissed; }
    // Reports a zone as if the user had picked it. An empty name goes out as nullopt, the local
    // zone. The field `selected` isn't touched, since it holds what the chooser selected and not
    // what the user did.
    void choose(const QString &zone)
    {
        delegate->didSelectWithTimeZone(zone.isEmpty() ? std::nullopt : km::TimeZone::named(zone), this);
    }
};

class FakeRow : public AlarmRowView {
public:
    // The two heights differ, 22 for the row that says there are no alarms and 26 for the rest, so
    // the pane's height can show which rows it holds. The kind is fixed here for the life of the
    // row, so a change of kind needs a new row.
    explicit FakeRow(Kind k) : m_kind(k) { setFixedHeight(k == Kind::NoAlarms ? 22 : 26); }
    Kind kind() const override { return m_kind; }
    QDateTime absoluteTrigger() const override { return m_absolute; }
    // Stores the value and tells nobody. A test that plays an edit has to call alarmValueChanged
    // on the chooser afterwards, or the alarm list keeps the old trigger.
    void setAbsoluteAlarmTrigger(const QDateTime &d) override { m_absolute = d; }
    double relativeTrigger() const override { return m_relative; }
    void setRelativeAlarmTrigger(double t) override { m_relative = t; }
    void setReferenceDate(const QDateTime &d) override { reference = d; }
    QDateTime reference;

private:
    Kind m_kind;
    QDateTime m_absolute;
    double m_relative = 0;
};

// Stands in for the custom repeat editor. The setters record what the chooser hands over; the
// getters return the public fields, which a test changes in place of the user before it reports a
// save to the delegate.
struct FakeCustomEditor : CustomRecurrenceEditor {
    KMDCustomRecurrencePickerDelegate *delegate = nullptr;
    QPoint center;
    QDateTime reference;
    QWidget *tracking = nullptr;
    // Tells which of the two set-up calls came: `defaults` for an item without a rule to show,
    // `withRule` for one whose rule was passed in.
    bool defaults = false, withRule = false;
    int type = 3, every = 1;
    QVariant weekDays, monthDays, months, nth;
    void setDelegate(KMDCustomRecurrencePickerDelegate *d) override { delegate = d; }
    void setCenterPoint(const QPoint &p) override { center = p; }
    void setReferenceDate(const QDateTime &d) override { reference = d; }
    void setFrameTrackingWindow(QWidget *w) override { tracking = w; }
    void setupEditorWithRecurrenceType(int t, int i, const QVariant &w, const QVariant &dm, const QVariant &m,
                                       const QVariant &n) override
    {
        withRule = true;
        type = t, every = i, weekDays = w, monthDays = dm, months = m, nth = n;
    }
    void setupEditorWithDefaultValues() override { defaults = true; }
    int recurrenceType() const override { return type; }
    int interval() const override { return every; }
    QVariant recurrenceDaysOfTheWeek() const override { return weekDays; }
    QVariant recurrenceDaysOfTheMonth() const override { return monthDays; }
    QVariant recurrenceMonthsOfTheYear() const override { return months; }
    QVariant nthWeekDaysOfTheMonth() const override { return nth; }
};

class TimeChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fallback values for settings no test has written. Tests that need another value
        // write the key itself, and TearDown removes it again.
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        prompter = km::test::ScriptedPrompter::install();
        TimeChooserZonePicker::setFactory([this](QComboBox *p, const QList<km::TimeZone> &z, KMDTimeZonePickerDelegate *d) {
            // The raw pointer goes into a list while the chooser gets the ownership, so it is good
            // only as long as the chooser keeps the picker.
            auto picker = std::make_unique<FakeZonePicker>(p, z, d);
            (p && p->objectName() == QLatin1String("start") ? startPickers : endPickers).append(picker.get());
            return picker;
        });
        AlarmRowView::setFactory([](AlarmRowView::Kind k) { return new FakeRow(k); });
        // customEditor always points to the editor made last and is owned by the chooser. The
        // factories capture `this`, so they must not outlive the fixture.
        CustomRecurrenceEditor::setFactory([this] {
            auto e = std::make_unique<FakeCustomEditor>();
            customEditor = e.get();
            return e;
        });
    }
    void TearDown() override
    {
        // The chooser goes first, while the factories, the prompter, the pinned zone and the fixed
        // clock it was used with are still in place. The fakes it owns go with it.
        chooser.reset();
        TimeChooserZonePicker::setFactory({});
        AlarmRowView::setFactory({});
        CustomRecurrenceEditor::setFactory({});
        // The settings are shared by the whole process. Left behind, a duration of 1800 would make
        // a later test's one-hour event end after half an hour.
        auto *d = KMDefaultKeys::sharedGroupDefaults();
        d->removeObjectForKey(QStringLiteral("KMDefaultNewEventDuration"));
        d->removeObjectForKey(QStringLiteral("KMDefaultAlarm"));
        km::test::ScriptedPrompter::uninstall();
    }

    // Opens the chooser on the editor values, as the editor does.
    TimeChooserController &open()
    {
        // May be called twice in a test. The assignment destroys the earlier chooser, so a
        // reference taken from the first call must not be used afterwards.
        chooser = std::make_unique<TimeChooserController>();
        // The zone picker factory in SetUp recognises the start popup by this name, so it has to
        // be set before a picker is made for that popup.
        chooser->startTimeZonePopup()->setObjectName(QStringLiteral("start"));
        // Each name is looked up on both objects, so the chooser and EditorValues have to spell
        // these properties alike. A binding that fails reports its name, and the loop goes on to
        // the next.
        for (const char *p : {"startDateTimeZone", "endDateTimeZone", "isAllDay", "startDate", "endDate", "alarms",
                              "hasRecurrence", "recurrenceType", "recurrenceInterval", "recurrenceEnd"})
            EXPECT_TRUE(km::bindTwoWay(chooser.get(), p, &editor, p)) << p;
        // Activation comes after the bindings, so the pane builds its rows from the editor's
        // values and not from its own empty ones.
        chooser->viewWillBecomeActive();
        chooser->viewBecameActive();
        return *chooser;
    }
    // The plain cast holds because the factory in SetUp makes nothing but FakeZonePicker. A test
    // that installs another factory can't use these two helpers.
    FakeZonePicker *startPicker() const { return static_cast<FakeZonePicker *>(chooser->startTimeZonePicker()); }
    FakeZonePicker *endPicker() const { return static_cast<FakeZonePicker *>(chooser->endTimeZonePicker()); }
    // Reads the editor's list and not the chooser's, so a match also proves that the binding
    // carried the change across. An entry without a relative trigger would read as 0.
    QList<double> relativeTriggers() const
    {
        QList<double> out;
        for (const QVariant &v : editor.alarms)
            out.append(v.toMap().value(QStringLiteral("relativeTrigger")).toDouble());
        return out;
    }
    // A relative alarm as the list stores it: seconds before the reference date, so 600 is ten
    // minutes before the start and a negative number lies after it.
    static QVariantMap relative(double t) { return {{QStringLiteral("relativeTrigger"), t}}; }

    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    // Stops the clock at 14:20 on 14 May 2024 in Paris. The all-day case for today depends on it:
    // the next full hour is 15:00.
    km::test::TestClock clock{km::Date::fromQDateTime(paris(2024, 5, 14, 14, 20)).seconds()};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    EditorValues editor;
    // Declared after the pin, the clock and the editor it is bound to, so that even without the
    // reset in TearDown it would be destroyed before them.
    std::unique_ptr<TimeChooserController> chooser;
    QList<FakeZonePicker *> startPickers, endPickers;
    FakeCustomEditor *customEditor = nullptr;
};

// --- Dates and all-day ---

TEST_F(TimeChooserTest, MovingTheStartKeepsTheDurationMovingTheEndChangesIt)
{
    editor.startDate = paris(2024, 5, 20, 10, 0);
    editor.endDate = paris(2024, 5, 20, 11, 30);
    auto &c = open();
    // The 90 minutes move along, so 14:00 gives 15:30. Moving the end to 17:00 then makes it three
    // hours, and the next move of the start, to 09:00, carries the new length and ends at 12:00.
    c.startTimePicker()->setTime(QTime(14, 0));
    EXPECT_EQ(editor.startDate, paris(2024, 5, 20, 14, 0));
    EXPECT_EQ(editor.endDate, paris(2024, 5, 20, 15, 30));
    c.endTimePicker()->setTime(QTime(17, 0));
    EXPECT_EQ(editor.endDate, paris(2024, 5, 20, 17, 0));
    EXPECT_EQ(editor.startDate, paris(2024, 5, 20, 14, 0));
    c.startTimePicker()->setTime(QTime(9, 0));
    EXPECT_EQ(editor.endDate, paris(2024, 5, 20, 12, 0));
    EXPECT_EQ(c.duration(), 3 * 3600);
}

TEST_F(TimeChooserTest, EndBeforeStartIsRedUntilCorrected)
{
    editor.startDate = paris(2024, 5, 20, 10, 0);
    editor.endDate = paris(2024, 5, 20, 11, 0);
    auto &c = open();
    EXPECT_EQ(c.dateColor(), QColor(Qt::black));
    // An end before the start is accepted and marked red, not corrected. The colour goes back to
    // black as soon as the order is right again.
    editor.set("endDate", paris(2024, 5, 20, 9, 0));
    EXPECT_EQ(c.dateColor(), QColor(Qt::red));
    editor.set("endDate", paris(2024, 5, 20, 12, 0));
    EXPECT_EQ(c.dateColor(), QColor(Qt::black));
}

struct AllDayCase {
    const char *name;
    QDate day;
    qint64 durationSetting; // 0: default
    // What is expected after all-day is switched off again, not the hours the event starts with;
    // those are 10:00 to 11:00 in each case.
    QTime start, end;
};

class AllDayTest : public TimeChooserTest, public ::testing::WithParamInterface<AllDayCase> {};

TEST_P(AllDayTest, OnGivesTheDayOffGivesTheDefaultStart)
{
    const AllDayCase &p = GetParam();
    // Zero leaves the registered default in force. Another value is written before the chooser
    // opens, so it is there when all-day is switched off.
    if (p.durationSetting)
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(p.durationSetting, QStringLiteral("KMDefaultNewEventDuration"));
    editor.startDate = QDateTime(p.day, QTime(10, 0), kParis).toUTC();
    editor.endDate = QDateTime(p.day, QTime(11, 0), kParis).toUTC();
    auto &c = open();
    editor.set("isAllDay", true);
    EXPECT_TRUE(c.isAllDay());
    EXPECT_EQ(editor.startDate, QDateTime(p.day, QTime(0, 0), kParis).toUTC());
    EXPECT_EQ(editor.endDate, QDateTime(p.day, QTime(23, 59, 59), kParis).toUTC());
    // The day ends on its last second, so its length is 86399 s, one short of 86400.
    EXPECT_EQ(c.duration(), 86399);
    // Option 0 shows no zone rows, 1 a single row shared by both dates, and 2 a row for each date.
    // An all-day event has no use for zones, so the option drops to 0 and returns to 1 with the
    // times.
    EXPECT_EQ(c.timeZonePickerOption(), 0);
    editor.set("isAllDay", false);
    // The former 10:00 isn't restored. Another day starts at 08:00, while today starts at the next
    // full hour, 15:00 at the fixed 14:20. The end follows from the duration setting: with 1800 s,
    // 08:00 gives 08:30.
    EXPECT_EQ(editor.startDate, QDateTime(p.day, p.start, kParis).toUTC());
    EXPECT_EQ(editor.endDate, QDateTime(p.day, p.end, kParis).toUTC());
    EXPECT_EQ(c.timeZonePickerOption(), 1);
}

// The trailing lambda turns the case name into the test's suffix. GoogleTest allows letters,
// digits and underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Days, AllDayTest,
                         ::testing::Values(AllDayCase{"OtherDay", QDate(2024, 5, 20), 0, QTime(8, 0), QTime(9, 0)},
                                           AllDayCase{"Today", QDate(2024, 5, 14), 0, QTime(15, 0), QTime(16, 0)},
                                           AllDayCase{"HalfHourSetting", QDate(2024, 5, 20), 1800, QTime(8, 0), QTime(8, 30)}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Zones ---

TEST_F(TimeChooserTest, TwoZonesShowSplitRowsAndTheLabelUnifiesThem)
{
    // The start is 13:00 UTC, the end 15:00 UTC. The zone names differ, and that is what makes the
    // pane open with split rows.
    editor.startDate = at(kNewYork, 2024, 5, 20, 9, 0);
    editor.endDate = paris(2024, 5, 20, 17, 0);
    editor.startDateTimeZone = kNY;
    editor.endDateTimeZone = QStringLiteral("Europe/Paris");
    auto &c = open();
    EXPECT_EQ(c.timeZonePickerOption(), 2);
    EXPECT_TRUE(c.startTimeZoneRowVisible());
    EXPECT_TRUE(c.endTimeZoneRowVisible());
    ASSERT_TRUE(startPicker() && endPicker());
    // With split rows each date names its zone explicitly, so neither picker offers the local
    // option. It comes back for the single row, checked further down.
    EXPECT_FALSE(startPicker()->showsLocalOption());
    EXPECT_FALSE(endPicker()->showsLocalOption());
    EXPECT_EQ(startPicker()->selected, kNY);
    // The two zones the event itself uses, New York and Paris, are handed to the picker as entries
    // to include.
    EXPECT_EQ(startPicker()->included.size(), 2);

    // Shown before the height is taken, because row changes are animated on a visible pane and the
    // click below is meant to start that animation.
    c.view()->show();
    const int split = c.paneHeight();
    // The click on the end's label merges the rows, and the end's zone wins: the start's zone name
    // becomes Europe/Paris.
    QTest::mouseClick(c.endTimeZoneLabel(), Qt::LeftButton);
    EXPECT_EQ(c.timeZonePickerOption(), 1);
    // Shown panes change their rows in one animation.
    EXPECT_TRUE(c.isAnimatingTimeZoneRows());
    // The option changes at once, but a row that goes away counts as visible until the animation
    // is over, so the row and the height are read after it. The minute is an upper limit; the wait
    // ends as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.isAnimatingTimeZoneRows(); }, 60000));
    EXPECT_FALSE(c.startTimeZoneRowVisible());
    EXPECT_LT(c.paneHeight(), split);
    EXPECT_TRUE(c.endTimeZoneRowVisible());
    EXPECT_EQ(editor.startDateTimeZone, QStringLiteral("Europe/Paris"));
    EXPECT_TRUE(endPicker()->showsLocalOption());
    // And back to split rows.
    c.toggleUnifiedTimeZone();
    EXPECT_EQ(c.timeZonePickerOption(), 2);
    EXPECT_TRUE(c.startTimeZoneRowVisible());
    // The other way round the returning row is visible from the first moment, and just the height
    // has to wait for the end of the animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.isAnimatingTimeZoneRows(); }, 60000));
    EXPECT_EQ(c.paneHeight(), split);
}

TEST_F(TimeChooserTest, AllDayEventWithZonesOpensWithoutZones)
{
    // All-day with zone names still set. Opening the pane clears them and writes the empty names
    // back, so looking at such an event changes the editor's values.
    editor.startDate = paris(2024, 5, 20, 0, 0);
    editor.endDate = paris(2024, 5, 20, 23, 59, 59);
    editor.isAllDay = true;
    editor.startDateTimeZone = kNY;
    editor.endDateTimeZone = kNY;
    auto &c = open();
    EXPECT_EQ(c.timeZonePickerOption(), 0);
    EXPECT_FALSE(c.startTimeZoneRowVisible());
    EXPECT_FALSE(c.endTimeZoneRowVisible());
    EXPECT_TRUE(editor.startDateTimeZone.isEmpty());
    EXPECT_TRUE(editor.endDateTimeZone.isEmpty());
}

struct ZoneCase {
    const char *name;
    QString fromZone, toZone; // empty: local
    QDate day;
    // Clock readings, not instants: the same hours have to show before and after the change of
    // zone.
    QTime start, end;
};

class ZoneChoiceTest : public TimeChooserTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(ZoneChoiceTest, SharedRowKeepsTheWallClock)
{
    // Choosing a zone keeps the clock reading and moves the instant. 09:00 in Paris on 20 May is
    // 07:00 UTC; with New York chosen it stays 09:00 and becomes 13:00 UTC.
    const ZoneCase &p = GetParam();
    const QTimeZone from = p.fromZone.isEmpty() ? kParis : QTimeZone(p.fromZone.toUtf8());
    const QTimeZone to = p.toZone.isEmpty() ? kParis : QTimeZone(p.toZone.toUtf8());
    editor.startDate = QDateTime(p.day, p.start, from).toUTC();
    editor.endDate = QDateTime(p.day, p.end, from).toUTC();
    editor.startDateTimeZone = editor.endDateTimeZone = p.fromZone;
    auto &c = open();
    ASSERT_EQ(c.timeZonePickerOption(), 1);
    ASSERT_TRUE(endPicker());
    endPicker()->choose(p.toZone);
    // The choice was made in the end's picker, yet both names change, since the single row stands
    // for both dates. The local zone is stored as an empty name.
    EXPECT_EQ(editor.startDateTimeZone, p.toZone);
    EXPECT_EQ(editor.endDateTimeZone, p.toZone);
    EXPECT_EQ(editor.startDate, QDateTime(p.day, p.start, to).toUTC());
    EXPECT_EQ(editor.endDate, QDateTime(p.day, p.end, to).toUTC());
    EXPECT_EQ(wall(editor.startDate, to), p.start);
}

// Third case in numbers: 00:30 in New York on 31 March is 04:30 UTC, when Paris is already at +2.
// But 00:30 in Paris that day is still at +1, 23:30 UTC. A shift by the six hours between the
// zones at the old instant would give 22:30 UTC, an hour off, so the reading has to be rebuilt in
// the new zone.
INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneChoiceTest,
    ::testing::Values(ZoneCase{"LocalToNewYork", QString(), kNY, QDate(2024, 5, 20), QTime(9, 0), QTime(10, 0)},
                      ZoneCase{"ParisDaylightSavingDay", QString(), kNY, QDate(2024, 3, 31), QTime(9, 0), QTime(10, 0)},
                      // Across Paris's change of offset that night: the reading stays exact.
                      ZoneCase{"NewYorkToParisBeforeTheChange", kNY, QStringLiteral("Europe/Paris"), QDate(2024, 3, 31),
                               QTime(0, 30), QTime(1, 30)},
                      ZoneCase{"NewYorkToLocal", kNY, QString(), QDate(2024, 5, 20), QTime(9, 0), QTime(10, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimeChooserTest, SplitRowsChangeOneSideAndManualZoneWindowBlocksSaving)
{
    editor.startDate = at(kNewYork, 2024, 5, 20, 9, 0);
    editor.endDate = paris(2024, 5, 20, 17, 0);
    editor.startDateTimeZone = kNY;
    editor.endDateTimeZone = QStringLiteral("Europe/Paris");
    auto &c = open();
    // With split rows the choice touches its own date alone. The end stays at 17:00 on the clock
    // and moves from 15:00 to 21:00 UTC, and the start keeps its instant.
    endPicker()->choose(kNY);
    EXPECT_EQ(editor.endDate, at(kNewYork, 2024, 5, 20, 17, 0));
    EXPECT_EQ(editor.startDate, at(kNewYork, 2024, 5, 20, 9, 0));
    EXPECT_TRUE(c.canSaveCurrentTime());
    // A zone window still open may hold a choice the chooser hasn't received, so the time can't be
    // saved until it is closed.
    startPicker()->manualOpen = true;
    EXPECT_FALSE(c.canSaveCurrentTime());
    // Closing the editor has to reach both pickers, and each just once, so the fakes count the
    // calls.
    c.parentEditorIsClosing();
    EXPECT_EQ(startPicker()->dismissed, 1);
    EXPECT_EQ(endPicker()->dismissed, 1);
}

// --- Repeat ---

struct RepeatCase {
    const char *name;
    int type, interval;
    QVariant weekDays, monthDays, months, nth;
    // The menu index expected for a Tuesday reference: 0 none, 1 daily, 2 weekly, 3 every two
    // weeks, 4 monthly, 5 yearly, and 7 custom for a rule that no preset describes exactly.
    int tuesdayIndex;
};

class RepeatReadingTest : public TimeChooserTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatReadingTest, RuleReadsAsIndex)
{
    const RepeatCase &p = GetParam();
    // Works on a bare chooser that is neither bound nor activated, since reading a rule as an
    // index needs just the rule's values and the reference time.
    TimeChooserController c;
    c.setRecurrenceReferenceTime(km::Date::fromQDateTime(paris(2024, 5, 21, 10, 0)).seconds()); // a Tuesday
    c.setHasRecurrence(true);
    c.setRecurrenceType(p.type);
    c.setRecurrenceInterval(p.interval);
    c.setRecurrenceDaysOfTheWeek(p.weekDays);
    c.setRecurrenceDaysOfTheMonth(p.monthDays);
    c.setRecurrenceMonthsOfTheYear(p.months);
    c.setNthWeekDaysOfTheMonth(p.nth);
    EXPECT_EQ(c.recurrenceMenuSelection(), p.tuesdayIndex);
    // The type and the lists stay set. Without a recurrence they don't count, and the menu reads
    // as none.
    c.setHasRecurrence(false);
    EXPECT_EQ(c.recurrenceMenuSelection(), 0);
}

// An invalid QVariant means the list is absent, which isn't the same as an empty one: a weekly
// rule with an empty day list reads as custom, index 7.
const QVariant kNone;
// Weekdays count from Sunday as 1, so 3 is the Tuesday of the reference and reads as weekly, while
// 4 is Wednesday and reads as custom. In the same way day 21 and month 5 match 21 May. Intervals
// above 1 are custom except for every two weeks, and an empty nth list doesn't stop a monthly rule
// from being a preset.
INSTANTIATE_TEST_SUITE_P(
    Rules, RepeatReadingTest,
    ::testing::Values(
        RepeatCase{"Daily", 0, 1, kNone, kNone, kNone, kNone, 1},
        RepeatCase{"DailyEveryTwo", 0, 2, kNone, kNone, kNone, kNone, 7},
        RepeatCase{"WeeklyOnTuesday", 1, 1, QVariantList{3}, kNone, kNone, kNone, 2},
        RepeatCase{"WeeklyOnWednesday", 1, 1, QVariantList{4}, kNone, kNone, kNone, 7},
        RepeatCase{"WeeklyEmptyList", 1, 1, QVariantList{}, kNone, kNone, kNone, 7},
        RepeatCase{"EveryTwoWeeks", 1, 2, kNone, kNone, kNone, kNone, 3},
        RepeatCase{"EveryThreeWeeks", 1, 3, kNone, kNone, kNone, kNone, 7},
        RepeatCase{"MonthlyOnTheDay", 2, 1, kNone, QVariantList{21}, kNone, QVariantList{}, 4},
        RepeatCase{"MonthlyNthWeekday", 2, 1, kNone, kNone, kNone,
                   QVariantList{QVariantMap{{QStringLiteral("dayOfTheWeek"), 3}, {QStringLiteral("weekNumber"), 3}}}, 7},
        RepeatCase{"Yearly", 3, 1, kNone, kNone, QVariantList{5}, kNone, 5},
        RepeatCase{"YearlyEveryTwo", 3, 2, kNone, kNone, kNone, kNone, 7}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimeChooserTest, WeeklyOnTuesdayWithAWednesdayReference)
{
    TimeChooserController c;
    // A Wednesday, so a rule for Tuesdays isn't the plain weekly preset and reads as custom.
    c.setRecurrenceReferenceTime(km::Date::fromQDateTime(paris(2024, 5, 22, 10, 0)).seconds());
    c.setHasRecurrence(true);
    c.setRecurrenceType(1);
    c.setRecurrenceDaysOfTheWeek(QVariantList{3});
    EXPECT_EQ(c.recurrenceMenuSelection(), 7);
    // The distant future takes the place of a real reference date. The single weekday is then no
    // reason for custom, and the same rule reads as weekly.
    c.setRecurrenceReferenceTime(km::Date::kDistantFuture);
    EXPECT_EQ(c.recurrenceMenuSelection(), 2);
}

TEST_F(TimeChooserTest, PresetsClearTheListsAndTheEndPickerFollows)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    c.setHasRecurrence(true);
    c.setRecurrenceType(3);
    // Two months don't fit the yearly preset, so the rule reads as custom. If this list survived a
    // preset, choosing yearly further down would still read 7 and not 5.
    c.setRecurrenceMonthsOfTheYear(QVariantList{3, 5});
    EXPECT_EQ(c.recurrenceMenuSelection(), 7);
    c.recurrenceMenuSelectionChanged(2);
    EXPECT_TRUE(c.isShowingEndRepeatOption());
    const int shown = c.paneHeight();
    c.recurrenceMenuSelectionChanged(5);
    EXPECT_EQ(c.recurrenceType(), 3);
    EXPECT_EQ(c.recurrenceInterval(), 1);
    // The lists have to be invalid and not merely empty, because an empty weekday list would turn
    // a weekly rule into a custom one.
    for (const QVariant &list : {c.recurrenceDaysOfTheWeek(), c.recurrenceDaysOfTheMonth(), c.recurrenceMonthsOfTheYear(),
                                 c.nthWeekDaysOfTheMonth()})
        EXPECT_FALSE(list.isValid());
    EXPECT_EQ(c.recurrenceMenuSelection(), 5);
    EXPECT_TRUE(editor.hasRecurrence);
    c.recurrenceMenuSelectionChanged(0);
    EXPECT_FALSE(c.isShowingEndRepeatOption());
    EXPECT_FALSE(editor.hasRecurrence);
    // Without a repeat the end row folds away and the pane shrinks by the row's height and the 11
    // pixels of space that belong to it. Choosing a repeat again has to give back exactly the same
    // height.
    EXPECT_EQ(shown - c.paneHeight(), c.endRecurrencePicker()->height() + 11);
    c.recurrenceMenuSelectionChanged(2);
    EXPECT_TRUE(c.isShowingEndRepeatOption());
    EXPECT_EQ(c.paneHeight(), shown);
}

TEST_F(TimeChooserTest, CustomEditorHandOff)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    // Item 7 opens the editor instead of setting a rule. As there is no rule yet, the editor is
    // asked for its default values, with the event's start as the reference.
    c.recurrenceMenuSelectionChanged(7);
    ASSERT_NE(customEditor, nullptr);
    EXPECT_TRUE(customEditor->defaults);
    EXPECT_EQ(customEditor->reference, editor.startDate);
    EXPECT_EQ(customEditor->delegate, &c);
    // Computed with the same integer halves as the chooser's point; the editor is centred on the
    // window's frame, title bar included, and not on the pane.
    const QRect frame = c.view()->window()->frameGeometry();
    EXPECT_EQ(customEditor->center, QPoint(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2));
    EXPECT_TRUE(c.isShowingEndRepeatOption());
    // The test fills in what a user would choose. The chooser reads it back through the getters
    // when the save is reported.
    customEditor->type = 3;
    customEditor->months = QVariantList{3, 5};
    c.customRecurrencePickerDidSave(customEditor);
    EXPECT_TRUE(c.hasRecurrence());
    EXPECT_EQ(c.recurrenceMenuSelection(), 7);
    EXPECT_EQ(c.repeatPopUpMenu()->currentIndex(), 7);

    // Opening again sets the editor up with the rule; cancelling keeps it.
    c.recurrenceMenuSelectionChanged(7);
    EXPECT_TRUE(customEditor->withRule);
    EXPECT_EQ(customEditor->months, (QVariantList{3, 5}));
    // Choosing the custom item again has already touched the menu. A cancel has to put it back on
    // the rule still in force, index 7, and leave the months alone.
    c.customRecurrencePickerDidCancel(customEditor);
    EXPECT_EQ(c.repeatPopUpMenu()->currentIndex(), 7);
    EXPECT_EQ(c.recurrenceMonthsOfTheYear(), QVariant(QVariantList{3, 5}));
}

TEST_F(TimeChooserTest, CountEndRefusesBadCounts)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    c.recurrenceMenuSelectionChanged(1);
    // Item 1 ends the repeat after a count, item 2 on a date. The handler is called directly
    // because the test changes the popup from code.
    c.endRecurrencePopup()->setCurrentIndex(1);
    c.endRecurrenceOptionChanged();
    // Choosing the count proposes 1 and stores it at once, so the editor never holds a count end
    // without a number.
    EXPECT_EQ(c.endRecurrenceCountTextField()->text(), QStringLiteral("1"));
    ASSERT_TRUE(editor.recurrenceEnd.canConvert<KMCalRecurrenceEnd>());
    EXPECT_EQ(editor.recurrenceEnd.value<KMCalRecurrenceEnd>().occurrenceCount(), 1);
    c.endRecurrenceCountTextField()->setText(QStringLiteral("4"));
    c.endRecurrenceOccurrencesChanged();
    EXPECT_EQ(editor.recurrenceEnd.value<KMCalRecurrenceEnd>().occurrenceCount(), 4);
    int beeps = 0;
    // Two are below one, two are no numbers, and the last has twenty digits, more than 64 bits can
    // hold. Each is refused the same way: one beep, and the field and the stored end go back to 4.
    for (const char *bad : {"0", "", "3a", "-2", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        c.endRecurrenceCountTextField()->setText(QString::fromLatin1(bad));
        c.endRecurrenceOccurrencesChanged();
        // Raised by one for each entry, so a refusal that beeps twice or not at all fails on that
        // very entry.
        EXPECT_EQ(prompter->beeps, ++beeps);
        EXPECT_EQ(c.endRecurrenceCountTextField()->text(), QStringLiteral("4"));
        EXPECT_EQ(editor.recurrenceEnd.value<KMCalRecurrenceEnd>().occurrenceCount(), 4);
    }
}

TEST_F(TimeChooserTest, DateEndProposesTheEventEndAndRefusesEarlierDates)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    c.recurrenceMenuSelectionChanged(2);
    c.endRecurrencePopup()->setCurrentIndex(2);
    c.endRecurrenceOptionChanged();
    // isVisibleTo tells whether the field would show if the pane did. The pane isn't on screen
    // here, so isVisible would be false whatever the chooser did.
    EXPECT_FALSE(c.endRecurrenceCountTextField()->isVisibleTo(c.view()));
    // The proposal is the day the event ends, the earliest sensible end of the repeat.
    EXPECT_EQ(c.endRecurrenceDateField()->dateValue().date(), QDate(2024, 5, 21));
    const KMCalRecurrenceEnd first = editor.recurrenceEnd.value<KMCalRecurrenceEnd>();
    EXPECT_TRUE(first.usesEndDate());
    // 1 May lies before the event, so the date is refused with a beep, and the field and the
    // stored end go back. 1 July is taken, and the beep count stays at 1.
    c.endRecurrenceDateField()->setDateValue(paris(2024, 5, 1, 11, 0));
    c.endRecurrenceDateChanged();
    EXPECT_EQ(prompter->beeps, 1);
    EXPECT_TRUE(editor.recurrenceEnd.value<KMCalRecurrenceEnd>() == first);
    EXPECT_EQ(c.endRecurrenceDateField()->dateValue().date(), QDate(2024, 5, 21));
    c.endRecurrenceDateField()->setDateValue(paris(2024, 7, 1, 11, 0));
    c.endRecurrenceDateChanged();
    EXPECT_EQ(prompter->beeps, 1);
    EXPECT_GT(editor.recurrenceEnd.value<KMCalRecurrenceEnd>().endTime(), first.endTime());
}

// --- Alarms ---

struct OffsetCase {
    const char *name;
    qint64 setting; // 0: unset
    bool allDay;
    // Seconds before the start, so -28800 is eight hours after it: with an all-day event that
    // begins at midnight, 08:00 on the day itself.
    double offset;
};

class DefaultOffsetTest : public TimeChooserTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(DefaultOffsetTest, AddedAlarmGetsTheDefaultOffset)
{
    const OffsetCase &p = GetParam();
    // -1 counts as a setting too and is written; it stands for no default alarm.
    if (p.setting)
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(p.setting, QStringLiteral("KMDefaultAlarm"));
    editor.isAllDay = p.allDay;
    editor.startDate = paris(2024, 5, 21, p.allDay ? 0 : 10, 0);
    editor.endDate = p.allDay ? paris(2024, 5, 21, 23, 59, 59) : paris(2024, 5, 21, 11, 0);
    auto &c = open();
    c.addAlarmRow();
    // A new row can't be without a time. When the setting says no default alarm, an added one
    // falls back to 900 s, 15 minutes before; a setting of 3600 is used as it is, but not for an
    // all-day event, which gets -28800.
    EXPECT_EQ(relativeTriggers(), QList<double>{p.offset});
    ASSERT_EQ(c.alarmViews().size(), 1);
    EXPECT_EQ(c.alarmViews()[0]->kind(), p.allDay ? AlarmRowView::Kind::AllDayRelative : AlarmRowView::Kind::Relative);
}

INSTANTIATE_TEST_SUITE_P(Offsets, DefaultOffsetTest,
                         ::testing::Values(OffsetCase{"NoDefaultAlarm", -1, false, 900},
                                           OffsetCase{"OneHour", 3600, false, 3600},
                                           OffsetCase{"AllDayMidnight", 3600, true, -28800}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimeChooserTest, RowsKeepTagsPlusButtonAndTheNoAlarmsRow)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    EXPECT_TRUE(c.noAlarmsViewShown());
    for (int i = 0; i < 3; ++i)
        c.addAlarmRow();
    EXPECT_FALSE(c.noAlarmsViewShown());
    ASSERT_EQ(c.alarmViews().size(), 3);
    c.alarmViews()[0]->setRelativeAlarmTrigger(60);
    // The row keeps its new trigger to itself until this call, which copies it into the list entry
    // at the row's tag.
    c.alarmValueChanged(c.alarmViews()[0]);
    c.alarmViews()[2]->setRelativeAlarmTrigger(1800);
    c.alarmValueChanged(c.alarmViews()[2]);
    // Taking out the middle row moves the last one up. Its tag has to become 1, or its next edit
    // would go to an entry that no longer exists.
    c.removeAlarmRow(c.alarmViews()[1]);
    ASSERT_EQ(c.alarmViews().size(), 2);
    EXPECT_EQ(c.alarmViews()[0]->tag(), 0);
    EXPECT_EQ(c.alarmViews()[1]->tag(), 1);
    // Only the last row has the plus button, so after each removal the button has to turn up on
    // the row that is last now.
    EXPECT_TRUE(c.alarmViews()[0]->plusButtonIsHidden());
    EXPECT_FALSE(c.alarmViews()[1]->plusButtonIsHidden());
    EXPECT_EQ(relativeTriggers(), (QList<double>{60, 1800}));
    c.removeAlarmRow(c.alarmViews()[1]);
    EXPECT_FALSE(c.alarmViews()[0]->plusButtonIsHidden());
    // With the last alarm gone the row for no alarms comes back, so the pane still has a place to
    // add one.
    c.removeAlarmRow(c.alarmViews()[0]);
    EXPECT_TRUE(c.noAlarmsViewShown());
    EXPECT_TRUE(editor.alarms.isEmpty());
}

TEST_F(TimeChooserTest, RemovingTheOnlyAlarmLeavesThePaneAsWithoutAlarms)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    // The height is kept as a number, because the second open() destroys this chooser.
    const int without = open().paneHeight();
    editor.alarms = {relative(600)};
    auto &c = open();
    EXPECT_NE(c.paneHeight(), without);
    c.removeAlarmRow(c.alarmViews()[0]);
    // Compared with a pane that never had an alarm, so a leftover gap or a row that was counted
    // twice would show here.
    EXPECT_EQ(c.paneHeight(), without);
}

TEST_F(TimeChooserTest, ToggleRelativeAndAbsolute)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    editor.alarms = {relative(600)};
    auto &c = open();
    // The toggle puts a new row in the place of the old one, so the rows are read from the chooser
    // again after each call.
    c.toggleAlarmRowTypes(c.alarmViews()[0]);
    ASSERT_EQ(c.alarmViews()[0]->kind(), AlarmRowView::Kind::Absolute);
    // Ten minutes before 10:00 is 09:50. Toggling back measures from the same start and gives 600
    // again, so nothing is lost on the way.
    EXPECT_EQ(editor.alarms[0].toMap().value(QStringLiteral("absoluteTriggerDate")).toDateTime(), paris(2024, 5, 21, 9, 50));
    EXPECT_EQ(c.alarmViews().size(), 1);
    c.toggleAlarmRowTypes(c.alarmViews()[0]);
    EXPECT_EQ(c.alarmViews()[0]->kind(), AlarmRowView::Kind::Relative);
    EXPECT_EQ(relativeTriggers(), QList<double>{600});
}

TEST_F(TimeChooserTest, AllDaySwitchReplacesRelativeRows)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    editor.alarms = {relative(600)};
    open();
    editor.set("isAllDay", true);
    ASSERT_EQ(chooser->alarmViews().size(), 1);
    EXPECT_EQ(chooser->alarmViews()[0]->kind(), AlarmRowView::Kind::AllDayRelative);
    // The single ten-minute alarm is replaced by the all-day default, 08:00 on the day. In the
    // second half two alarms are there, 600 and 1200, and they keep their values while their rows
    // change kind.
    EXPECT_EQ(relativeTriggers(), QList<double>{-28800});

    // The first chooser is still bound here. Direct assignments emit nothing, so it doesn't react
    // while the values for the second one are laid out.
    editor.isAllDay = false;
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    editor.alarms = {relative(600), relative(1200)};
    auto &c = open();
    editor.set("isAllDay", true);
    EXPECT_EQ(relativeTriggers(), (QList<double>{600, 1200}));
    for (auto *r : c.alarmViews())
        EXPECT_EQ(r->kind(), AlarmRowView::Kind::AllDayRelative);
}

TEST_F(TimeChooserTest, OutsideChangesFollowedInListOrder)
{
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    editor.alarms = {relative(600), relative(1200)};
    auto &c = open();
    // Comes from the editor's side, as an undo or another view would send it. The rows have to
    // grow with the list and take the new alarm at its position.
    editor.set("alarms", QVariantList{relative(600), relative(1200), relative(60)});
    ASSERT_EQ(c.alarmViews().size(), 3);
    EXPECT_EQ(c.alarmViews()[2]->relativeTrigger(), 60);
    // Reordered: the rows follow the list, so a row's tag is its info's index.
    editor.set("alarms", QVariantList{relative(60), relative(600)});
    ASSERT_EQ(c.alarmViews().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c.alarmViews()[i]->tag(), i);
        EXPECT_EQ(c.alarmViews()[i]->relativeTrigger(), editor.alarms[i].toMap().value(QStringLiteral("relativeTrigger")).toDouble());
    }
    // Proves the tags after the reorder: the first row now stands for 60, so removing it has to
    // leave 600. A row with its old tag would take out the wrong alarm.
    c.removeAlarmRow(c.alarmViews()[0]);
    EXPECT_EQ(relativeTriggers(), QList<double>{600});
    editor.set("alarms", QVariantList{});
    EXPECT_TRUE(c.alarmViews().isEmpty());
    EXPECT_TRUE(c.noAlarmsViewShown());
}

TEST_F(TimeChooserTest, WithoutFactoriesNothingIsMade)
{
    // Clears the fakes that SetUp installed. From here the chooser has nobody to ask for rows,
    // pickers or the custom editor.
    AlarmRowView::setFactory({});
    TimeChooserZonePicker::setFactory({});
    CustomRecurrenceEditor::setFactory({});
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    c.addAlarmRow();
    EXPECT_TRUE(c.alarmViews().isEmpty());
    // No row means no list entry either. An alarm stored without a row would break the match
    // between tags and list positions.
    EXPECT_TRUE(editor.alarms.isEmpty());
    EXPECT_EQ(c.startTimeZonePicker(), nullptr);
    c.recurrenceMenuSelectionChanged(7);
    // The custom item is harmless without an editor: the controller stays null, so callers have to
    // check for it.
    EXPECT_EQ(c.customRecurrenceController(), nullptr);
}

TEST_F(TimeChooserTest, KeysOnTheStartTimeMoveTheEndToo)
{
    editor.startDate = paris(2024, 5, 20, 10, 0);
    editor.endDate = paris(2024, 5, 20, 11, 30);
    auto &c = open();
    QWidget *w = c.view();
    w->show();
    w->activateWindow();
    // Key presses reach the field only when its window is active and it has the focus, so the
    // order is show, activate, wait, focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    c.startTimePicker()->setFocus();
    // Up changes the current section, so the hour is selected first. Two presses take 10:00 to
    // 12:00, and the end keeps its 90 minutes and goes to 13:30.
    c.startTimePicker()->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(c.startTimePicker(), Qt::Key_Up);
    QTest::keyClick(c.startTimePicker(), Qt::Key_Up);
    EXPECT_EQ(editor.startDate, paris(2024, 5, 20, 12, 0));
    EXPECT_EQ(editor.endDate, paris(2024, 5, 20, 13, 30));
}

TEST_F(TimeChooserTest, HoverLabelShowsALinkOnlyWithAnAction)
{
    HoverableClickableTextField label;
    label.setText(QStringLiteral("time zone:"));
    // The size gives the mouse positions below their meaning: (5, 5) lies inside the label, (200,
    // 5) outside its 80 pixels.
    label.resize(80, 20);
    label.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    EXPECT_FALSE(label.showsLinkStyle());
    int clicks = 0;
    label.setAction([&](HoverableClickableTextField *) { ++clicks; });
    // The style is decided when the pointer enters, so the event is sent once more now that there
    // is an action.
    QApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.showsLinkStyle());
    EXPECT_TRUE(label.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.showsLinkStyle());
    EXPECT_FALSE(label.font().underline());
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // A button released outside the label is no click, so the count stays at 1.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(clicks, 1);
}

TEST_F(TimeChooserTest, ExceptionsDisableTheRepeatControls)
{
    // Opened on an editor without dates or a rule, so the controls are disabled by the switch and
    // not by the event.
    auto &c = open();
    c.setDisableRecurrenceEditing(true);
    EXPECT_FALSE(c.repeatPopUpMenu()->isEnabled());
    EXPECT_FALSE(c.endRecurrencePicker()->isEnabled());
    c.setDisableRecurrenceEditing(false);
    EXPECT_TRUE(c.repeatPopUpMenu()->isEnabled());
}

// A chooser whose item allows no alarms (as a task without a due date).
class NoAlarmsChooser : public TimeChooserController {
public:
    // Changing this field signals nothing. The chooser notices at its next question, which
    // validatePresenceOfExistingAlarms prompts.
    bool allow = true;
    bool allowAnyAlarms() const override { return allow; }
};

TEST_F(TimeChooserTest, AlarmsNotAllowedRemoveTheRowsAndExplain)
{
    // A local chooser without an editor: it takes its values through the setters and is gone
    // before TearDown clears the factories.
    NoAlarmsChooser c;
    c.setStartDate(paris(2024, 5, 21, 10, 0));
    c.setEndDate(paris(2024, 5, 21, 11, 0));
    c.setAlarms({relative(600), relative(60)});
    c.viewWillBecomeActive();
    c.viewBecameActive();
    ASSERT_EQ(c.alarmViews().size(), 2);
    c.allow = false;
    // Drops both the rows and the stored alarms, then hides the plus button on the row for no
    // alarms and gives the reason in its tooltip.
    c.validatePresenceOfExistingAlarms();
    EXPECT_TRUE(c.alarmViews().isEmpty());
    EXPECT_TRUE(c.alarms().isEmpty());
    EXPECT_TRUE(c.noAlarmsViewShown());
    EXPECT_TRUE(c.noAlarmsView()->plusButtonIsHidden());
    EXPECT_EQ(c.noAlarmsView()->toolTip(), QStringLiteral("AlarmsRequireDueDate"));
    // The hidden button isn't the sole guard. Adding a row from code is refused as well.
    c.addAlarmRow();
    EXPECT_TRUE(c.alarmViews().isEmpty());
    c.allow = true;
    // Allowing alarms again brings back the button and clears the tooltip but not the alarms
    // removed before, so the row added next is the first one.
    c.validatePresenceOfExistingAlarms();
    EXPECT_FALSE(c.noAlarmsView()->plusButtonIsHidden());
    EXPECT_TRUE(c.noAlarmsView()->toolTip().isEmpty());
    c.addAlarmRow();
    EXPECT_EQ(c.alarmViews().size(), 1);
    EXPECT_FALSE(c.noAlarmsViewShown());
}

} // namespace

} // namespace time_chooser_test

#include "TimeChooserTest.moc"

namespace time_chooser_test {

namespace {

TEST_F(TimeChooserTest, TheRealRowsShowEditAndSwitchTheAlarms)
{
    // Puts the real rows in place of the fakes. It has to happen before open(), which builds the
    // rows, and TearDown clears it again.
    AlarmRowView::setFactory(makeAlarmRowOfKind);
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    auto *none = dynamic_cast<NoAlarmsAlarmRow *>(c.noAlarmsView());
    ASSERT_NE(none, nullptr);
    // The button on the row for no alarms adds the first alarm with the default offset, 900 s,
    // which the row shows as 15 minutes before.
    none->noneButton()->click();
    ASSERT_EQ(c.alarmViews().size(), 1);
    auto *row = dynamic_cast<RelativeAlarmRowView *>(c.alarmViews()[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textField()->text(), QStringLiteral("15"));
    EXPECT_EQ(row->selectedTag(), AlarmUnitTag::MinutesBefore);

    // Two presses delete the "15" before "30" is typed. The list holds 1800 without Return or a
    // change of focus, so the field reports while it is edited.
    QTest::keyClick(row->textField(), Qt::Key_Backspace);
    QTest::keyClick(row->textField(), Qt::Key_Backspace);
    QTest::keyClicks(row->textField(), QStringLiteral("30"));
    EXPECT_EQ(relativeTriggers(), QList<double>{1800});

    // "On date" turns the row into a date row at the same moment.
    QComboBox *unit = row->timeUnitPopup();
    unit->setCurrentIndex(unit->findData(AlarmUnitTag::SwitchToDate));
    emit unit->activated(unit->currentIndex());
    ASSERT_EQ(c.alarmViews().size(), 1);
    // The switch has replaced the row, so it is fetched from the chooser again; `row` and its
    // popup must not be used from here on. 30 minutes before 10:00 is 09:30.
    auto *date = dynamic_cast<AbsoluteAlarmRowView *>(c.alarmViews()[0]);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->absoluteTrigger(), paris(2024, 5, 21, 9, 30));
}

} // namespace

namespace {

TEST_F(TimeChooserTest, AClickOnTheStartDateOpensTheCalendarOverItAndADoubleClickSetsTheDay)
{
    // Registers the real calendar window for the whole process. The fixture doesn't know this
    // factory, so the test clears it itself at its end.
    QDDatePickerExpandedWindow::registerFactory();
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    QWidget *pane = c.view();
    pane->resize(380, pane->sizeHint().height());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    QDDatePicker *start = c.startDatePicker();
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(5, 5));
    auto *w = dynamic_cast<QDDatePickerExpandedWindow *>(start->expandedWindow());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    // Both rectangles are in screen coordinates, since the small picker and the clicked one live
    // in different windows.
    const QRect small(w->expandedView()->smallPicker()->mapToGlobal(QPoint()), w->expandedView()->smallPicker()->size());
    const QRect clicked(start->mapToGlobal(QPoint()), start->size());
    // Over the clicked picker: the same left and bottom edges (the text picker is 22 high).
    EXPECT_EQ(small.bottomLeft(), clicked.bottomLeft());
    // The picker's rectangle, grown where the calendar needs more room to show every weekday.
    EXPECT_EQ(w->geometry().topLeft(), start->expandedWindowRect().topLeft());
    EXPECT_GE(w->width(), start->expandedWindowRect().width());
    EXPECT_GE(w->height(), start->expandedWindowRect().height());
    EXPECT_EQ(w->size(), w->expandedView()->size());

    // A double click on the 23rd closes the window; the pane and the editor have the new day.
    QDSubDatePicker *calendar = w->expandedView()->visualPicker();
    auto *days = calendar->daysView();
    // The object name Qt gives the table inside its calendar widget. The cells are reached through
    // it because the calendar has no public way to ask where a day is drawn.
    auto *grid = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    QPoint at;
    // Row 0 holds the weekday names, so the search starts at 1. The inner break leaves one row,
    // and the point that is no longer null ends the outer loop.
    for (int r = 1; r < grid->model()->rowCount() && at.isNull(); ++r)
        for (int col = 0; col < grid->model()->columnCount(); ++col)
            if (grid->model()->index(r, col).data().toInt() == 23 && r < 5) {
                at = grid->visualRect(grid->model()->index(r, col)).center();
                break;
            }
    ASSERT_FALSE(at.isNull());
    // Played as Qt delivers a double click: a full first click and then the double-click event.
    // The event is sent by hand and carries the widget position as well as the screen position.
    QTest::mousePress(days, Qt::LeftButton, {}, at);
    QTest::mouseRelease(days, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, days->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(days, &dbl);
    EXPECT_FALSE(w->isVisible());
    // The day comes from the calendar, the time from the picker, so 10:00 stays.
    EXPECT_EQ(start->dateValue(), paris(2024, 5, 23, 10, 0));
    EXPECT_EQ(editor.startDate, paris(2024, 5, 23, 10, 0));
    ExpandedDatePickerWindow::setFactory({});
}

} // namespace

namespace {

TEST_F(TimeChooserTest, TheRealCustomEditorOpensFromTheCustomItemAndItsValuesComeBack)
{
    CustomRecurrenceEditor::setFactory([] { return std::make_unique<KMDCustomRecurrenceRuleController>(); });
    editor.startDate = paris(2024, 5, 21, 10, 0); // a Tuesday
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    // The overlay becomes a child of the pane's window, so that window is shown before the custom
    // item is chosen.
    c.view()->show();
    c.recurrenceMenuSelectionChanged(7);
    auto *custom = dynamic_cast<KMDCustomRecurrenceRuleController *>(c.customRecurrenceController());
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(custom->window(), nullptr);
    EXPECT_EQ(custom->window()->parentWidget(), c.view()->window());
    // The editor starts from the reference date: a Tuesday gives weekday 3, and further down the
    // monthly view starts with the 21st.
    EXPECT_EQ(custom->weeklyView()->recurrenceDaysOfTheWeek(), QVariantList{3});

    // Monthly on the 5th and the 21st, every 2 months.
    custom->frequencyPopup()->setCurrentIndex(2);
    emit custom->frequencyPopup()->activated(2);
    // The day buttons carry the tag 100 plus the day, so 105 is the 5th. The 21st is already
    // selected from the reference, and the click adds to it, giving 5 and 21.
    qobject_cast<QAbstractButton *>(custom->monthlyView()->viewWithTag(105))->click();
    custom->intervalField()->setText(QStringLiteral("2"));
    // setText doesn't emit textEdited, which Qt keeps for the user's typing, so the test sends it
    // for the interval to be taken over.
    emit custom->intervalField()->textEdited(QStringLiteral("2"));
    custom->okButton()->click();
    EXPECT_EQ(c.recurrenceType(), 2);
    EXPECT_EQ(c.recurrenceInterval(), 2);
    EXPECT_EQ(c.recurrenceDaysOfTheMonth(), QVariant(QVariantList{5, 21}));
    EXPECT_EQ(c.repeatPopUpMenu()->currentIndex(), 7);
    EXPECT_EQ(editor.recurrenceType, 2);

    // Opened again it shows the pattern; Cancel leaves it.
    c.recurrenceMenuSelectionChanged(7);
    // Fetched again, as the controller may be another object after the second opening.
    custom = dynamic_cast<KMDCustomRecurrenceRuleController *>(c.customRecurrenceController());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->shownPicker(), custom->monthlyView());
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(custom->monthlyView()->viewWithTag(121))->isChecked());
    custom->cancelButton()->click();
    EXPECT_EQ(c.recurrenceDaysOfTheMonth(), QVariant(QVariantList{5, 21}));
    EXPECT_EQ(c.repeatPopUpMenu()->currentIndex(), 7);
}

} // namespace

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so a change in the last slice still counts. The timer
// runs on real time and isn't held by the fixed test clock.
bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// On a real X server (run by EditorsUnderXvfb; skipped elsewhere).
TEST_F(TimeChooserTest, OnXTheCalendarOpensOverTheStartDateAndTheRepeatOverlayFollowsTheWindow)
{
    using namespace km::test::onx;
    // Skips before a service is registered or a window made, so nothing has to be undone on other
    // platforms.
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    // Replaces the fakes from SetUp with the real controls. It has to come before open().
    TimePaneControls::registerServices();
    editor.startDate = paris(2024, 5, 21, 10, 0);
    editor.endDate = paris(2024, 5, 21, 11, 0);
    auto &c = open();
    QWidget *pane = c.view();
    pane->setGeometry(100, 100, 380, pane->sizeHint().height());
    ASSERT_TRUE(activate(pane));

    // A click on the start date opens the calendar with its text picker over the clicked one.
    QDDatePicker *start = c.startDatePicker();
    ASSERT_TRUE(clickAt(start->mapToGlobal(QPoint(6, start->height() / 2))));
    // The click travels through the X server, so its effect comes later. The window is asked for
    // first and its visibility after that, as it doesn't exist before the first click.
    ASSERT_TRUE(waitUntil([&] { return start->expandedWindow() && dynamic_cast<QWidget *>(start->expandedWindow())->isVisible(); }));
    auto *w = dynamic_cast<QDDatePickerExpandedWindow *>(start->expandedWindow());
    QDateTimeEdit *small = w->expandedView()->smallPicker();
    EXPECT_EQ(QRect(small->mapToGlobal(QPoint()), small->size()).bottomLeft(),
              QRect(start->mapToGlobal(QPoint()), start->size()).bottomLeft());
    const QImage calendar = keptGrab(w->expandedView(), QStringLiteral("expanded-calendar.png"));
    // A grabbed image is measured in device pixels, so the logical size is scaled by the window's
    // pixel ratio.
    EXPECT_EQ(calendar.size(), w->expandedView()->size() * w->devicePixelRatioF());

    // A double click on the 23rd closes it; the pane shows the day.
    QDSubDatePicker *days = w->expandedView()->visualPicker();
    auto *grid = days->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    QPoint at;
    for (int r = 1; r < 5 && at.isNull(); ++r)
        for (int col = 0; col < grid->model()->columnCount(); ++col)
            if (grid->model()->index(r, col).data().toInt() == 23) {
                // The click needs a screen position, and the cell's rectangle is relative to the
                // table's viewport, so it is mapped from there.
                at = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(r, col)).center());
                break;
            }
    ASSERT_FALSE(at.isNull());
    ASSERT_TRUE(clickAt(at, true));
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    EXPECT_EQ(start->dateValue(), paris(2024, 5, 23, 10, 0));
    EXPECT_EQ(editor.startDate, paris(2024, 5, 23, 10, 0));

    // The custom repeat overlay keeps its place on the window when the window moves.
    c.recurrenceMenuSelectionChanged(7);
    auto *custom = dynamic_cast<KMDCustomRecurrenceRuleController *>(c.customRecurrenceController());
    ASSERT_NE(custom, nullptr);
    FrameTrackingWindow *overlay = custom->window();
    ASSERT_NE(overlay, nullptr);
    // Taken before the move. Afterwards the overlay has to keep the same offset, and its real
    // position has to agree with it.
    const QPointF offset = overlay->trackingOffset();
    pane->move(260, 180);
    // A window manager may move the window with a delay, so the overlay is checked once the pane
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return pane->geometry().topLeft() == QPoint(260, 180); }));
    EXPECT_EQ(overlay->trackingOffset(), offset);
    EXPECT_EQ(overlay->mapToGlobal(QPoint()), pane->mapToGlobal(QPoint()) + offset.toPoint());
    custom->frequencyPopup()->setCurrentIndex(2);
    emit custom->frequencyPopup()->activated(2);
    // The monthly view has another height than the weekly one. The picture is taken once the
    // overlay has reached the new height, so it doesn't show a state in between.
    ASSERT_TRUE(waitUntil([&] { return overlay->height() == custom->view()->intrinsicContentSize().height(); }));
    const QImage monthly = keptGrab(custom->view(), QStringLiteral("repeat-monthly.png"));
    EXPECT_EQ(monthly.size(), custom->view()->size() * custom->view()->devicePixelRatioF());
    custom->cancelClicked();

    // The rows, one of each kind.
    QWidget rows;
    auto *column = new QVBoxLayout(&rows);
    for (auto kind : {AlarmRowView::Kind::NoAlarms, AlarmRowView::Kind::Absolute, AlarmRowView::Kind::Relative,
                      AlarmRowView::Kind::AllDayRelative}) {
        // The layout belongs to `rows`, so adding a row makes it a child of that widget, which
        // deletes it at the end of the test.
        AlarmRowView *row = makeAlarmRowOfKind(kind);
        // Every kind gets all three values, whichever of them it shows, so one loop can fill the
        // four rows.
        row->setReferenceDate(paris(2024, 5, 21, 0, 0));
        row->setAbsoluteAlarmTrigger(paris(2024, 5, 21, 9, 0));
        row->setRelativeAlarmTrigger(5400);
        column->addWidget(row);
    }
    rows.setGeometry(100, 100, 260, 160);
    ASSERT_TRUE(activate(&rows));
    const QImage grabbed = keptGrab(&rows, QStringLiteral("alarm-rows.png"));
    EXPECT_EQ(grabbed.size(), rows.size() * rows.devicePixelRatioF());
    CustomRecurrenceEditor::setFactory({});
    AlarmRowView::setFactory({});
    // The calendar's factory isn't cleared by TearDown, so it is reset here, or later tests would
    // open real calendar windows.
    ExpandedDatePickerWindow::setFactory({});
}

} // namespace

} // namespace time_chooser_test
