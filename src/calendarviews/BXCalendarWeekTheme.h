// The look and week settings of the day and week views: colours, fonts and label alignments, the
// hour grid, the task display options and the week layout (first weekday, days per page, weekdays
// only), read from the shared settings at creation and followed afterwards; registered handlers
// learn which properties changed. Also the page arithmetic of a paged week view relative to the
// represented date. As a BXWeekTheme it gives the date ranges' week arithmetic its layout.
//
// Weekdays are 1 Sunday ... 7 Saturday; a first weekday of 0 starts each page on the weekday of the
// represented date. Named colours have a light and a dark value; the dark one applies while the
// application palette's window colour is dark. Every setter emits propertyChanged on a change.
//
// A copy reads the settings itself and follows them on its own, but keeps the source's handler
// objects, which stay bound to the source: after a settings change such a handler is called once
// by each theme.
//
// Main thread; settings notices from any thread are handled on the main queue. The handler objects
// and the mutable theme are declared below the theme.
#pragma once

#include "intermediary/BXCalendarDateRange.h"
#include "intermediary/BXWeekTheme.h"
#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

class BXCalendarWeekThemeChangeHandlerObject;
class BXMutableCalendarWeekTheme;

class BXCalendarWeekTheme : public QObject, public BXWeekTheme {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const QSet<QString> &names)>;
    using HandlerObjectPtr = std::shared_ptr<BXCalendarWeekThemeChangeHandlerObject>;

    // A colour with its light and dark value (equal for plain colours).
    struct ThemeColor {
        QColor light, dark;
        ThemeColor() = default;
        ThemeColor(const QColor &c) : light(c), dark(c) {}
        ThemeColor(const QColor &l, const QColor &d) : light(l), dark(d) {}
        QColor resolved() const;
        friend bool operator==(const ThemeColor &, const ThemeColor &) = default;
    };

    // The one theme the whole program shares, created on first use (main thread).
    static BXCalendarWeekTheme *defaultTheme();

    // init: the values of the settings, observing them from now on.
    BXCalendarWeekTheme();
    ~BXCalendarWeekTheme() override;

    // The watched property names when a theme is made.
    static QSet<QString> initialChangeKeys();
    // 0 below 50 points an hour, 1 below 100, 2 below 200, else 3.
    static int levelOfDetailForHourDisplayHeight(double height);
    static QString debugNameForDayOfWeek(qint64 day);
    static QFont _baseFontOfSize(qreal size);
    static QFont _boldFontOfSize(qreal size);
    // The colour setting as a colour (invalid when the key holds no four-number colour).
    static QColor _defaultsColorForKey(const QString &key);

    // New themes: a plain one and a mutable one, with the values listed in the source.
    std::unique_ptr<BXCalendarWeekTheme> copy() const;
    std::unique_ptr<BXMutableCalendarWeekTheme> mutableCopy() const;

    // ---- represented date and change handlers ----
    km::Date representedDate() const { return m_representedDate; }
    void setRepresentedDate(km::Date date) { setRepresentedDateSendChangeHandlers(date, true); }
    // Nothing for an equal date; else stores it and, when asked, sends {"representedDate"}.
    void setRepresentedDateSendChangeHandlers(km::Date date, bool sendChangeHandlers);
    HandlerObjectPtr addChangedHandler(ChangeHandler handler);
    void removeChangeHandler(const HandlerObjectPtr &handler);
    QList<HandlerObjectPtr> changeHandlers() const { return m_changeHandlers; }
    QSet<QString> changeHandlerKeys() const { return m_changeKeys; }
    // Every handler over a snapshot of the list, so handlers may add or remove handlers.
    void _sendChangeHandlersForKeys(const QSet<QString> &names);
    // A handler object being released.
    void _forgetChangeHandler(const BXCalendarWeekThemeChangeHandlerObject *handler);

    // ---- page arithmetic (calendar days in the default zone) ----
    qint64 _offsetInWeekPageOfDate(km::Date date) const;
    BXCalendarDateRange dateRangeBasedOnRepresentedDateOfWeekPageAtIndex(qint64 index) const;
    qint64 indexOfDate(km::Date date) const;
    km::Date dateBasedOnRepresentedDateForStartOfWeekPageContainingDate(km::Date date) const override;
    km::Date nearestVisibleDateToDateGoingForward(km::Date date, bool forward) const;

    // ---- BXWeekTheme ----
    int firstDayOfWeek() const override;
    long numberOfDaysInWeek() const override { return long(m_numberOfDaysInWeek); }
    bool onlyShowWeekdays() const override { return m_numberOfDaysInWeek == 5; }

    // ---- look ----
    QColor currentTimeBubbleColor() const { return m_currentTimeBubbleColor.resolved(); }
    QColor tintColor() const { return m_tintColor.resolved(); }
    QFont headerDayLabelFont() const { return m_headerDayLabelFont; }
    QFont headerTodayLabelFont() const { return m_headerTodayLabelFont; }
    unsigned headerDayLabelAlignment() const { return m_headerDayLabelAlignment; }
    // "WeekHeaderLabelColor": white 0.3 in a light palette.
    QColor activeHeaderDayLabelColor() const { return m_activeHeaderDayLabelColor.resolved(); }
    QColor inactiveHeaderDayLabelColor() const { return m_inactiveHeaderDayLabelColor.resolved(); }
    QColor selectedHeaderDayLabelColor() const { return m_selectedHeaderDayLabelColor.resolved(); }
    QFont headerHourLabelFont() const { return m_headerHourLabelFont; }
    QColor headerHourLabelColor() const { return m_headerHourLabelColor.resolved(); }
    unsigned headerHourLabelAlignment() const { return m_headerHourLabelAlignment; }
    QColor activeSeparatorColor() const { return m_activeSeparatorColor.resolved(); }
    QColor inactiveSeparatorColor() const { return m_inactiveSeparatorColor.resolved(); }
    QColor activeBackgroundColor() const { return m_activeBackgroundColor.resolved(); }
    // "AlmanderWindowsBackgroundColor": white in a light palette.
    QColor headerBackgroundColor() const { return m_headerBackgroundColor.resolved(); }
    QColor weekendBackgroundColor() const { return m_weekendBackgroundColor.resolved(); }
    QColor workHourColor() const { return m_workHourColor.resolved(); }
    QColor overdueBackgroundColor() const { return m_overdueBackgroundColor.resolved(); }
    unsigned yearAndMonthHeaderLabelAlignment() const { return m_yearAndMonthHeaderLabelAlignment; }
    QFont yearAndMonthHeaderLabelFont() const { return m_yearAndMonthHeaderLabelFont; }

    // ---- settings ----
    qint64 numberOfAllDayEventsShown() const { return m_numberOfAllDayEventsShown; }
    qint64 numberOfHoursShown() const { return m_numberOfHoursShown; }
    qint64 dayStartsAtHour() const { return m_dayStartsAtHour; }
    bool showsISOWeekNumbers() const { return m_showsISOWeekNumbers; }
    bool showsDeclinedEvents() const { return m_showsDeclinedEvents; }
    qint64 baseFontSize() const { return m_baseFontSize; }
    bool showsTasks() const { return m_showsTasks; }
    double defaultItemDuration() const { return m_defaultItemDuration; }
    bool showsIcons() const { return m_showsIcons; }
    qint64 taskStyle() const { return m_taskStyle; }
    bool showOverdueTasksOnToday() const { return m_showOverdueTasksOnToday; }
    bool showCompletedTasks() const { return m_showCompletedTasks; }
    bool useMacEvents() const { return m_useMacEvents; }
    bool useMacReminders() const { return m_useMacReminders; }
    QVariantMap startWorkHours() const { return m_startWorkHours; }
    QVariantMap endWorkHours() const { return m_endWorkHours; }
    QVariantList overdueColorArray() const { return m_overdueColorArray; }
    QVariantList weekendColorArray() const { return m_weekendColorArray; }
    QVariantList workhourColorArray() const { return m_workhourColorArray; }

signals:
    void propertyChanged(const QString &name);

protected:
    // Settings follow-up: a notice of the shared settings, then the step on the main queue.
    void _prefsDidChange();
    void _updateBasedOnPrefsChanged();

    void setCurrentTimeBubbleColor(const ThemeColor &c) { assign(m_currentTimeBubbleColor, c, u"currentTimeBubbleColor"); }
    void setTintColor(const ThemeColor &c) { assign(m_tintColor, c, u"tintColor"); }
    void setHeaderDayLabelFont(const QFont &f) { assign(m_headerDayLabelFont, f, u"headerDayLabelFont"); }
    void setHeaderTodayLabelFont(const QFont &f) { assign(m_headerTodayLabelFont, f, u"headerTodayLabelFont"); }
    void setHeaderDayLabelAlignment(unsigned a) { assign(m_headerDayLabelAlignment, a, u"headerDayLabelAlignment"); }
    void setActiveHeaderDayLabelColor(const ThemeColor &c) { assign(m_activeHeaderDayLabelColor, c, u"activeHeaderDayLabelColor"); }
    void setInactiveHeaderDayLabelColor(const ThemeColor &c) { assign(m_inactiveHeaderDayLabelColor, c, u"inactiveHeaderDayLabelColor"); }
    void setSelectedHeaderDayLabelColor(const ThemeColor &c) { assign(m_selectedHeaderDayLabelColor, c, u"selectedHeaderDayLabelColor"); }
    void setHeaderHourLabelFont(const QFont &f) { assign(m_headerHourLabelFont, f, u"headerHourLabelFont"); }
    void setHeaderHourLabelColor(const ThemeColor &c) { assign(m_headerHourLabelColor, c, u"headerHourLabelColor"); }
    void setHeaderHourLabelAlignment(unsigned a) { assign(m_headerHourLabelAlignment, a, u"headerHourLabelAlignment"); }
    void setActiveSeparatorColor(const ThemeColor &c) { assign(m_activeSeparatorColor, c, u"activeSeparatorColor"); }
    void setInactiveSeparatorColor(const ThemeColor &c) { assign(m_inactiveSeparatorColor, c, u"inactiveSeparatorColor"); }
    void setActiveBackgroundColor(const ThemeColor &c) { assign(m_activeBackgroundColor, c, u"activeBackgroundColor"); }
    void setHeaderBackgroundColor(const ThemeColor &c) { assign(m_headerBackgroundColor, c, u"headerBackgroundColor"); }
    void setWeekendBackgroundColor(const ThemeColor &c) { assign(m_weekendBackgroundColor, c, u"weekendBackgroundColor"); }
    void setWorkHourColor(const ThemeColor &c) { assign(m_workHourColor, c, u"workHourColor"); }
    void setOverdueBackgroundColor(const ThemeColor &c) { assign(m_overdueBackgroundColor, c, u"overdueBackgroundColor"); }
    void setYearAndMonthHeaderLabelAlignment(unsigned a) { assign(m_yearAndMonthHeaderLabelAlignment, a, u"yearAndMonthHeaderLabelAlignment"); }
    void setYearAndMonthHeaderLabelFont(const QFont &f) { assign(m_yearAndMonthHeaderLabelFont, f, u"yearAndMonthHeaderLabelFont"); }
    void setFirstDayOfWeek(qint64 d) { assign(m_firstDayOfWeek, d, u"firstDayOfWeek"); }
    // Below 1 becomes 7.
    void setNumberOfDaysInWeek(qint64 n) { assign(m_numberOfDaysInWeek, n < 1 ? 7 : n, u"numberOfDaysInWeek"); }
    void setNumberOfAllDayEventsShown(qint64 n) { assign(m_numberOfAllDayEventsShown, n, u"numberOfAllDayEventsShown"); }
    void setNumberOfHoursShown(qint64 n) { assign(m_numberOfHoursShown, n, u"numberOfHoursShown"); }
    void setDayStartsAtHour(qint64 h) { assign(m_dayStartsAtHour, h, u"dayStartsAtHour"); }
    void setShowsISOWeekNumbers(bool on) { assign(m_showsISOWeekNumbers, on, u"showsISOWeekNumbers"); }
    void setShowsDeclinedEvents(bool on) { assign(m_showsDeclinedEvents, on, u"showsDeclinedEvents"); }
    void setBaseFontSize(qint64 s) { assign(m_baseFontSize, s, u"baseFontSize"); }
    void setShowsTasks(bool on) { assign(m_showsTasks, on, u"showsTasks"); }
    void setDefaultItemDuration(double s) { assign(m_defaultItemDuration, s, u"defaultItemDuration"); }
    void setShowsIcons(bool on) { assign(m_showsIcons, on, u"showsIcons"); }
    void setTaskStyle(qint64 s) { assign(m_taskStyle, s, u"taskStyle"); }
    void setShowOverdueTasksOnToday(bool on) { assign(m_showOverdueTasksOnToday, on, u"showOverdueTasksOnToday"); }
    void setShowCompletedTasks(bool on) { assign(m_showCompletedTasks, on, u"showCompletedTasks"); }
    void setUseMacEvents(bool on) { assign(m_useMacEvents, on, u"useMacEvents"); }
    void setUseMacReminders(bool on) { assign(m_useMacReminders, on, u"useMacReminders"); }
    void setStartWorkHours(const QVariantMap &d) { assign(m_startWorkHours, d, u"startWorkHours"); }
    void setEndWorkHours(const QVariantMap &d) { assign(m_endWorkHours, d, u"endWorkHours"); }
    void setOverdueColorArray(const QVariantList &a) { assign(m_overdueColorArray, a, u"overdueColorArray"); }
    void setWeekendColorArray(const QVariantList &a) { assign(m_weekendColorArray, a, u"weekendColorArray"); }
    void setWorkhourColorArray(const QVariantList &a) { assign(m_workhourColorArray, a, u"workhourColorArray"); }

    QSet<QString> m_changeKeys;

private:
    template <class T> void assign(T &field, const T &value, QStringView name)
    {
        if (field == value)
            return;
        field = value;
        emit propertyChanged(name.toString());
    }
    // Copies the values a copy takes from the source into target.
    void copyValuesInto(BXCalendarWeekTheme &target, bool mutableCopy) const;
    // The first-weekday rule after a change of the days per page or of the stored first weekday.
    void applyFirstWeekdayRule();
    // The day's weekday in the default zone.
    static int weekday(double t);

    km::Date m_representedDate;
    QList<HandlerObjectPtr> m_changeHandlers;
    ThemeColor m_currentTimeBubbleColor, m_tintColor;
    QFont m_headerDayLabelFont, m_headerTodayLabelFont;
    unsigned m_headerDayLabelAlignment = 2;
    ThemeColor m_activeHeaderDayLabelColor, m_inactiveHeaderDayLabelColor, m_selectedHeaderDayLabelColor;
    QFont m_headerHourLabelFont;
    ThemeColor m_headerHourLabelColor;
    unsigned m_headerHourLabelAlignment = 1;
    ThemeColor m_activeSeparatorColor, m_inactiveSeparatorColor, m_activeBackgroundColor, m_headerBackgroundColor,
        m_weekendBackgroundColor;
    qint64 m_firstDayOfWeek = 0;
    qint64 m_numberOfDaysInWeek = 7;
    qint64 m_numberOfAllDayEventsShown = 0;
    qint64 m_numberOfHoursShown = 0;
    qint64 m_dayStartsAtHour = 0;
    ThemeColor m_workHourColor;
    unsigned m_yearAndMonthHeaderLabelAlignment = 0;
    QFont m_yearAndMonthHeaderLabelFont;
    bool m_showsISOWeekNumbers = false;
    bool m_showsDeclinedEvents = false;
    ThemeColor m_overdueBackgroundColor;
    qint64 m_baseFontSize = 0;
    bool m_showsTasks = false;
    double m_defaultItemDuration = 0;
    bool m_showsIcons = false;
    qint64 m_taskStyle = 0;
    bool m_showOverdueTasksOnToday = false;
    bool m_showCompletedTasks = false;
    bool m_useMacEvents = false;
    bool m_useMacReminders = false;
    QVariantMap m_startWorkHours, m_endWorkHours;
    QVariantList m_overdueColorArray, m_weekendColorArray, m_workhourColorArray;
    // Skips the settings notice of the theme's own write of "KMFirstDayOfDaysView".
    bool m_ignoreNextPrefChange = false;
    km::NotificationCenter::Token m_prefsToken = 0;
};

// One registered change handler of a week theme: the theme it was registered with (weak) and the
// callback, which gets the names of the properties that changed. Released, it takes itself out of
// its theme's handlers when the theme still exists.
class BXCalendarWeekThemeChangeHandlerObject {
public:
    using Handler = std::function<void(const QSet<QString> &names)>;

    BXCalendarWeekThemeChangeHandlerObject(BXCalendarWeekTheme *theme, Handler handler);
    ~BXCalendarWeekThemeChangeHandlerObject();
    BXCalendarWeekThemeChangeHandlerObject(const BXCalendarWeekThemeChangeHandlerObject &) = delete;
    BXCalendarWeekThemeChangeHandlerObject &operator=(const BXCalendarWeekThemeChangeHandlerObject &) = delete;

    BXCalendarWeekTheme *theme() const { return m_theme.data(); }
    const Handler &handler() const { return m_handler; }
    // Calls the callback only while its theme exists, with a callback set and a non-empty set.
    void sendHandlerForKeys(const QSet<QString> &names) const;

private:
    QPointer<BXCalendarWeekTheme> m_theme;
    Handler m_handler;
};

// A week theme whose properties are all writable and whose watched names can change.
class BXMutableCalendarWeekTheme : public BXCalendarWeekTheme {
    Q_OBJECT
public:
    BXMutableCalendarWeekTheme() = default;

    // A null name is ignored.
    void addChangeHandlerKey(const QString &name);
    void removeChangeHandlerKey(const QString &name);

    using BXCalendarWeekTheme::setActiveBackgroundColor;
    using BXCalendarWeekTheme::setActiveHeaderDayLabelColor;
    using BXCalendarWeekTheme::setActiveSeparatorColor;
    using BXCalendarWeekTheme::setBaseFontSize;
    using BXCalendarWeekTheme::setCurrentTimeBubbleColor;
    using BXCalendarWeekTheme::setDayStartsAtHour;
    using BXCalendarWeekTheme::setDefaultItemDuration;
    using BXCalendarWeekTheme::setEndWorkHours;
    using BXCalendarWeekTheme::setFirstDayOfWeek;
    using BXCalendarWeekTheme::setHeaderBackgroundColor;
    using BXCalendarWeekTheme::setHeaderDayLabelAlignment;
    using BXCalendarWeekTheme::setHeaderDayLabelFont;
    using BXCalendarWeekTheme::setHeaderHourLabelAlignment;
    using BXCalendarWeekTheme::setHeaderHourLabelColor;
    using BXCalendarWeekTheme::setHeaderHourLabelFont;
    using BXCalendarWeekTheme::setHeaderTodayLabelFont;
    using BXCalendarWeekTheme::setInactiveHeaderDayLabelColor;
    using BXCalendarWeekTheme::setInactiveSeparatorColor;
    using BXCalendarWeekTheme::setNumberOfAllDayEventsShown;
    using BXCalendarWeekTheme::setNumberOfDaysInWeek;
    using BXCalendarWeekTheme::setNumberOfHoursShown;
    using BXCalendarWeekTheme::setOverdueBackgroundColor;
    using BXCalendarWeekTheme::setOverdueColorArray;
    using BXCalendarWeekTheme::setSelectedHeaderDayLabelColor;
    using BXCalendarWeekTheme::setShowCompletedTasks;
    using BXCalendarWeekTheme::setShowOverdueTasksOnToday;
    using BXCalendarWeekTheme::setShowsDeclinedEvents;
    using BXCalendarWeekTheme::setShowsISOWeekNumbers;
    using BXCalendarWeekTheme::setShowsIcons;
    using BXCalendarWeekTheme::setShowsTasks;
    using BXCalendarWeekTheme::setStartWorkHours;
    using BXCalendarWeekTheme::setTaskStyle;
    using BXCalendarWeekTheme::setTintColor;
    using BXCalendarWeekTheme::setUseMacEvents;
    using BXCalendarWeekTheme::setUseMacReminders;
    using BXCalendarWeekTheme::setWeekendBackgroundColor;
    using BXCalendarWeekTheme::setWeekendColorArray;
    using BXCalendarWeekTheme::setWorkHourColor;
    using BXCalendarWeekTheme::setWorkhourColorArray;
    using BXCalendarWeekTheme::setYearAndMonthHeaderLabelAlignment;
    using BXCalendarWeekTheme::setYearAndMonthHeaderLabelFont;
};
