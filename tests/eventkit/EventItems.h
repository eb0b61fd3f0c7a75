// Small builders of event texts and dates shared by the event tests.
#pragma once

#include "platform/base/Date.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace km::eventkit::test {

// Seconds since 2001 of a UTC wall time.
inline km::Date utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC));
}

// A VEVENT of the UID around the lines.
inline QStringList vevent(const QString &uid, const QStringList &lines)
{
    return QStringList{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                       QStringLiteral("DTSTAMP:20261201T000000Z")} +
           lines + QStringList{QStringLiteral("END:VEVENT")};
}

} // namespace km::eventkit::test
