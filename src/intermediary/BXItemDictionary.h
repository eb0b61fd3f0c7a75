// The item dictionary of a calendar item in dictionary form: its keys, the builders from store
// events, tasks and notes, the check of a dictionary that comes from outside (the pasteboard), and
// its archive form. Values are plain ones (strings, Booleans, integers, dates) plus colours,
// identifiers, time zones and letter-number priorities; never a store object.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace bxdict {

inline const QString kAlmanderID = QStringLiteral("almanderID");
inline const QString kObjectType = QStringLiteral("objectType");
inline const QString kPropertyObjectIsEK = QStringLiteral("PropertyObjectIsEK");
inline const QString kTitle = QStringLiteral("title");
inline const QString kTitleAndIconString = QStringLiteral("titleAndIconString");
inline const QString kLocation = QStringLiteral("location");
inline const QString kLocationCountInternal = QStringLiteral("locationCountInternal");
inline const QString kItemColor = QStringLiteral("itemColor");
inline const QString kIsAllDay = QStringLiteral("isAllDay");
inline const QString kIsAllDayOrMultiDay = QStringLiteral("isAllDayOrMultiDay");
inline const QString kCalendarEffectiveTimeZone = QStringLiteral("calendar.effectiveTimeZone");
inline const QString kCalendarTimeZone = QStringLiteral("calendar.timeZone");
inline const QString kStartDateTimeZone = QStringLiteral("startDateTimeZone");
inline const QString kIsRootEvent = QStringLiteral("isRootEvent");
inline const QString kStartDateInternal = QStringLiteral("startDateInternal");
inline const QString kEndDateInternal = QStringLiteral("endDateInternal");
inline const QString kHasRecurrenceInternal = QStringLiteral("hasRecurrenceInternal");
inline const QString kIsRecuring = QStringLiteral("isRecuring");
inline const QString kIsReadOnly = QStringLiteral("isReadOnly");
inline const QString kCalendarObjectID = QStringLiteral("calendar.objectID");
inline const QString kCalendarTitle = QStringLiteral("calendar.title");
inline const QString kIsDeclinedEvent = QStringLiteral("isDeclinedEvent");
inline const QString kDueDateIncludesTime = QStringLiteral("dueDateIncludesTime");
inline const QString kStartDateIncludesTimeInteger = QStringLiteral("startDateIncludesTimeInteger");
inline const QString kIsChecklistItem = QStringLiteral("isChecklistItem");
inline const QString kPriorityInteger = QStringLiteral("priorityInteger");
inline const QString kFCPriority = QStringLiteral("FCPriority");
inline const QString kCompletedDate = QStringLiteral("completedDate");
inline const QString kFlaggedInteger = QStringLiteral("flaggedInteger");
inline const QString kDateToPinOnCalendar = QStringLiteral("dateToPinOnCalendar");

inline const QString kEventType = QStringLiteral("KMCalEvent");
inline const QString kTaskType = QStringLiteral("KMCalTask");
inline const QString kNoteType = QStringLiteral("KMCalNote");

// The item kinds a dictionary may name; anything else is refused.
const QStringList &allowedObjectTypes();
bool isAllowedObjectType(const QString &type);

// Null for a deleted event (no context) and for an event without a calendar.
std::optional<QVariantMap> itemDictionaryForCoreDataEvent(km::ostore::ManagedObject *event);
// Null for a deleted task. With overdueColor, an overdue task takes it.
std::optional<QVariantMap> itemDictionaryForCoreDataTask(km::ostore::ManagedObject *task,
                                                         const std::optional<km::Color> &overdueColor = std::nullopt);
std::optional<QVariantMap> itemDictionaryForCoreDataNote(km::ostore::ManagedObject *note);

// A dictionary from outside: "objectType" must be an allowed kind and every known key must hold its
// kind of value. False and *error otherwise (the reason is logged).
bool isValidItemDictionary(const QVariantMap &dictionary, QString *error = nullptr);

// The archive form (colours, zones, identifiers and priorities as coded objects) and back; the
// classes an archived dictionary may hold.
QVariant archivableItemDictionary(const QVariantMap &dictionary);
QVariantMap itemDictionaryFromArchive(const QVariant &archived);
QStringList archivedItemDictionaryClasses();

} // namespace bxdict
