// The system-calendar fixture with the reminder side on: reminders switched on and authorized, a
// to-do folder in the tree, todoman as the other program, and reminder-backed tasks read from it.
#pragma once

#include "EventKitFixture.h"

#include "model/KMCalTask.h"
#include "platform/syscalendar/EKReminder.h"
#include "support/TimeZonePin.h"

namespace km::eventkit::test {

class ReminderFixture : public EventKitFixture {
protected:
    void SetUp() override;

    QString folder() const { return root() + QStringLiteral("/tasks"); }
    // A folder made as a reminder list (one while it is empty), as the program makes them.
    QString makeListFolder(const QString &name, const QString &displayName, const QString &color = {});
    // The controller with reminder access settled as granted.
    EventKitController *startReminders();
    // Events granted; reminder access not determined and never answered.
    static EventKitController::Environment unansweredReminders();
    // todoman against the tree (list "tasks" holds the folder).
    QByteArray todoman(const QStringList &args);
    // Writes tasks/<stem>.ics holding one VTODO with these lines (UID and DTSTAMP added) and
    // re-reads the tree.
    void writeTodo(const QString &stem, const QStringList &lines);
    // Sets the file's modification time to seconds since 2001 (with fractions) and re-reads.
    void setFileTime(const QString &stem, double seconds);
    km::syscal::EKReminderPtr reminder(const QString &stem);
    // The reminder whose title is given (todoman chooses the file names).
    km::syscal::EKReminderPtr reminderTitled(const QString &title);
    // A new reminder-backed task of the default store, read from the reminder as its mirror.
    KMCalTask *mirrorTask(const km::syscal::EKReminderPtr &reminder);
    // Saves the default store as the bridge's own work (as the reminder cache saves its mirrors):
    // nothing is written back.
    km::Error saveAsBridge();

    km::test::TimeZonePin m_zone{QStringLiteral("Europe/Berlin")};
};

} // namespace km::eventkit::test
