// Converts between Toodledo API v3 objects and the store: the JSON value and date helpers, folders
// (projects), contexts and notes both ways, and tasks both ways with the meta object that carries
// what the service has no field for. Works in the store passed, on the caller's thread; never
// saves and never talks to the network.
#pragma once

#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class KMCalCalendarStore;
class KMCalAlarm;
class KMCalNote;
class KMCalTask;
class KMContext;
class KMProject;

namespace km {
class Color;
}

namespace km::toodledo {

class ToodledoTransformerHost;

inline const QString kToodledoSyncErrorDomain = QStringLiteral("ToodledoSyncErrorDomain");
enum ToodledoSyncError : qint64 {
    ToodledoNoTaskCalendarError = 6006,
    ToodledoNoNotesCalendarError = 6007,
    ToodledoRepeatByStartDateError = 6008,
    ToodledoMissingParentIDError = 6009,
};

class ToodledoObjectTransformer {
public:
    explicit ToodledoObjectTransformer(ToodledoTransformerHost *host) : m_host(host) {}
    ToodledoTransformerHost *syncOperation() const { return m_host; }

    // Longest meta text read; longer is no meta.
    static constexpr qsizetype kMaxMetaLength = 64 * 1024;
    // Alarm and location entries read per task.
    static constexpr int kMaxMetaEntries = 100;
    // Longest repeat text made into a rule.
    static constexpr qsizetype kMaxRepeatLength = 1000;
    // What the service keeps of a task: "tag" up to 250 characters, "meta" up to 1024 bytes (of
    // which the send keeps room for the item's client reference).
    static constexpr qsizetype kMaxTagLength = 250;
    static constexpr qsizetype kMaxMetaBytes = 1024;
    static constexpr qsizetype kMetaReferenceRoom = 32;
    // Tag titles joined by commas, whole titles only, while they fit the service's bound.
    static QString boundedTagText(const QStringList &titles);
    // The compact meta text within maxBytes: locations, then alarms from the last, then the icon
    // are left out until it fits (each left out is logged).
    static QString boundedMetaText(QJsonObject meta, qsizetype maxBytes);

    // ---- value helpers (ToodledoObjectTransformerValues.cpp) ----
    static bool isJsonNull(const QJsonValue &value) { return value.isNull(); }
    // Non-empty text as it is, a number as its decimal text, else the default.
    static std::optional<QString> jsonToString(const QJsonValue &value, std::optional<QString> fallback);
    // jsonToString, with "0" giving the default.
    static std::optional<QString> jsonToUID(const QJsonValue &value, std::optional<QString> fallback);
    // An id of the service: 1 to 18 digits (more would lose digits as a JSON double); else none.
    static std::optional<QString> serviceIDFromJson(const QJsonValue &value);
    // A number as it is, text as its leading integer (0 when none), else the default.
    static std::optional<double> jsonToNumber(const QJsonValue &value, std::optional<double> fallback);
    // The integer part of a number or of non-empty text, else the default.
    static std::optional<qint64> jsonToInteger(const QJsonValue &value, std::optional<qint64> fallback);
    // Non-empty text (at most kMaxMetaLength) holding a JSON object, else the default.
    static std::optional<QJsonObject> jsonToDictionary(const QJsonValue &value, std::optional<QJsonObject> fallback);
    // Seconds since 1970 (text or a number above 0), shifted from GMT wall clock to local wall
    // clock when floating; non-finite or out-of-range values give the default.
    static std::optional<km::Date> jsonToDate(const QJsonValue &value, bool floating,
                                              std::optional<km::Date> fallback);
    static std::optional<km::Date> jsonToDate(const QJsonValue &value, std::optional<km::Date> fallback)
    {
        return jsonToDate(value, true, fallback);
    }
    // Local midnight of the floating date's day (or of the default's): 43,200 s earlier, except on a
    // day whose clocks change before noon.
    static std::optional<km::Date> jsonWithNoonDate(const QJsonValue &value, std::optional<km::Date> fallback);
    // The id text's number; 0 for none or non-numeric text.
    static double uidToJson(const QString &uid);
    // The floating form in seconds since 1970; nothing for nothing.
    static std::optional<double> dateToJson(std::optional<km::Date> date);
    // The date's local calendar day at 12:00:00.
    static km::Date dateAtNoon(km::Date date);
    // Local priority to the service's number; nothing outside the table.
    static std::optional<int> priorityToJson(qint64 priority);
    // The service's priority (default for a missing value) to the local priority.
    static int jsonToPriorityNumber(const QJsonValue &value, int fallback);
    // Host-allowed percent-encoding with "%" written as "x".
    static QString iconToJson(const QString &icon);
    static std::optional<QString> jsonToIcon(const QJsonValue &value, std::optional<QString> fallback);
    // "#RRGGBB" to a colour; nothing for empty text or other kinds.
    static std::optional<km::Color> jsonToColor(const QJsonValue &value);

    // The parsed "repeat" text.
    struct Repeat {
        bool parent = false;
        bool fromComp = false;
        bool fastForward = false;
        QString rrule; // "RRULE:" and the rule text
    };
    static std::optional<Repeat> jsonToRecurrenceDict(const QJsonValue &value, std::optional<Repeat> fallback);

    // Last-modified rule: true when the record's lastModified is at or after the object's
    // "modified" (a true instant).
    static bool localChangesAreCurrent(const km::ostore::ManagedObject *record, const QJsonObject &object);

    // ---- folders, contexts and notes (ToodledoObjectTransformerFolders.cpp) ----
    // Null for an archived folder (nothing changed).
    KMProject *transformIncomingFolder(const QJsonObject &folder, KMCalCalendarStore *store) const;
    KMContext *transformIncomingContext(const QJsonObject &context, KMCalCalendarStore *store) const;
    // Empty without a note or an account; no "text" key without notes.
    QJsonObject transformOutgoingNote(km::ostore::ManagedObject *record, KMCalCalendarStore *store) const;
    // Null when skipped or when no notes calendar exists for a new note (alert 6007, terminal).
    KMCalNote *transformIncomingNote(const QJsonObject &note, KMCalCalendarStore *store) const;

    // ---- tasks (ToodledoObjectTransformerTaskOutgoing.cpp) ----
    // Empty without a task or account, and for a subtask whose parent has no Toodledo id yet (the
    // record's syncToken holds the operation's pending marker after the first skip; the second
    // skip in one operation raises 6009 and clears needsSync).
    QJsonObject transformOutgoingTask(km::ostore::ManagedObject *record, KMCalCalendarStore *store) const;
    // (ToodledoObjectTransformerTaskIncoming.cpp) Null when skipped by the last-modified rule or when
    // no task calendar exists for a new task (alert 6006, terminal).
    KMCalTask *transformIncomingTask(const QJsonObject &task, KMCalCalendarStore *store) const;
    // Records the subtask's Toodledo id under its parent's in the host's orphan map.
    void addOrphanTask(const QString &childID, const QString &parentID) const;

    // The id the account's record of the item holds, as the service's number (0 for none).
    double idNumberForItem(const km::ostore::ManagedObject *item, KMCalCalendarStore *store) const;

private:
    // The steps of transformOutgoingTask.
    bool outgoingParentIDIsKnown(km::ostore::ManagedObject *record, KMCalTask *parent, km::ostore::ManagedObject *account,
                                 const QString &title, QString &parentID, KMCalCalendarStore *store) const;
    static void insertOutgoingTaskDates(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task);
    void insertOutgoingAlarms(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task) const;
    void insertOutgoingRepeat(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task,
                              const km::ostore::ManagedObject *record, KMCalCalendarStore *store) const;
    // The steps of transformIncomingTask.
    KMCalTask *insertIncomingTask(km::ostore::ManagedObject *account, const QJsonObject &object,
                                  const std::optional<QString> &uid, km::ostore::ManagedObject *&record,
                                  KMCalCalendarStore *store) const;
    static void applyIncomingTaskDates(KMCalTask *task, const QJsonObject &object);
    void applyIncomingParent(KMCalTask *task, const QJsonObject &object, const std::optional<QJsonObject> &meta,
                             const std::optional<QString> &uid, KMCalCalendarStore *store) const;
    static void applyIncomingRepeat(KMCalTask *task, const QJsonObject &object, const std::optional<QJsonObject> &meta,
                                    QVariantMap &extra, KMCalCalendarStore *store);
    static void applyIncomingTags(KMCalTask *task, const QJsonObject &object, KMCalCalendarStore *store);
    static void applyIncomingMetaValues(KMCalTask *task, const QJsonObject &meta, qint64 &percent);
    static void applyIncomingMetaLocations(KMCalTask *task, const QJsonObject &meta, KMCalCalendarStore *store);
    static km::ostore::ObjectList incomingMetaAlarms(KMCalTask *task, const QJsonObject &meta, KMCalCalendarStore *store);
    static KMCalAlarm *incomingRemindAlarm(KMCalTask *task, double remind, KMCalCalendarStore *store);

    km::ostore::ManagedObject *sourceObjectForUID(const std::optional<QString> &uid, const QString &classType,
                                                  KMCalCalendarStore *store) const;
    template<class T>
    T *incomingProjectOrContext(const QJsonObject &object, const QString &className, KMCalCalendarStore *store) const;

    ToodledoTransformerHost *m_host;
};

} // namespace km::toodledo
