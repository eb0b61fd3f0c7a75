// The calendar operation's part of the shared request execution: its error domain, its codes and
// the texts of failed requests.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "platform/base/KMLocalizedString.h"
#include "sync/google/GoogleErrors.h"

using Row = km::google::GoogleSyncOperation::ErrorTextRow;

// Fills in the settings that the constructor hands to GoogleSyncOperation, which carries out the
// requests: log name, error domain, codes, time-out, API and error texts. It uses no state of an
// operation, as it is called before the object is built.
km::google::GoogleSyncOperation::Settings SyncOperationGoogleCalendar::calendarSettings()
{
    Settings settings;
    settings.logName = QStringLiteral("SyncOperationGoogleCalendar");
    settings.errorDomain = kErrorDomain;
    settings.timedOutCode = ErrorTimedOut;
    settings.noAuthorizationCode = ErrorNoAuthorization;
    settings.requestTimeout = kRequestTimeout;
    settings.api = km::google::GoogleApiService::Api::CalendarV3;
    // Stored as a function, so the localised texts are looked up when they are asked for and not
    // when the operation is created.
    settings.errorTexts = [] {
        return googleErrorTexts(
            {{Row::Code, -1009, {}, KMLocalizedString(QStringLiteral("Google Network Offline Error"))},
             {Row::Code,
              km::google::kGoogleBackendErrorCode,
              {},
              KMLocalizedString(QStringLiteral("Google Backend Error"))}},
            {{Row::CodeWithText, 405, QStringLiteral("googlecalendar/unavailable.html"),
              KMLocalizedString(QStringLiteral("SyncErrorServerUnavailable"))}});
    };
    return settings;
}
