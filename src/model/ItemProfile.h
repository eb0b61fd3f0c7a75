// The placement dictionary the calendar views read for an item: start and end dates and whether the
// item continues before or after the shown span.
#pragma once

#include "platform/base/Date.h"

#include <QString>
#include <QVariantMap>

namespace km::model {

inline const QString kStartTimeKey = QStringLiteral("kStartTimeKey");
inline const QString kEndTimeKey = QStringLiteral("kEndTimeKey");
inline const QString kContinuesBeforeKey = QStringLiteral("kContinuesBeforeKey");
inline const QString kContinuesAfterKey = QStringLiteral("kContinuesAfterKey");

QVariantMap itemProfile(double start, double end, bool continuesBefore, bool continuesAfter);

} // namespace km::model
