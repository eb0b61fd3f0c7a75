/*
 * Builds a log line from a level tag, a time stamp, a hexadecimal thread number and the message
 * text. The time stamp takes offset and abbreviation from the Qt time zone and leaves the layout
 * to an ICU formatter that each thread creates on first use and keeps. If that formatter cannot be
 * created, a plainer Qt layout is used instead.
 */
#include "platform/base/TornelLoggingFormatter.h"

#include <QDateTime>
#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

// Formats in GMT; the caller shifts the instant by the zone's offset first.
icu::SimpleDateFormat *threadFormatter()
{
    // An ICU date formatter must not be used by several threads at once. A failed creation is also
    // kept, so that thread uses the fallback from then on.
    thread_local std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE yyyy-MMM-dd hh:mm:ss.S aaa"),
                                                         icu::Locale("en_US"), status);
        if (U_FAILURE(status))
            return std::unique_ptr<icu::SimpleDateFormat>();
        f->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
        return f;
    }();
    return formatter.get();
}

} // namespace

QString TornelLoggingFormatter::tagForLevel(int levelMask)
{
    // The masks are compared as whole values, not bit by bit: 2 or 15 gives the verbose tag.
    switch (levelMask) {
    case 1: return QStringLiteral("ERR: ");
    case 3: return QStringLiteral("WRN: ");
    case 7: return QStringLiteral("INF: ");
    default: return QStringLiteral("VER: ");
    }
}

QString TornelLoggingFormatter::timestamp(std::chrono::system_clock::time_point time, const QTimeZone &zone)
{
    using namespace std::chrono;
    const qint64 ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QTimeZone z = zone.isValid() ? zone : QTimeZone::utc();
    const int offset = z.offsetFromUtc(at);
    QString abbreviation = z.abbreviation(at);
    if (abbreviation.isEmpty())
        abbreviation = QStringLiteral("GMT");
    icu::SimpleDateFormat *f = threadFormatter();
    if (!f)
        return at.addSecs(offset).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.z")) + QLatin1Char(' ') + abbreviation;
    icu::UnicodeString out;
    // With an offset of 3600 s, 3,600,000 ms are added, so 12:00 GMT prints as 01:00 PM although
    // the formatter stays in GMT.
    f->format(static_cast<UDate>(ms + qint64(offset) * 1000), out);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.getBuffer()), out.length()) + QLatin1Char(' ')
        + abbreviation;
}

QString TornelLoggingFormatter::formatLogMessage(int levelMask, std::chrono::system_clock::time_point time,
                                                 std::size_t threadId, const QString &text, const QTimeZone &zone)
{
    // One arg() call fills all places at once, so a "%1" inside the message text is left alone.
    return QStringLiteral("%1[%2][%3] %4")
        .arg(tagForLevel(levelMask), timestamp(time, zone), QString::number(threadId, 16), text);
}
