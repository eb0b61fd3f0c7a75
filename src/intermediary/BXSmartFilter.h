// Snapshot of a stored smart filter. Its fetching predicate is renewed from the store at most once
// per calendar day, on the first read after midnight, so its relative days stay current.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "platform/predicate/Predicate.h"
#include "settings/Color.h"

#include <optional>

class BXSmartFilter : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXSmartFilter)
public:
    static inline const QString kDefaultIcon = QStringLiteral("Default_Smart_Filter_Icon");

    static std::shared_ptr<BXSmartFilter> initWithKMSmartGroup(ManagedObject *group)
    {
        return initWithManagedObject<BXSmartFilter>(group);
    }

    QString CoreDataClass() const override { return QStringLiteral("KMSmartGroup"); }

    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    QString groupEntityName() const { return m_groupEntityName; }
    void setGroupEntityName(const QString &v) { m_groupEntityName = v; }
    km::Color color() const { return km::Color::blackColor(); }
    bool readOnly() const { return false; }
    QString titleWithIcon() const;

    // Renewed first when the last renewal was on another day.
    std::optional<km::pred::Predicate> predicateForFetching();
    void setPredicateForFetching(const std::optional<km::pred::Predicate> &p);
    // Reads the store's predicate now; the time is renewed also when the group is gone.
    void updatePredicateForFetching();

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_title;
    QString m_icon;
    QString m_groupEntityName;
    std::mutex m_predicateMutex;
    std::optional<km::pred::Predicate> m_predicateForFetching;
    double m_timeFetchingPredicateWasLastUpdated = 0;
};
