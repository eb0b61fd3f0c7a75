// The outcome of a batch by the caller's request ids: every query of the batch has exactly one
// entry, in successes (the part's JSON object; empty for 204) or in failures.
#pragma once

#include "sync/google/GoogleErrors.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace km::google {

struct GoogleBatchResult {
    QMap<QString, QJsonObject> successes;
    QMap<QString, GoogleError> failures;
};

} // namespace km::google
