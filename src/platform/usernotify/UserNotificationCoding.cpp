/*
 * Converts user notifications to keyed archives and back. Writing wraps the plain value in a
 * private codable adapter; reading lets the unarchiver build the same adapters through factories
 * looked up by archived class name, then unwraps them. The factories must be registered before
 * anything is read: both FromData functions see to that themselves, while a caller that unarchives
 * a larger object graph calls registerArchiveClasses first. An object that turns out not to be a
 * notification ends as nullopt, with no partly filled value.
 */
#include "platform/usernotify/UserNotificationCoding.h"

#include "platform/base/Codable.h"
#include "platform/base/KeyedArchiver.h"

#include <mutex>

namespace km::unotify {
namespace {

// Writer and reader share these constants, and the strings themselves end up in stored archives,
// so changing one makes that field unreadable in archives written before. An action and a
// notification can both use kIdentifier and kTitle because they are encoded as separate objects.
const QString kIdentifier = QStringLiteral("identifier");
const QString kTitle = QStringLiteral("title");
const QString kSubtitle = QStringLiteral("subtitle");
const QString kInformativeText = QStringLiteral("informativeText");
const QString kUserInfo = QStringLiteral("userInfo");
const QString kHasActionButton = QStringLiteral("hasActionButton");
const QString kActionButtonTitle = QStringLiteral("actionButtonTitle");
const QString kAdditionalActions = QStringLiteral("additionalActions");
const QString kSoundName = QStringLiteral("soundName");
const QString kDeliveryDate = QStringLiteral("deliveryDate");
const QString kDeliveryTimeZone = QStringLiteral("deliveryTimeZone");
const QString kStaysOnScreen = QStringLiteral("staysOnScreen");
const QString kProminent = QStringLiteral("prominent");

class ActionCodable : public km::Codable {
public:
    explicit ActionCodable(UserNotificationAction a) : action(std::move(a)) {}
    // Has to be the name the factory is registered under in registerFactories, or the reader finds
    // nothing to build the object with.
    QString archiveClassName() const override { return UserNotificationCoding::kActionClass; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        coder.encodeString(action.identifier, kIdentifier);
        coder.encodeString(action.title, kTitle);
        coder.encodeBool(action.prominent, kProminent);
    }
    UserNotificationAction action;
};

class NotificationCodable : public km::Codable {
public:
    explicit NotificationCodable(UserNotification n) : notification(std::move(n)) {}
    QString archiveClassName() const override { return UserNotificationCoding::kNotificationClass; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        const UserNotification &n = notification;
        coder.encodeString(n.identifier, kIdentifier);
        coder.encodeString(n.title, kTitle);
        coder.encodeString(n.subtitle, kSubtitle);
        coder.encodeString(n.informativeText, kInformativeText);
        // An empty map is left out. The reader calls toMap(), which gives an empty map again for a
        // variant that holds none.
        if (!n.userInfo.isEmpty())
            coder.encodeObject(QVariant(n.userInfo), kUserInfo);
        coder.encodeBool(n.hasActionButton, kHasActionButton);
        coder.encodeString(n.actionButtonTitle, kActionButtonTitle);
        // Each action goes in as a CodablePtr inside a variant, the exact type the notification
        // factory takes out and casts back. The list order is kept.
        QVariantList actions;
        for (const UserNotificationAction &a : n.additionalActions)
            actions.append(QVariant::fromValue<km::CodablePtr>(std::make_shared<ActionCodable>(a)));
        if (!actions.isEmpty())
            coder.encodeObject(QVariant(actions), kAdditionalActions);
        coder.encodeString(n.soundName, kSoundName);
        // The presence of this key is what tells "no delivery date" from a real one, so nothing is
        // written when the optional is empty and the factory asks containsValueForKey before it
        // decodes.
        if (n.deliveryDate)
            coder.encodeDate(*n.deliveryDate, kDeliveryDate);
        coder.encodeString(n.deliveryTimeZone, kDeliveryTimeZone);
        coder.encodeBool(n.staysOnScreen, kStaysOnScreen);
    }
    UserNotification notification;
};

// The value types accepted inside userInfo. allowedClasses() appends the same list, so the two
// cannot drift apart.
const QStringList &propertyListClasses()
{
    static const QStringList classes{km::coder::kString, km::coder::kNumber, km::coder::kData,
                                     km::coder::kDate,   km::coder::kArray,  km::coder::kDictionary};
    return classes;
}

// call_once lets any thread come here repeatedly: one registers, and the others return only when
// both factories are in place.
void registerFactories()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Mirrors ActionCodable::encodeWithCoder key by key. A field added on one side must be
        // added on the other, or it is lost on the way through the archive.
        km::KeyedUnarchiver::registerClass(UserNotificationCoding::kActionClass, [](km::KeyedUnarchiver &c) -> km::CodablePtr {
            UserNotificationAction a;
            a.identifier = c.decodeString(kIdentifier);
            a.title = c.decodeString(kTitle);
            a.prominent = c.decodeBool(kProminent);
            return std::make_shared<ActionCodable>(a);
        });
        km::KeyedUnarchiver::registerClass(UserNotificationCoding::kNotificationClass, [](km::KeyedUnarchiver &c) -> km::CodablePtr {
            UserNotification n;
            n.identifier = c.decodeString(kIdentifier);
            n.title = c.decodeString(kTitle);
            n.subtitle = c.decodeString(kSubtitle);
            n.informativeText = c.decodeString(kInformativeText);
            n.userInfo = c.decodeObjectOfClasses(propertyListClasses(), kUserInfo).toMap();
            n.hasActionButton = c.decodeBool(kHasActionButton);
            n.actionButtonTitle = c.decodeString(kActionButtonTitle);
            const QVariantList actions =
                c.decodeObjectOfClasses({km::coder::kArray, UserNotificationCoding::kActionClass}, kAdditionalActions).toList();
            // One element of another kind fails the whole notification. A plain string in the
            // list, for example, yields a null CodablePtr and so a null cast; the error is
            // recorded and nullptr returned, so that no notification comes back with some of its
            // buttons missing.
            for (const QVariant &v : actions) {
                const auto a = std::dynamic_pointer_cast<ActionCodable>(v.value<km::CodablePtr>());
                if (!a) {
                    c.failWithError(km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                                    QStringLiteral("an additional action is not an action")));
                    return nullptr;
                }
                n.additionalActions.append(a->action);
            }
            n.soundName = c.decodeString(kSoundName);
            if (c.containsValueForKey(kDeliveryDate))
                n.deliveryDate = c.decodeDate(kDeliveryDate);
            n.deliveryTimeZone = c.decodeString(kDeliveryTimeZone);
            n.staysOnScreen = c.decodeBool(kStaysOnScreen);
            return std::make_shared<NotificationCodable>(n);
        });
    });
}

} // namespace

// The notification class covers the root, the action class its additional actions, and the
// property-list classes the contents of userInfo.
QStringList UserNotificationCoding::allowedClasses()
{
    return QStringList{kNotificationClass, kActionClass} + propertyListClasses();
}

km::CodablePtr UserNotificationCoding::archivableObject(const UserNotification &notification)
{
    return std::make_shared<NotificationCodable>(notification);
}

// A null pointer and an object of another class both fail the cast and give nullopt.
std::optional<UserNotification> UserNotificationCoding::fromArchivedObject(const km::CodablePtr &object)
{
    const auto n = std::dynamic_pointer_cast<NotificationCodable>(object);
    if (!n)
        return std::nullopt;
    return n->notification;
}

void UserNotificationCoding::registerArchiveClasses()
{
    registerFactories();
}

QByteArray UserNotificationCoding::archivedData(const UserNotification &notification, km::Error *error)
{
    return km::KeyedArchiver::archivedData(NotificationCodable(notification), error);
}

// An empty list is archived as an empty array. Reading an empty array gives an engaged optional
// with no elements, which callers can tell from the nullopt of a failed read.
QByteArray UserNotificationCoding::archivedData(const QList<UserNotification> &notifications, km::Error *error)
{
    QVariantList list;
    for (const UserNotification &n : notifications)
        list.append(QVariant::fromValue<km::CodablePtr>(std::make_shared<NotificationCodable>(n)));
    return km::KeyedArchiver::archivedData(QVariant(list), error);
}

std::optional<UserNotification> UserNotificationCoding::notificationFromData(const QByteArray &data, km::Error *error,
                                                                             km::KeyedCoderLimits limits)
{
    registerFactories();
    const auto n = km::KeyedUnarchiver::unarchivedObjectOfClass<NotificationCodable>(data, allowedClasses(), error, limits);
    if (!n) {
        // An error the unarchiver has already set is kept. WrongKindError is filled in only when
        // decoding raised none, as when the archive holds a single action instead of a
        // notification.
        if (error && !*error)
            *error = km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                     QStringLiteral("not a notification"));
        return std::nullopt;
    }
    return n->notification;
}

std::optional<QList<UserNotification>> UserNotificationCoding::notificationsFromData(const QByteArray &data, km::Error *error,
                                                                                     km::KeyedCoderLimits limits)
{
    registerFactories();
    // A local error is needed because the caller may pass null, while the result below depends on
    // whether decoding failed.
    km::Error e;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(data, allowedClasses(), &e, limits);
    QList<UserNotification> out;
    // The exact type is tested first, since toList() on something that is no list would return an
    // empty one and pass a wrong archive off as an empty pending list.
    bool ok = !e && root.metaType() == QMetaType::fromType<QVariantList>();
    if (ok) {
        for (const QVariant &v : root.toList()) {
            const auto n = std::dynamic_pointer_cast<NotificationCodable>(v.value<km::CodablePtr>());
            // All or nothing: three notifications followed by a lone action give nullopt, not the
            // first three.
            if (!n) {
                ok = false;
                break;
            }
            out.append(n->notification);
        }
    }
    if (!ok) {
        // Written on failure only; after a success the caller's error object is as it was before
        // the call.
        if (error)
            *error = e ? e
                       : km::Error::make(km::KeyedUnarchiver::kErrorDomain, km::KeyedUnarchiver::WrongKindError,
                                         QStringLiteral("not a list of notifications"));
        return std::nullopt;
    }
    return out;
}

} // namespace km::unotify
