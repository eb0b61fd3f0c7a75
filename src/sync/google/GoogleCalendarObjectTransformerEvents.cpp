// Incoming events: the JSON value functions of the private properties and the description's icon,
// tags and metadata block.
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include "model/KMCalCalendarItem.h"
#include "model/KMTag.h"
#include "sync/google/GoogleTasksObjectTransformer.h"

#include <QJsonDocument>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace km::google {

namespace {

// Reads "12.5 km" as 12.5. strtod also accepts "inf" and "nan", so a caller that needs a finite
// number has to test the result.
double leadingDouble(const QString &text) { return std::strtod(text.toUtf8().constData(), nullptr); }

qint32 leadingInteger(const QString &text)
{
    // strtoll stops at the limits of long long, and the clamp then narrows to 32 bits without
    // wrapping: "99999999999" gives 2147483647.
    const long long v = std::strtoll(text.toUtf8().constData(), nullptr, 10);
    return qint32(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The tags a ","-separated text names (missing ones made); none for an empty result.
km::ostore::ObjectList tagsFromText(const QString &text, KMCalCalendarStore *store)
{
    return KMTag::tagsFromString(text, QStringLiteral(","), store).value_or(km::ostore::ObjectList());
}

} // namespace

std::optional<QString> GoogleCalendarObjectTransformer::jsonToString(const QJsonValue &value,
                                                                     std::optional<QString> fallback)
{
    // An empty string counts as no value and gives the fallback.
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    // The shortest text that reads back as the same double: 3.0 gives "3" and 0.1 gives "0.1".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return fallback;
}

std::optional<float> GoogleCalendarObjectTransformer::jsonToFloat(const QJsonValue &value, std::optional<float> fallback)
{
    if (value.isDouble())
        return float(value.toDouble());
    if (value.isString())
        return float(leadingDouble(value.toString()));
    return fallback;
}

std::optional<qint32> GoogleCalendarObjectTransformer::jsonToInteger(const QJsonValue &value,
                                                                     std::optional<qint32> fallback)
{
    // toInteger gives 0 for a number with a fraction, so 10.5 reads as 0 while the string "10.5"
    // reads as 10.
    if (value.isDouble())
        return qint32(value.toInteger());
    if (value.isString())
        return leadingInteger(value.toString());
    return fallback;
}

std::optional<double> GoogleCalendarObjectTransformer::jsonToDouble(const QJsonValue &value,
                                                                    std::optional<double> fallback)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return leadingDouble(value.toString());
    return fallback;
}

GoogleCalendarObjectTransformer::DescriptionResult
GoogleCalendarObjectTransformer::applyIncomingDescription(KMCalCalendarItem *item, const QString &description,
                                                          KMCalCalendarStore *store) const
{
    DescriptionResult result;
    // Both flags stay false, so the caller may still take icon and tags from the private
    // properties.
    if (description.isEmpty())
        return result;
    QString text = description;

    // The icon line first, then the tags line of what is left. Both lines hold a ':', so a
    // text without one holds neither.
    const bool mayHoldLines = text.contains(u':');
    if (const QRegularExpressionMatch icon = mayHoldLines ? m_iconRegex.match(text) : QRegularExpressionMatch();
        icon.hasMatch()) {
        // Group 5 is the one non-space character after the colon. "icon: X" followed by a line
        // "Notes" sets X and leaves "Notes" as the text.
        if (const QString character = icon.captured(5); !character.isEmpty()) {
            item->ManagedObject::setValue(u"icon", character);
            result.gaveIcon = true;
        }
        text.remove(icon.capturedStart(3), icon.capturedLength(3));
    }
    if (const QRegularExpressionMatch tags = mayHoldLines ? m_tagsRegex.match(text) : QRegularExpressionMatch();
        tags.hasMatch()) {
        // Tags are set just when the line names some, but the line itself is removed either way.
        // "tags: a,b" between two lines of notes gives a and b and leaves the two notes lines
        // adjoining.
        if (const km::ostore::ObjectList found = tagsFromText(tags.captured(5), store); !found.isEmpty()) {
            item->setToMany(u"tags", found);
            result.gaveTags = true;
        }
        text.remove(tags.capturedStart(3), tags.capturedLength(3));
    }

    const QString &marker = GoogleTasksObjectTransformer::kMetaDataMarkerLine;
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseSensitive);
    if (at < 0) {
        item->setNotesIfChanged(text);
        return result;
    }
    // The marker and what follows it stay out of the notes, even when the block is later refused
    // or unreadable.
    item->setNotesIfChanged(text.left(at));
    // The block is a fallback: an item that has both tags and an icon by now, from the lines above
    // or from earlier, does not need it parsed.
    if (!item->tags().isEmpty() && !item->icon().isEmpty())
        return result;
    QString block = text.mid(at + marker.size());
    if (block.size() > kMaxPrivateValueLength)
        return result;
    // Quotes may arrive escaped, which is not valid JSON at this level: {\"B\":\"x\"} becomes
    // {"B":"x"}.
    block.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    // Text that does not parse gives an empty object, so both lookups below find nothing and the
    // item keeps its values.
    const QJsonObject json = QJsonDocument::fromJson(block.toUtf8()).object();
    // The icon line wins over the block. An icon the item merely had from before does not, and is
    // replaced by the block's.
    if (!result.gaveIcon) {
        if (const QString icon = json.value(QStringLiteral("D")).toString(); !icon.isEmpty()) {
            item->ManagedObject::setValue(u"icon", icon);
            result.gaveIcon = true;
        }
    }
    if (!result.gaveTags) {
        if (const km::ostore::ObjectList found = tagsFromText(json.value(QStringLiteral("B")).toString(), store);
            !found.isEmpty()) {
            item->setToMany(u"tags", found);
            result.gaveTags = true;
        }
    }
    return result;
}

} // namespace km::google
