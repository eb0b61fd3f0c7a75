/*
 * Copies an alarm between a system alarm or a managed KMCalAlarm, this snapshot and a keyed
 * archive. The same rule holds throughout: a set absolute date decides the trigger, and otherwise
 * the relative one does.
 */
#include "intermediary/BXAlarm.h"

#include "model/KMCalAlarm.h"

std::shared_ptr<BXAlarm> BXAlarm::initWithEKObject(const km::syscal::EKAlarm &alarm)
{
    auto s = init<BXAlarm>();
    // The sign is turned round: a system offset of -900, 15 minutes before, becomes 900 here. A
    // non-zero offset takes precedence over an absolute date. With neither, the trigger stays 0,
    // the reference time itself.
    if (alarm.relativeOffset() != 0)
        s->m_relativeTrigger = -alarm.relativeOffset();
    else if (alarm.absoluteDate())
        s->m_absoluteTriggerDate = alarm.absoluteDate();
    s->setIsEventKitObject(true);
    return s;
}

void BXAlarm::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // An object of another class, or null, leaves the snapshot's fields at their present values.
    auto *alarm = dynamic_cast<KMCalAlarm *>(object);
    if (!alarm)
        return;
    m_absoluteTriggerDate = alarm->absoluteTriggerDate();
    m_action = alarm->value(u"action").toULongLong();
    m_email = alarm->value(u"email").toString();
    // An alarm with no relative trigger reads as 0, so m_absoluteTriggerDate has to be checked
    // before this number is used.
    m_relativeTrigger = alarm->relativeTrigger().value_or(0.0);
    m_sound = alarm->value(u"sound").toString();
    m_url = alarm->url();
}

void BXAlarm::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    auto *alarm = dynamic_cast<KMCalAlarm *>(object);
    if (!alarm)
        return;
    // Only one kind of trigger is written, and a relative value held beside an absolute date is
    // not passed on.
    if (m_absoluteTriggerDate)
        alarm->setAbsoluteTriggerDate(m_absoluteTriggerDate);
    else
        alarm->setRelativeTrigger(m_relativeTrigger);
    alarm->setValue(u"action", QVariant::fromValue<qint64>(qint64(m_action)));
    alarm->setValue(u"email", m_email);
    alarm->setValue(u"sound", m_sound);
    alarm->setValue(u"url", m_url);
}

void BXAlarm::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    // The key is left out when there is no date, and initWithCoder has to allow for that.
    if (m_absoluteTriggerDate)
        coder.encodeDate(*m_absoluteTriggerDate, QStringLiteral("absoluteTriggerDate"));
    coder.encodeString(m_email, QStringLiteral("email"));
    coder.encodeString(m_sound, QStringLiteral("sound"));
    coder.encodeString(m_url, QStringLiteral("url"));
    coder.encodeInt64(qint64(m_action), QStringLiteral("action"));
    coder.encodeDouble(m_relativeTrigger, QStringLiteral("relativeTrigger"));
}

bool BXAlarm::initWithCoder(km::KeyedUnarchiver &coder)
{
    // The base class reads its part first; if it fails, none of the fields below are touched.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    const km::Date d = coder.decodeDate(QStringLiteral("absoluteTriggerDate"));
    // Distant future stands for "no date" here, so the alarm stays relative.
    if (!d.isDistantFuture())
        m_absoluteTriggerDate = d;
    m_email = coder.decodeString(QStringLiteral("email"));
    m_sound = coder.decodeString(QStringLiteral("sound"));
    m_url = coder.decodeString(QStringLiteral("url"));
    // Undoes the cast to qint64 made when encoding, so every quint64 value comes back unchanged.
    m_action = quint64(coder.decodeInt64(QStringLiteral("action")));
    m_relativeTrigger = coder.decodeDouble(QStringLiteral("relativeTrigger"));
    return true;
}

const BXPropertyTable &BXAlarm::properties() const
{
    using T = BXAlarm;
    // Built on the first call and then shared by all instances, joining the base class's entries
    // with the ones here.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<quint64, T>("action", &T::action, &T::setAction),
        bxProperty<QString, T>("email", &T::email, &T::setEmail),
        bxProperty<double, T>("relativeTrigger", &T::relativeTrigger, &T::setRelativeTrigger),
        bxProperty<QString, T>("sound", &T::sound, &T::setSound),
        bxProperty<QString, T>("url", &T::url, &T::setUrl),
    };
    return table;
}
