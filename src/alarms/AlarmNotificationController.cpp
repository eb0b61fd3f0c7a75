/*
 * Turns the snapshot of one firing into the user notification that gets delivered.
 * _localNotificationWithAlarmNotification fills the notification's fields and takes the sound from
 * alarmSoundForAlarm, the time text from bodyForAlarm and the snooze lengths from snoozeMinutes.
 * The wording depends on how the firing time lies to the item's own time, and on whether the item
 * is all-day, a task or has a due date. Nothing here touches the controller's members, so the
 * calls need no order and no lock; settings, time zone and clock are read anew on each call.
 */
#include "alarms/AlarmNotificationController.h"

#include "app/UserNotificationActions.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/usernotify/NotificationSounds.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <cmath>

using km::unotify::UserNotification;
using km::unotify::UserNotificationAction;

namespace {

// The format with each "%@" replaced by the next argument (arguments are not scanned again).
QString fill(const QString &format, const QStringList &args)
{
    QString out;
    qsizetype from = 0;
    qsizetype next = 0;
    for (qsizetype at = format.indexOf(u"%@"); at >= 0; at = format.indexOf(u"%@", from)) {
        out += QStringView(format).mid(from, at - from);
        // A placeholder without an argument becomes empty text, and surplus arguments are dropped.
        out += next < args.size() ? args[next++] : QString();
        from = at + 2;
    }
    out += QStringView(format).mid(from);
    return out;
}

QString tr(const char *key)
{
    return KMLocalizedString(QString::fromUtf8(key));
}

// Counted in QString's UTF-16 units, so a character outside the basic plane takes two.
constexpr qsizetype kURLHeaderLength = 75;

} // namespace

const QList<int> &AlarmNotificationController::snoozeMinutes()
{
    static const QList<int> minutes{1, 5, 15, 30, 60, 120, 1440, 2880};
    return minutes;
}

QString AlarmNotificationController::alarmSoundForAlarm(const AlarmNotificationProperties &alarm)
{
    return KMDefaultKeys::sharedGroupDefaults()->stringForKey(
        alarm.isTask() ? QStringLiteral("KMAlarmNotificationNotificationSoundTaskDefault")
                       : QStringLiteral("KMAlarmNotificationNotificationSoundDefault"));
}

QString AlarmNotificationController::bodyForAlarm(const AlarmNotificationProperties &alarm, bool showSubject,
                                                  bool encodeForURL)
{
    QString header;
    if (showSubject) {
        header = alarm.location.isEmpty() ? alarm.title : fill(QStringLiteral("%@ (%@)"), {alarm.title, alarm.location});
        if (encodeForURL) {
            if (header.size() > kURLHeaderLength) {
                // Never leave half of a surrogate pair at the end.
                qsizetype cut = kURLHeaderLength;
                // If unit 74, the last one kept, opens a surrogate pair, the cut moves to 74 units
                // and the whole pair goes.
                if (header.at(cut - 1).isHighSurrogate())
                    --cut;
                header.truncate(cut);
            }
            // One unit replaces one unit, so the length limit still holds after this step.
            header.replace(u'"', u'\'');
        }
    }

    const km::TimeZone zone = cachedDefaultTimeZone();
    // A missing date counts as 0 in the comparisons below, while the date text for a missing
    // dateToShow stays empty.
    const double fire = alarm.dateToFire ? alarm.dateToFire->seconds() : 0;
    const double show = alarm.dateToShow ? alarm.dateToShow->seconds() : 0;

    KMDateFormatter formatter;
    formatter.setTimeZone(zone);
    if (alarm.isRelativeOffsetToAllDayItem) {
        formatter.setDateStyle(KMDateFormatterStyle::Short);
        formatter.setTimeStyle(KMDateFormatterStyle::None);
    } else {
        formatter.setTimeStyle(KMDateFormatterStyle::Short);
        // Today is the day on which this text is built, not the day of the firing: an alarm
        // prepared today for an item of tomorrow names the date even though it is shown tomorrow.
        const bool today = isSameDayInTimeZone(zone, km::Date::now().seconds(), show);
        formatter.setDateStyle(today ? KMDateFormatterStyle::None : KMDateFormatterStyle::Short);
    }
    const QString dateText = alarm.dateToShow ? formatter.stringFromDate(*alarm.dateToShow) : QString();

    const QString due = tr("Due");
    QString line;
    if (alarm.isRelativeOffsetToAllDayItem) {
        // All-day items are compared by calendar day in the default zone, not by seconds, so a
        // firing at any hour of the item's day reads as today.
        if (isSameDayInTimeZone(zone, fire, show)) {
            line = fill(QStringLiteral("%@ %@"), {alarm.isDueDate ? due : tr("Starts"), tr("Today")});
        } else {
            // The sign is dropped here and the order of fire and show picks the wording instead:
            // two days apart in either direction gives an offset of 172800 seconds.
            const auto days = std::llabs(daysBetweenInTimeZone(zone, fire, show));
            const QString offset = alarmOffsetDescription(double(days) * 86400);
            if (fire > show)
                line = fill(tr("%@ %@ ago, on %@"), {alarm.isDueDate ? due : tr("Started"), offset, dateText});
            else
                line = fill(tr("%@ in %@, on %@"), {alarm.isDueDate ? due : tr("Starts"), offset, dateText});
        }
    } else {
        // Positive when the alarm fires before the item: firing at 9:45 for 10:00 gives 900 and
        // the "in" wording, firing at 10:15 gives -900 and the "ago" wording.
        const double m = show - fire;
        const QString offset = alarmOffsetDescription(std::abs(m));
        // Under a minute apart (a snooze that ends at the item's time) is now, not "in 0 minutes".
        if (std::abs(m) >= 60 && !offset.isEmpty()) {
            if (fire > show)
                line = fill(tr("%@ %@, %@ ago"), {alarm.isDueDate ? due : tr("Started"), dateText, offset});
            else
                line = fill(tr("%@ at %@ in %@"), {alarm.isDueDate ? due : tr("Starts"), dateText, offset});
        } else {
            line = fill(tr("%@ now, at %@"), {alarm.isDueDate ? due : tr("Starts"), dateText});
        }
    }
    // The line break depends on the header's text, not on showSubject, so an item with neither
    // title nor place gets no blank first line.
    return header + (header.isEmpty() ? QString() : QStringLiteral("\n")) + line;
}

UserNotification
AlarmNotificationController::_localNotificationWithAlarmNotification(const AlarmNotificationProperties &alarm) const
{
    UserNotification n;
    n.deliveryDate = alarm.dateToFire;
    // Only firings tied to an all-day item carry a zone name; for the others the field keeps its
    // default.
    if (alarm.isRelativeOffsetToAllDayItem)
        n.deliveryTimeZone = cachedDefaultTimeZone().name();
    const QString sound = alarmSoundForAlarm(alarm);
    n.soundName = sound.isEmpty() ? km::unotify::NotificationSounds::kDefaultSoundName : sound;
    n.title = alarm.title;
    n.subtitle = alarm.location;
    // No header is asked for, since title and place already have fields of their own and would
    // appear twice.
    n.informativeText = bodyForAlarm(alarm, false, false);
    n.hasActionButton = true;
    n.actionButtonTitle = tr("Snooze");
    // Built from the alarm's ID and not from the firing time, so firings with the same ID share
    // one identifier; without an ID it is the bare prefix.
    n.identifier = km::app::UserNotificationActions::kAlarmPrefix + (alarm.almanderID ? alarm.almanderID.stringValue() : QString());
    const QString snoozeFor = tr("Snooze for %@");
    // The length travels in the action's identifier: the entry 15 gives the snooze prefix followed
    // by "15", and its title is made from 900 seconds.
    for (int minutes : snoozeMinutes())
        n.additionalActions.append({km::app::UserNotificationActions::kSnoozePrefix + QString::number(minutes),
                                    fill(snoozeFor, {durationString(minutes * 60.0)})});
    if (alarm.isTask())
        n.additionalActions.append({kCompleteActionIdentifier, tr("Complete"), true});
    // Alarms stay until the user acts.
    n.staysOnScreen = true;
    return n;
}
