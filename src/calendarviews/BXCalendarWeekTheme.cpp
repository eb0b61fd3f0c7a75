/*
 * Reads the look and layout of the week view from the shared settings, keeps them in step and
 * works out which days a page shows. A settings notice is passed to the main queue, where the
 * theme either skips its own write or compares the watched settings with its fields; differences
 * are stored, emitted as propertyChanged and sent to the handlers as one set. The page methods
 * rest on the represented date: one turns a page index into a date range, and indexOfDate() goes
 * the other way. Moving the represented date can therefore renumber the pages.
 */
#include "calendarviews/BXCalendarWeekTheme.h"

#include "foundation/NSFontKMFonts.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace {

// These keys are read both at creation and in the settings follow-up. The other keys are spelled
// out as literals in both places, and the two spellings must stay equal or a setting is followed
// under another key than it was loaded from.
const QString kFirstDayKey = QStringLiteral("KMFirstDayOfDaysView");
const QString kDaysKey = QStringLiteral("KMDNumberOfDaysToShowInWeekView");
const QString kStartWorkHoursKey = QStringLiteral("KMWorkHoursStartTimeDictionary");
const QString kEndWorkHoursKey = QStringLiteral("KMWorkHoursEndTimeDictionary");
const QString kWeekendColorKey = QStringLiteral("KMColorWeekends");
const QString kWorkHoursColorKey = QStringLiteral("KMColorWorkHours");
const QString kOverdueColorKey = QStringLiteral("KMColorTaskOverdue");

bool systemUsesDarkAppearance()
{
    // Without a GUI application there is no palette to ask, so the light values apply.
    if (!qGuiApp)
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor white(double w) { return QColor::fromRgbF(float(w), float(w), float(w), 1.0f); }

// The named colours of the application: a light and a dark value.
BXCalendarWeekTheme::ThemeColor named(double lightWhite, double darkWhite)
{
    return {white(lightWhite), white(darkWhite)};
}

KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

// Asked for on each call instead of being stored in the theme, so the page arithmetic uses
// whatever default zone is current at that moment.
km::TimeZone zone() { return cachedDefaultTimeZone(); }
double addDays(double t, qint64 n) { return timeByAddingDaysInTimeZone(long(n), zone(), t); }
double bod(double t) { return beginningOfDayInTimeZone(zone(), t); }
double eod(double t) { return endOfDayInTimeZone(zone(), t); }
double noon(double t) { return noonInTimeZone(zone(), t); }
qint64 daysSince(double a, double b) { return daysBetweenInTimeZone(zone(), a, b); }

} // namespace

// Chosen on every read, not when the colour is stored, so a palette change shows at the next read
// without any propertyChanged signal.
QColor BXCalendarWeekTheme::ThemeColor::resolved() const { return systemUsesDarkAppearance() ? dark : light; }

BXCalendarWeekTheme *BXCalendarWeekTheme::defaultTheme()
{
    // Held by a plain pointer and not deleted, so its destructor does not run during static
    // destruction, when the notification centre it would call may already be gone.
    static BXCalendarWeekTheme *theme = new BXCalendarWeekTheme;
    return theme;
}

QSet<QString> BXCalendarWeekTheme::initialChangeKeys()
{
    // These are property names, not settings keys. The settings follow-up looks them up as text,
    // so a name spelled differently here would leave its setting unfollowed.
    return {QStringLiteral("numberOfDaysInWeek"),   QStringLiteral("numberOfAllDayEventsShown"),
            QStringLiteral("numberOfHoursShown"),   QStringLiteral("dayStartsAtHour"),
            QStringLiteral("showsISOWeekNumbers"),  QStringLiteral("showsTasks"),
            QStringLiteral("defaultItemDuration"),  QStringLiteral("firstDayOfWeek"),
            QStringLiteral("taskStyle"),            QStringLiteral("showOverdueTasksOnToday"),
            QStringLiteral("showCompletedTasks"),   QStringLiteral("useMacEvents"),
            QStringLiteral("useMacReminders"),      QStringLiteral("startWorkHours"),
            QStringLiteral("endWorkHours"),         QStringLiteral("weekendBackgroundColor"),
            QStringLiteral("overdueBackgroundColor"), QStringLiteral("workHourColor"),
            QStringLiteral("representedDate"),      QStringLiteral("baseFontSize")};
}

QFont BXCalendarWeekTheme::_baseFontOfSize(qreal size) { return kmFontOfSizeDynamic(size, false); }

QFont BXCalendarWeekTheme::_boldFontOfSize(qreal size) { return boldKMFontOfSizeDynamic(size, false); }

QColor BXCalendarWeekTheme::_defaultsColorForKey(const QString &key)
{
    const std::optional<km::Color> c = KMDefaultKeys::colorForKey(key);
    return c ? c->toQColor() : QColor();
}

BXCalendarWeekTheme::BXCalendarWeekTheme()
{
    // The fields are assigned directly, not through the setters, so building a theme emits no
    // propertyChanged.
    KMSharedUserDefaultsController *d = defaults();
    m_representedDate = km::Date::now();
    m_currentTimeBubbleColor = QColor::fromRgbF(0.0f, 0.587f, 0.857f, 1.0f);
    m_tintColor = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f);
    m_headerDayLabelFont = _baseFontOfSize(16);
    m_headerTodayLabelFont = _boldFontOfSize(16);
    m_headerDayLabelAlignment = 2;
    // A named() colour keeps a light and a dark value, while a white() one converts to a
    // ThemeColor with both values equal and ignores the palette.
    m_activeHeaderDayLabelColor = named(0.3, 0.8);         // "WeekHeaderLabelColor"
    m_inactiveHeaderDayLabelColor = white(0.45);
    m_selectedHeaderDayLabelColor = white(1.0);
    m_headerHourLabelFont = _baseFontOfSize(12);
    m_headerHourLabelColor = white(0.5);
    m_headerHourLabelAlignment = 1;
    m_activeSeparatorColor = named(0.7, 0.35);             // "activeSeparatorColor"
    m_inactiveSeparatorColor = named(0.75, 0.3);           // "inactiveSeparatorColor"
    m_activeBackgroundColor = named(1.0, 0.16);            // "AlmanderWindowsBackgroundColor"
    m_headerBackgroundColor = named(1.0, 0.16);            // "AlmanderWindowsBackgroundColor"
    m_weekendBackgroundColor = named(0.96, 0.2);           // "AlmanderWeekendBackgroundColor"
    m_firstDayOfWeek = d->integerForKey(kFirstDayKey);
    const qint64 days = d->integerForKey(kDaysKey);
    // The same rule as in setNumberOfDaysInWeek(): a stored 0 or -3 gives a 7-day page. The page
    // arithmetic divides by this number, so it must stay at least 1.
    m_numberOfDaysInWeek = days < 1 ? 7 : days;
    m_numberOfAllDayEventsShown = d->integerForKey(QStringLiteral("KMDayViewNumberOfAllDayEventsShown"));
    m_numberOfHoursShown = d->integerForKey(QStringLiteral("KMNumberOfHoursToShowInDaysView"));
    m_dayStartsAtHour = d->integerForKey(QStringLiteral("KMDayStartsAtHourInDaysView"));
    m_workHourColor = _defaultsColorForKey(kWorkHoursColorKey);
    m_yearAndMonthHeaderLabelAlignment = 0;
    m_yearAndMonthHeaderLabelFont = _baseFontOfSize(31);
    m_showsISOWeekNumbers = d->boolForKey(QStringLiteral("KMShowISOWeekNumbers"));
    m_showsDeclinedEvents = d->boolForKey(QStringLiteral("KMShowDeclinedEvents"));
    m_overdueBackgroundColor = _defaultsColorForKey(kOverdueColorKey);
    m_baseFontSize = d->integerForKey(QStringLiteral("KMDayViewFontSize"));
    m_showsTasks = d->boolForKey(QStringLiteral("KMTasksShowInDay"));
    m_defaultItemDuration = double(d->integerForKey(QStringLiteral("KMDefaultNewEventDuration")));
    // Has no settings key; it changes only through the setter or by copying from another theme.
    m_showsIcons = false;
    m_taskStyle = d->integerForKey(QStringLiteral("KMTasksShowInCalendarStyle"));
    m_showOverdueTasksOnToday = d->boolForKey(QStringLiteral("KMTasksCalendarShowOverdueOnToday"));
    m_showCompletedTasks = d->boolForKey(QStringLiteral("KMTasksCalendarShowCompletedTasks"));
    m_useMacEvents = d->boolForKey(QStringLiteral("KMEventKitSupportOn"));
    m_useMacReminders = d->boolForKey(QStringLiteral("KMEKReminderSupportOn"));
    m_startWorkHours = d->objectForKey(kStartWorkHoursKey).toMap();
    m_endWorkHours = d->objectForKey(kEndWorkHoursKey).toMap();
    // The raw lists are kept beside the colours as the baseline for later comparison, so a notice
    // about some other setting does not report these colours as changed.
    m_overdueColorArray = d->objectForKey(kOverdueColorKey).toList();
    m_weekendColorArray = d->objectForKey(kWeekendColorKey).toList();
    m_workhourColorArray = d->objectForKey(kWorkHoursColorKey).toList();
    m_changeKeys = initialChangeKeys();

    // Removing the observer does not take back a step already waiting on the main queue. The weak
    // pointer lets such a step find the theme gone and do nothing.
    QPointer<BXCalendarWeekTheme> self(this);
    m_prefsToken = km::NotificationCenter::defaultCenter().observe(
        NSUserDefaultsDidChangeNotification, d, [self](const km::Notification &) {
            // The notice can arrive on another thread, while the fields and handlers belong to the
            // main thread. Queuing also means the step runs after the write that caused the notice
            // has returned its result.
            km::MainQueue::async([self] {
                if (self)
                    self->_prefsDidChange();
            });
        });
}

BXCalendarWeekTheme::~BXCalendarWeekTheme()
{
    // Comes first, so that no new notice is taken while the members are being torn down.
    km::NotificationCenter::defaultCenter().removeObserver(m_prefsToken);
    // Handler objects released here look for themselves in an already empty list.
    QList<HandlerObjectPtr> handlers = std::move(m_changeHandlers);
    // A moved-from list is only promised to be in some valid state; clearing makes it empty for
    // certain before the handlers are released.
    m_changeHandlers.clear();
    // QPointer is not cleared until the QObject base is destroyed, so a handler released here
    // still calls _forgetChangeHandler() on this theme. That has to happen while the members
    // exist, hence the explicit release inside the destructor body.
    handlers.clear();
}

// ---- copies ------------------------------------------------------------------------------------

void BXCalendarWeekTheme::copyValuesInto(BXCalendarWeekTheme &t, bool mutableCopy) const
{
    // The target is already fully constructed from the settings, and these assignments overwrite
    // what it read. They bypass the setters, so nothing is emitted.
    t.m_representedDate = m_representedDate;
    // Only the pointers are copied. The copy's list keeps the handler objects alive even after the
    // source drops them, but each still points weakly to the source, so once the source is
    // destroyed a send through the copy no longer reaches the callback.
    t.m_changeHandlers = m_changeHandlers;
    t.m_changeKeys = m_changeKeys;
    t.m_currentTimeBubbleColor = m_currentTimeBubbleColor;
    t.m_tintColor = m_tintColor;
    t.m_headerDayLabelFont = m_headerDayLabelFont;
    t.m_headerTodayLabelFont = m_headerTodayLabelFont;
    t.m_headerDayLabelAlignment = m_headerDayLabelAlignment;
    t.m_activeHeaderDayLabelColor = m_activeHeaderDayLabelColor;
    t.m_inactiveHeaderDayLabelColor = m_inactiveHeaderDayLabelColor;
    t.m_selectedHeaderDayLabelColor = m_selectedHeaderDayLabelColor;
    t.m_headerHourLabelFont = m_headerHourLabelFont;
    t.m_headerHourLabelColor = m_headerHourLabelColor;
    t.m_headerHourLabelAlignment = m_headerHourLabelAlignment;
    t.m_activeSeparatorColor = m_activeSeparatorColor;
    t.m_inactiveSeparatorColor = m_inactiveSeparatorColor;
    t.m_activeBackgroundColor = m_activeBackgroundColor;
    t.m_headerBackgroundColor = m_headerBackgroundColor;
    t.m_weekendBackgroundColor = m_weekendBackgroundColor;
    t.m_numberOfDaysInWeek = m_numberOfDaysInWeek;
    t.m_numberOfAllDayEventsShown = m_numberOfAllDayEventsShown;
    t.m_numberOfHoursShown = m_numberOfHoursShown;
    t.m_workHourColor = m_workHourColor;
    t.m_yearAndMonthHeaderLabelFont = m_yearAndMonthHeaderLabelFont;
    t.m_yearAndMonthHeaderLabelAlignment = m_yearAndMonthHeaderLabelAlignment;
    t.m_showsISOWeekNumbers = m_showsISOWeekNumbers;
    t.m_baseFontSize = m_baseFontSize;
    t.m_overdueBackgroundColor = m_overdueBackgroundColor;
    t.m_showsTasks = m_showsTasks;
    t.m_defaultItemDuration = m_defaultItemDuration;
    t.m_showsIcons = m_showsIcons;
    t.m_firstDayOfWeek = m_firstDayOfWeek;
    t.m_taskStyle = m_taskStyle;
    t.m_showOverdueTasksOnToday = m_showOverdueTasksOnToday;
    t.m_showCompletedTasks = m_showCompletedTasks;
    t.m_useMacEvents = m_useMacEvents;
    t.m_useMacReminders = m_useMacReminders;
    // A plain copy keeps the work hours its own constructor read from the settings; a mutable one
    // takes the source's, which may have been set by hand.
    if (mutableCopy) {
        t.m_startWorkHours = m_startWorkHours;
        t.m_endWorkHours = m_endWorkHours;
    }
}

std::unique_ptr<BXCalendarWeekTheme> BXCalendarWeekTheme::copy() const
{
    auto theme = std::make_unique<BXCalendarWeekTheme>();
    copyValuesInto(*theme, false);
    return theme;
}

std::unique_ptr<BXMutableCalendarWeekTheme> BXCalendarWeekTheme::mutableCopy() const
{
    auto theme = std::make_unique<BXMutableCalendarWeekTheme>();
    copyValuesInto(*theme, true);
    return theme;
}

// ---- represented date and handlers -------------------------------------------------------------

void BXCalendarWeekTheme::setRepresentedDateSendChangeHandlers(km::Date date, bool sendChangeHandlers)
{
    if (date == m_representedDate)
        return;
    // Stored before anything is sent, so listeners that ask for a page range already get the one
    // for the new date.
    m_representedDate = date;
    emit propertyChanged(QStringLiteral("representedDate"));
    // The signal above goes out in either case; the flag silences only the registered handlers.
    // The set of watched names is not consulted here.
    if (sendChangeHandlers)
        _sendChangeHandlersForKeys({QStringLiteral("representedDate")});
}

BXCalendarWeekTheme::HandlerObjectPtr BXCalendarWeekTheme::addChangedHandler(ChangeHandler handler)
{
    auto object = std::make_shared<BXCalendarWeekThemeChangeHandlerObject>(this, std::move(handler));
    // The list shares ownership, so the callback stays registered even if the caller drops the
    // returned pointer. The pointer is needed for removal, which goes by object: the same callback
    // added twice makes two entries and is called twice.
    m_changeHandlers.append(object);
    return object;
}

void BXCalendarWeekTheme::removeChangeHandler(const HandlerObjectPtr &handler)
{
    const qsizetype i = m_changeHandlers.indexOf(handler);
    if (i < 0)
        return;
    // Released after the list is consistent again: its destructor looks into the list.
    HandlerObjectPtr keep = m_changeHandlers.takeAt(i);
    keep.reset();
}

void BXCalendarWeekTheme::_forgetChangeHandler(const BXCalendarWeekThemeChangeHandlerObject *handler)
{
    // The list owns what it holds, so a handler released elsewhere (by a copy's list or a caller,
    // after its removal here) is no longer listed; what is left to drop are entries of it, if any.
    m_changeHandlers.removeIf([handler](const HandlerObjectPtr &h) { return !h || h.get() == handler; });
}

void BXCalendarWeekTheme::_sendChangeHandlersForKeys(const QSet<QString> &names)
{
    // The snapshot also keeps the handler objects alive during the loop. A handler removed by an
    // earlier one is still called this time, and one added meanwhile waits for the next change.
    const QList<HandlerObjectPtr> snapshot = m_changeHandlers;
    for (const HandlerObjectPtr &h : snapshot)
        if (h)
            h->sendHandlerForKeys(names);
}

// ---- settings follow-up ------------------------------------------------------------------------

void BXCalendarWeekTheme::_prefsDidChange()
{
    // Skips exactly one step, the one caused by applyFirstWeekdayRule() writing the first weekday
    // back. Without this the theme would go through all settings again in answer to its own write.
    if (m_ignoreNextPrefChange) {
        m_ignoreNextPrefChange = false;
        return;
    }
    _updateBasedOnPrefsChanged();
}

void BXCalendarWeekTheme::applyFirstWeekdayRule()
{
    KMSharedUserDefaultsController *d = defaults();
    const qint64 stored = d->integerForKey(kFirstDayKey);
    // Only pages of whole weeks use the stored weekday. Five-day pages are fixed to 2, Monday, and
    // other lengths to 0, the represented date's weekday. With 3 days and a stored 2 the field
    // becomes 0.
    if (m_numberOfDaysInWeek % 7 != 0)
        setFirstDayOfWeek(m_numberOfDaysInWeek == 5 ? 2 : 0);
    else
        setFirstDayOfWeek(stored);
    // Only the forced values can differ from the stored one, and they replace it in the settings.
    // After five-day pages the setting therefore holds 2, and a later switch to 7 days starts on
    // Monday.
    if (stored != m_firstDayOfWeek) {
        // Raised before the write, so the flag is in place however soon the notice is delivered.
        m_ignoreNextPrefChange = true;
        // A refused write sends no notice, so nothing is left to skip.
        if (!d->setIntegerForKey(m_firstDayOfWeek, kFirstDayKey))
            m_ignoreNextPrefChange = false;
    }
}

void BXCalendarWeekTheme::_updateBasedOnPrefsChanged()
{
    KMSharedUserDefaultsController *d = defaults();
    // Collects the names for a single call per handler at the end, so a handler sees all the
    // changes of one notice together, with every field already updated.
    QSet<QString> changed;
    // An unwatched setting is not compared at all: its field keeps the old value, not just its
    // handlers their silence.
    auto watched = [this](const char *name) { return m_changeKeys.contains(QLatin1String(name)); };

    auto dictionary = [&](const char *name, QVariantMap &field, const QString &key) {
        if (!watched(name))
            return;
        const QVariantMap stored = d->objectForKey(key).toMap();
        if (stored != field) {
            field = stored;
            emit propertyChanged(QLatin1String(name));
            changed << QLatin1String(name);
        }
    };
    dictionary("startWorkHours", m_startWorkHours, kStartWorkHoursKey);
    dictionary("endWorkHours", m_endWorkHours, kEndWorkHoursKey);

    auto colour = [&](const char *name, QVariantList &array, ThemeColor &field, const QString &key) {
        if (!watched(name))
            return;
        const QVariantList stored = d->objectForKey(key).toList();
        // The raw lists are compared, not the colours, because the field may hold a light and dark
        // pair that no stored value equals. Weekends start with such a pair and keep it until the
        // stored list changes.
        if (stored != array) {
            array = stored;
            // A stored colour is a single one, so from here on the light and the dark value are
            // the same.
            field = _defaultsColorForKey(key);
            emit propertyChanged(QLatin1String(name));
            changed << QLatin1String(name);
        }
    };
    colour("weekendBackgroundColor", m_weekendColorArray, m_weekendBackgroundColor, kWeekendColorKey);
    colour("workHourColor", m_workhourColorArray, m_workHourColor, kWorkHoursColorKey);
    colour("overdueBackgroundColor", m_overdueColorArray, m_overdueBackgroundColor, kOverdueColorKey);

    // Works on the field through a reference and emits the signal itself, as the other helpers do,
    // which lets one body serve all the whole-number settings.
    auto integer = [&](const char *name, qint64 &field, const char *key) {
        if (!watched(name))
            return;
        const qint64 stored = d->integerForKey(QLatin1String(key));
        if (stored != field) {
            field = stored;
            emit propertyChanged(QLatin1String(name));
            changed << QLatin1String(name);
        }
    };
    integer("baseFontSize", m_baseFontSize, "KMDayViewFontSize");
    integer("dayStartsAtHour", m_dayStartsAtHour, "KMDayStartsAtHourInDaysView");
    integer("numberOfHoursShown", m_numberOfHoursShown, "KMNumberOfHoursToShowInDaysView");
    integer("numberOfAllDayEventsShown", m_numberOfAllDayEventsShown, "KMDayViewNumberOfAllDayEventsShown");

    auto flag = [&](const char *name, bool &field, const char *key) {
        if (!watched(name))
            return;
        const bool stored = d->boolForKey(QLatin1String(key));
        if (stored != field) {
            field = stored;
            emit propertyChanged(QLatin1String(name));
            changed << QLatin1String(name);
        }
    };
    flag("showsISOWeekNumbers", m_showsISOWeekNumbers, "KMShowISOWeekNumbers");
    flag("showsDeclinedEvents", m_showsDeclinedEvents, "KMShowDeclinedEvents");
    flag("showsTasks", m_showsTasks, "KMTasksShowInDay");

    if (watched("defaultItemDuration")) {
        const qint64 stored = d->integerForKey(QStringLiteral("KMDefaultNewEventDuration"));
        if (double(stored) != m_defaultItemDuration) {
            // The setter emits propertyChanged, so only the name for the handlers is added here.
            setDefaultItemDuration(double(stored));
            changed << QStringLiteral("defaultItemDuration");
        }
    }

    bool firstDayHandled = false;
    if (watched("numberOfDaysInWeek")) {
        // Compared as the theme keeps it: a stored value below 1 reads as 7 and is no change then.
        qint64 stored = d->integerForKey(kDaysKey);
        if (stored < 1)
            stored = 7;
        if (stored != m_numberOfDaysInWeek) {
            // The new page length must be stored before applyFirstWeekdayRule() runs, since the
            // rule chooses by it.
            setNumberOfDaysInWeek(stored);
            changed << QStringLiteral("numberOfDaysInWeek");
            applyFirstWeekdayRule();
            // Reported along with the page length even if the first weekday kept its value,
            // because the start of the pages may move all the same.
            changed << QStringLiteral("firstDayOfWeek");
            firstDayHandled = true;
        }
    }
    // Skipped when the block above has already applied the rule, which keeps the rule from running
    // twice for one notice.
    if (!firstDayHandled && watched("firstDayOfWeek") && d->integerForKey(kFirstDayKey) != m_firstDayOfWeek) {
        applyFirstWeekdayRule();
        changed << QStringLiteral("firstDayOfWeek");
    }

    integer("taskStyle", m_taskStyle, "KMTasksShowInCalendarStyle");
    flag("showOverdueTasksOnToday", m_showOverdueTasksOnToday, "KMTasksCalendarShowOverdueOnToday");
    flag("showCompletedTasks", m_showCompletedTasks, "KMTasksCalendarShowCompletedTasks");
    flag("useMacEvents", m_useMacEvents, "KMEventKitSupportOn");
    flag("useMacReminders", m_useMacReminders, "KMEKReminderSupportOn");

    // The set may be empty; each handler object then drops the call itself.
    _sendChangeHandlersForKeys(changed);
}

// ---- page arithmetic ---------------------------------------------------------------------------

int BXCalendarWeekTheme::weekday(double t) { return weekdayInTimeZone(zone(), t); }

int BXCalendarWeekTheme::firstDayOfWeek() const
{
    // 0 passes through as the marker for the represented date's weekday, while a stored value
    // outside 0 to 7 reads as 1, Sunday.
    return m_firstDayOfWeek >= 0 && m_firstDayOfWeek <= 7 ? int(m_firstDayOfWeek) : 1;
}

// Counts how many days the date lies after the start of its page, going by weekdays alone. In
// five-day layout the callers first move Saturday and Sunday to a weekday, as those have no place
// on such a page.
qint64 BXCalendarWeekTheme::_offsetInWeekPageOfDate(km::Date date) const
{
    const qint64 n = m_numberOfDaysInWeek;
    if (n == 1)
        return 0;
    int start;
    // With no fixed weekday the page starts on the represented date's own weekday, which makes
    // that date's offset 0.
    if (n % 7 == 0)
        start = m_firstDayOfWeek >= 1 && m_firstDayOfWeek <= 7 ? int(m_firstDayOfWeek) : weekday(m_representedDate.seconds());
    else
        start = onlyShowWeekdays() ? 2 : weekday(m_representedDate.seconds());
    // Adding 7 keeps the left side of the remainder from going negative. With a Monday start of 2,
    // a Sunday gives (1 - 2 + 7) % 7 = 6, the last day of the week.
    const qint64 back = (weekday(date.seconds()) - start + 7) % 7;
    // Matters for pages shorter than a week: with 3 days, a date 4 weekdays after the start falls
    // on the second page, at offset 4 % 3 = 1.
    return back % n;
}

BXCalendarDateRange BXCalendarWeekTheme::dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(qint64 index) const
{
    const qint64 n = m_numberOfDaysInWeek;
    if (n == 1) {
        // Days are counted from noon, where a clock change around midnight cannot push the result
        // onto a neighbouring day.
        const double day = addDays(noon(m_representedDate.seconds()), index);
        return BXCalendarDateRange::calendarDateRangeFromAbsoluteTime(bod(day), eod(day));
    }
    double r = noon(m_representedDate.seconds());
    // A five-day page has no weekend, so Saturday counts with the Friday before it and Sunday with
    // the Monday after it. A represented Saturday thus shows the week just ended, a Sunday the
    // week to come.
    if (onlyShowWeekdays()) {
        const int wd = weekday(r);
        if (wd == 7)
            r = addDays(r, -1);
        else if (wd == 1)
            r = addDays(r, 1);
    }
    // Five-day pages lie a whole week apart, which steps over the two weekend days; other pages
    // follow each other without a gap.
    const qint64 stride = onlyShowWeekdays() ? 7 : n;
    // For a represented Wednesday, 7 days and a Monday start, the offset is 2, so page 1 begins -2
    // + 7 = 5 days later, on the next Monday.
    const double firstNoon = addDays(r, -_offsetInWeekPageOfDate(km::Date(r)) + index * stride);
    return BXCalendarDateRange::calendarDateRangeFromAbsoluteTime(bod(firstNoon), eod(addDays(firstNoon, n - 1)));
}

qint64 BXCalendarWeekTheme::indexOfDate(km::Date date) const
{
    double t = date.seconds();
    // The same weekend shift as in the range method, and the two must agree. Without it a Saturday
    // would lie outside the very page that is shown for it.
    if (onlyShowWeekdays()) {
        const int wd = weekday(t);
        if (wd == 7)
            t = addDays(t, -1);
        else if (wd == 1)
            t = addDays(t, 1);
    }
    const BXCalendarDateRange page0 = dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(0);
    if (page0.containsDate(km::Date(t)))
        return 0;
    const qint64 stride = onlyShowWeekdays() ? 7 : m_numberOfDaysInWeek;
    // Page 0 has been ruled out, so comparing with the represented date is enough to tell on which
    // side of that page the date lies.
    if (t < m_representedDate.seconds()) {
        const qint64 c = daysSince(t, page0.fromDate()->seconds());
        // Division truncates towards zero, so a remainder means one page further back. Counted
        // from the first day of page 0 with a stride of 7, -7 gives -1 and -8 gives -1 - 1 = -2.
        return c / stride - (c % stride != 0 ? 1 : 0);
    }
    const qint64 c = daysSince(t, page0.toDate()->seconds());
    // Counted from the last day of page 0, so day 7 is still on page 1 and day 8 gives 1 + 1 = 2.
    // With five-day pages the next Monday is 3 days after Friday and gives 0 + 1 = 1.
    return c / stride + (c % stride != 0 ? 1 : 0);
}

km::Date BXCalendarWeekTheme::dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(km::Date date) const
{
    // Dereferenced without a check, relying on the page range having been built with both ends.
    return *dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(indexOfDate(date)).fromDate();
}

km::Date BXCalendarWeekTheme::nearestVisibleDateToDateGoingForward(km::Date date, bool forward) const
{
    // Other layouts show weekends too, so the date comes back untouched, time of day included.
    if (!onlyShowWeekdays())
        return date;
    double t = date.seconds();
    // A week has at most 7 weekend days by any weekend setting.
    for (int step = 0; step < 7 && isWeekendTime(t); ++step)
        t = addDays(t, forward ? 1 : -1);
    return km::Date(t);
}

int BXCalendarWeekTheme::levelOfDetailForHourDisplayHeight(double height)
{
    // The upper bounds are exclusive: a height of exactly 50 already gives level 1, and exactly
    // 200 gives 3.
    if (height < 50)
        return 0;
    if (height < 100)
        return 1;
    if (height < 200)
        return 2;
    return 3;
}

QString BXCalendarWeekTheme::debugNameForDayOfWeek(qint64 day)
{
    // Indexed by the theme's weekday numbers; entry 0 stands for starting on the represented
    // date's weekday.
    static const char *const names[] = {"Current",  "Sunday", "Monday",   "Tuesday",
                                        "Wednesday", "Thursday", "Friday", "Saturday"};
    return day >= 0 && day <= 7 ? QString::fromLatin1(names[day]) : QStringLiteral("Unknown");
}

BXCalendarWeekThemeChangeHandlerObject::BXCalendarWeekThemeChangeHandlerObject(BXCalendarWeekTheme *theme,
                                                                               Handler handler)
    : m_theme(theme), m_handler(std::move(handler))
{
}

BXCalendarWeekThemeChangeHandlerObject::~BXCalendarWeekThemeChangeHandlerObject()
{
    // The weak pointer is null once the theme is gone, so a handler object may outlive its theme,
    // for example in a caller's hands or in a copy's list.
    if (BXCalendarWeekTheme *theme = m_theme.data())
        theme->_forgetChangeHandler(this);
}

void BXCalendarWeekThemeChangeHandlerObject::sendHandlerForKeys(const QSet<QString> &names) const
{
    if (m_theme && m_handler && !names.isEmpty())
        m_handler(names);
}

void BXMutableCalendarWeekTheme::addChangeHandlerKey(const QString &name)
{
    // Only a null string is refused; an empty one is inserted. Adding a name changes no field by
    // itself: its setting is first compared at the next settings notice.
    if (!name.isNull())
        m_changeKeys.insert(name);
}

void BXMutableCalendarWeekTheme::removeChangeHandlerKey(const QString &name)
{
    // Stops the direct comparison for that setting. The first weekday can still change without its
    // name in the set, as a new page length applies its rule too.
    if (!name.isNull())
        m_changeKeys.remove(name);
}
