/*
 * Builds errors of the calendar layer's domain, adding the file path to their details only when
 * one is given.
 */
#include "platform/syscalendar/SysCalError.h"

namespace km::syscal {

km::Error makeError(ErrorCode code, const QString &message, const QString &path)
{
    QVariantMap info{{km::Error::kLocalizedDescriptionKey, message}};
    if (!path.isEmpty())
        info.insert(km::Error::kFilePathKey, path);
    return km::Error(kErrorDomain, code, info);
}

} // namespace km::syscal
