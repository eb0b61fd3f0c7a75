// The saved view filter of a Today view in the shared settings: a dictionary under the view's key
// whose only entry "KMDTabRestoreKeyViewFilter" holds the filter's keyed archive. Without a filter
// controller nothing is read or written.
#pragma once

#include <QString>

class ITodayViewFilter;

namespace TodayViewFilterState {

inline const QString kRestoreKeyViewFilter = QStringLiteral("KMDTabRestoreKeyViewFilter");
// Larger archives are refused unread: the settings file is written by other programs too.
inline constexpr qsizetype kMaximumArchiveSize = 256 * 1024;

// Gives the stored filter to the controller; a missing, mistyped, oversized or unreadable entry
// keeps the controller's current filter. False when nothing was applied.
bool restore(ITodayViewFilter *filter, const QString &key);
// Stores the controller's filter under the key, or removes the key when there is none.
void save(ITodayViewFilter *filter, const QString &key);

} // namespace TodayViewFilterState
