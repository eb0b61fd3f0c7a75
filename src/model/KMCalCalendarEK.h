// The mirror of one system event calendar: title, colour, read-only state and source title copied
// from it; colour, icon and the program's own flags that the system calendar cannot keep live in
// the "EventKitExtraData" cache under the calendar identifier. Rows are made and reconciled by the
// system-calendar controller, never synced with accounts. A row is used on its context's thread;
// only the main thread keeps the system calendar between calls.
#pragma once

#include "model/CalendarBusinessLogicProtocol.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarBusinessLogic.h"
#include "platform/base/Date.h"
#include "platform/syscalendar/EKCalendar.h"

#include <QUrl>
#include <memory>
#include <optional>

namespace km::syscal {
class EKEventStore;
}

class KMCalCalendarEK : public KMCalCalendar, public CalendarBusinessLogicProtocol {
public:
    // Error record of a nil key given to setEkCalendarWithKey.
    static inline const QString kNilKeyErrorDomain = QStringLiteral("KMCalCalendarEK");
    static constexpr long long kNilKeyErrorCode = 8675309;

    // The event store's calendar with the identifier; null when none (or no controller).
    static km::syscal::EKCalendarPtr EkCalendarFromIdentifier(const QString &identifier);
    // The identifier part of a calendar URI: of two path components the last, of more the third on
    // joined by "/", of fewer none.
    static QString EKIdentifierStringFromURI(const QUrl &uri);

    // "kmek://calendar/%ld" of the hash of the external identifier; empty without a controller.
    QUrl objectURI() const;

    QString externalIdentifier() const override { return value(u"externalIdentifier").toString(); }
    void setExternalIdentifier(const QString &identifier) override { setValue(u"externalIdentifier", identifier); }

    // Holds the calendar, takes key as the identifier and copies the calendar's values. A null key
    // is recorded as an error (logged locally) and leaves the identifier unset.
    void setEkCalendarWithKey(const km::syscal::EKCalendarPtr &calendar, const QString &key);
    // Holds the calendar when none is held; copies its values when they differ. True when it did.
    bool updateDataIfNecessaryFromEkCalendar(const km::syscal::EKCalendarPtr &calendar);
    void _updateCoreDataPropertiesFromEK();
    bool _coreDataPropertiesNeedUpdating() const;

    // Main thread: the held calendar, dropped when stale and looked up again. Other threads: looked
    // up on every call.
    km::syscal::EKCalendarPtr ekCalendar();
    void setEkCalendar(const km::syscal::EKCalendarPtr &calendar) { m_ekCalendar = calendar; }
    bool ekObjectIsStale() const;
    std::optional<km::Date> timeEKObjectCached() const { return m_timeEKObjectCached; }
    void setTimeEKObjectCached(std::optional<km::Date> time) { m_timeEKObjectCached = time; }

    // The source kind (0 local ... 5 birthdays), read from the system once per awake; 0 when the
    // calendar is missing.
    int calendarSourceType();
    // The localized "Local" for a local source, else the source's title; kept after the first read.
    QString sourceTitle();
    void setSourceTitle(const QString &title) { m_sourceTitle = title; }
    // The system calendar's busy-status mask; 0 when it is missing.
    qint64 supportedEventBusyStatuses();

    KMCalCalendarBusinessLogic *businessLogic();

    // Writes title (unless the system calendar is immutable) and colour to the system calendar, a
    // new one in the default calendar's source when none is held, and the extra values. The
    // system's refusal is logged and returned; the extra values are written either way.
    km::Error saveChangesToEKStoreCommit(km::syscal::EKEventStore *store, bool commit);

    std::optional<QVariant> derivedValue(QStringView key) const override;

    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override { return {}; }
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return false; }

protected:
    void awakeFromFetch() override;
    void awakeFromInsert() override;
    void awakeFromRefresh() override;
    void prepareForDeletion() override {}

private:
    void _attachBusinessLogicProperty();
    KMCalCalendarBusinessLogic::EKCalendarValues valuesOf(const km::syscal::EKCalendar &calendar) const;

    std::unique_ptr<KMCalCalendarBusinessLogic> m_businessLogic;
    km::syscal::EKCalendarPtr m_ekCalendar;
    std::optional<km::Date> m_timeEKObjectCached;
    int m_calendarSourceType = -1;
    std::optional<QString> m_sourceTitle;
};
