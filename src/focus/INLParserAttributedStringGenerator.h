// The quick-entry parser of the Today view: reads a typed line as a task or an event and renders a
// summary of the fields it found. The quick-entry area registers a maker through TodayViewParts;
// without one the quick entry field is hidden.
#pragma once

#include "platform/base/Date.h"

#include <QString>
#include <functional>

class INLParserAttributedStringGenerator {
public:
    virtual ~INLParserAttributedStringGenerator() = default;

    // The date that relative dates in the text refer to.
    virtual void setPreferredDate(km::Date date) = 0;
    // The text without a leading task marker; *isTask tells a task from an event.
    virtual QString processNLPIsTask(const QString &text, bool *isTask) = 0;
    // Rich text (Qt's HTML subset) summarising the parsed fields.
    virtual QString attributedStringForTaskNLPString(const QString &text) = 0;
    virtual QString attributedStringForEventNLPString(const QString &text) = 0;
    // Called on the main thread with the summarised text when a later summary of it would show
    // more (the conflicting events found in the background); parse it again then.
    virtual void setReparseHandler(std::function<void(const QString &text)> handler) { (void)handler; }
};
