// A date formatter that always names days relatively ("Today", "Tomorrow"); callers set the
// date and time styles.
#pragma once

#include "foundation/dates/KMDateFormatter.h"

#include <QVariant>
#include <optional>

class MyPrettyDateFormatter : public KMDateFormatter {
public:
    // The text of a date (km::Date or QDateTime); nothing for any other value.
    std::optional<QString> stringForObjectValue(const QVariant &value);
};
