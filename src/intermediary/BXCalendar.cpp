/*
 * Builds calendar snapshots from a system calendar, a store calendar or an archive, and writes the
 * editable values back to a store calendar. On the system path the identity is filled in first,
 * then m_businessLogic supplies the extra values, the icon and the colour. Read-only state, travel
 * flag, source title and internal ID are read from the store but not written back. Looking up the
 * original object tries the built-in role first and the general lookup of the base class second.
 */
#include "intermediary/BXCalendar.h"

#include "foundation/dates/DateState.h"
#include "intermediary/BXCoding.h"
#include "intermediary/BXTag.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKSource.h"

namespace {

// A null value or one of another type gives an empty optional; value() alone would turn it into a
// default-constructed zone that looks like a real one.
std::optional<km::TimeZone> zoneOf(const QVariant &v)
{
    if (v.canConvert<km::TimeZone>() && !v.isNull())
        return v.value<km::TimeZone>();
    return std::nullopt;
}

} // namespace

std::shared_ptr<BXCalendar> BXCalendar::initWithEKObject(const km::syscal::EKCalendar &calendar)
{
    auto c = std::make_shared<BXCalendar>();
    const km::syscal::EKSourcePtr source = calendar.source();
    // A calendar may have no source; type 0 and an empty source identifier then go into the ID.
    c->setAlmanderID(AlmanderID::AlmanderIDFromEKCalendar(
        {calendar.calendarIdentifier(), source ? source->sourceType() : 0,
         source ? source->sourceIdentifier() : QString(), calendar.title()}));
    // m_businessLogic was constructed with a pointer to this snapshot, so keep the identifiers and
    // the title ahead of the calls to it.
    c->setExternalIdentifier(calendar.calendarIdentifier());
    c->m_title = calendar.title();
    const std::optional<QVariantMap> extra =
        c->m_businessLogic.extraDictionaryValuesForKeys({QStringLiteral("hideETA"), QStringLiteral("allowConflictChecking")});
    const KMCalCalendarBusinessLogic::EKCalendarValues values{km::Color::fromQColor(calendar.color()), calendar.type()};
    c->m_icon = c->m_businessLogic.iconFromEKCalendar(values);
    c->m_hideETA = extra ? extra->value(QStringLiteral("hideETA")).toBool() : false;
    // The two extras have opposite defaults. A missing key would read as false, which suits
    // hideETA, so this one needs the contains test to become true. With a map holding just hideETA
    // = true, both end up true; a stored false stays false.
    c->m_allowConflictChecking = extra && extra->contains(QStringLiteral("allowConflictChecking"))
                                     ? extra->value(QStringLiteral("allowConflictChecking")).toBool()
                                     : true;
    c->m_color = c->m_businessLogic.colorFromEKCalendar(values);
    c->m_readOnly = !calendar.allowsContentModifications();
    c->m_sourceTitle = source ? source->title() : QString();
    switch (calendar.type()) {
    case km::syscal::EKCalendarTypeLocal:
        c->m_type = CalCalendarTypeLocal;
        break;
    case km::syscal::EKCalendarTypeCalDAV:
        c->m_type = CalCalendarTypeCalDAV;
        break;
    case km::syscal::EKCalendarTypeSubscription:
        c->m_type = CalCalendarTypeSubscription;
        break;
    case km::syscal::EKCalendarTypeBirthday:
        c->m_type = CalCalendarTypeBirthday;
        break;
    // Other system types leave m_type empty.
    default:
        break;
    }
    // This flag makes specificCoreDataClass choose KMCalCalendarEK when the snapshot is inserted.
    c->setIsEventKitObject(true);
    return c;
}

// The fallback is looked up at each call and not stored, so m_timeZone stays empty and the store
// is not given a zone the calendar did not have.
km::TimeZone BXCalendar::effectiveTimeZone() const { return m_timeZone.value_or(cachedDefaultTimeZone()); }

QString BXCalendar::titleWithIcon() const { return BXTag::titleWithIcon(m_title, m_icon); }

km::ostore::ManagedObject *BXCalendar::originalManagedObjectWithStore(KMCalCalendarStore *store) const
{
    // The internal ID counts as a role just for the two internal types; without a store, an ID or
    // such a type the base class lookup decides.
    if (store && m_internalID && (m_type == CalCalendarTypeInternal || m_type == CalCalendarTypeInternalForReminders)) {
        switch (*m_internalID) {
        case KMCalCalendar::TravelCalendarID:
            return KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store);
        case KMCalCalendar::NotesCalendarID:
            return KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store);
        case KMCalCalendar::TaskCalendarID:
            // Two built-in calendars share this ID and the type tells them apart: with
            // CalCalendarTypeInternalForReminders it means the reminder calendar, with
            // CalCalendarTypeInternal the task calendar.
            return m_type == CalCalendarTypeInternalForReminders ? KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store)
                                                                 : KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store);
        default:
            // After the warning control leaves the switch and reaches the base class lookup, so an
            // unknown role can still be found by identifier.
            KM_LOG_WARN(QStringLiteral(
                "Unexpected internalID on internal calendar type when trying to obtain the original BXCalendar"));
        }
    }
    return BXIntermediaryObject::originalManagedObjectWithStore(store);
}

void BXCalendar::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    auto *calendar = dynamic_cast<KMCalCalendar *>(object);
    if (!calendar)
        return;
    m_title = calendar->title();
    m_icon = calendar->value(u"icon").toString();
    m_color = calendar->color();
    m_readOnly = calendar->readOnly();
    m_timeZone = zoneOf(calendar->value(u"timeZone"));
    m_type = calendar->type();
    m_hideETA = calendar->value(u"hideETA").toBool();
    m_isTravelCalendar = calendar->isTravelCalendar();
    m_allowConflictChecking = calendar->value(u"allowConflictChecking").toBool();
    // Other calendars leave m_internalID empty, which sends originalManagedObjectWithStore to the
    // base class lookup.
    if (dynamic_cast<KMInternalCalendar *>(calendar))
        m_internalID = calendar->internalID();
    if (auto *mirror = dynamic_cast<KMCalCalendarEK *>(calendar)) {
        setIsEventKitObject(true);
        m_sourceTitle = mirror->sourceTitle();
    }
}

void BXCalendar::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    auto *calendar = dynamic_cast<KMCalCalendar *>(object);
    if (!calendar)
        return;
    calendar->setValue(u"title", m_title);
    calendar->setValue(u"icon", m_icon);
    // Without a colour the store object keeps the one it has. A missing time zone is treated
    // differently: it is written as an empty value.
    if (m_color)
        calendar->setColor(*m_color);
    calendar->setValue(u"timeZone", m_timeZone ? QVariant::fromValue(*m_timeZone) : QVariant());
    calendar->setValue(u"type", m_type);
    calendar->setValue(u"hideETA", m_hideETA);
    calendar->setValue(u"allowConflictChecking", m_allowConflictChecking);
}

void BXCalendar::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    coder.encodeString(m_icon, QStringLiteral("icon"));
    bxcoding::encodeColor(coder, m_color, QStringLiteral("color"));
    bxcoding::encodeTimeZone(coder, m_timeZone, QStringLiteral("timeZone"));
    coder.encodeString(m_type, QStringLiteral("type"));
    coder.encodeString(m_sourceTitle, QStringLiteral("sourceTitle"));
    // The key is left out when there is no ID, so that "none" is not confused with 0 on reading.
    if (m_internalID)
        coder.encodeObject(QVariant::fromValue<qint64>(*m_internalID), QStringLiteral("internalID"));
    coder.encodeBool(m_readOnly, QStringLiteral("readOnly"));
    coder.encodeBool(m_hideETA, QStringLiteral("hideETA"));
    coder.encodeBool(m_allowConflictChecking, QStringLiteral("allowConflictChecking"));
}

bool BXCalendar::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_title = coder.decodeString(QStringLiteral("title"));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    m_color = bxcoding::decodeColor(coder, QStringLiteral("color"));
    m_timeZone = bxcoding::decodeTimeZone(coder, QStringLiteral("timeZone"));
    m_type = coder.decodeString(QStringLiteral("type"));
    m_sourceTitle = coder.decodeString(QStringLiteral("sourceTitle"));
    // Only a number is accepted; a missing key gives no valid value and leaves m_internalID as it
    // was.
    const QVariant id = coder.decodeObjectOfClasses({km::coder::kNumber}, QStringLiteral("internalID"));
    if (id.isValid() && !id.isNull())
        m_internalID = id.toLongLong();
    m_readOnly = coder.decodeBool(QStringLiteral("readOnly"));
    m_hideETA = coder.decodeBool(QStringLiteral("hideETA"));
    m_allowConflictChecking = coder.decodeBool(QStringLiteral("allowConflictChecking"));
    return true;
}

const BXPropertyTable &BXCalendar::properties() const
{
    using T = BXCalendar;
    // Colour, time zone, source title and internal ID have accessors but no entry here, so code
    // that works through the table does not see them. The last two entries have no setter.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("icon", &T::icon, &T::setIcon),
        bxProperty<bool, T>("readOnly", &T::readOnly, &T::setReadOnly),
        bxProperty<QString, T>("type", &T::type, &T::setType),
        bxProperty<bool, T>("hideETA", &T::hideETA, &T::setHideETA),
        bxProperty<bool, T>("allowConflictChecking", &T::allowConflictChecking, &T::setAllowConflictChecking),
        bxProperty<T>("isTravelCalendar", &T::isTravelCalendar),
        bxProperty<T>("titleWithIcon", &T::titleWithIcon),
    };
    return table;
}
