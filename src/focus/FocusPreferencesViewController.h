// The class operations of the Focus preferences that the focus views read the section settings
// through: dropping smart filters that no longer exist, and the display order of the sections.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <limits>

class FocusPreferencesViewController {
public:
    // Keys and type values of a section dictionary.
    static inline const QString kTypeKey = QStringLiteral("KMTodayViewSectionTypeKey");
    static inline const QString kIDKey = QStringLiteral("KMTodayViewSectionIDKey");
    static inline const QString kEnabledKey = QStringLiteral("KMTodayViewSectionEnabledKey");
    static inline const QString kSequenceKey = QStringLiteral("KMTodayViewSectionItemSequence");
    static inline const QString kStandard = QStringLiteral("KMTodayViewSectionTypeStandard");
    static inline const QString kSmartFilter = QStringLiteral("KMTodayViewSectionTypeSmartFilter");

    // The sequence of a section outside the default order that has none stored.
    static constexpr qint64 kUnsequenced = std::numeric_limits<qint64>::max();

    // Removes the smart-filter entries of the setting whose group is gone from the open store, and
    // stores the setting again only when something was removed.
    static void ValidateIncludedSmartFiltersForSyncKey(const QString &syncKey);
    // Section identifier to sequence, for the ten built-in sections and every smart group.
    static QHash<QString, qint64> PreferredSortOrderForKey(const QString &syncKey);
    static QStringList _defaultStandardSectionOrder();
    // Every smart group of the default store in store order; none while the database is closed.
    static km::ostore::ObjectList allSmartGroups();
    // Identifier to localized title of the ten built-in sections.
    static QHash<QString, QString> AllStandardSections();
    // The stored section dictionary for the identifier (a new one, off, when none), with its
    // sequence filled in when it has none.
    static QVariantMap _sectionDictionaryForKey(const QString &key, bool isSmartFolder, const QString &syncKey);
};
