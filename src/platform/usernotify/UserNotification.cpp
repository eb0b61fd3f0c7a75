#include "platform/usernotify/UserNotification.h"

#include <QStringList>

namespace km::unotify {

QString UserNotification::description() const
{
    return QStringLiteral("<UserNotification identifier: %1, title: \"%2\", userInfo keys: (%3)>")
        .arg(identifier.isNull() ? QStringLiteral("(null)") : identifier, title,
             QStringList(userInfo.keys()).join(QStringLiteral(", ")));
}

} // namespace km::unotify
