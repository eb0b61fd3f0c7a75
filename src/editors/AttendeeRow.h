// The row of one event attendee in the focus list: the attendee's identifier and name, a plain value
// built where the attendee is read (a fetch thread's store) and used on the main thread. A row
// writes nothing back: edits stay in the row.
#pragma once

#include "platform/base/Error.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class BXAttendee;
class KMCalAttendee;

class AttendeeRow {
public:
    static AttendeeRow attendeeRowWithAttendee(const BXAttendee &attendee);
    // A store attendee, read through its snapshot on the thread of the attendee's store.
    static AttendeeRow attendeeRowWithAttendee(KMCalAttendee &attendee);
    // One row per attendee, in order; a null entry gives no row.
    static QList<AttendeeRow> attendeeRowsWithAttendees(const QList<std::shared_ptr<BXAttendee>> &attendees);

    void updateDatabaseWithCurrentValuesApplyImmediately(bool /*applyImmediately*/) {}
    void updateDatabaseWithCurrentValues() { updateDatabaseWithCurrentValuesApplyImmediately(true); }
    // Sets "almanderID" (an AlmanderID) or "name" (text; a null value clears it), then writes back.
    // False (logged) for another key or a value of another kind; the row is then unchanged.
    bool setValueForKeyPath(const QString &keyPath, const QVariant &value);
    // Writes back every row (nothing), then saves the default store; its error, if any.
    static km::Error batchUpdateDatabaseWithCurrentValuesInAttendeeRows(QList<AttendeeRow> &rows);

    AlmanderID almanderID;
    QString name; // the common name; null when the attendee has none
};
