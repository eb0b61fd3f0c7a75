// Bundle identifiers of the two programs of the pair (build settings).
#pragma once

#include <QString>

// The main application's bundle identifier (its well-known bus name).
const QString &getAlmanderMainBundleID();
// The bundle identifier of the other program of the pair: in the helper, the main application's.
const QString &getOppositeBundleID();
// This program's own bundle identifier (the helper's well-known bus name).
const QString &getAlmanderHelperBundleID();
