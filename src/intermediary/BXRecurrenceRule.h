// Snapshot of the rule of a repeating item. It answers the store rule's getters and setters, so
// the expansion, the descriptions and the editors read and set either alike; its own business
// logic (bound to the snapshot, also after decoding) holds the typed setters and the text.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/BXNthWeekDay.h"
#include "platform/syscalendar/EKRecurrenceRule.h"
#include "recurrence/KMCalRecurrenceRuleBusinessLogic.h"

class BXRecurrenceRule : public BXIntermediaryObject, public RecurrenceRuleBusinessLogicProtocol {
    BX_SNAPSHOT_CLASS(BXRecurrenceRule)
public:
    BXRecurrenceRule() { m_businessLogic.setRepresentedRule(this); }

    static std::shared_ptr<BXRecurrenceRule> initWithKMCalRecurrenceRule(ManagedObject *rule)
    {
        return initWithManagedObject<BXRecurrenceRule>(rule);
    }
    // A fresh snapshot (UUID-based identifier, so it survives archiving) holding every field of the
    // system rule that the store rule can hold.
    static std::shared_ptr<BXRecurrenceRule> initWithEKObject(const km::syscal::EKRecurrenceRule &rule);

    QString CoreDataClass() const override { return QStringLiteral("KMCalRecurrenceRule"); }

    KMCalNumberList daysOfTheMonth() const override { return m_daysOfTheMonth; }
    KMCalNumberList daysOfTheWeek() const override { return m_daysOfTheWeek; }
    qint64 fdow() const override { return m_fdow; }
    KMCalNumberList monthsOfTheYear() const override { return m_monthsOfTheYear; }
    qint64 interval() const override { return m_interval; }
    std::optional<KMCalRecurrenceEnd> recurrenceEnd() const override { return m_recurrenceEnd; }
    KMCalNthWeekDaySet nthWeekDaysOfTheMonth() const override { return m_nthWeekDaysOfTheMonth; }
    std::optional<km::TimeZone> creationTimeZone() const override { return m_creationTimeZone; }
    qint64 recurrenceType() const override { return m_recurrenceType; }

    void setDaysOfTheMonth(const KMCalNumberList &days) override { m_daysOfTheMonth = days; }
    void setDaysOfTheWeek(const KMCalNumberList &days) override { m_daysOfTheWeek = days; }
    void setFdow(qint64 fdow) override { m_fdow = fdow; }
    void setMonthsOfTheYear(const KMCalNumberList &months) override { m_monthsOfTheYear = months; }
    void setInterval(qint64 interval) override { m_interval = interval; }
    void setRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &end) override { m_recurrenceEnd = end; }
    // Entries that are not nth-weekday snapshots are copied into new ones.
    void setNthWeekDaysOfTheMonth(const KMCalNthWeekDaySet &entries) override;
    void setCreationTimeZone(const std::optional<km::TimeZone> &zone) override { m_creationTimeZone = zone; }
    void setRecurrenceType(qint64 type) override { m_recurrenceType = type; }
    // A new entry; not added to the rule.
    KMCalNthWeekDayRef generateNthWeekDayWithDayOfWeek(int dayOfWeek, int weekNumber) override;
    QString detailedDescription() const override;

    KMCalRecurrenceRuleBusinessLogic &businessLogic() { return m_businessLogic; }
    QString humanReadableDescription() const { return m_businessLogic.humanReadableDescription(); }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    void _initializeWithPropertiesFromEKObject(const km::syscal::EKRecurrenceRule &rule);

    KMCalNumberList m_daysOfTheMonth;
    KMCalNumberList m_daysOfTheWeek;
    qint64 m_fdow = 0;
    KMCalNumberList m_monthsOfTheYear;
    qint64 m_interval = 0;
    std::optional<KMCalRecurrenceEnd> m_recurrenceEnd;
    KMCalNthWeekDaySet m_nthWeekDaysOfTheMonth;
    std::optional<km::TimeZone> m_creationTimeZone;
    qint64 m_recurrenceType = 0;
    KMCalRecurrenceRuleBusinessLogic m_businessLogic;
};
