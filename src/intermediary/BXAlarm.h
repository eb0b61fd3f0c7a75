// Snapshot of one alarm: absolute when absoluteTriggerDate is set, else relativeTrigger seconds
// before its item's reference time.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "platform/base/Date.h"
#include "platform/syscalendar/EKAlarm.h"

#include <optional>

class BXAlarm : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXAlarm)
public:
    static std::shared_ptr<BXAlarm> initWithKMCalAlarm(ManagedObject *alarm) { return initWithManagedObject<BXAlarm>(alarm); }

    // A system alarm: its offset counts after the reference time, ours before it. The system
    // alarms here carry no kind, address or sound, so the snapshot is a display alarm.
    static std::shared_ptr<BXAlarm> initWithEKObject(const km::syscal::EKAlarm &alarm);

    QString CoreDataClass() const override { return QStringLiteral("KMCalAlarm"); }
    const BXPropertyTable &properties() const override;

    std::optional<km::Date> absoluteTriggerDate() const { return m_absoluteTriggerDate; }
    void setAbsoluteTriggerDate(std::optional<km::Date> d) { m_absoluteTriggerDate = d; }
    quint64 action() const { return m_action; } // 0 display, 1 e-mail, 2 procedure, 3 sound
    void setAction(quint64 a) { m_action = a; }
    QString email() const { return m_email; }
    void setEmail(const QString &v) { m_email = v; }
    double relativeTrigger() const { return m_relativeTrigger; }
    void setRelativeTrigger(double s) { m_relativeTrigger = s; }
    QString sound() const { return m_sound; }
    void setSound(const QString &v) { m_sound = v; }
    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    std::optional<km::Date> m_absoluteTriggerDate;
    quint64 m_action = 0;
    QString m_email;
    double m_relativeTrigger = 0;
    QString m_sound;
    QString m_url;
};
