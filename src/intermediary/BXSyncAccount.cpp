/*
 * Copies a sync account's title, default task calendar and entity name from the store, and writes
 * the title and calendar back. The user name is kept encrypted beside a flag that says whether
 * there is one, and is decrypted on demand with the entity name as second argument. The entity
 * name therefore affects username() and resourcesDirectory() as well as the class reported for the
 * account.
 */
#include "intermediary/BXSyncAccount.h"

#include "intermediary/BXCoding.h"
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStoreLookups.h"


// False also for an empty name or while there is no current data model, in which case
// setObjectType clears every name it is given.
bool BXSyncAccount::isAccountEntity(const QString &entity)
{
    const auto model = KMDataModel::currentModel();
    const km::ostore::EntityDesc *e = model && !entity.isEmpty() ? model->entity(entity) : nullptr;
    return e && e->isKindOf(u"KMSyncAccount");
}

void BXSyncAccount::setObjectType(const QString &entity)
{
    if (!entity.isEmpty() && !isAccountEntity(entity)) {
        KM_LOG_WARN(QStringLiteral("[BXSyncAccount setObjectType] %1 is not an account entity; ignored").arg(entity));
        m_objectType.clear();
        return;
    }
    m_objectType = entity;
}

QString BXSyncAccount::username() const
{
    // The flag keeps a missing user name apart from an empty stored one. A failed decryption reads
    // as an empty string.
    return KMSyncAccount::_simpleDecryptString(m_hasUsername ? std::optional(m_usernameEncrypted) : std::nullopt,
                                               m_objectType)
        .value_or(QString());
}

void BXSyncAccount::setUsername(const QString &username)
{
    const std::optional<QString> stored = KMSyncAccount::_simpleEncryptString(username);
    m_hasUsername = stored.has_value();
    m_usernameEncrypted = stored.value_or(QString());
}

QString BXSyncAccount::resourcesDirectory() const
{
    // Unlike username(), a name that is missing or cannot be decrypted is passed on as unset, not
    // as empty.
    const std::optional<QString> name =
        m_hasUsername ? KMSyncAccount::_simpleDecryptString(m_usernameEncrypted, m_objectType) : std::nullopt;
    return KMSyncAccount::ResourcesDirectoryWithPrefix(KMSyncAccount::ResourcesFolderPrefixForEntity(m_objectType),
                                                       name);
}

void BXSyncAccount::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    m_title = object->value(u"title").toString();
    const QVariant stored = object->value(u"usernameEncrypted");
    m_hasUsername = stored.isValid() && !stored.isNull();
    m_usernameEncrypted = stored.toString();
    if (ManagedObject *calendar = object->toOne(u"defaultTaskCalendar"))
        m_defaultTaskCalendarID = AlmanderID::AlmanderIDFromObject(calendar);
    // Set directly, without the check in setObjectType, since the name comes from the object's own
    // entity.
    m_objectType = object->entity() ? object->entity()->name() : QString();
}

void BXSyncAccount::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *store)
{
    object->setValue(u"title", m_title);
    // Without a calendar identifier or a store, the account keeps the calendar it has; the same
    // holds when the lookup below finds nothing.
    if (!m_defaultTaskCalendarID || !store)
        return;
    if (ManagedObject *calendar = KMCalCalendarStoreLookups::fetchObjectWithID(store, m_defaultTaskCalendarID))
        object->setToOne(u"defaultTaskCalendar", calendar);
}

void BXSyncAccount::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    bxcoding::encodeAlmanderID(coder, m_defaultTaskCalendarID, QStringLiteral("defaultTaskCalendarID"));
    coder.encodeString(m_objectType, QStringLiteral("objectType"));
}

bool BXSyncAccount::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_title = coder.decodeString(QStringLiteral("title"));
    m_defaultTaskCalendarID = bxcoding::decodeAlmanderID(coder, QStringLiteral("defaultTaskCalendarID"));
    // Goes through the setter so that an archived name is checked against the data model. A
    // rejected name leaves the type empty but does not fail the decode.
    setObjectType(coder.decodeString(QStringLiteral("objectType")));
    return true;
}
