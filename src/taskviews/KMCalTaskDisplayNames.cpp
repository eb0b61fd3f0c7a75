/*
 * Turns a task's numeric action and recurrence type into localized text, the first by a model
 * function, the second by a table whose order is the meaning of the numbers.
 */
#include "taskviews/KMCalTaskDisplayNames.h"

#include "model/KMTaskValueNames.h"
#include "platform/base/KMLocalizedString.h"

#include <array>

QString stringForAction(qint64 action)
{
    return taskActionDisplayName(action);
}

QString stringForRecurrenceType(qint64 recurrenceType)
{
    static const std::array<const char *, 4> keys = {"Assigned Due Date", "Last Completion Date", "Start Date",
                                                     "With Parent"};
    // Must come before the cast, which would turn a negative value into a huge index.
    if (recurrenceType < 0 || recurrenceType >= qint64(keys.size()))
        return QString();
    return KMLocalizedString(QString::fromLatin1(keys[size_t(recurrenceType)]));
}
