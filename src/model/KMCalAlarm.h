// The alarm of an item: relative (seconds before the item's time) or absolute (a fixed date). It
// computes its firing time, describes itself, and on save keeps its item's alarm records of the
// next 30 days in step.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncableObjectProtocol.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"

#include <QSet>
#include <QVariantMap>
#include <optional>

class KMCalAlarm : public km::ostore::ManagedObject,
                   public KMCalCalendarStoreObject,
                   public KMSyncableObjectProtocol
{
public:
    // An alarm as the system calendar gives it.
    struct EKAlarmValues {
        double relativeOffset = 0; // seconds, negative before the item's time
        std::optional<km::Date> absoluteDate;
    };
    static constexpr double kRecordWindow = 2592000; // 30 days

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    static km::ostore::ObjectList alarmsFromEKAlarms(const QList<EKAlarmValues> &alarms,
                                                     KMCalCalendarStore *store);

    // A date, or a trigger other than 0, clears the other trigger; clearing one leaves the other.
    std::optional<double> relativeTrigger() const;
    void setRelativeTrigger(std::optional<double> seconds);
    std::optional<km::Date> absoluteTriggerDate() const;
    void setAbsoluteTriggerDate(std::optional<km::Date> date);
    // Seconds of the absolute date, the distant future when there is none.
    double absoluteTriggerTime() const;
    void setAbsoluteTriggerTime(double t);
    bool usesRelativeTrigger() const { return !absoluteTriggerDate(); }
    QString url() const { return value(u"url").toString(); }

    double triggerTimeRelativeTo(double itemTime) const;
    km::Date triggerDateBasedOnCalendarItem(const km::ostore::ManagedObject *item) const;
    double relativeOffsetToStartTime() const;
    // The task, else the note, else the series root of one of the events.
    km::ostore::ManagedObject *rootCalendarItem() const;
    // The events and the task.
    km::ostore::ObjectList calendarItems() const;
    bool isRelativeOffsetToAllDayItem() const;

    qint64 relativeDaysOffset() const;
    qint64 relativeDaysOffsetFromDateHasTime(km::Date date, bool hasTime) const;

    QString detailedDescription() const;
    QString detailedDescriptionWithRelativeDaysOffsetAtTimeFromDate(qint64 days,
                                                                    std::optional<km::Date> time) const;
    static QString detailedDescriptionWithAlarmDictionaryRelativeDaysOffsetAtTimeFromDate(
        const QVariantMap &alarm, qint64 days, std::optional<km::Date> time);

    // A new alarm in the same context with every attribute and relationship value of this one.
    km::ostore::ObjectRef<KMCalAlarm> copyWithZone() const;

    QSet<QString> setOfFieldsToIgnoreSync() const;
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }

    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    void setValue(QStringView key, const QVariant &value) override;
    std::optional<QVariant> derivedValue(QStringView key) const override;

protected:
    void prepareForDeletion() override;

private:
    void createRecordsForNewOwner();
    void moveRecordsForTriggerChange(bool absoluteChanged, bool relativeChanged);
    // Inserts a record for the item at the time unless one exists; logs with the item kind's texts.
    void createRecordIfMissing(km::ostore::ManagedObject *item, double fireTime, const QString &createdText,
                               const QString &skippedText);
};
