// One registered change handler of a week theme: the theme it was registered with (weak) and the
// callback, which gets the names of the properties that changed. Released, it takes itself out of
// its theme's handlers when the theme still exists.
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class BXCalendarWeekTheme;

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
