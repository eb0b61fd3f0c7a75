// The calendar operation's part of the shared request execution: its error domain, its codes and
// the texts of failed requests.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "platform/base/KMLocalizedString.h"
#include "sync/google/GoogleErrors.h"

using Row = km::google::GoogleSyncOperation::ErrorTextRow;

km::google::GoogleSyncOperation::Settings SyncOperationGoogleCalendar::calendarSettings()
{
    Settings settings;
    settings.logName = QStringLiteral("SyncOperationGoogleCalendar");
    settings.errorDomain = kErrorDomain;
    settings.timedOutCode = ErrorTimedOut;
    settings.noAuthorizationCode = ErrorNoAuthorization;
    settings.api = km::google::GoogleApiService::Api::CalendarV3;
    settings.errorTexts = [] {
        return QList<Row>{
            {Row::Code, -1003, {}, KMLocalizedString(QStringLiteral("Google Server Not Found Error"))},
            {Row::Code, -1009, {}, KMLocalizedString(QStringLiteral("Google Network Offline Error"))},
            {Row::Code,
             km::google::kGoogleBackendErrorCode,
             {},
             KMLocalizedString(QStringLiteral("Google Backend Error"))},
            {Row::Code, 403, {}, KMLocalizedString(QStringLiteral("Google Quota Exceeded Error"))},
            {Row::Code, 410, {}, KMLocalizedString(QStringLiteral("Google 410 Error"))},
            {Row::TokenDomain, 0, {}, KMLocalizedString(QStringLiteral("OAuth2 Authorization Failed Error"))},
            {Row::CodeWithText, 500, QStringLiteral("Could not generate feed"),
             KMLocalizedString(QStringLiteral("SyncErrorServerDownTryAgainlater"))},
            {Row::CodeWithText, 500, QStringLiteral("Redirection issue"),
             KMLocalizedString(QStringLiteral("SyncErrorServerErroringOutSetupDefault"))},
            {Row::CodeWithText, 405, QStringLiteral("googlecalendar/unavailable.html"),
             KMLocalizedString(QStringLiteral("SyncErrorServerUnavailable"))},
        };
    };
    return settings;
}
