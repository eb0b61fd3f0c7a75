// Header-only: the quick-entry parsers as the item builders ask them (the quick-entry layer
// registers them). A parser turns a typed sentence into a dictionary of recognised fields: keys
// "description", "startDate", "startDateHasTime", "endDate", "dueDate", "dueDateHasTime", "calendar",
// "location", "project", "context", "tags", "repeatFrequency", "repeatInterval" and the meal keys
// "breakfast", "lunch", "dinner", each present only for what the text gave; dates as km::Date.
#pragma once

#include "platform/base/Date.h"
#include "store/ServiceSlot.h"

#include <QString>
#include <QVariantMap>
#include <memory>

namespace km::model {

class NLParser {
public:
    virtual ~NLParser() = default;
    // The date that relative words of the text refer to.
    virtual void setPreferredDate(km::Date date) = 0;
    virtual QVariantMap parseText(const QString &text) = 0;
};

class INLParsers : public km::store::ServiceSlot<INLParsers> {
public:
    virtual ~INLParsers() = default;
    // The parsers for the first preferred language (English when it has none).
    virtual std::unique_ptr<NLParser> currentLanguageEventParser() = 0;
    virtual std::unique_ptr<NLParser> currentLanguageTaskParser() = 0;
};

} // namespace km::model
