/*
 * Chooses one of three texts for an item, in falling priority: completion, overdue notice, then
 * start and due dates. The first that applies returns at once, so a completed item shows no
 * overdue notice if its completion is asked for. Dates are turned into text by the shared
 * formatter cache; the current time is read once per call, so all comparisons agree.
 */
#include "taskviews/LVTaskFormatter.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"

#include <QCoreApplication>
#include <cmath>

using km::Date;
using km::FontSpec;
using km::StyledText;

namespace {

// Passed unchanged to the formatter cache, so the values have to match its type numbers.
enum FormatType : unsigned { ShortDate = 3, ShortDateTime = 6, ShortTime = 7 };

QString format(unsigned type, Date date, bool relative)
{
    return KMDateFormatterCacheController::sharedController()
        ->formatterForTypeUsingRelativeDates(type, relative)
        ->stringFromDate(date);
}

// A start or due date: with its time when it has one, with relative day names.
QString relativeDateText(Date date, bool includesTime)
{
    return format(includesTime ? ShortDateTime : ShortDate, date, true);
}

} // namespace

km::Color LVTaskFormatter::lightColorLabelText()
{
    static const km::Color light = km::Color::calibratedWhite(2.0 / 3.0, 1.0);
    return light;
}

km::Color LVTaskFormatter::darkColorLabelText()
{
    return km::Color::calibratedWhite(1.0 / 3.0, 1.0);
}

StyledText LVTaskFormatter::startDueDateDescription(const LVTaskFormatterProtocol &item, double pointSize,
                                                    bool showCompletionDate, bool showOverdueDate,
                                                    bool hasDarkBackground)
{
    const FontSpec font{FontSpec::Face::KMFont, pointSize, true};
    const Date now = Date::now();

    const std::optional<Date> completed = item.completedDate();
    // A completion date in the distant future counts as not completed.
    if (showCompletionDate && completed && !completed->isDistantFuture()) {
        const QString text = KMLocalizedString(QStringLiteral("Completed %@"))
                                 .replace(QStringLiteral("%@"), format(ShortDateTime, *completed, true));
        return StyledText(text, font, hasDarkBackground ? lightColorLabelText() : darkColorLabelText());
    }

    const std::optional<Date> due = item.dueDate();
    // An item without a time is measured to the end of today, so one due yesterday at midnight
    // counts as a full day late whatever the hour is now.
    const Date reference = item.dueDateIncludesTime() ? now : km::endOfDay(now);

    // The item's own flag decides, not a comparison here; without a due date the item falls
    // through to the start and due text.
    if (item.overdue() && due) {
        std::optional<km::Color> color = hasDarkBackground
                                             ? std::optional<km::Color>(lightColorLabelText())
                                             : KMDefaultKeys::colorForKey(QStringLiteral("KMColorTaskOverdue"));
        // Without a colour in the settings the result is empty, not uncoloured text. Dark
        // backgrounds do not use the setting.
        if (!color)
            return StyledText();
        const long days = tornel_currentCalendarCache()
                              .componentsFromDateToDate(km::CalendarUnitDay, due->seconds(), reference.seconds())
                              .day;
        // Whole calendar days when there are some, else the elapsed seconds. Due two days and five
        // hours ago gives 172800, so "2 days"; due five hours ago gives 18000, which stays below a
        // day and adds no day count.
        const double span = km::DateComponents::isSet(days) && days != 0 ? double(days) * 86400.0
                                                                          : std::fabs(now.seconds() - due->seconds());
        QString datePart;
        if (span < 86400.0 || showOverdueDate) {
            const bool timed = item.dueDateIncludesTime();
            // The formatter without relative names is used here. A timed item due today shows just
            // its time, one from an earlier day its date and time.
            datePart = format(timed ? (km::isToday(*due, now) ? ShortTime : ShortDateTime) : ShortDate, *due, false);
        }
        QString text = datePart;
        if (span >= 86400.0) {
            // The strings table's plural forms when it has them ("(1 Tag überfällig)"); else the
            // measure text and the word, lower case.
            const int n = int(span / 86400.0);
            const QString overdue = QCoreApplication::translate("AlmanderCommon", "%n day(s) overdue", nullptr, n);
            // An untranslated text comes back as the source with only %n replaced, for example "3
            // day(s) overdue"; equality with that means there is no plural form to use.
            if (overdue != QStringLiteral("%1 day(s) overdue").arg(n))
                text = datePart.toLower() + QStringLiteral(" (") + overdue + u')';
            else
                text = (datePart + QStringLiteral(" (") + alarmOffsetDescription(span) + u' ' +
                        KMLocalizedString(QStringLiteral("Overdue")) + u')')
                           .toLower();
        }
        return StyledText(text, font, color);
    }

    const std::optional<Date> start = item.startDate();
    QString text;
    // Such an item shows its due date alone, even if it also has a start date.
    if (item.isEventKitObject() && due) {
        text = relativeDateText(*due, item.dueDateIncludesTime());
    } else if (due && start) {
        const bool untimed = !item.dueDateIncludesTime() && !item.startDateIncludesTime();
        // Two untimed dates on the same day collapse into one; with a time on either side both are
        // written out. The no-break space after the dash keeps it on the line of the due date.
        if (untimed && km::isSameDayAs(*start, *due))
            text = relativeDateText(*due, false);
        else
            text = relativeDateText(*start, item.startDateIncludesTime()) + QStringLiteral(" \u2013\u00A0") +
                   relativeDateText(*due, item.dueDateIncludesTime());
    } else if (due) {
        text = relativeDateText(*due, item.dueDateIncludesTime());
    } else if (start) {
        text = relativeDateText(*start, item.startDateIncludesTime()) + QStringLiteral(" \u27A4");
    }
    // No colour is given here, and the text is empty when the item has neither date.
    return StyledText(text, font);
}
