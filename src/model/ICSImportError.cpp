#include "model/ICSImportError.h"

#include "platform/base/KMLocalizedString.h"

km::Error ICSImportError::make(long long code, const QString &title, const QString &description)
{
    return makeWithText(code, title, description.isEmpty() ? QString() : KMLocalizedString(description));
}

km::Error ICSImportError::makeWithText(long long code, const QString &title, const QString &description)
{
    QVariantMap info{{kTitleKey, KMLocalizedString(title)}};
    if (!description.isEmpty())
        info.insert(km::Error::kLocalizedDescriptionKey, description);
    return km::Error(kDomain, code, info);
}

km::Error ICSImportError::ruleNotSupported(const QString &itemTitle, const QString &reason)
{
    km::Error error = makeWithText(RuleNotSupported, QStringLiteral("Warning"),
                                   QStringLiteral("%1 \"%2\" (%3)")
                                       .arg(KMLocalizedString(QStringLiteral("Repetition not supported:")), itemTitle, reason));
    QVariantMap info = error.userInfo();
    info.insert(kItemTitleKey, itemTitle);
    return km::Error(kDomain, RuleNotSupported, info);
}
