/*
 * Builds the store's errors: a non-empty description goes into userInfo and replaces an entry
 * already under that key.
 */
#include "platform/objectstore/StoreError.h"

namespace km::ostore {

km::Error makeError(long long code, const QString &description, QVariantMap userInfo)
{
    if (!description.isEmpty())
        userInfo.insert(km::Error::kLocalizedDescriptionKey, description);
    return km::Error(kErrorDomain, code, std::move(userInfo));
}

} // namespace km::ostore
