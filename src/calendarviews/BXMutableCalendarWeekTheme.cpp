/*
 * Adds and removes names in m_changeKeys; the test is isNull(), so an empty non-null name counts.
 */
#include "calendarviews/BXMutableCalendarWeekTheme.h"

void BXMutableCalendarWeekTheme::addChangeHandlerKey(const QString &name)
{
    if (!name.isNull())
        m_changeKeys.insert(name);
}

void BXMutableCalendarWeekTheme::removeChangeHandlerKey(const QString &name)
{
    if (!name.isNull())
        m_changeKeys.remove(name);
}
