#include "eventkit/EKParticipantEmailAddress.h"

namespace km::eventkit {

QString almanderParticipantEmailAddress(const km::syscal::EKParticipant &participant)
{
    const QString url = participant.URL.toString(QUrl::FullyDecoded);
    const qsizetype colon = participant.URL.scheme().isEmpty() ? -1 : url.indexOf(QLatin1Char(':'));
    const QString specifier = colon < 0 ? url : url.mid(colon + 1);
    if (specifier.startsWith(QLatin1Char('/')) || specifier.endsWith(QLatin1Char('/')))
        return participant.emailAddress;
    return specifier;
}

} // namespace km::eventkit
