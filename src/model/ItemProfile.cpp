/*
 * Packs an item's placement into a map, with start and end seconds wrapped as km::Date and the
 * flags as booleans.
 */
#include "model/ItemProfile.h"

namespace km::model {

QVariantMap itemProfile(double start, double end, bool continuesBefore, bool continuesAfter)
{
    return {{kStartTimeKey, QVariant::fromValue(km::Date(start))},
            {kEndTimeKey, QVariant::fromValue(km::Date(end))},
            {kContinuesBeforeKey, continuesBefore},
            {kContinuesAfterKey, continuesAfter}};
}

} // namespace km::model
