/*
 * Routes an activated notification to one of four handlers, chosen by its identifier. The handlers
 * read what they need from the notification itself (userInfo, title, or the text after the alarm
 * prefix) and then act in the local store and services, in an alert or web window, or in the main
 * application through m_link. Data that is missing or does not parse mostly ends a handler
 * quietly; unknown identifiers and activation types are logged. No state is kept between
 * notifications.
 */
#include "app/UserNotificationActions.h"

#include "app/AppServices.h"
#include "app/DecimalDigits.h"
#include "app/KMWebViewController.h"
#include "foundation/NSAlertBlocks.h"
#include "link/KMDistributedController.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace km::app {

using km::unotify::ActivationType;
using km::unotify::UserNotification;
using km::unotify::UserNotificationCenter;

namespace {

const QString kCheckForUpdate = QStringLiteral("checkForUpdate");
// Bound to the class constant instead of copying it, so the handler and whoever builds the
// notification compare the same string.
const QString &kEraseLocalData = UserNotificationActions::kEraseLocalDataIdentifier;
const QString kComplete = QStringLiteral("Complete");

std::optional<QString> stringValue(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    // The type is checked first because QVariant::toString() would also convert numbers and other
    // types. A missing key gives an invalid variant and so ends here too.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

UserNotificationActions::UserNotificationActions(QPointer<KMDistributedController> link,
                                                 std::function<QWidget *()> alertWindow)
    : m_link(std::move(link)), m_alertWindow(std::move(alertWindow))
{
}

bool UserNotificationActions::userNotificationCenterShouldPresentNotification(UserNotificationCenter *,
                                                                              const UserNotification &)
{
    // Shown even while the helper is in front.
    return true;
}

void UserNotificationActions::userNotificationCenterDidDeliverNotification(UserNotificationCenter *,
                                                                           const UserNotification &notification)
{
    KM_LOG_VERBOSE(QStringLiteral("Notification was delivered: ") + notification.description());
}

void UserNotificationActions::userNotificationCenterDidActivateNotification(UserNotificationCenter *,
                                                                            const UserNotification &notification)
{
    const QString &identifier = notification.identifier;
    if (identifier.isEmpty())
        KM_LOG_INFO(QStringLiteral("Notification has no identifier and is not handled ") + notification.description());
    else if (identifier == kServerMessageIdentifier)
        serverMessageActivated(notification);
    else if (identifier == kResetSyncIdentifier)
        resetSyncActivated(notification);
    else if (identifier.startsWith(kAlertPrefix))
        alertActivated(notification);
    else if (identifier.startsWith(kAlarmPrefix.chopped(1)))
        alarmActivated(notification);
    else
        KM_LOG_INFO(QStringLiteral("Notification not handled ") + notification.description());
}

// "Snooze15" gives 15 and "Snooze2880" gives 2880, while "Snooze0" and "Snooze2881" fall outside
// the range and give none. "Complete" already fails the prefix test.
std::optional<qint64> UserNotificationActions::snoozeMinutesFromActionIdentifier(const QString &identifier)
{
    if (!identifier.startsWith(kSnoozePrefix))
        return std::nullopt;
    // Four digits hold the longest snooze.
    const std::optional<qint64> minutes = decimalDigitsValue(QStringView(identifier).mid(kSnoozePrefix.size()), 4);
    if (!minutes)
        return std::nullopt;
    if (*minutes < 1 || *minutes > kMaximumSnoozeMinutes)
        return std::nullopt;
    return minutes;
}

// The "url" entry holds either a web address, opened in a web view window, or the word
// checkForUpdate, passed on to the main application. Other text is ignored.
void UserNotificationActions::serverMessageActivated(const UserNotification &notification)
{
    if (notification.userInfo.isEmpty())
        return;
    const std::optional<QString> url = stringValue(notification.userInfo, QStringLiteral("url"));
    if (!url)
        return;
    if (url->startsWith(QLatin1String("http"))) {
        // Strict mode makes a malformed address invalid instead of letting QUrl repair it, so it
        // is dropped here.
        const QUrl address(*url, QUrl::StrictMode);
        if (address.isValid())
            KMWebViewController::showWebViewWindowWithRequest(km::URLRequest(address, 60.0));
    } else if (*url == kCheckForUpdate) {
        // The QPointer turns null when the controller is destroyed, so the request is then
        // dropped.
        if (m_link)
            m_link->sendDistributedNotificationXpcClosure(true, [](AlmanderMainXPCProtocol &main) { main.xpc_checkForUpdate(); });
    }
}

// The account is resolved before the activation type is looked at, so a notification for an
// account that no longer exists does nothing, whatever was clicked.
void UserNotificationActions::resetSyncActivated(const UserNotification &notification)
{
    const std::optional<QString> text = stringValue(notification.userInfo, QStringLiteral("almanderID"));
    if (!text)
        return;
    const AlmanderID identifier = AlmanderID::AlmanderIDFromString(*text);
    if (identifier.isNull())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // The cast gives null both for a failed lookup and for an object of another kind.
    auto *account = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier));
    if (!account)
        return;
    switch (notification.activationType) {
    // A click on the text is no answer to the question, so neither choice is carried out.
    case ActivationType::ContentsClicked:
        break;
    case ActivationType::ActionButtonClicked:
        // The button index carries the answer: 1 for the action button, 0 for the additional
        // action that erases the local data. Swapping them would swap the outcomes.
        AppServices::shared().sync().handleFirstTimeSyncForAccountButtonIndex(account, 1);
        break;
    case ActivationType::AdditionalActionClicked:
        // The action is optional, so it is tested before its identifier is read; an additional
        // action with another identifier does nothing.
        if (notification.additionalActivationAction && notification.additionalActivationAction->identifier == kEraseLocalData)
            AppServices::shared().sync().handleFirstTimeSyncForAccountButtonIndex(account, 0);
        break;
    default:
        logUnknownActivationType(notification);
    }
}

void UserNotificationActions::alertActivated(const UserNotification &notification)
{
    km::AlertRequest request;
    // Asked for at each activation, so the alert attaches to the window that is current now, not
    // to one from construction time.
    request.window = m_alertWindow ? m_alertWindow() : nullptr;
    request.message = notification.title;
    request.informativeText = notification.informativeText;
    request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
    // Window-modal and answered through the callback: no event loop of its own.
    km::alertPrompter()->present(request, [](int) {});
}

// The rest of the identifier after "Alarm-" names the item. A null parsed identifier does not end
// the method at once, because a click on the contents forwards the raw text; the branches that use
// the parsed identifier each test it themselves.
void UserNotificationActions::alarmActivated(const UserNotification &notification)
{
    // The dispatcher matches "Alarm" without the dash, so an identifier shorter than the full
    // prefix can arrive here.
    if (notification.identifier.size() < kAlarmPrefix.size())
        return;
    const QString itemText = notification.identifier.mid(kAlarmPrefix.size());
    const AlmanderID identifier = AlmanderID::AlmanderIDFromString(itemText);
    switch (notification.activationType) {
    case ActivationType::AdditionalActionClicked: {
        if (!notification.additionalActivationAction || identifier.isNull())
            return;
        const QString action = notification.additionalActivationAction->identifier;
        if (action == kComplete) {
            KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
                KMCalCalendarStore::defaultCalendarStore(), identifier,
                [](km::ostore::ManagedObject *object, KMCalCalendarStore *store) {
                    // An alarm of the program's own names its record; a reminder list's to-do, itself.
                    auto *record = dynamic_cast<KMAlarmNotification *>(object);
                    // If the record has no task, or the object is neither kind, the result is null
                    // and the block returns without saving.
                    auto *task = record ? dynamic_cast<KMCalTask *>(record->toOne(u"task")) : dynamic_cast<KMCalTask *>(object);
                    // Completes; a task completed in the meantime stays completed.
                    if (!task || task->isCompleted())
                        return;
                    task->setIsCompleted(true);
                    if (store)
                        store->saveChanges();
                });
        } else if (const std::optional<qint64> minutes = snoozeMinutesFromActionIdentifier(action)) {
            AppServices::shared().alarms().snoozeAlarmForMinutes(identifier, *minutes);
        }
        return;
    }
    case ActivationType::ActionButtonClicked:
        // The plain action button carries no minutes of its own, so the fixed nine apply.
        if (!identifier.isNull())
            AppServices::shared().alarms().snoozeAlarmForMinutes(identifier, kActionButtonSnoozeMinutes);
        return;
    case ActivationType::ContentsClicked:
        // The text as it came, parsed or not: the main application resolves it.
        if (m_link)
            m_link->sendDistributedNotificationXpcClosure(
                true, [itemText](AlmanderMainXPCProtocol &main) { main.xpc_openWithAlmanderIDstring(itemText); });
        return;
    default:
        logUnknownActivationType(notification);
    }
}

void UserNotificationActions::logUnknownActivationType(const UserNotification &notification)
{
    KM_LOG_ERROR(QStringLiteral("Alarm has an unknown activation type: %1").arg(int(notification.activationType)));
}

} // namespace km::app
