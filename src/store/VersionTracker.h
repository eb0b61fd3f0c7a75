// Remembers in the shared settings which versions of the program were launched, and answers
// whether this launch is the first of the running version (the answer holds for the whole process).
#pragma once

#include <QString>

namespace km::store {

class VersionTracker {
public:
    static inline const QString kLaunchedVersionsKey = QStringLiteral("KMVersionTrackerLaunchedVersions");

    static bool isFirstLaunchOfCurrentVersion();
    // Build number of the version launched before this one ("<version> (<build>)" entries of the
    // launched list); 0 on a first installation.
    static qint64 previousBuild();
    // "<version> (<build>)" of the running program.
    static QString currentVersion();
    static void resetForTesting();
};

} // namespace km::store
