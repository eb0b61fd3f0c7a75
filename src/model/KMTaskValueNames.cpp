/*
 * Turns stored action and priority numbers into localized text: an action is an index into a fixed
 * table, while a priority matches a few exact values.
 */
#include "model/KMTaskValueNames.h"

#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"

#include <array>

QString taskActionDisplayName(qint64 action)
{
    static const std::array<const char *, 11> keys = {"None",     "Next Action", "Active",  "Planning",
                                                      "Delegated", "Waiting",    "Hold",    "Postponed",
                                                      "Someday",  "Canceled",    "Reference"};
    // Testing the range before the cast keeps a negative or too large value from indexing the
    // array; 10 is the last index.
    if (action < 0 || action >= qint64(keys.size()))
        return QString();
    return KMLocalizedString(QString::fromLatin1(keys[size_t(action)]));
}

QString taskPriorityDisplayName(qint64 priority)
{
    switch (priority) {
    case 1: return KMLocalizedString(QStringLiteral("Top"));
    case 5: return KMLocalizedString(QStringLiteral("High"));
    case 10: return KMLocalizedString(KMCalTask::taskMode() != 0 ? QStringLiteral("Medium") : QStringLiteral("Normal"));
    case 15: return KMLocalizedString(QStringLiteral("Low"));
    default: return KMLocalizedString(QStringLiteral("None"));
    }
}
