/*
 * Carries values between a calendar row and its system calendar in both directions. Incoming, the
 * system object is held and _updateCoreDataPropertiesFromEK copies it into the row, with the
 * colour, icon and flags of the extra dictionary laid over it. Outgoing,
 * saveChangesToEKStoreCommit writes title and colour to the system calendar and the program's own
 * values to that dictionary. Both ways depend on the external identifier, which finds the system
 * object and is the key of the dictionary. Lookups, hashes and change times come from the
 * registered services, which may be absent.
 */
#include "model/KMCalCalendarEK.h"

#include "model/KMCalCalendarEKErrorRecord.h"
#include "model/KMCalCalendarEKServices.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/syscalendar/EKEventStore.h"

using km::syscal::EKCalendar;
using km::syscal::EKCalendarPtr;

namespace {

KMCalCalendarEKServices *services()
{
    return KMCalCalendarEKServices::registered();
}

QString describe(const EKCalendarPtr &calendar)
{
    if (!calendar)
        return QString();
    return QStringLiteral("<EKCalendar %1 \"%2\">").arg(calendar->calendarIdentifier(), calendar->title());
}

const QString kColorArray = QStringLiteral("colorArray");
const QString kIconString = QStringLiteral("iconString");
const QString kHideETA = QStringLiteral("hideETA");
const QString kAllowConflictChecking = QStringLiteral("allowConflictChecking");

} // namespace

EKCalendarPtr KMCalCalendarEK::EkCalendarFromIdentifier(const QString &identifier)
{
    KMCalCalendarEKServices *s = services();
    return (s && !identifier.isEmpty()) ? s->calendarWithIdentifier(identifier) : nullptr;
}

QString KMCalCalendarEK::EKIdentifierStringFromURI(const QUrl &uri)
{
    // The platform's path components: "/" first, then each non-empty segment.
    QStringList components;
    if (uri.path().startsWith(QLatin1Char('/')))
        components << QStringLiteral("/");
    components += uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() == 2)
        return components.last();
    if (components.size() > 2)
        return components.mid(2).join(QLatin1Char('/'));
    return QString();
}

QUrl KMCalCalendarEK::objectURI() const
{
    KMCalCalendarEKServices *s = services();
    if (!s)
        return QUrl();
    // The URI carries a hash, so EKIdentifierStringFromURI applied to it gives the digits of the
    // hash, not the external identifier.
    const auto hash = static_cast<long>(s->mirrorKeyHash(externalIdentifier()));
    return QUrl(QStringLiteral("kmek://calendar/%1").arg(hash));
}

void KMCalCalendarEK::setEkCalendarWithKey(const EKCalendarPtr &calendar, const QString &key)
{
    // Handing in the object already held copies nothing and leaves the caching time alone.
    const bool differs = calendar != m_ekCalendar;
    if (differs) {
        m_ekCalendar = calendar;
        // The identifier has to be set before the copy below, because the business logic looks up
        // colour, icon and flags under it.
        if (!key.isNull())
            setExternalIdentifier(key);
        if (calendar)
            _updateCoreDataPropertiesFromEK();
        m_timeEKObjectCached = km::Date::now();
    }
    // A null key is reported even when the calendar did not change; the row keeps whatever
    // identifier it had.
    if (key.isNull()) {
        const QString text = QStringLiteral("Setting nil key on KMCalCalendarEK!   <%1>").arg(describe(calendar));
        KM_LOG_ERROR(text);
        KM_LOG_ERROR(QStringLiteral("%1 line %2 $ %3").arg(QString::fromLatin1(__func__)).arg(__LINE__).arg(text));
        km::recordNonFatalErrorLocally(km::Error(
            kNilKeyErrorDomain, kNilKeyErrorCode,
            {{km::Error::kLocalizedDescriptionKey,
              KMLocalizedString(QStringLiteral("Setting nil key on KMCalCalendarEK in setEKCalendar:withKey:"))},
             {QStringLiteral("EKCalendar"), describe(calendar)}}));
    }
}

bool KMCalCalendarEK::updateDataIfNecessaryFromEkCalendar(const EKCalendarPtr &calendar)
{
    // A calendar already held wins over the argument: the comparison and the copy below then read
    // the held object.
    if (!m_ekCalendar) {
        m_ekCalendar = calendar;
        m_timeEKObjectCached = km::Date::now();
    }
    if (!_coreDataPropertiesNeedUpdating())
        return false;
    _updateCoreDataPropertiesFromEK();
    return true;
}

KMCalCalendarBusinessLogic::EKCalendarValues KMCalCalendarEK::valuesOf(const EKCalendar &calendar) const
{
    KMCalCalendarBusinessLogic::EKCalendarValues values;
    if (calendar.color().isValid())
        values.color = km::Color::fromQColor(calendar.color());
    values.type = calendar.type();
    return values;
}

void KMCalCalendarEK::_updateCoreDataPropertiesFromEK()
{
    const EKCalendarPtr calendar = m_ekCalendar;
    if (!calendar)
        return;
    KMCalCalendarBusinessLogic *logic = businessLogic();
    const auto values = valuesOf(*calendar);
    // Dropping the kept title makes sourceTitle() read the source again; otherwise it would hand
    // back the old one.
    m_sourceTitle.reset();
    setSourceTitle(sourceTitle());
    const QString title = calendar->title();
    setValue(u"title", title.isEmpty() ? KMLocalizedString(QStringLiteral("Default Calendar")) : title);
    // There is no colour only when a stored array yields none; the row then keeps its present
    // colour.
    if (const auto color = logic->colorFromEKCalendar(values))
        setColor(*color);
    setValue(u"readOnly", !calendar->allowsContentModifications());
    // A flag missing from the dictionary leaves the row's value as it is instead of resetting it
    // to false.
    if (const QVariant hide = logic->extraDictionaryValueForKey(kHideETA); hide.isValid())
        setValue(u"hideETA", hide.toBool());
    if (const QVariant allow = logic->extraDictionaryValueForKey(kAllowConflictChecking); allow.isValid())
        setValue(u"allowConflictChecking", allow.toBool());
    const QString icon = logic->iconFromEKCalendar(values);
    setValue(u"icon", icon.isEmpty() ? QVariant() : QVariant(icon));
}

// Title, write permission and effective colour decide. Icon, flags and source title are not
// compared; they are copied along when one of the three differs.
bool KMCalCalendarEK::_coreDataPropertiesNeedUpdating() const
{
    const EKCalendarPtr calendar = m_ekCalendar;
    if (!calendar)
        return false;
    if (title() != calendar->title() || readOnly() != !calendar->allowsContentModifications())
        return true;
    const auto mine = color();
    // businessLogic() may create its object on first use and so is not const; the cast changes no
    // value of the row.
    const auto theirs = const_cast<KMCalCalendarEK *>(this)->businessLogic()->colorFromEKCalendar(valuesOf(*calendar));
    if (!mine || !theirs)
        return mine.has_value() != theirs.has_value();
    return !mine->isEqualToColor(*theirs);
}

EKCalendarPtr KMCalCalendarEK::ekCalendar()
{
    if (!km::MainQueue::isCurrent())
        return EkCalendarFromIdentifier(externalIdentifier());
    // The stale object goes first so that the lookup below can replace it. A failed lookup leaves
    // null held and the next call tries again; the time is stamped either way.
    if (m_ekCalendar && ekObjectIsStale())
        m_ekCalendar.reset();
    if (!m_ekCalendar && !externalIdentifier().isEmpty()) {
        m_ekCalendar = EkCalendarFromIdentifier(externalIdentifier());
        m_timeEKObjectCached = km::Date::now();
    }
    return m_ekCalendar;
}

bool KMCalCalendarEK::ekObjectIsStale() const
{
    KMCalCalendarEKServices *s = services();
    if (!s)
        return false;
    // Only a strictly later change counts: cached at 100, a store change at 100 is fresh and one
    // at 101 is stale. Without a caching time the comparison is with Date(0). setEkCalendar() does
    // not stamp the time, so its caller has to set it as well.
    return s->timeOfLastEKEventStoreChange() > m_timeEKObjectCached.value_or(km::Date(0));
}

int KMCalCalendarEK::calendarSourceType()
{
    // -1 means not read yet, and the awake methods return to it. A missing calendar or source is
    // kept as 0 too, so it is not looked up again until the next awake.
    if (m_calendarSourceType == -1) {
        const EKCalendarPtr calendar = ekCalendar();
        m_calendarSourceType = (calendar && calendar->source()) ? calendar->source()->sourceType() : 0;
    }
    return m_calendarSourceType;
}

QString KMCalCalendarEK::sourceTitle()
{
    if (m_sourceTitle)
        return *m_sourceTitle;
    // The held object is taken without a staleness check, so during
    // _updateCoreDataPropertiesFromEK the source title comes from the same object as the other
    // values.
    const EKCalendarPtr calendar = m_ekCalendar ? m_ekCalendar : ekCalendar();
    QString title;
    if (calendar && calendar->source()) {
        title = calendar->source()->sourceType() == km::syscal::EKSourceTypeLocal
                    ? KMLocalizedString(QStringLiteral("Local"))
                    : calendar->source()->title();
    }
    m_sourceTitle = title.isNull() ? QStringLiteral("") : title;
    return *m_sourceTitle;
}

qint64 KMCalCalendarEK::supportedEventBusyStatuses()
{
    const EKCalendarPtr calendar = ekCalendar();
    return calendar ? calendar->supportedEventAvailabilities() : 0;
}

// Creates the object when no awake method has done so yet, so callers need no null check.
KMCalCalendarBusinessLogic *KMCalCalendarEK::businessLogic()
{
    if (!m_businessLogic)
        _attachBusinessLogicProperty();
    return m_businessLogic.get();
}

void KMCalCalendarEK::_attachBusinessLogicProperty()
{
    if (!m_businessLogic)
        m_businessLogic = std::make_unique<KMCalCalendarBusinessLogic>();
    // The logic keeps a plain pointer to this row and asks it for the identifier on each access,
    // so a later change of identifier needs no further call.
    m_businessLogic->setRepresentedCalendar(this);
}

km::Error KMCalCalendarEK::saveChangesToEKStoreCommit(km::syscal::EKEventStore *store, bool commit)
{
    if (!store)
        return km::Error::make(kNilKeyErrorDomain, 1, QStringLiteral("no system event store"));
    // A row made in another context (a background store's insert merged here) holds nothing yet:
    // its identifier finds its calendar, so only a row without one becomes a new calendar.
    EKCalendarPtr calendar = ekCalendar();
    if (!calendar) {
        calendar = EKCalendar::calendarForEntityTypeEventStore(km::syscal::EKEntityTypeEvent, store);
        km::syscal::EKSourcePtr source;
        // The default calendar's source is preferred, then the first of the list. A first source
        // with an empty root path is still taken, but logged; only an empty list leads to a newly
        // made source.
        if (const EKCalendarPtr standard = store->defaultCalendarForNewEvents())
            source = standard->source();
        const QList<km::syscal::EKSourcePtr> sources = store->sources();
        if (!source && !sources.isEmpty() && !sources.first()->rootPath().isEmpty())
            source = sources.first();
        if (!source) {
            KM_LOG_VERBOSE(QStringLiteral("Inserting new calendar.  Can't find any sources - making a new one."));
            source = sources.isEmpty() ? std::make_shared<km::syscal::EKSource>(QString(), 0, QString(), QString())
                                       : sources.first();
        }
        calendar->setSource(source);
    }
    // Read before setExternalIdentifier() below, so the tests further down see the changes made
    // before this call and not the method's own.
    const QStringList changed = changedKeys();
    const bool inserted = isInserted();
    if (!calendar->isImmutable())
        calendar->setTitle(title());
    // A folder without a colour shows the fallback black; that is no colour to write for it.
    if (const auto c = color(); c && (calendar->color().isValid() || calendar->isNew() || changed.contains(QStringLiteral("color"))))
        calendar->setColor(c->toQColor());
    km::Error error;
    if (!store->saveCalendarCommit(calendar, commit, &error))
        KM_LOG_ERROR(QStringLiteral("ERROR (EKCalendar): %1 save failed: %2").arg(title(), error.toString()));
    // A new calendar's identifier must be in the row before the extra values are written: they are
    // filed under it, and storeExtraValue drops anything that comes with an empty identifier.
    if (calendar != m_ekCalendar) {
        m_ekCalendar = calendar;
        setExternalIdentifier(calendar->calendarIdentifier());
        m_timeEKObjectCached = km::Date::now();
    }
    KMCalCalendarBusinessLogic *logic = businessLogic();
    const int type = calendar->type();
    // For these types a changed colour also goes into the dictionary, where colorFromEKCalendar
    // prefers it, so the next copy from the system does not bring back the system's colour.
    const bool colourOnlyHere = type == km::syscal::EKCalendarTypeExchange ||
                                type == km::syscal::EKCalendarTypeSubscription ||
                                type == km::syscal::EKCalendarTypeBirthday;
    if (colourOnlyHere && changed.contains(QStringLiteral("color")))
        if (const auto c = color())
            if (const auto array = c->arrayFromRGBAComponents())
                logic->setExtraDictionaryValueForKey(*array, kColorArray);
    const QString icon = value(u"icon").toString();
    // A new row writes its icon only when the key is marked changed; an existing row writes a
    // non-empty icon on each save. Clearing the icon counts as a change, and the empty string then
    // removes the stored entry.
    if (changed.contains(QStringLiteral("icon")) || (!inserted && !icon.isEmpty())) {
        logic->setExtraDictionaryValueForKey(icon, kIconString);
        if (KMCalCalendarEKServices *s = services())
            s->handleEKDictionaryDidGetUpdated();
    }
    // Both flags follow the icon's rule, except that a change to false is stored as false and not
    // removed. An unchanged false on an existing row writes nothing, so no entry appears for a
    // flag nobody touched.
    const bool hide = value(u"hideETA").toBool();
    if (changed.contains(kHideETA) || (!inserted && hide))
        logic->setExtraDictionaryValueForKey(hide, kHideETA);
    const bool allow = value(u"allowConflictChecking").toBool();
    if (changed.contains(kAllowConflictChecking) || (!inserted && allow))
        logic->setExtraDictionaryValueForKey(allow, kAllowConflictChecking);
    return error;
}

std::optional<QVariant> KMCalCalendarEK::derivedValue(QStringView key) const
{
    // This key is answered from the system calendar; the cast is needed because
    // calendarSourceType() stores what it reads.
    if (key == u"calendarSourceType")
        return QVariant(qint64(const_cast<KMCalCalendarEK *>(this)->calendarSourceType()));
    return KMCalCalendar::derivedValue(key);
}

// All three awake methods attach the business logic and forget the source kind. They leave the
// held calendar and its caching time alone; ekCalendar() decides whether those are still good.
void KMCalCalendarEK::awakeFromFetch()
{
    KMCalCalendar::awakeFromFetch();
    _attachBusinessLogicProperty();
    m_calendarSourceType = -1;
}

void KMCalCalendarEK::awakeFromInsert()
{
    KMCalCalendar::awakeFromInsert();
    _attachBusinessLogicProperty();
    m_calendarSourceType = -1;
    // The controller's reconciliation spares rows made while it runs; it tells them by this date.
    setPrimitiveValue(u"createdDate", QVariant::fromValue(km::Date::now()));
}

void KMCalCalendarEK::awakeFromRefresh()
{
    KMCalCalendar::awakeFromRefresh();
    _attachBusinessLogicProperty();
    m_calendarSourceType = -1;
}
