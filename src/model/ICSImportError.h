// The errors of the iCalendar import: domain "ICSImport", a localized "title" and description.
#pragma once

#include "platform/base/Error.h"

class ICSImportError {
public:
    static inline const QString kDomain = QStringLiteral("ICSImport");
    static inline const QString kTitleKey = QStringLiteral("title");
    // The title of the item a refused-rule error names.
    static inline const QString kItemTitleKey = QStringLiteral("itemTitle");

    enum Code : long long {
        NothingFound = -1,
        OlderVersionOrNoMeeting = -3,
        // A recurrence rule the model cannot hold: the item is not imported.
        RuleNotSupported = -4,
        Cancelled = -5,
        // A recurrence rule the model cannot hold on an event not yet a stored series, or on a
        // to-do: the item is imported without it (an event at its first occurrence) and the error
        // is a read issue naming the item and its rule.
        RuleDropped = -6,
        OccurrenceCancelled = 99,
    };

    // Title and description are keys of the strings table; an empty description is left out.
    static km::Error make(long long code, const QString &title, const QString &description = {});
    // RuleNotSupported naming the item; reason says why the rule was refused.
    static km::Error ruleNotSupported(const QString &itemTitle, const QString &reason);
    enum class DroppedFrom { Event, ToDo };
    // RuleDropped naming the item and its RRULE text; reason says why the rule was not kept.
    static km::Error ruleDropped(const QString &itemTitle, const QString &rule, const QString &reason,
                                 DroppedFrom item = DroppedFrom::Event);
    // Two RuleDropped read issues as one, a line per item; either may be null.
    static km::Error joinedRuleDropped(const km::Error &first, const km::Error &next);
    // The same with a description already localized.
    static km::Error makeWithText(long long code, const QString &title, const QString &description);
};
