// The alarm notifications of the program. The content operations below turn one firing's snapshot
// into the user notification the system delivers; they use none of the controller's state.
#pragma once

#include "alarms/AlarmNotificationProperties.h"
#include "platform/usernotify/UserNotification.h"

#include <QList>
#include <QString>

class AlarmNotificationController {
public:
    // Snooze lengths of the additional actions, in minutes, in their order.
    static const QList<int> &snoozeMinutes();
    static inline const QString kCompleteActionIdentifier = QStringLiteral("Complete");

    // The sound setting of the firing's kind (tasks apart); may be empty.
    static QString alarmSoundForAlarm(const AlarmNotificationProperties &alarm);
    // The notification's body: an optional header line (title and place) and the time line.
    // encodeForURL cuts a header of 76 or more characters to 75 and replaces double quotes.
    static QString bodyForAlarm(const AlarmNotificationProperties &alarm, bool showSubject, bool encodeForURL);
    // The notification of the firing; empty snapshot fields leave its fields empty.
    km::unotify::UserNotification _localNotificationWithAlarmNotification(const AlarmNotificationProperties &alarm) const;
};
