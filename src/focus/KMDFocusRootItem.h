// The focus list of one day: builds its sections from the section setting, queries the wanted ones
// together in the background and reports once every wanted query has ended. Main thread; releasing a root
// cancels it.
#pragma once

#include "focus/KMDFetchRequestFocusItem.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

class KMDFocusRootItem : public KMDFocusItem {
public:
    KMDFocusRootItem(km::Date date, const QString &prefsKey);
    ~KMDFocusRootItem() override;

    void fetchSubItemsWithCompletion(const Completion &completion) override;
    void cancel() override;

    bool wantsGroupKey(const QString &key) const;
    bool wantsGroup(const KMDFocusItem &item) const;
    static bool groupKeyOnlyValidToday(const QString &key);
    quint64 numberOfWantedGroups() const;

    km::Date date() const { return m_date; }
    QString sectionPreferencesKey() const { return m_prefsKey; }
    bool showEmptyEventsSection() const { return m_showEmptyEventsSection; }
    void setShowEmptyEventsSection(bool on) { m_showEmptyEventsSection = on; }
    bool isCancelled() const { return m_cancelled; }
    bool isCompleted() const { return m_completed; }
    qint64 pastApppointmentStyle() const { return m_pastStyle; }
    void setPastApppointmentStyle(qint64 style) { m_pastStyle = style; }
    const std::optional<QStringList> &overrideGroupSettings() const { return m_override; }
    void setOverrideGroupSettings(std::optional<QStringList> keys) { m_override = std::move(keys); }
    const QHash<QString, qint64> &sectionOrder() const { return m_sectionOrder; }
    void setSectionOrder(QHash<QString, qint64> order) { m_sectionOrder = std::move(order); }
    const std::shared_ptr<KMDFetchRequestFocusItem> &eventsFocusItem() const { return m_eventsItem; }
    const Items &allItems() const { return m_allItems; }

private:
    // The stored section dictionaries (entries that are not dictionaries left out).
    QVariantList storedSections() const;
    bool referenceDateIsToday() const;
    void buildSections();
    void addWeather();
    // The day's events; their attendees fill the meeting-attendees section as the events arrive.
    void addEventsSection(km::Date start, km::Date end);
    // The task and note sections of the day, from one table.
    void addStandardSections(km::Date start, km::Date end);
    std::shared_ptr<KMDFetchRequestFocusItem> addSection(const QString &key, const QString &title,
                                                         std::optional<KMFetchRequest> request, unsigned type,
                                                         quint64 preferedIndex);
    void addSmartFilterSections();
    // Queues the section's query; buildSections starts the queued ones together.
    void startQuery(const std::shared_ptr<KMDFetchRequestFocusItem> &section);
    void startQueuedQueries();
    void sectionDidComplete(const std::shared_ptr<KMDFetchRequestFocusItem> &section);
    void finalCheck();

    bool m_built = false;
    bool m_queryStarted = false;
    QList<std::pair<KMDFetchRequestFocusItem::SectionPtr, Completion>> m_queuedQueries;
    bool m_showEmptyEventsSection = false;
    bool m_cancelled = false;
    bool m_completed = false;
    km::Date m_date;
    qint64 m_pastStyle = 0;
    std::optional<QStringList> m_override;
    QHash<QString, qint64> m_sectionOrder;
    QString m_prefsKey;
    std::shared_ptr<KMDFetchRequestFocusItem> m_eventsItem;
    KMDFocusItem::Ptr m_attendeesItem;
    Items m_allItems;
    Completion m_completion;
};
