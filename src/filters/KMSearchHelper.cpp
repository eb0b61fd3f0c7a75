/*
 * Builds the search field's text from the shared defaults: the kinds switched on in the stored
 * options, in a fixed order. A stored value that is not a map counts as no options.
 */
#include "filters/KMSearchHelper.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QStringList>
#include <QVariantMap>

QString KMSearchHelper::SearchFieldPlaceholder()
{
    const QVariant stored = KMDefaultKeys::sharedGroupDefaults()->objectForKey(QStringLiteral("KMSearchViewOptions"));
    const QVariantMap options =
        stored.metaType().id() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    QStringList words;
    for (const char *kind : {"Events", "Tasks", "Notes", "Contacts"}) {
        const QVariant on = options.value(QString::fromLatin1(kind));
        // Only a boolean true counts: a string "YES" or a number is off.
        if (on.metaType().id() == QMetaType::Bool && on.toBool())
            words << QString::fromLatin1(kind);
    }
    QString text = words.join(QStringLiteral(", "));
    // Only the last separator changes: "Events, Tasks, Notes" becomes "Events, Tasks and Notes".
    if (words.size() >= 2)
        text.replace(text.lastIndexOf(QStringLiteral(", ")), 2, QStringLiteral(" and "));
    return text;
}
