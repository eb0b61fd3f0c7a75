// Remembers in the shared settings which versions of the program were launched, and answers
// whether this launch is the first of the running version (the answer holds for the whole process).
#pragma once

#include <QString>

namespace km::store {

class VersionTracker {
public:
    static inline const QString kLaunchedVersionsKey = QStringLiteral("KMVersionTrackerLaunchedVersions");

    static bool isFirstLaunchOfCurrentVersion();
    // "<version> (<build>)" of the running program.
    static QString currentVersion();
    static void resetForTesting();
};

} // namespace km::store
