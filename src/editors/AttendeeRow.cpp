/*
 * Copies a BXAttendee's identifier and common name into a row; the store-attendee form and the
 * list form both end in that one copy. Edits by key path change only the row's own members,
 * because the write-back hook they call has an empty body. The batch method runs the same hook on
 * its rows and then saves the default store.
 */
#include "editors/AttendeeRow.h"

#include "intermediary/BXAttendee.h"
#include "model/KMCalAttendee.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

AttendeeRow AttendeeRow::attendeeRowWithAttendee(const BXAttendee &attendee)
{
    AttendeeRow row;
    row.almanderID = attendee.almanderID();
    row.name = attendee.commonName();
    return row;
}

AttendeeRow AttendeeRow::attendeeRowWithAttendee(KMCalAttendee &attendee)
{
    // Without a snapshot the caller gets a default row, not an error.
    const std::shared_ptr<BXAttendee> snapshot = BXAttendee::initWithKMCalAttendee(&attendee);
    return snapshot ? attendeeRowWithAttendee(*snapshot) : AttendeeRow{};
}

QList<AttendeeRow> AttendeeRow::attendeeRowsWithAttendees(const QList<std::shared_ptr<BXAttendee>> &attendees)
{
    QList<AttendeeRow> rows;
    rows.reserve(attendees.size());
    for (const std::shared_ptr<BXAttendee> &attendee : attendees) {
        if (attendee)
            rows.append(attendeeRowWithAttendee(*attendee));
    }
    return rows;
}

bool AttendeeRow::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    // The type must match exactly: a number is refused for the name even though QVariant could
    // turn it into text.
    if (keyPath == u"name" && (value.isNull() || value.metaType() == QMetaType::fromType<QString>())) {
        name = value.toString();
    } else if (keyPath == u"almanderID" &&
               (value.isNull() || value.metaType() == QMetaType::fromType<AlmanderID>())) {
        // A null value yields a default-constructed AlmanderID.
        almanderID = value.value<AlmanderID>();
    } else {
        KM_LOG_ERROR(QStringLiteral("AttendeeRow has no value of type %1 for key path [%2]")
                         .arg(QString::fromLatin1(value.typeName()), keyPath));
        return false;
    }
    updateDatabaseWithCurrentValues();
    return true;
}

km::Error AttendeeRow::batchUpdateDatabaseWithCurrentValuesInAttendeeRows(QList<AttendeeRow> &rows)
{
    for (AttendeeRow &row : rows)
        row.updateDatabaseWithCurrentValuesApplyImmediately(false);
    return KMCalCalendarStore::defaultCalendarStore()->saveChanges();
}
