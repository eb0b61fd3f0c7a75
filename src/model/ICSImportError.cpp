/*
 * Builds import errors as km::Error values whose user-info map carries a localized title and, when
 * there is one, a description. make and the two rule factories go through makeWithText; the rule
 * factories then rebuild the error so that its map also names the item. joinedRuleDropped folds
 * two dropped-rule errors into one.
 */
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
    // The three-argument arg() fills all places in one pass, so a "%1" inside an item title stays
    // as typed.
    km::Error error = makeWithText(RuleNotSupported, QStringLiteral("Warning"),
                                   QStringLiteral("%1 \"%2\" (%3)")
                                       .arg(KMLocalizedString(QStringLiteral("Repetition not supported:")), itemTitle, reason));
    QVariantMap info = error.userInfo();
    info.insert(kItemTitleKey, itemTitle);
    return km::Error(kDomain, RuleNotSupported, info);
}

km::Error ICSImportError::ruleDropped(const QString &itemTitle, const QString &rule, const QString &reason,
                                      DroppedFrom item)
{
    // The rule goes in front only when the reason does not quote it already: rule "FREQ=X" with
    // reason "too fine" gives "FREQ=X: too fine", while "FREQ=X is unknown" stays as it is.
    const QString why = reason.contains(rule) ? reason : QStringLiteral("%1: %2").arg(rule, reason);
    const QString what = item == DroppedFrom::ToDo
                             ? KMLocalizedString(QStringLiteral("Imported as a task that does not repeat, its repetition not kept:"))
                             : KMLocalizedString(QStringLiteral("Imported as a single event, its repetition not kept:"));
    km::Error error = makeWithText(RuleDropped, QStringLiteral("Warning"),
                                   QStringLiteral("%1 \"%2\" (%3)").arg(what, itemTitle, why));
    QVariantMap info = error.userInfo();
    info.insert(kItemTitleKey, itemTitle);
    return km::Error(kDomain, RuleDropped, info);
}

km::Error ICSImportError::joinedRuleDropped(const km::Error &first, const km::Error &next)
{
    if (!first.is(kDomain, RuleDropped))
        return next;
    if (!next.is(kDomain, RuleDropped))
        return first;
    // Starting from first's map keeps its item title; only the description grows, so joining
    // repeatedly adds a line per item.
    QVariantMap info = first.userInfo();
    info.insert(km::Error::kLocalizedDescriptionKey, first.localizedDescription() + u'\n' + next.localizedDescription());
    return km::Error(kDomain, RuleDropped, info);
}
