// The item cells of the Today list: 500 task rows and 500 event rows measured and painted with the
// real cells (presentation, height with real fonts, icon strip, check box) into a QImage, against
// QStyledItemDelegate measuring and painting the same titles and date lines, in the same run.
//   focus_cells   median ratio of ours to the styled delegate; goal 2.5
#include "BenchFigures.h"
#include "BenchStoreHome.h"
#include "calendarviews/EventTitleTableCell.h"
#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "taskviews/TaskTableCell.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <benchmark/benchmark.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

// Tasks and events number kRows each, so each side handles 1000 rows a pass. The paint loop walks
// both lists with one index, so they must stay the same length.
constexpr int kRows = 500;
constexpr int kWidth = 360;

struct Fixture {
    QList<TaskRow::Ptr> tasks;
    QList<EventRow> events;
    QStandardItemModel model;
    Fixture()
    {
        // The clock is read once, so all rows share one base time. Due dates step by an hour: row
        // 499 falls 499 hours, nearly 21 days, after it.
        const double now = km::Date::now().seconds();
        for (int i = 0; i < kRows; ++i) {
            TaskRow::Ptr t = TaskRow::create();
            t->title = QStringLiteral("Task number %1 with a title of some length").arg(i);
            t->taskColor = km::Color::calibratedRGB(0.2, 0.4, 0.8);
            t->setDueDate(km::Date(now + i * 3600));
            t->setDueDateIncludesTime(true);
            // Different divisors mix the flags from row to row: row 15 has an alarm, a note and a
            // flag but is not overdue, while row 0 is overdue and has no alarm.
            t->hasAlarm = i % 2;
            t->hasNote = i % 3 == 0;
            t->flagged = i % 5 == 0;
            t->percentage = i % 100;
            t->isOverdue = i % 7 == 0;
            tasks << t;
            EventRow e;
            e.title = QStringLiteral("Event number %1 in the meeting room").arg(i);
            e.eventColor = km::Color::calibratedRGB(0.8, 0.3, 0.2);
            e.startDate = km::Date(now + i * 1800);
            e.endDate = km::Date(now + i * 1800 + 3600);
            // Three days is 259200 s and events start 1800 s apart, so rows 0 to 142 have ended by
            // the reference time, row 143 spans it and row 144 starts on it.
            e.referenceTime = now + 3 * 86400;
            e.hasAlarm = i % 2;
            e.hasRecurrence = i % 4 == 0;
            e.location = i % 3 ? QStringLiteral("Room %1").arg(i) : QString();
            events << e;
        }
        for (int i = 0; i < kRows; ++i) {
            // The newline puts the dates on a second line. The text is formatted here, outside the
            // timed part, whereas paintOurs builds its presentations inside it.
            auto *task = new QStandardItem(tasks[i]->title + QLatin1Char('\n') + tasks[i]->startDueDateString().string());
            auto *event = new QStandardItem(events[i].title + QLatin1Char('\n') + events[i].startTimeString() +
                                            QStringLiteral(" – ") + events[i].endTimeString());
            // Task i lands in model row 2i and event i in row 2i + 1, the order in which paintOurs
            // draws them. The model owns the items.
            model.appendRow(task);
            model.appendRow(event);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

double paintOurs(QImage &image)
{
    Fixture &f = fixture();
    QPainter painter(&image);
    FontCellTextMeasurer measurer;
    TaskCellStyle taskStyle;
    taskStyle.colorStyle = 1;
    EventCellStyle eventStyle;
    eventStyle.colorStyle = 1;
    CheckBoxPathManager paths;
    paths.size = TaskTableCell::kCheckBoxSide;
    const CheckBoxFrame frame = restingCheckBoxFrame(paths);
    double y = 0, total = 0;
    for (int i = 0; i < kRows; ++i) {
        // Rounding up to whole pixels keeps a fractional height from cutting the row: 33.2 becomes
        // 34.
        const int th = int(std::ceil(TaskTableCell::heightForTask(*f.tasks[i], kWidth, false, taskStyle, measurer)));
        // The rows together are taller than the image, so y wraps: after a 40 pixel row at 1990 in
        // a 2000 pixel image, the next is drawn at 30, over earlier rows.
        const QRect taskRect(0, int(y) % image.height(), kWidth, th);
        TaskTableCell::paint(&painter, taskRect, false, *f.tasks[i],
                             TaskTableCell::taskCellPresentation(*f.tasks[i], taskStyle), frame, f.tasks[i]->isCompleted());
        y += th;
        const int eh = int(std::ceil(EventTitleTableCell::heightForEvent(f.events[i], kWidth, eventStyle, measurer)));
        const QRect eventRect(0, int(y) % image.height(), kWidth, eh);
        EventTitleTableCell::paint(&painter, eventRect, f.events[i],
                                   EventTitleTableCell::eventCellPresentation(f.events[i], eventStyle));
        y += eh;
        total += th + eh;
    }
    return total;
}

double paintStyled(QImage &image, QStyledItemDelegate &delegate)
{
    Fixture &f = fixture();
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    // The width is what the size hint wraps text to; the height of 40 is replaced by each row's
    // hint before painting.
    option.rect = QRect(0, 0, kWidth, 40);
    option.state = QStyle::State_Enabled;
    option.features = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDisplay;
    double y = 0;
    for (int row = 0; row < f.model.rowCount(); ++row) {
        const QModelIndex index = f.model.index(row, 0);
        const int h = delegate.sizeHint(option, index).height();
        QStyleOptionViewItem o = option;
        o.rect = QRect(0, int(y) % image.height(), kWidth, h);
        delegate.paint(&painter, o, index);
        y += h;
    }
    return y;
}

void BM_FocusCells(benchmark::State &state)
{
    // Builds the rows before the loop, so that no sample includes it.
    fixture();
    QImage ours(kWidth, 2000, QImage::Format_ARGB32_Premultiplied), styled(kWidth, 2000, QImage::Format_ARGB32_Premultiplied);
    QStyledItemDelegate delegate;
    km::bench::Pairs pairs;
    for (auto _ : state) {
        styled.fill(Qt::white);
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(paintStyled(styled, delegate));
        const double styledTime = seconds(t0, Clock::now());
        // Clearing the image stays outside the clock, as it does for the styled side.
        ours.fill(Qt::white);
        t0 = Clock::now();
        benchmark::DoNotOptimize(paintOurs(ours));
        const double oursTime = seconds(t0, Clock::now());
        pairs.add(oursTime, styledTime);
        // Only our time becomes the benchmark's own; the styled time counts through the pairs
        // alone.
        state.SetIterationTime(oursTime);
    }
    state.counters["rows"] = 2.0 * kRows;
    pairs.report(state, "focus_cells", 2.5);
}
BENCHMARK(BM_FocusCells)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void prepareSettings()
{
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object is constructed, so it is set first. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return km::bench::runInTemporaryHome<QApplication>(argc, argv, prepareSettings);
}
