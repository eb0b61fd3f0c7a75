/*
 * Ties a callback to its theme through m_theme, a QPointer that turns null once the theme is
 * deleted, so a handler may outlive its theme; sending and unregistering then do nothing.
 */
#include "calendarviews/BXCalendarWeekThemeChangeHandlerObject.h"

#include "calendarviews/BXCalendarWeekTheme.h"

BXCalendarWeekThemeChangeHandlerObject::BXCalendarWeekThemeChangeHandlerObject(BXCalendarWeekTheme *theme,
                                                                               Handler handler)
    : m_theme(theme), m_handler(std::move(handler))
{
}

BXCalendarWeekThemeChangeHandlerObject::~BXCalendarWeekThemeChangeHandlerObject()
{
    if (BXCalendarWeekTheme *theme = m_theme.data())
        theme->_forgetChangeHandler(this);
}

void BXCalendarWeekThemeChangeHandlerObject::sendHandlerForKeys(const QSet<QString> &names) const
{
    if (m_theme && m_handler && !names.isEmpty())
        m_handler(names);
}
