// What the Today views take from areas above them: the mini month, the quick-entry parser, item
// makers and help, and the view filter. Those areas register their makers at start-up (main
// thread); an unset maker selects the fallback each view documents.
#pragma once

#include "focus/IMiniMonthView.h"
#include "focus/INLParserAttributedStringGenerator.h"
#include "focus/ITodayViewFilter.h"
#include "platform/base/Date.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

struct TodayViewParts {
    std::function<std::unique_ptr<IMiniMonthView>(QWidget *parent)> makeMiniMonth;
    std::function<std::unique_ptr<INLParserAttributedStringGenerator>()> makeNLPGenerator;
    // Insert a task or an event made from parsed quick-entry text into the default store's main
    // context; false when no item could be made.
    std::function<bool(const QString &text)> taskFromNLPString;
    std::function<bool(const QString &text, km::Date referenceTime)> eventFromNLPString;
    // The quick-entry help sheet's content (owned by the caller).
    std::function<QWidget *()> makeQuickEntryHelp;
    std::function<std::shared_ptr<ITodayViewFilter>()> makeViewFilter;

    // Quick entry needs the parser and both makers.
    bool hasQuickEntry() const { return makeNLPGenerator && taskFromNLPString && eventFromNLPString; }

    static TodayViewParts &shared();
};
