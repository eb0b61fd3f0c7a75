// Snapshot of a calendar. A built-in calendar (task, reminders, notes, travel) is found again by
// its role in any store, whatever its identifier there.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "intermediary/BXIntermediaryObject.h"
#include "model/CalendarBusinessLogicProtocol.h"
#include "model/KMCalCalendarBusinessLogic.h"
#include "platform/syscalendar/EKCalendar.h"
#include "settings/Color.h"

#include <optional>

// The snapshot is also the object its own business logic works on, hence the second base. Colour,
// time zone and internal ID are optional, so that "not set" stays distinct from a real value.
class BXCalendar : public BXIntermediaryObject, public CalendarBusinessLogicProtocol {
    BX_SNAPSHOT_CLASS(BXCalendar)
public:
    static std::shared_ptr<BXCalendar> initWithKMCalCalendar(ManagedObject *calendar)
    {
        return initWithManagedObject<BXCalendar>(calendar);
    }

    // A system calendar: colour, icon and the program's own values come from its business logic.
    static std::shared_ptr<BXCalendar> initWithEKObject(const km::syscal::EKCalendar &calendar);

    // The general entity name, the same for mirrors; specificCoreDataClass makes the distinction.
    QString CoreDataClass() const override { return QStringLiteral("KMCalCalendar"); }
    const BXPropertyTable &properties() const override;
    // Calls through either base that declares this accessor end at the one value kept by
    // BXIntermediaryObject.
    QString externalIdentifier() const override { return BXIntermediaryObject::externalIdentifier(); }
    void setExternalIdentifier(const QString &v) override { BXIntermediaryObject::setExternalIdentifier(v); }
    // Refers to a member, so it must not be used after the snapshot is gone.
    KMCalCalendarBusinessLogic &businessLogic() { return m_businessLogic; }
    // A mirror of a system calendar inserts a mirror.
    QString specificCoreDataClass() const override
    {
        return isEventKitObject() ? QStringLiteral("KMCalCalendarEK") : QStringLiteral("KMCalCalendar");
    }
    ManagedObject *originalManagedObjectWithStore(KMCalCalendarStore *store) const override;

    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    std::optional<km::Color> color() const { return m_color; }
    // Passing an empty colour does not clear the colour of a store object when the snapshot is
    // applied.
    void setColor(const std::optional<km::Color> &c) { m_color = c; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    std::optional<km::TimeZone> timeZone() const { return m_timeZone; }
    void setTimeZone(const std::optional<km::TimeZone> &z) { m_timeZone = z; }
    QString type() const { return m_type; }
    void setType(const QString &v) { m_type = v; }
    bool hideETA() const { return m_hideETA; }
    void setHideETA(bool on) { m_hideETA = on; }
    // There is no setter: the flag is taken from a store calendar and is otherwise false.
    bool isTravelCalendar() const { return m_isTravelCalendar; }
    bool allowConflictChecking() const { return m_allowConflictChecking; }
    void setAllowConflictChecking(bool on) { m_allowConflictChecking = on; }
    QString sourceTitle() const { return m_sourceTitle; }
    std::optional<qint64> internalID() const { return m_internalID; }
    void setInternalID(std::optional<qint64> id) { m_internalID = id; }

    // Gives a zone in every case, unlike timeZone(), which is empty for a calendar without its
    // own.
    km::TimeZone effectiveTimeZone() const;
    QString titleWithIcon() const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_title;
    QString m_icon;
    std::optional<km::Color> m_color;
    bool m_readOnly = false;
    std::optional<km::TimeZone> m_timeZone;
    QString m_type;
    bool m_hideETA = false;
    bool m_isTravelCalendar = false;
    // Starts as false, although initWithEKObject uses true when no value is stored for a system
    // calendar.
    bool m_allowConflictChecking = false;
    QString m_sourceTitle;
    // Holds a role constant of KMCalCalendar such as TaskCalendarID. It has to be read together
    // with m_type, because one ID can stand for two calendars.
    std::optional<qint64> m_internalID;
    // Declared last, so the fields above are already constructed when it receives the pointer and
    // are destroyed after it.
    KMCalCalendarBusinessLogic m_businessLogic{this};
};
