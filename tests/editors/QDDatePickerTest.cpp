// The date picker field: the no-date rules, seconds dropping, the "None" size, keys while empty,
// the expanded window's rectangle and the value binding, with a model bound both ways.
#include "editors/PropertyBinding.h"
#include "editors/QDDatePicker.h"

#include "platform/base/Date.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace qd_date_picker_test {

namespace {

// A minimal bindable object: a readable and writable date with a change signal, and a count of the
// writes that changed it.
class DateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
public:
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &d)
    {
        // Setting an equal value neither counts nor signals, so two objects bound to each other
        // come to rest.
        if (d == m_date && d.isValid() == m_date.isValid())
            return;
        m_date = d;
        ++writes;
        emit dateChanged();
    }
    int writes = 0;
signals:
    void dateChanged();

private:
    QDateTime m_date;
};

// Stands in for the expanded window and records how it was made and used, so its rectangle can be
// checked without a real window.
struct FakeWindow : ExpandedDatePickerWindow {
    QRect rect;
    unsigned elements = 0;
    bool noDate = false;
    QDDatePicker *parent = nullptr;
    int shown = 0, closed = 0;
    void setParentDatePicker(QDDatePicker *p) override { parent = p; }
    void makeKeyAndOrderFront() override { ++shown; }
    void orderOut() override { ++closed; }
};

// Takes Paris wall-clock time and returns the same moment in UTC: 14:20:30 on 14 May 2024 becomes
// 12:20:30, as summer time is two hours ahead.
QDateTime paris(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Paris")).toUTC();
}

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompter = km::test::ScriptedPrompter::install();
        ExpandedDatePickerWindow::setFactory([this](const QRect &r, unsigned e, bool n) {
            auto w = std::make_unique<FakeWindow>();
            w->rect = r;
            w->elements = e;
            w->noDate = n;
            // The pointer is taken before ownership passes to the caller, so it is valid just as
            // long as the receiver keeps that window.
            last = w.get();
            return w;
        });
    }
    void TearDown() override
    {
        // The factory captures the fixture, so it has to go before the fixture does.
        ExpandedDatePickerWindow::setFactory({});
        km::test::ScriptedPrompter::uninstall();
    }
    // Makes local time Paris on any machine, which the formats and the "today" of the tests depend
    // on.
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    // The present is 14:20:30 in Paris, so results that depend on the current time can be compared
    // exactly.
    km::test::TestClock clock{km::Date::fromQDateTime(paris(2024, 5, 14, 14, 20, 30)).seconds()};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    FakeWindow *last = nullptr;
};

TEST_F(DatePickerTest, NoDateValues)
{
    QDDatePicker picker;
    picker.setEnableNoDateTime(true);
    int notes = 0;
    QObject::connect(&picker, &QDDatePicker::isNoDateChanged, [&] { ++notes; });
    // The start of 2001 in UTC counts as no date in a picker that allows an empty value, just like
    // an invalid QDateTime.
    const QDateTime reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QDateTime &none : {QDateTime(), reference}) {
        // A real date is set before each empty one, so both kinds cause a change of their own.
        picker.setDateValue(paris(2024, 5, 1, 10, 0));
        EXPECT_FALSE(picker.isNoDate());
        picker.setDateValue(none);
        EXPECT_TRUE(picker.isNoDate());
        EXPECT_FALSE(picker.dateValue().isValid());
        // The distant future inside.
        EXPECT_EQ(km::Date::fromQDateTime(picker.dateTime()).seconds(), km::Date::kDistantFuture);
    }
    // The picker starts with a date, so the first real date changes nothing; then come empty, date
    // and empty again, which makes three.
    EXPECT_EQ(notes, 3);

    // Without setEnableNoDateTime() the empty state is refused, and the start of 2001 is an
    // ordinary date.
    QDDatePicker plain;
    plain.setIsNoDate(true);
    EXPECT_FALSE(plain.isNoDate());
    plain.setDateValue(reference);
    EXPECT_FALSE(plain.isNoDate());
    EXPECT_EQ(plain.dateValue(), reference);
}

TEST_F(DatePickerTest, SecondsDroppedOnlyWithHourAndMinute)
{
    QDDatePicker time;
    // With hour and minute but no seconds on display, hidden seconds are cut: 10:15:42 becomes
    // 10:15:00. The format below has no time at all, and there the 42 seconds stay.
    time.setDisplayFormat(QStringLiteral("h:mm AP"));
    time.setDateValue(paris(2024, 5, 1, 10, 15, 42));
    EXPECT_EQ(time.dateValue(), paris(2024, 5, 1, 10, 15, 0));

    QDDatePicker withSeconds;
    withSeconds.setDisplayFormat(QStringLiteral("M/d/yyyy"));
    withSeconds.setDateValue(paris(2024, 5, 1, 10, 15, 42));
    EXPECT_EQ(withSeconds.dateValue(), paris(2024, 5, 1, 10, 15, 42));
}

TEST_F(DatePickerTest, NoneSizeAndColour)
{
    QDDatePicker picker;
    picker.setEnableNoDateTime(true);
    picker.setDateValue({});
    const QSize text = QFontMetrics(picker.noDateStringFont()).size(Qt::TextSingleLine, QStringLiteral("None"));
    // An empty field is as large as the word "None" in its own font, plus 10 in width and 3 in
    // height.
    EXPECT_EQ(picker.sizeHint(), text + QSize(10, 3));
    EXPECT_EQ(picker.noDateStringColor(), picker.palette().color(QPalette::Disabled, QPalette::Text));
    picker.setDateValue(paris(2024, 5, 1, 10, 0));
    EXPECT_NE(picker.sizeHint(), text + QSize(10, 3));
}

TEST_F(DatePickerTest, KeysWhileEmpty)
{
    QWidget window;
    auto *picker = new QDDatePicker(&window);
    // A second field gives Tab somewhere to go.
    auto *next = new QDDatePicker(&window);
    picker->setDisplayFormat(QStringLiteral("h:mm AP"));
    picker->setEnableNoDateTime(true);
    DateModel model;
    // The model has no date yet, so binding empties the picker without a write to the model.
    picker->bindValue(&model, "date");
    EXPECT_TRUE(picker->isNoDate());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());

    // A letter does not start a date, and the model hears nothing.
    QTest::keyClick(picker, Qt::Key_X);
    EXPECT_TRUE(picker->isNoDate());
    EXPECT_EQ(model.writes, 0);

    QTest::keyClick(picker, Qt::Key_9);
    EXPECT_FALSE(picker->isNoDate());
    ASSERT_TRUE(model.date().isValid());
    // Started at 15:00 today, then the digit edited the hour.
    const QDateTime local = model.date().toTimeZone(QTimeZone("Europe/Paris"));
    EXPECT_EQ(local.date(), QDate(2024, 5, 14));
    EXPECT_EQ(local.time().minute(), 0);
    // Filling in the date and editing the hour may each write, so the exact count is left open.
    EXPECT_GE(model.writes, 1);

    picker->setDateValue({});
    picker->setFocus();
    // Tab leaves the empty field without filling it.
    QTest::keyClick(picker, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(DatePickerTest, ClickOnEmptyFieldFillsPushesAndOpens)
{
    QWidget window;
    auto *picker = new QDDatePicker(&window);
    picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    picker->setEnableNoDateTime(true);
    picker->move(40, 50);
    picker->resize(120, 24);
    DateModel model;
    picker->bindValue(&model, "date");
    window.show();
    QTest::mouseClick(picker->textField(), Qt::LeftButton, {}, QPoint(5, 5));
    // The clock of the fixture makes this an exact comparison: the field took the present moment
    // and passed it on to the model.
    EXPECT_EQ(model.date(), km::Date::now().toQDateTime());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->shown, 1);
    EXPECT_EQ(last->parent, picker);
    // The flag says that an empty value is allowed, not that the field is empty; the click has
    // just filled it.
    EXPECT_TRUE(last->noDate);
    const QPoint origin = picker->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(last->rect.size(), QSize(190, 190));
    EXPECT_EQ(last->rect.left(), origin.x() - 3);
    // QRect::bottom() is one less than top plus height, hence the + 1. With a field 24 high the
    // lower edge lies 183 below its origin, so the window, 190 high, starts 7 above it.
    EXPECT_EQ(last->rect.bottom() + 1, origin.y() + 24 + 159);

    QTest::mouseDClick(picker->textField(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_GE(last->closed, 1);

    picker->setEnabled(false);
    // The factory replaces this pointer whenever it makes a window, so an unchanged one shows that
    // the disabled field opened none.
    FakeWindow *before = last;
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(last, before);

    QDDatePicker time(&window);
    time.setDisplayFormat(QStringLiteral("h:mm AP"));
    time.setDateValue(paris(2024, 5, 1, 10, 0));
    time.resize(80, 24);
    time.show();
    QTest::mouseClick(&time, Qt::LeftButton, {}, QPoint(5, 5));
    // A format with time alone gets a smaller window than one with a date.
    EXPECT_EQ(last->rect.size(), QSize(115, 30));
}

TEST_F(DatePickerTest, BindingFollowsModelAndRefusalsShowASheet)
{
    DateModel model;
    QDDatePicker picker;
    picker.setEnableNoDateTime(true);
    model.setDate(paris(2024, 5, 1, 10, 0));
    km::BindingOptions options;
    // Refuses years before 2000 by returning a message; nullopt accepts. An invalid date is let
    // through, so the field can still be emptied.
    options.validate = [](const QVariant &v) -> std::optional<QString> {
        if (v.toDateTime().isValid() && v.toDateTime().date().year() < 2000)
            return QStringLiteral("Too early");
        return std::nullopt;
    };
    picker.bindValue(&model, "date", options);
    EXPECT_FALSE(picker.isNoDate());
    model.setDate({});
    EXPECT_TRUE(picker.isNoDate());
    model.setDate(paris(2024, 6, 1, 9, 0));
    EXPECT_FALSE(picker.isNoDate());
    EXPECT_EQ(picker.dateValue(), paris(2024, 6, 1, 9, 0));

    // The answer is lined up before the refused value, so the sheet finds it waiting.
    prompter->answer(0);
    picker.updateControlValue(paris(1999, 1, 1, 9, 0));
    // Lets pending events run before the question is looked for.
    QTest::qWait(0);
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Too early"));
    // The refused value did not reach the model, which keeps its June date.
    EXPECT_EQ(model.date(), paris(2024, 6, 1, 9, 0));
    picker.updateControlValue(paris(2024, 7, 1, 9, 0));
    EXPECT_EQ(model.date(), paris(2024, 7, 1, 9, 0));

    picker.unbindValue();
    model.setDate({});
    // The July date stays, as the model's change no longer reaches the picker.
    EXPECT_FALSE(picker.isNoDate());
}

TEST_F(DatePickerTest, TwoWayBindingGuardsEchoes)
{
    DateModel a, b;
    b.setDate(paris(2024, 5, 1, 10, 0));
    // On binding, the first object takes the value of the second: a starts empty and ends up with
    // b's date.
    ASSERT_TRUE(km::bindTwoWay(&a, "date", &b, "date"));
    EXPECT_EQ(a.date(), b.date());
    // Taken after binding, because the first alignment has already written to a.
    const int writes = a.writes + b.writes;
    a.setDate(paris(2024, 5, 2, 10, 0));
    EXPECT_EQ(b.date(), paris(2024, 5, 2, 10, 0));
    // One change is one write in a and one in b.
    EXPECT_EQ(a.writes + b.writes, writes + 2);
    // Unbinding one end is enough to stop changes coming from the other.
    km::unbindAll(&b);
    a.setDate(paris(2024, 5, 3, 10, 0));
    EXPECT_EQ(b.date(), paris(2024, 5, 2, 10, 0));
    // A property name that does not exist makes the binding fail with false.
    EXPECT_FALSE(km::bindTwoWay(&a, "date", &b, "missing"));
}

} // namespace

} // namespace qd_date_picker_test

#include "QDDatePickerTest.moc"
