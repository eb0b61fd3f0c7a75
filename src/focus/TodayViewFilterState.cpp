/*
 * Moves a view filter's archive between its controller and a dictionary in the shared settings.
 * restore() reports whether the controller took the archive, and save() removes the key instead of
 * storing an empty dictionary.
 */
#include "focus/TodayViewFilterState.h"

#include "focus/ITodayViewFilter.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace TodayViewFilterState {

bool restore(ITodayViewFilter *filter, const QString &key)
{
    if (!filter)
        return false;
    const QVariantMap state = KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(key);
    const QVariant entry = state.value(kRestoreKeyViewFilter);
    // Having no saved filter is an ordinary case and isn't logged, unlike an entry that can't be
    // used.
    if (!entry.isValid())
        return false;
    const bool readable = entry.metaType().id() == QMetaType::QByteArray &&
                          entry.toByteArray().size() <= kMaximumArchiveSize;
    // The type and size tests come first, so a refused entry never reaches the controller.
    if (!readable || !filter->setViewFilterFromArchive(entry.toByteArray())) {
        KM_LOG_WARN(QStringLiteral("[TodayViewFilterState] the saved view filter under %1 cannot be read; "
                                   "the current filter stays")
                        .arg(key));
        return false;
    }
    return true;
}

void save(ITodayViewFilter *filter, const QString &key)
{
    if (!filter)
        return;
    QVariantMap state;
    if (filter->hasViewFilter()) {
        const QByteArray archive = filter->viewFilterArchive();
        if (!archive.isEmpty())
            state.insert(kRestoreKeyViewFilter, archive);
    }
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // Reached with no filter or with an empty archive. Removing the key keeps a later restore()
    // from finding an outdated filter.
    if (state.isEmpty())
        defaults->removeObjectForKey(key);
    else
        defaults->setObjectForKey(state, key);
}

} // namespace TodayViewFilterState
