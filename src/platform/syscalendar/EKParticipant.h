// An organizer or attendee as read; the program never writes them.
#pragma once

#include <QString>
#include <QUrl>

namespace km::syscal {

enum EKParticipantType : int {
    EKParticipantTypeUnknown = 0, EKParticipantTypePerson = 1, EKParticipantTypeRoom = 2,
    EKParticipantTypeResource = 3, EKParticipantTypeGroup = 4,
};
enum EKParticipantStatus : int {
    EKParticipantStatusUnknown = 0, EKParticipantStatusPending = 1, EKParticipantStatusAccepted = 2,
    EKParticipantStatusDeclined = 3, EKParticipantStatusTentative = 4, EKParticipantStatusDelegated = 5,
    EKParticipantStatusCompleted = 6, EKParticipantStatusInProcess = 7,
};
enum EKParticipantRole : int {
    EKParticipantRoleUnknown = 0, EKParticipantRoleRequired = 1, EKParticipantRoleOptional = 2,
    EKParticipantRoleChair = 3, EKParticipantRoleNonParticipant = 4,
};

struct EKParticipant {
    QString name;
    QUrl URL;             // the address as written, e.g. "mailto:ann@example.org"
    QString emailAddress; // the address without "mailto:", empty for other schemes
    int participantType = EKParticipantTypeUnknown;
    int participantStatus = EKParticipantStatusUnknown;
    int participantRole = EKParticipantRoleUnknown;
    bool isCurrentUser = false;
    friend bool operator==(const EKParticipant &, const EKParticipant &) = default;
};

} // namespace km::syscal
