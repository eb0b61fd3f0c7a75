// Reading a message file published for all users: a JSON object with at least four members, of
// which "dateToShow" and "dateToExpire" ("yyyy-MM-ddTHH:mm:ssZ", UTC) and "id" (decimal digits)
// are needed, "title" and "description" optional. No I/O, no settings.
#pragma once

#include "platform/base/Date.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace km::app {

struct ServerMessage {
    qint64 id = 0;
    km::Date show;
    km::Date expire;
    std::optional<QString> title;
    std::optional<QString> description;
    // The whole object, as the notification carries it.
    QVariantMap userInfo;
};

// The message of a file's text when it is well formed and due at now (show <= now <= expire).
std::optional<ServerMessage> dueServerMessage(const QString &text, double now);

} // namespace km::app
