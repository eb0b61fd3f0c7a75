// logind's manager on the system bus, as the inhibitors and the sleep notices use it.
#pragma once

#include <QString>

namespace km::sysevents::login1 {

inline const QString kService = QStringLiteral("org.freedesktop.login1");
inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString kInhibit = QStringLiteral("Inhibit");
inline const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");
// The "who" of every inhibitor the program takes.
inline const QString kWho = QStringLiteral("Almander");

} // namespace km::sysevents::login1

namespace km::sysevents {

// Domain of the errors this layer reports; code 1: logind refused or did not answer an Inhibit.
inline const QString kSystemEventsErrorDomain = QStringLiteral("KMSystemEventsErrorDomain");
constexpr long long kInhibitFailed = 1;

} // namespace km::sysevents
