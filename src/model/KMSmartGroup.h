// A smart group (smart filter): a stored predicate over one entity, with a title and an icon, synced
// to every account. Date constants may be relative-day tokens ("{{+0day}}" today, "{{-2wek}}" two
// weeks ago), turned into day bounds of the default zone whenever the fetch predicate is built; the
// fetch predicate is rebuilt on the first use of each new day.
//
// "predicate" (transient) holds stored objects; "predicateInternal" holds the same predicate in format
// text with object URIs, the form that is saved and synced. Stored text comes from other devices, so
// a predicate that cannot be read or rebuilt makes the group select nothing (FALSEPREDICATE), never
// everything.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUniversallySyncableObjectProtocol.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"
#include "store/KMFetchRequest.h"

#include <functional>
#include <optional>

class KMCalCalendarStore;

class KMSmartGroup : public km::ostore::ManagedObject,
                     public KMCalCalendarStoreObject,
                     public virtual KMUniversallySyncableObjectProtocol
{
public:
    // Tokens whose day count lies beyond this many days make their comparison false.
    static constexpr qint64 kMaximumTokenDays = 100000;

    static const km::ostore::EntityDesc *EntityDescription();
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    static QString defaultIcon() { return QStringLiteral("Default_Smart_Filter_Icon"); }

    // ---- relative-day tokens ----
    static QString RelativeDayTokenFor(qint64 count, const QString &timeframe);
    static bool IsValidRelativeDayToken(const QVariant &object);
    // The count of a valid token; 0 when it does not fit 32 bits.
    static qint32 NumericalComponentOfToken(const QString &token);
    static QString TimeframeComponentOfToken(const QString &token);
    // Option 0: negative counts as their absolute value; 2: negative counts as "... ago".
    static QString DescriptionOfRelativeDayToken(const QString &token, qint64 negativeDayOption);

    QString title() const { return value(u"title").toString(); }
    QString groupEntityName() const { return value(u"groupEntityName").toString(); }

    // ---- predicates ----
    km::pred::Predicate predicate() const { return primitiveValue(u"predicate").value<km::pred::Predicate>(); }
    void setPredicate(const km::pred::Predicate &predicate);
    // The cached fetch predicate, rebuilt first when it was built on another day. Null without a
    // predicate; FALSEPREDICATE when the predicate cannot be rebuilt.
    km::pred::Predicate predicateForFetching();
    void updatePredicateForFetching();
    double timeFetchingPredicateWasLastUpdated() const { return m_timeFetchingPredicateWasLastUpdated; }

    // Nullopt without a predicate or an entity name.
    std::optional<KMFetchRequest> fetchRequest();
    // The objects of fetchRequest in the default store.
    km::ostore::ObjectList matchingObjects();
    // Fetches on the default store's fetch queue; the block gets the objects on the main thread.
    void fetchMatchingObjectsInBackgroundFinishUsingBlock(std::function<void(const km::ostore::ObjectList &)> block);

    // ---- copies ----
    // A new unsaved copy with a unique copy title in the group's store; null outside any store.
    KMSmartGroup *duplicate();
    QString findUniqueCopyOfTitle(const QString &title, KMCalCalendarStore *store) const;
    void copyPropertiesFromObject(const km::ostore::ManagedObject *source);

    // "predicate" goes through setPredicate, so copies and editors keep both forms in step.
    void setValue(QStringView key, const QVariant &value) override;

    // ---- sync ----
    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { ManagedObject::setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    // Every sync account of the store.
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;

    // ---- the steps of the fetch predicate (public for tests) ----
    // The token comparison: day bounds for the tokens, with the all-day companions of the two date keys.
    static km::pred::Predicate _predicateByProcessingSubpredicateContainingRelativeDayToken(const km::pred::Predicate &p);
    static bool _expressionContainsRelativeDayToken(const km::pred::Expression &e);
    // The moment a token stands for (now moved by its days); nullopt beyond kMaximumTokenDays.
    static std::optional<double> _timeForRelativeDayToken(const QString &token);
    static km::pred::Predicate _predicateForAllDayFlagIs(bool allDay, const km::pred::Expression &left);
    // Null when some part cannot be rebuilt (logged).
    km::pred::Predicate _buildPredicateThatCanBeUsedForFetchingBasedOnPredicate(const km::pred::Predicate &p);
    km::pred::Predicate _predicateThatCanBeUsedForFetchingBasedOnPredicate(const km::pred::Predicate &p);

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willTurnIntoFault() override;
    void prepareForDeletion() override;

private:
    void setFetchPredicateFrom(const km::pred::Predicate &p);

    km::pred::Predicate m_predicateForFetching;
    double m_timeFetchingPredicateWasLastUpdated = 0;
};
