/*
 * Builds errors and their texts; a missing or empty description falls back to a sentence made from
 * domain and code.
 */
#include "platform/base/Error.h"

namespace km {

Error Error::make(const QString &domain, long long code, const QString &description)
{
    QVariantMap info;
    // An empty description adds no key, so the result equals an error built without userInfo.
    if (!description.isEmpty())
        info.insert(kLocalizedDescriptionKey, description);
    return Error(domain, code, info);
}

QString Error::localizedDescription() const
{
    const QString d = m_userInfo.value(kLocalizedDescriptionKey).toString();
    if (!d.isEmpty())
        return d;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::toString() const
{
    return QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(localizedDescription());
}

} // namespace km
