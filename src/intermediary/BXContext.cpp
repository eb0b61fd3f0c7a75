/*
 * Moves a context's title and icon between the snapshot, its managed object and a keyed archive.
 * Both managed-object directions check the object's type first and only log when it is wrong. An
 * empty icon counts as no icon in the store and the archive alike.
 */
#include "intermediary/BXContext.h"

#include "model/KMContext.h"
#include "model/NSManagedObjectExtensions.h"
#include "platform/base/Log.h"

void BXContext::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // The cast also fails for a null object, which is why the message handles one; title and icon
    // then keep their values.
    if (!dynamic_cast<KMContext *>(object)) {
        KM_LOG_ERROR(QStringLiteral("Attempt to initialize an BXContext to the wrong object type %1")
                         .arg(object ? ::objectURI(object).toString() : QStringLiteral("(null)")));
        return;
    }
    m_title = object->value(u"title").toString();
    m_icon = object->value(u"icon").toString();
}

void BXContext::_applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store)
{
    if (!dynamic_cast<KMContext *>(object)) {
        KM_LOG_ERROR(QStringLiteral("Attempt to apply values of an BXContext to the wrong object type %1")
                         .arg(object ? ::objectURI(object).toString() : QStringLiteral("(null)")));
        return;
    }
    // Runs after the type check, so an object of the wrong type receives no base values either.
    BXIntermediaryObject::_applyValuesToManagedObject(object, includingUID, store);
    object->setValue(u"title", m_title);
    // An empty icon is stored as null, clearing an earlier one; an empty title is written as it
    // is.
    object->setValue(u"icon", m_icon.isEmpty() ? QVariant() : QVariant(m_icon));
}

void BXContext::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    if (!m_icon.isEmpty())
        coder.encodeString(m_icon, QStringLiteral("icon"));
}

bool BXContext::initWithCoder(km::KeyedUnarchiver &coder)
{
    // The base part is read first, and its failure leaves title and icon untouched.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_title = coder.decodeString(QStringLiteral("title"));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    return true;
}

const BXPropertyTable &BXContext::properties() const
{
    using T = BXContext;
    // Built once and shared by the instances; the base's properties come before the two added
    // here.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("icon", &T::icon, &T::setIcon),
    };
    return table;
}
