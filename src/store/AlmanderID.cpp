#include "store/AlmanderID.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/IEventKitBridge.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMUIDProtocol.h"
#include "store/StoreModelAccess.h"

#include <QSharedData>
#include <QStringView>
#include <bit>
#include <cmath>
#include <typeinfo>

namespace {

const QString kEventEK = QStringLiteral("KMCalEventEK");
const QString kCalendarEK = QStringLiteral("KMCalCalendarEK");
const QString kProjectEK = QStringLiteral("KMProjectEK");
const QString kTask = QStringLiteral("KMCalTask");
const QString kProject = QStringLiteral("KMProject");
const QString kInternalProject = QStringLiteral("KMInternalProject");
const QString kAttendee = QStringLiteral("KMCalAttendee");

QString orNull(const QString &s)
{
    return s.isNull() ? AlmanderID::kNullField : s;
}

QString objectURIText(const km::ostore::ObjectID &id)
{
    return id.isNull() ? AlmanderID::kNullField : id.uriString();
}

// A URL only for text that parses with a scheme; "(null)" and plain text give none.
QUrl urlFromString(const QString &s)
{
    if (s.isEmpty())
        return {};
    const QUrl u(s, QUrl::StrictMode);
    return (u.isValid() && !u.scheme().isEmpty()) ? u : QUrl();
}

// Types come back only as entities of the loaded model or our two non-entity names: a stored or
// pasted string never names an arbitrary class.
QString resolvedTypeName(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (name == AlmanderID::kEKCalendarTypeName || name == AlmanderID::kUUIDTypeName)
        return name;
    const auto model = km::store::currentStoreModel();
    return (model && model->entity(name)) ? name : QString();
}

bool isTypeOrSubtype(const QString &typeName, const QString &base)
{
    if (typeName == base)
        return true;
    const auto model = km::store::currentStoreModel();
    const auto *e = model ? model->entity(typeName) : nullptr;
    return e && e->isKindOf(base);
}

QString textValue(const km::ostore::ManagedObject *o, const QString &key)
{
    if (o->entity()->attribute(key) || o->derivedValue(key))
        return o->value(key).toString();
    return {};
}

bool hasAttributeOrDerived(const km::ostore::ManagedObject *o, const QString &key)
{
    return o->entity()->attribute(key) || o->entity()->relationship(key) || o->derivedValue(key).has_value();
}

// The system source type of a store mirror: its own value when the entity offers one, else the
// bridge's answer for its system calendar.
std::optional<km::store::EventKitCalendarKeys> systemCalendarOf(const km::ostore::ManagedObject *mirror)
{
    const QString identifier = textValue(mirror, QStringLiteral("externalIdentifier"));
    km::store::EventKitCalendarKeys keys;
    bool found = false;
    if (auto *bridge = km::store::IEventKitBridge::registered(); bridge && !identifier.isEmpty()) {
        if (auto k = bridge->calendarKeysForIdentifier(identifier)) {
            keys = *k;
            found = true;
        }
    }
    if (auto v = mirror->derivedValue(QStringLiteral("calendarSourceType"))) {
        keys.sourceType = v->toLongLong();
        found = true;
    }
    if (!found)
        return std::nullopt;
    return keys;
}

// Objects whose identifier holds more than their object ID and uid (initWithObject's system
// branches): system mirrors and reminders, system calendars and lists, unsaved attendees.
bool hasSystemIdentity(const km::ostore::ManagedObject *o)
{
    if (o->isKindOfEntity(kEventEK) || o->isKindOfEntity(kCalendarEK))
        return true;
    const QString &entity = o->entity()->name();
    if (entity == kProjectEK)
        return true;
    if (entity == kTask && o->entity()->attribute(u"externalTypeInteger") &&
        o->value(u"externalTypeInteger").toInt() == 1)
        return true;
    return o->isKindOfEntity(kAttendee) && o->objectID().isTemporary();
}

std::optional<QString> uidOf(const km::ostore::ManagedObject *o)
{
    if (!o)
        return std::nullopt;
    // The classes of the long lists by their exact type: a cast down to the class and its plain
    // conversion to the protocol cost far less than the cross-cast through the virtual bases.
    const std::type_info &type = typeid(*o);
    if (type == typeid(KMCalNote))
        return static_cast<const KMCalNote *>(o)->uid();
    if (type == typeid(KMCalTask))
        return static_cast<const KMCalTask *>(o)->uid();
    if (type == typeid(KMCalEvent))
        return static_cast<const KMCalEvent *>(o)->uid();
    if (type == typeid(KMCalEventOccurrence))
        return static_cast<const KMCalEventOccurrence *>(o)->uid();
    if (type == typeid(KMCalEventException))
        return static_cast<const KMCalEventException *>(o)->uid();
    if (const auto *p = dynamic_cast<const KMUIDProtocol *>(o))
        return p->uid();
    return std::nullopt;
}

bool eventHasRecurrence(const km::ostore::ManagedObject *o)
{
    if (auto v = o->derivedValue(QStringLiteral("hasRecurrence")))
        return v->toBool();
    if (o->entity()->attribute(u"hasRecurrenceInternal") && o->value(u"hasRecurrenceInternal").toBool())
        return true;
    return o->entity()->relationship(u"recurrenceRule") && o->toOne(u"recurrenceRule");
}

std::optional<km::Date> dateValue(const km::ostore::ManagedObject *o, const QString &key)
{
    if (!hasAttributeOrDerived(o, key))
        return std::nullopt;
    const QVariant v = o->value(key);
    if (!v.isValid() || v.isNull() || !v.canConvert<km::Date>())
        return std::nullopt;
    return v.value<km::Date>();
}

// Strict decimal integer (the system's "integerValue" of a number field); 0 for anything else.
qint64 integerField(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

struct AlmanderID::Data : QSharedData {
    mutable km::ostore::ObjectID managedObjectID;
    QUrl lazyManagedObjectURI;
    mutable km::ostore::ObjectID projectCalendarID;
    QUrl lazyProjectCalendarURI;
    QString safeIdentifier;
    qint64 calendarSource = 0;
    QString secondaryEKIdentifier;
    QString title;
    std::optional<km::Date> occurrenceDate;
    QString objectType;
    QUuid uuid;
    QString uid;
    mutable QString cachedString;
};

AlmanderID::AlmanderID() = default;
AlmanderID::AlmanderID(const AlmanderID &other) = default;
AlmanderID::AlmanderID(AlmanderID &&other) noexcept = default;
AlmanderID &AlmanderID::operator=(const AlmanderID &other) = default;
AlmanderID &AlmanderID::operator=(AlmanderID &&other) noexcept = default;
AlmanderID::~AlmanderID() = default;
AlmanderID::AlmanderID(Data *data) : d(data) {}

AlmanderID AlmanderID::makeNew()
{
    return AlmanderID(new Data);
}

// ---- construction -------------------------------------------------------------------------------

AlmanderID AlmanderID::AlmanderIDFromObject(const km::ostore::ManagedObject *object)
{
    if (!object || !object->entity())
        return {};
    if (object->isKindOfEntity(kProject)) {
        if (object->isKindOfEntity(kInternalProject)) {
            KM_LOG_ERROR(
                QStringLiteral("Calling AlmanderIDFromObject to get the AlmanderID for an Inbox!  Use "
                               "AlmanderIDFromProject:onCalendar: instead.\n%1")
                    .arg(object->objectID().uriString()));
        } else {
            KM_LOG_WARN(
                QStringLiteral(
                    "Call made to get AlmanderID for KMProject. This isn't the inbox, so I'll just use "
                    "the project calendar, but it is better to explicitly call "
                    "AlmanderIDFromProject:onCalendar: instead.\n%1")
                    .arg(object->objectID().uriString()));
            const km::ostore::ManagedObject *calendar = nullptr;
            if (auto *project = dynamic_cast<const KMProject *>(object))
                calendar = project->syncCalendar();
            else if (object->entity()->relationship(u"syncCalendar"))
                calendar = object->toOne(u"syncCalendar");
            else if (auto v = object->derivedValue(QStringLiteral("syncCalendar")))
                calendar = v->value<km::ostore::ObjectRef<>>().get();
            return AlmanderIDFromProject(object, calendar);
        }
    }
    return initWithObject(object);
}

AlmanderID AlmanderID::AlmanderIDFromProject(const km::ostore::ManagedObject *project,
                                             const km::ostore::ManagedObject *calendar)
{
    if (!project || !calendar)
        return {};
    AlmanderID id = initWithObject(project);
    if (id)
        id.d->projectCalendarID = calendar->objectID();
    return id;
}

AlmanderID AlmanderID::AlmanderIDWrapperForManagedObjectID(const km::ostore::ObjectID &objectID,
                                                           const QString &uid)
{
    AlmanderID id = makeNew();
    id.d->managedObjectID = objectID;
    id.d->objectType = objectID.entity() ? objectID.entity()->name() : QString();
    id.d->uid = uid;
    return id;
}

AlmanderID AlmanderID::AlmanderIDFromEKEvent(const km::store::EventKitEventKeys &event)
{
    AlmanderID id = makeNew();
    id.d->safeIdentifier = event.safeExternalCalendarIdentifier;
    id.d->calendarSource = event.sourceType;
    id.d->secondaryEKIdentifier = event.calendarIdentifier;
    if (event.hasRecurrenceRules)
        id.d->occurrenceDate = event.startDate;
    id.d->objectType = kEventEK;
    return id;
}

AlmanderID AlmanderID::AlmanderIDFromEKCalendar(const km::store::EventKitCalendarKeys &calendar)
{
    AlmanderID id = makeNew();
    id.d->safeIdentifier = calendar.calendarIdentifier;
    id.d->calendarSource = calendar.sourceType;
    id.d->secondaryEKIdentifier = calendar.sourceIdentifier;
    id.d->title = calendar.title;
    id.d->objectType = kEKCalendarTypeName;
    return id;
}

AlmanderID AlmanderID::AlmanderIDFromUUID(const QUuid &uuid)
{
    if (uuid.isNull())
        return {};
    AlmanderID id = makeNew();
    id.d->uuid = uuid;
    id.d->objectType = kUUIDTypeName;
    return id;
}

AlmanderID AlmanderID::initWithObject(const km::ostore::ManagedObject *object)
{
    if (!object || !object->entity()) {
        KM_LOG_ERROR(
            QStringLiteral("Oops - someone sent me an invalid object to create an AlmanderID from: %1")
                .arg(kNullField));
        return {};
    }
    if (!hasSystemIdentity(object))
        return makeForStoreObject({object->objectID(), object->entity()->name(), uidOf(object).value_or(QString())});
    AlmanderID id = makeNew();
    Data &f = *id.d;
    const QString entity = object->entity()->name();
    // Read only by the system mirrors' branches.
    const auto externalIdentifier = [object] { return textValue(object, QStringLiteral("externalIdentifier")); };

    if (object->isKindOfEntity(kEventEK)) {
        f.safeIdentifier = externalIdentifier();
        const auto *calendar =
            object->entity()->relationship(u"calendar") ? object->toOne(u"calendar") : nullptr;
        if (calendar && calendar->isKindOfEntity(kCalendarEK)) {
            if (auto keys = systemCalendarOf(calendar))
                f.calendarSource = keys->sourceType;
        }
        if (!f.safeIdentifier.isNull())
            f.secondaryEKIdentifier =
                calendar ? textValue(calendar, QStringLiteral("externalIdentifier")) : QString();
        else
            f.secondaryEKIdentifier = object->objectID().uriString();
        if (eventHasRecurrence(object))
            f.occurrenceDate = dateValue(object, QStringLiteral("occurrenceDate"));
    } else if (entity == kTask && object->entity()->attribute(u"externalTypeInteger") &&
               object->value(u"externalTypeInteger").toInt() == 1) {
        f.managedObjectID = object->objectID();
        f.safeIdentifier = externalIdentifier();
        const auto *project =
            object->entity()->relationship(u"project") ? object->toOne(u"project") : nullptr;
        if (project && project->entity()->name() == kProjectEK) {
            if (auto keys = systemCalendarOf(project))
                f.calendarSource = keys->sourceType;
        } else {
            KM_LOG_ERROR(QStringLiteral("ALMANDERID ERROR - EKReminder has a nonEK Project: \n%1\n%2")
                             .arg(object->objectID().uriString(),
                                  project ? project->objectID().uriString() : kNullField));
        }
    } else if (object->isKindOfEntity(kCalendarEK) || entity == kProjectEK) {
        if (entity != kProjectEK)
            f.managedObjectID = object->objectID();
        f.safeIdentifier = externalIdentifier();
        if (auto keys = systemCalendarOf(object)) {
            f.calendarSource = keys->sourceType;
            f.secondaryEKIdentifier = keys->sourceIdentifier;
        }
        f.title = textValue(object, QStringLiteral("title"));
    } else { // an unsaved attendee
        f.safeIdentifier = textValue(object, QStringLiteral("email"));
    }

    f.objectType = entity;
    if (auto uid = uidOf(object); uid && !object->isKindOfEntity(kEventEK))
        f.uid = *uid;
    return id;
}

std::optional<QString> AlmanderID::uidOfObject(const km::ostore::ManagedObject *object) { return uidOf(object); }

AlmanderID::StoreObjectParts AlmanderID::storeObjectPartsOf(const km::ostore::ManagedObject *object)
{
    if (!object || !object->entity() || object->isKindOfEntity(kProject) || hasSystemIdentity(object))
        return {};
    return {object->objectID(), object->entity()->name(), uidOf(object).value_or(QString())};
}

AlmanderID AlmanderID::fromStoreObjectParts(const StoreObjectParts &parts)
{
    return parts.objectID.isNull() ? AlmanderID() : makeForStoreObject(parts);
}

AlmanderID AlmanderID::makeForStoreObject(const StoreObjectParts &parts)
{
    AlmanderID id = makeNew();
    id.d->managedObjectID = parts.objectID;
    id.d->objectType = parts.type;
    id.d->uid = parts.uid;
    return id;
}

void DeferredAlmanderID::setFromObject(const km::ostore::ManagedObject *object)
{
    m_parts = AlmanderID::storeObjectPartsOf(object);
    m_id = m_parts.objectID.isNull() ? AlmanderID::AlmanderIDFromObject(object) : AlmanderID();
}

// ---- string form --------------------------------------------------------------------------------

QString AlmanderID::stringValue() const
{
    if (!d)
        return kNullField;
    if (!d->cachedString.isNull())
        return d->cachedString;
    const Data &f = *d;
    const QString type = orNull(f.objectType);
    const bool hasObject = _potentiallyHasManagedObjectID();
    QStringList fields;
    if (hasObject && !f.safeIdentifier.isNull()) {
        fields = {QStringLiteral("R"),
                  type,
                  objectURIText(managedObjectID()),
                  f.safeIdentifier,
                  QString::number(f.calendarSource),
                  orNull(f.uid)};
    } else if (hasObject) {
        const QString projectCalendar =
            _hasProjectCalendarID() ? objectURIText(projectCalendarID()) : QStringLiteral("");
        fields = {QStringLiteral("M"), type, objectURIText(managedObjectID()), projectCalendar,
                  orNull(f.uid)};
    } else if (f.objectType == kCalendarEK || f.objectType == kProjectEK) {
        fields = {QStringLiteral("C"),
                  type,
                  QString::number(f.calendarSource),
                  orNull(f.safeIdentifier),
                  orNull(f.secondaryEKIdentifier),
                  orNull(f.title)};
    } else if (!f.uuid.isNull()) {
        fields = {QStringLiteral("T"), type, f.uuid.toString(QUuid::WithoutBraces).toUpper()};
    } else {
        const double seconds = f.occurrenceDate ? f.occurrenceDate->seconds() : km::Date::kDistantFuture;
        fields = {QStringLiteral("E"),
                  type,
                  QString::asprintf("%f", seconds),
                  QString::number(f.calendarSource),
                  orNull(f.safeIdentifier),
                  orNull(f.secondaryEKIdentifier)};
    }
    d->cachedString = fields.join(kSeparator);
    return d->cachedString;
}

bool AlmanderID::isValidAlmanderIDString(const QString &string)
{
    const QStringList fields = string.split(kSeparator);
    if (fields.size() < 2)
        return false;
    static const QStringList kinds = {QStringLiteral("M"), QStringLiteral("R"), QStringLiteral("E"),
                                      QStringLiteral("C"), QStringLiteral("T")};
    if (!kinds.contains(fields[0]) && !fields[1].contains(QLatin1String("UUID")))
        return false;
    if (fields[0] == QLatin1String("M")) {
        if (fields.size() < 3)
            return false;
        if (fields[2] == kNullField)
            return fields.size() >= 5 && !fields[4].isEmpty();
    }
    return true;
}

AlmanderID AlmanderID::AlmanderIDFromString(const QString &string)
{
    if (!isValidAlmanderIDString(string)) {
        KM_LOG_ERROR(QStringLiteral("idString failed isValidAlmanderIDString:  %1").arg(string));
        return {};
    }
    const QStringList fields = string.split(kSeparator);
    if (fields.size() < 2) {
        KM_LOG_ERROR(QStringLiteral("Attempting to initialize AlmanderID with badly formatted string:  %1")
                         .arg(string));
        return {};
    }
    const QString kind = fields[0];
    // Each kind needs its fixed fields (a trailing uid may be missing); a shorter string is refused.
    static const QHash<QString, int> minimumFields = {{QStringLiteral("M"), 3},
                                                      {QStringLiteral("R"), 5},
                                                      {QStringLiteral("E"), 6},
                                                      {QStringLiteral("C"), 6},
                                                      {QStringLiteral("T"), 3}};
    if (minimumFields.contains(kind) && fields.size() < minimumFields.value(kind)) {
        KM_LOG_ERROR(QStringLiteral("Attempting to initialize AlmanderID with badly formatted string:  %1")
                         .arg(string));
        return {};
    }
    auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    AlmanderID id = makeNew();
    Data &f = *id.d;
    f.objectType = resolvedTypeName(field(1));
    if (kind == QLatin1String("M")) {
        f.lazyManagedObjectURI = urlFromString(field(2));
        f.lazyProjectCalendarURI = urlFromString(field(3));
        if (!field(4).isEmpty())
            f.uid = field(4);
    } else if (kind == QLatin1String("R")) {
        f.lazyManagedObjectURI = urlFromString(field(2));
        f.safeIdentifier = field(3);
        f.calendarSource = integerField(field(4));
        if (!field(5).isEmpty())
            f.uid = field(5);
    } else if (kind == QLatin1String("E")) {
        bool ok = false;
        const double seconds = field(2).toDouble(&ok);
        if (ok && std::isfinite(seconds) && seconds != km::Date::kDistantFuture)
            f.occurrenceDate = km::Date(seconds);
        f.calendarSource = integerField(field(3));
        f.safeIdentifier = field(4);
        f.secondaryEKIdentifier = field(5);
    } else if (kind == QLatin1String("C")) {
        f.calendarSource = integerField(field(2));
        f.safeIdentifier = field(3);
        f.secondaryEKIdentifier = field(4);
        f.title = field(5);
    } else if (kind == QLatin1String("T")) {
        f.uuid = QUuid::fromString(field(2));
        if (f.uuid.isNull()) {
            KM_LOG_ERROR(
                QStringLiteral("Attempting to initialize AlmanderID with badly formatted string:  %1")
                    .arg(string));
            return {};
        }
    } else {
        KM_LOG_ERROR(
            QStringLiteral("Attempting to initialize AlmanderID with badly formatted string (#2):  %1")
                .arg(string));
        return {};
    }
    // The text "(null)" of an absent string field reads back as absent, except the uid (kept as text).
    for (QString *s : {&f.safeIdentifier, &f.secondaryEKIdentifier, &f.title})
        if (*s == kNullField)
            *s = QString();
    return id;
}

// ---- coding and pasteboard ----------------------------------------------------------------------

namespace {

// The archived form: an object of class "AlmanderID" with the string form under its one key.
class ArchivedAlmanderID : public km::Codable {
public:
    explicit ArchivedAlmanderID(AlmanderID id) : id(std::move(id)) {}
    QString archiveClassName() const override { return QStringLiteral("AlmanderID"); }
    void encodeWithCoder(km::KeyedArchiver &coder) const override { id.encodeWithCoder(coder); }
    AlmanderID id;
};

void registerArchiveClassOnce()
{
    static const bool registered = [] {
        km::KeyedUnarchiver::registerClass(QStringLiteral("AlmanderID"),
                                           [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
                                               AlmanderID id = AlmanderID::initWithCoder(coder);
                                               return id ? std::make_shared<ArchivedAlmanderID>(id) : nullptr;
                                           });
        return true;
    }();
    (void)registered;
}

} // namespace

void AlmanderID::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(stringValue(), kCoderKey);
}

AlmanderID AlmanderID::initWithCoder(km::KeyedUnarchiver &coder)
{
    const QVariant v = coder.decodeObjectOfClasses({km::coder::kString}, kCoderKey);
    if (v.typeId() != QMetaType::QString)
        return {};
    return AlmanderIDFromString(v.toString());
}

QByteArray AlmanderID::archivedData() const
{
    registerArchiveClassOnce();
    return km::KeyedArchiver::archivedData(ArchivedAlmanderID(*this));
}

AlmanderID AlmanderID::unarchivedFromData(const QByteArray &data)
{
    registerArchiveClassOnce();
    auto o = km::KeyedUnarchiver::unarchivedObjectOfClass<ArchivedAlmanderID>(data,
                                                                              {QStringLiteral("AlmanderID")});
    return o ? o->id : AlmanderID();
}

km::CodablePtr AlmanderID::archivableObject() const
{
    return d ? std::make_shared<ArchivedAlmanderID>(*this) : nullptr;
}

AlmanderID AlmanderID::fromArchivedObject(const km::CodablePtr &object)
{
    const auto *archived = dynamic_cast<const ArchivedAlmanderID *>(object.get());
    return archived ? archived->id : AlmanderID();
}

void AlmanderID::registerArchiveClass() { registerArchiveClassOnce(); }

QVariant AlmanderID::pasteboardPropertyListForType(const QString &type) const
{
    return type == kPasteboardType ? QVariant(stringValue()) : QVariant();
}

AlmanderID AlmanderID::initWithPasteboardPropertyList(const QVariant &plist, const QString &type)
{
    if (type != kPasteboardType || plist.typeId() != QMetaType::QString)
        return {};
    return initWithString(plist.toString());
}

// ---- queries ------------------------------------------------------------------------------------

bool AlmanderID::isIDForEKObject() const
{
    return d && !d->safeIdentifier.isNull();
}

bool AlmanderID::isTemporaryID() const
{
    if (!d || !d->safeIdentifier.isNull())
        return false;
    const auto id = managedObjectID();
    return id.isNull() || id.isTemporary();
}

km::ostore::ObjectID AlmanderID::managedObjectID() const
{
    if (!d)
        return {};
    if (d->managedObjectID.isNull() && !d->lazyManagedObjectURI.isEmpty())
        d->managedObjectID = km::store::storeObjectIDForURI(d->lazyManagedObjectURI);
    return d->managedObjectID;
}

QUrl AlmanderID::managedObjectURI() const
{
    const auto id = managedObjectID();
    return id.isNull() ? QUrl() : id.uriRepresentation();
}

km::ostore::ObjectID AlmanderID::projectCalendarID() const
{
    if (!d)
        return {};
    if (d->projectCalendarID.isNull() && !d->lazyProjectCalendarURI.isEmpty())
        d->projectCalendarID =
            km::store::storeObjectIDForURI(d->lazyProjectCalendarURI);
    return d->projectCalendarID;
}

bool AlmanderID::_potentiallyHasManagedObjectID() const
{
    return d && (!d->lazyManagedObjectURI.isEmpty() || !d->managedObjectID.isNull());
}

bool AlmanderID::_hasProjectCalendarID() const
{
    return d && (!d->lazyProjectCalendarURI.isEmpty() || !d->projectCalendarID.isNull());
}

bool AlmanderID::eventKitFieldsEqual(const AlmanderID &other, bool compareSecondary) const
{
    const Data &a = *d, &b = *other.d;
    return a.calendarSource == b.calendarSource && a.occurrenceDate == b.occurrenceDate &&
           a.safeIdentifier == b.safeIdentifier &&
           (!compareSecondary || a.secondaryEKIdentifier == b.secondaryEKIdentifier);
}

bool AlmanderID::isEqual(const AlmanderID &other) const
{
    if (!d || !other.d)
        return false;
    if (d == other.d)
        return true;
    const auto mine = managedObjectID();
    if (!mine.isNull()) {
        if (d->objectType == kInternalProject && (_hasProjectCalendarID() || other._hasProjectCalendarID())) {
            const auto a = projectCalendarID(), b = other.projectCalendarID();
            if (a.isNull() || b.isNull() || a != b)
                return false;
        }
        if (mine == other.managedObjectID())
            return true;
        if (d->objectType == kTask)
            return false;
        if (d->objectType != kCalendarEK && d->safeIdentifier.isNull())
            return false;
    }
    if (!d->uuid.isNull() || !other.d->uuid.isNull())
        return !d->uuid.isNull() && d->uuid == other.d->uuid;
    if (d->objectType != other.d->objectType)
        return false;
    if (d->objectType != kEventEK)
        return !d->safeIdentifier.isNull() && d->safeIdentifier == other.d->safeIdentifier;
    return eventKitFieldsEqual(other, true);
}

bool AlmanderID::isEqualUsingModifiedKMCalEventEKTest(const AlmanderID &other) const
{
    if (d && other.d && isTypeOrSubtype(d->objectType, kEventEK) &&
        isTypeOrSubtype(other.d->objectType, kEventEK))
        return eventKitFieldsEqual(other, false);
    return isEqual(other);
}

size_t AlmanderID::hash() const
{
    // Identifiers are equal by object ID, by UUID or by system identity, and one identifier may
    // equal two that differ from each other: the type is all that equal ones always share. Sets
    // of many identifiers use AlmanderIDSet.
    return d ? size_t(qHash(d->objectType) ^ 0x9e3779b97f4a7c15ull) : 0;
}

bool AlmanderID::isIDForObject(const km::ostore::ManagedObject *object) const
{
    if (!d || !object || !object->entity())
        return false;
    if (d->objectType != object->entity()->name())
        return false;
    const auto mine = managedObjectID();
    if (!mine.isNull() && mine == object->objectID())
        return true;
    if (auto uid = uidOf(object); !d->uid.isNull() && uid && *uid == d->uid)
        return true;
    return isEqual(AlmanderIDFromObject(object));
}

bool AlmanderID::isIDForEKEvent(const km::store::EventKitEventKeys &event) const
{
    if (!d || d->objectType != kEventEK)
        return false;
    return isEqual(AlmanderIDFromEKEvent(event));
}

bool operator==(const AlmanderID &a, const AlmanderID &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.isEqual(b);
}

// ---- fields -------------------------------------------------------------------------------------

#define KM_ALMANDERID_FIELD(Type, getter, setter, member)                                                    \
    Type AlmanderID::getter() const                                                                          \
    {                                                                                                        \
        return d ? d->member : Type();                                                                       \
    }                                                                                                        \
    void AlmanderID::setter(const Type &v)                                                                   \
    {                                                                                                        \
        if (d)                                                                                               \
            d->member = v;                                                                                   \
    }

KM_ALMANDERID_FIELD(QString, safeIdentifier, setSafeIdentifier, safeIdentifier)
KM_ALMANDERID_FIELD(QString, secondaryEKIdentifier, setSecondaryEKIdentifier, secondaryEKIdentifier)
KM_ALMANDERID_FIELD(QString, title, setTitle, title)
KM_ALMANDERID_FIELD(QString, objectType, setObjectType, objectType)
KM_ALMANDERID_FIELD(QUuid, UUID, setUUID, uuid)
KM_ALMANDERID_FIELD(QString, KMUID, setKMUID, uid)
KM_ALMANDERID_FIELD(QUrl, _lazyManagedObjectIDString, set_lazyManagedObjectIDString, lazyManagedObjectURI)
KM_ALMANDERID_FIELD(QUrl, lazyProjectCalendarURI, setLazyProjectCalendarURI, lazyProjectCalendarURI)
#undef KM_ALMANDERID_FIELD

qint64 AlmanderID::calendarSource() const
{
    return d ? d->calendarSource : 0;
}
void AlmanderID::setCalendarSource(qint64 v)
{
    if (d)
        d->calendarSource = v;
}
std::optional<km::Date> AlmanderID::occurrenceDate() const
{
    return d ? d->occurrenceDate : std::nullopt;
}
void AlmanderID::setOccurrenceDate(std::optional<km::Date> v)
{
    if (d)
        d->occurrenceDate = v;
}
void AlmanderID::setManagedObjectID(const km::ostore::ObjectID &v)
{
    if (d)
        d->managedObjectID = v;
}
void AlmanderID::setProjectCalendarID(const km::ostore::ObjectID &v)
{
    if (d)
        d->projectCalendarID = v;
}
