/*
 * Turns quick-entry text into a rich-text preview of the task or event it would create. The text
 * is parsed into fields, gaps are filled from settings and default calendars, and each resulting
 * value is appended to a QTextDocument that can be returned as HTML. For events, a changed start
 * or end begins a background conflict search; its result is kept in state shared with the
 * generator, and the reparse handler is called so that the next rendering can show it. The last
 * parse is also remembered, so shownParse can find it across all live generators, which are
 * tracked on the main thread.
 */
#include "quickentry/NLParserAttributedStringGenerator.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/INLParsers.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMQuickEntryFields.h"
#include "model/WPCopying.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IEventKitBridge.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <mutex>

using km::Date;
using km::ostore::ManagedObject;
namespace qe = km::model::quickentry;

namespace km::quickentry {

namespace {

// Durations and the horizon are in seconds: a default duration of up to 23 hours is accepted, a
// longer one is replaced by one hour, and conflicts are searched for events that ended at most a
// day ago.
constexpr qint64 kMaxDefaultDuration = 82800;
constexpr double kFallbackDuration = 3600;
constexpr double kConflictSearchHorizon = 86400;
constexpr qint64 kBusyStatusFree = 1;
constexpr int kTitleLineSize = 17;
constexpr int kFieldSize = 14;

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

QString formatted(unsigned type, Date date)
{
    return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(date);
}

// Gives an empty map when no parsers are registered or no parser is available, so the preview is
// still built, from the raw text and the defaults. The preferred date has to be set before
// parseText, which reads it during the parse.
QVariantMap parse(bool task, std::optional<Date> preferred, const QString &text)
{
    km::model::INLParsers *parsers = km::model::INLParsers::registered();
    if (!parsers)
        return {};
    std::unique_ptr<km::model::NLParser> parser =
        task ? parsers->currentLanguageTaskParser() : parsers->currentLanguageEventParser();
    if (!parser)
        return {};
    if (preferred)
        parser->setPreferredDate(*preferred);
    return parser->parseText(text);
}

QFont boldSystemFont(int size)
{
    QFont f = QGuiApplication::font();
    f.setPointSize(size);
    f.setBold(true);
    return f;
}

QString pngDataURL(const QImage &image)
{
    // The image is encoded into its own URL, so the HTML made from the document carries it without
    // a separate resource.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

void insertImage(QTextCursor &cursor, const QString &url, int width, int height, bool lowered)
{
    QTextImageFormat image;
    image.setName(url);
    image.setWidth(width);
    image.setHeight(height);
    // The swatch sits a little below the baseline, as its line's text does.
    image.setVerticalAlignment(lowered ? QTextCharFormat::AlignMiddle : QTextCharFormat::AlignBaseline);
    cursor.insertImage(image);
}

QTextCharFormat charFormat(const QFont &font, const QColor &color)
{
    QTextCharFormat f;
    f.setFont(font);
    // An invalid colour leaves the foreground unset, and the viewer's default text colour applies;
    // the event title relies on this.
    if (color.isValid())
        f.setForeground(color);
    return f;
}

bool isInternalCalendar(const ManagedObject *calendar)
{
    return calendar && calendar->isKindOfEntity(u"KMInternalCalendar");
}

} // namespace

// What the background search hands back: alive only as long as the generator.
struct NLParserAttributedStringGenerator::Shared {
    // Written on the main thread when a search finishes, and emptied when the event's dates
    // change.
    QVariantList conflicts;
    // While this is empty, finished searches are dropped without storing their conflicts.
    std::function<void(const QString &)> reparse;
};

namespace {
// The generators alive, on the main thread.
std::vector<NLParserAttributedStringGenerator *> &liveGenerators()
{
    // Holds plain pointers without ownership: the constructor adds each generator and the
    // destructor takes it out.
    static std::vector<NLParserAttributedStringGenerator *> live;
    return live;
}
} // namespace

// The title and value colours are read from the palette once, here, while textColor() reads the
// palette at each call. The value font takes the application's family and gets its size in the
// body.
NLParserAttributedStringGenerator::NLParserAttributedStringGenerator()
    : titleFont(boldSystemFont(kFieldSize)), valueFont(QGuiApplication::font()), titleColor(textColor()),
      valueColor(QGuiApplication::palette().color(QPalette::PlaceholderText)), m_shared(std::make_shared<Shared>())
{
    valueFont.setPointSize(kFieldSize);
    liveGenerators().push_back(this);
}

// Leaving the list here keeps shownParse from following a pointer to a destroyed generator.
NLParserAttributedStringGenerator::~NLParserAttributedStringGenerator() { std::erase(liveGenerators(), this); }

// Looks for a generator whose last parse had the same kind, text and preferred date. Task parses
// are recorded without a preferred date, so a task lookup matches only when none is passed. The
// result points into that generator and becomes stale once it parses again or is destroyed, so use
// it at once or copy it. Null means no match.
const NLParserAttributedStringGenerator::LastParse *
NLParserAttributedStringGenerator::shownParse(bool task, const QString &text, const std::optional<Date> &preferredDate)
{
    for (const NLParserAttributedStringGenerator *g : liveGenerators()) {
        const std::optional<LastParse> &last = g->m_lastParse;
        if (last && last->task == task && last->text == text && last->preferredDate == preferredDate)
            return &*last;
    }
    return nullptr;
}

QColor NLParserAttributedStringGenerator::textColor() { return QGuiApplication::palette().color(QPalette::WindowText); }

QVariantList NLParserAttributedStringGenerator::conflictingEvents() const { return m_shared->conflicts; }

void NLParserAttributedStringGenerator::setConflictingEvents(const QVariantList &events) { m_shared->conflicts = events; }

void NLParserAttributedStringGenerator::setReparseHandler(std::function<void(const QString &)> handler)
{
    m_shared->reparse = std::move(handler);
}

// Decides from the start of the text whether it describes a task, and returns the text without
// that marker. One leading character is removed at most: "- buy milk" becomes " buy milk", with
// its space kept. Text without a marker comes back unchanged, and isTask may be null.
QString NLParserAttributedStringGenerator::processNLPIsTask(const QString &text, bool *isTask)
{
    bool task = false;
    QString result = text;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char(' '))) {
        task = true;
        result = text.mid(1);
    } else {
        for (const QString &prefix : {QStringLiteral("reminder "), QStringLiteral("todo "), QStringLiteral("task "),
                                      QStringLiteral("remind me to ")}) {
            if (text.startsWith(prefix, Qt::CaseInsensitive)) {
                task = true;
                result = text.mid(prefix.size());
                break;
            }
        }
    }
    if (isTask)
        *isTask = task;
    return result;
}

// Appends one labelled line to the preview. An empty value adds nothing, not even the label, so
// callers can pass optional fields without checking them.
void NLParserAttributedStringGenerator::addTitleValue(const QString &title, const QString &value, QTextCursor &cursor) const
{
    if (value.isEmpty())
        return;
    // Read before anything is inserted: the label gets a leading line break unless it is the first
    // content of the document.
    const bool empty = cursor.document()->isEmpty();
    if (!title.isEmpty()) {
        cursor.insertText(QStringLiteral("%1%2: ").arg(empty ? QString() : QStringLiteral("\n"), title),
                          charFormat(titleFont, titleColor));
        if (valuesOnNewLine)
            cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    } else {
        cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    }
    cursor.insertText(valuesOnNewLine ? value : QStringLiteral(" %1").arg(value), charFormat(valueFont, valueColor));
}

QString NLParserAttributedStringGenerator::uncheckedBoxImageURL()
{
    // Drawn on the first call and reused afterwards. The fixed grey does not depend on the
    // palette, so the cached picture needs no refresh when the palette changes.
    static const QString url = [] {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(128, 128, 128), 2.5));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.end();
        return pngDataURL(image);
    }();
    return url;
}

QString NLParserAttributedStringGenerator::calendarSwatchImageURL(const QColor &color)
{
    // Drawn at twice the size, for high-density screens.
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 36, 36), 12, 12);
    p.fillPath(path, color);
    // Painting is finished before the image is read for encoding.
    p.end();
    return pngDataURL(image);
}

// Adds a colour swatch and the calendar's title on a new line. The calendar must not be null, as
// its title is read without a check; an object of another class, or a calendar without a colour,
// gets a grey swatch.
void NLParserAttributedStringGenerator::addCalendar(ManagedObject *calendar, QTextCursor &cursor) const
{
    auto *cal = dynamic_cast<KMCalCalendar *>(calendar);
    const QColor color = cal && cal->color() ? cal->color()->toQColor() : QColor(Qt::gray);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    insertImage(cursor, calendarSwatchImageURL(color), 18, 18, true);
    cursor.insertText(QStringLiteral(" %1").arg(calendar->value(u"title").toString()), charFormat(titleFont, textColor()));
}

void NLParserAttributedStringGenerator::addRepeat(const QVariantMap &fields, QTextCursor &cursor) const
{
    const QVariant frequency = fields.value(QStringLiteral("repeatFrequency"));
    if (!frequency.isValid() || frequency.isNull())
        return;
    // Clamped before the conversion to unsigned, where -1 would turn into a huge interval. A
    // missing interval, 0 and negative values all become 1.
    const quint64 interval = quint64(std::max<qlonglong>(1, fields.value(QStringLiteral("repeatInterval"), 1).toLongLong()));
    // A rule in memory only: describing it must not touch the store.
    KMCalInMemoryRecurrenceRule rule;
    auto &logic = rule.businessLogic();
    switch (frequency.toLongLong()) {
    case 0: logic.setDailyRecurrenceWithIntervalEnd(interval, std::nullopt); break;
    case 1: logic.setWeeklyRecurrenceWithIntervalEnd(interval, std::nullopt); break;
    case 2: logic.setMonthlyRecurrenceWithIntervalEnd(interval, std::nullopt); break;
    case 3: logic.setYearlyRecurrenceWithIntervalEnd(interval, std::nullopt); break;
    // The two negative codes select a weekly rule on a fixed list of days, and ignore the parsed
    // interval: it is 1 whatever the text said.
    case -57: logic.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{2, 3, 4, 5, 6}, std::nullopt); break;
    case -27: logic.setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, QList<int>{1, 7}, std::nullopt); break;
    default: break;
    }
    addTitleValue(KMLocalizedString(QStringLiteral("Repeat")), rule.humanReadableDescription(), cursor);
}

// Computes the default start in the named calendar's time zone. A null or differently typed
// calendar falls back to the default zone, which also covers a typed calendar name that was not
// found.
Date NLParserAttributedStringGenerator::defaultEventStart(ManagedObject *namedCalendar, Date base)
{
    auto *cal = dynamic_cast<KMCalCalendar *>(namedCalendar);
    return Date(::defaultStartTimeForTime(cal ? cal->effectiveTimeZone() : cachedDefaultTimeZone(), base.seconds()));
}

// Builds the task preview in dependent steps: parse, choose between reminder and own task, settle
// the start, then the due date, whose meal rule looks at the start, then the project. The lines
// are written after all of these are known, because the date format depends on the due date.
std::unique_ptr<QTextDocument> NLParserAttributedStringGenerator::documentForTaskNLPString(const QString &text)
{
    const QVariantMap fields = parse(true, std::nullopt, text);
    m_lastParse = LastParse{true, text, std::nullopt, fields};
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const Date now = Date::now();

    insertImage(cursor, uncheckedBoxImageURL(), 16, 16, false);
    cursor.insertText(QStringLiteral(" %1").arg(qe::titleFrom(fields, text)), charFormat(boldSystemFont(kTitleLineSize), textColor()));

    const km::store::IEventKitBridge *bridge = km::store::IEventKitBridge::registered();
    // Needs a registered bridge, reminders enabled and new tasks set to be reminders. It then
    // changes more than the calendar: the start date, context and tags are left out, and the
    // default project comes from the bridge.
    const bool reminders = bridge && bridge->enabledReminders() && KMCalTask::newTasksAreReminders();
    ManagedObject *calendar = reminders ? static_cast<ManagedObject *>(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store))
                                        : KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store);
    QString project = fields.value(QStringLiteral("project")).toString();
    const QString context = fields.value(QStringLiteral("context")).toString();
    const QString tags = fields.value(QStringLiteral("tags")).toString();
    const std::optional<int> meal = qe::mealHour(fields);

    std::optional<Date> start;
    if (!reminders) {
        start = KMCalCalendarItem::dateFrom(fields.value(QStringLiteral("startDate")));
        // A meal supplies an hour just for a start without a typed time, so an explicit time wins.
        // A missing flag reads as false here.
        if (start && meal && !fields.value(QStringLiteral("startDateHasTime")).toBool())
            start = qe::atHour(*start, *meal);
        if (!start) {
            const qint64 code = settings()->integerForKey(QStringLiteral("KMTaskDefaultStartDate2"));
            // A result at or beyond kDistantFuture means the setting gave no usable date. Code 0
            // then leaves the task without a start, and any other code starts it now.
            const double t = KMCalTask::DefaultTimeHandlerBaseTime(code, now.seconds());
            if (t < Date::kDistantFuture)
                start = Date(t);
            else if (code != 0)
                start = now;
        }
    }
    std::optional<Date> due = KMCalCalendarItem::dateFrom(fields.value(QStringLiteral("dueDate")));
    // A meal word without a due date makes the task due today, before the default due setting is
    // considered.
    if (!due && meal)
        due = now;
    bool dueHasTime = false;
    if (due) {
        dueHasTime = fields.value(QStringLiteral("dueDateHasTime")).toBool();
        // Applies only if no start was settled above. For a reminder with a meal hour of 12 and no
        // dates, due becomes now, is moved to hour 12, and counts as having a time, which selects
        // the format with type 5 below.
        if (meal && !start && !dueHasTime) {
            due = qe::atHour(*due, *meal);
            dueHasTime = true;
        }
    } else {
        // A default due date leaves dueHasTime false, so it is formatted as a date without a typed
        // time.
        const double t = KMCalTask::DefaultTimeHandlerBaseTime(settings()->integerForKey(QStringLiteral("KMTaskDefaultDates")),
                                                              now.seconds());
        if (t < Date::kDistantFuture)
            due = Date(t);
    }
    // A project named in the text wins; the fallback is the bridge's default project for
    // reminders, or the item stored in the settings for other tasks.
    if (project.isEmpty()) {
        ManagedObject *fallback = reminders && bridge ? const_cast<km::store::IEventKitBridge *>(bridge)->defaultEKProjectUsingStore(store)
                                                      : nullptr;
        if (reminders) {
            if (fallback)
                project = fallback->value(u"title").toString();
        } else if (const QUrl url = settings()->URLForKey(QStringLiteral("KMDefaultProjectTasks")); url.isValid()) {
            if (auto *item = dynamic_cast<KMCalCalendarItem *>(KMCalCalendarStoreLookups::objectWithURI(store, url)))
                project = item->titleAndIconString();
        }
    }

    // One type serves both lines: the start is formatted according to whether the due date has a
    // time.
    const unsigned type = valuesOnNewLine ? 3 : (dueHasTime ? 5 : 4);
    if (start)
        addTitleValue(KMLocalizedString(QStringLiteral("Starts")), formatted(type, *start), cursor);
    if (due)
        addTitleValue(KMLocalizedString(QStringLiteral("Due")), formatted(type, *due), cursor);
    addRepeat(fields, cursor);
    addTitleValue(KMLocalizedString(QStringLiteral("Location")), fields.value(QStringLiteral("location")).toString(), cursor);
    // A project that matches nothing in the store gets no line, and contexts are handled alike;
    // tags are shown as typed, without a lookup.
    if (!project.isEmpty() && qe::firstWithTitle(store, QStringLiteral("KMProject"), project))
        addTitleValue(KMLocalizedString(QStringLiteral("Project")), project, cursor);
    if (!reminders) {
        if (!context.isEmpty() && qe::firstWithTitle(store, QStringLiteral("KMContext"), context))
            addTitleValue(KMLocalizedString(QStringLiteral("Context")), context, cursor);
        addTitleValue(KMLocalizedString(QStringLiteral("Tag")), tags, cursor);
    }
    if (calendar && !isInternalCalendar(calendar))
        addTitleValue(KMLocalizedString(QStringLiteral("Sync Account")), calendar->value(u"title").toString(), cursor);
    return document;
}

// Builds the event preview and drives the conflict search. The order matters: the calendar gives
// the zone for a default start, the start gives a default end, and both dates are compared with
// the previous rendering before they replace it.
std::unique_ptr<QTextDocument> NLParserAttributedStringGenerator::documentForEventNLPString(const QString &text)
{
    const QVariantMap fields = parse(false, m_preferredDate, text);
    m_lastParse = LastParse{false, text, m_preferredDate, fields};
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const Date base = m_preferredDate.value_or(Date::now());

    cursor.insertText(qe::titleFrom(fields, text), charFormat(boldSystemFont(kTitleLineSize), QColor()));
    addTitleValue(KMLocalizedString(QStringLiteral("Location")), fields.value(QStringLiteral("location")).toString(), cursor);

    // The calendar first: the default start is taken in its zone, as the builder does.
    const QString calendarName = fields.value(QStringLiteral("calendar")).toString();
    ManagedObject *named = qe::firstWithTitle(store, QStringLiteral("KMCalCalendar"), calendarName);
    // The default calendar is used just when no name was typed. An unknown name leaves this null,
    // and the preview then has no calendar line.
    ManagedObject *calendar = calendarName.isEmpty() ? KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store) : named;

    const QVariant hasTime = fields.value(QStringLiteral("startDateHasTime"));
    // A missing flag counts as timed; only an explicit false marks the start as a bare day.
    bool noTime = hasTime.isValid() && !hasTime.toBool();
    const std::optional<int> meal = qe::mealHour(fields);
    std::optional<Date> start = KMCalCalendarItem::dateFrom(fields.value(QStringLiteral("startDate")));
    if (!start && meal)
        start = base;
    if (!start)
        start = defaultEventStart(named, base);
    // The meal turns a bare day into a timed start: with a meal hour of 12, the start moves to
    // hour 12, and clearing noTime switches the format from 4 to 5, or from 3 to 6 with values on
    // new lines.
    if (noTime && meal) {
        start = qe::atHour(*start, *meal);
        noTime = false;
    }
    const unsigned type = valuesOnNewLine ? (noTime ? 3 : 6) : (noTime ? 4 : 5);
    addTitleValue(KMLocalizedString(QStringLiteral("Starts")), formatted(type, *start), cursor);
    std::optional<Date> end = KMCalCalendarItem::dateFrom(fields.value(QStringLiteral("endDate")));
    if (!end) {
        const qint64 duration = settings()->integerForKey(QStringLiteral("KMDefaultNewEventDuration"));
        // For example, a setting of 5400 ends the event 90 minutes after its start, while 90000 is
        // over the limit and gives one hour.
        end = Date(start->seconds() + (duration <= kMaxDefaultDuration ? double(duration) : kFallbackDuration));
    }
    addTitleValue(KMLocalizedString(QStringLiteral("Ends")), formatted(type, *end), cursor);
    addRepeat(fields, cursor);
    if (calendar)
        addCalendar(calendar, cursor);
    addTitleValue(KMLocalizedString(QStringLiteral("Tag")), fields.value(QStringLiteral("tags")).toString(), cursor);

    // This ends the cycle of search and reparse. New dates clear the conflicts and start a search;
    // when its handler renders the same dates again, this is true, and the stored conflicts are
    // shown without another search.
    const bool sameDates = m_lastStart && m_lastEnd && *m_lastStart == *start && *m_lastEnd == *end;
    if (sameDates) {
        if (!m_shared->conflicts.isEmpty()) {
            QFont header = boldSystemFont(kFieldSize);
            cursor.insertText(QStringLiteral("%1%2: ").arg(document->isEmpty() ? QString() : QStringLiteral("\n"),
                                                            KMLocalizedString(QStringLiteral("Conflicting Events"))),
                              charFormat(header, QColor(Qt::red)));
            const km::TimeZone zone = cachedDefaultTimeZone();
            for (const QVariant &v : std::as_const(m_shared->conflicts)) {
                const QVariantMap event = v.toMap();
                const Date s = KMCalCalendarItem::dateFrom(event.value(QStringLiteral("startDateInternal"))).value_or(Date());
                const Date e = KMCalCalendarItem::dateFrom(event.value(QStringLiteral("endDateInternal"))).value_or(Date());
                // The conflict's start is compared with the day of the new event, and its end with
                // its own start, so a day is spelled out by format 6 only where it changes.
                const QString from = formatted(::isSameDayInTimeZone(zone, s.seconds(), start->seconds()) ? 7 : 6, s);
                const QString to = formatted(::isSameDayInTimeZone(zone, e.seconds(), s.seconds()) ? 7 : 6, e);
                addTitleValue(event.value(QStringLiteral("title")).toString(), QStringLiteral("%1 - %2").arg(from, to), cursor);
            }
        }
    } else {
        // Conflicts found for the previous dates no longer apply, even when checking is switched
        // off and no search follows.
        m_shared->conflicts.clear();
        if (settings()->boolForKey(QStringLiteral("KMConflictCheckingEnabled"))) {
            // One second is trimmed at both ends, so an event from 10:00 to 11:00 searches
            // 10:00:01 to 10:59:59 and leaves out its own boundary instants, where neighbouring
            // events may end or begin.
            const Date from(start->seconds() + 1);
            const Date to(end->seconds() - 1);
            // An event that ended more than a day ago is not searched; one in the future gives a
            // negative difference and passes.
            if (Date::now().seconds() - to.seconds() <= kConflictSearchHorizon)
                startConflictSearch(text, from, to);
        }
    }
    // Stored after the comparison above, which needs the dates of the previous rendering.
    m_lastStart = start;
    m_lastEnd = end;
    return document;
}

// Searches the store in a background block and delivers the result on the main queue. The block
// captures its arguments by value and the shared state weakly, never the generator itself, so the
// generator may be destroyed while a search is running.
void NLParserAttributedStringGenerator::startConflictSearch(const QString &text, Date start, Date end)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    std::weak_ptr<Shared> weak = m_shared;
    store->performBlock([weak, text, start, end](KMCalCalendarStore *background) {
        KMFetchRequest request = KMCalCalendarStoreFetchRequests::eventFetchRequestWithStartDateEndDate(start, end);
        request.tempStore = KMCalTemporaryCalendarStore::TemporaryStore();
        QVariantList kept;
        for (const auto &object : KMCalCalendarStoreFetching::eventsAndOccurrencesForFetchRequest(background, &request)) {
            auto *event = dynamic_cast<KMCalEvent *>(object.get());
            // All-day events and those marked free do not count as conflicts, nor do events
            // without a calendar or in a calendar that does not allow conflict checking.
            if (!event || event->isAllDay() || event->busyStatus() == kBusyStatusFree)
                continue;
            const ManagedObject *calendar = event->calendar();
            if (!calendar || !calendar->value(u"allowConflictChecking").toBool())
                continue;
            // Plain dictionaries are collected, so no managed object of the background store
            // travels to the main queue.
            kept.append(dictionaryRepresentationWithRelatedProperties(event, false));
        }
        km::MainQueue::async([weak, text, kept] {
            // Dropped when the generator is gone or nobody would show it.
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared || !shared->reparse)
                return;
            // Stored before the handler runs, since the rendering it triggers reads them. The
            // local shared pointer keeps this state alive during the call, even if the handler
            // destroys the generator.
            shared->conflicts = kept;
            shared->reparse(text);
        });
    });
}

QString NLParserAttributedStringGenerator::attributedStringForTaskNLPString(const QString &text)
{
    // The temporary document lives until toHtml has returned, so the string does not depend on it.
    return documentForTaskNLPString(text)->toHtml();
}

QString NLParserAttributedStringGenerator::attributedStringForEventNLPString(const QString &text)
{
    return documentForEventNLPString(text)->toHtml();
}

} // namespace km::quickentry
