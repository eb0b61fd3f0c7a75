/*
 * Turns location texts into property maps and postal addresses into dictionaries, and arranges
 * pins on a map view. A one-line text goes through a regular expression, while a text of three or
 * more lines is read by the position of its lines; both end in the same three-key map, and a text
 * without that structure is kept whole as the title. The pair (0, 0) stands for missing
 * coordinates when texts are read, and the pin code does not centre the view on it. The class
 * functions share just the compiled patterns; the instance methods work on a map view pointer that
 * may be null.
 */
#include "invitations/KMMapUtilities.h"

#include "intermediary/BXCalendar.h"
#include "intermediary/BXEvent.h"
#include "model/PostalAddressDetector.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"

#include <QPointF>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <unicode/regex.h>

namespace {

// The one-line form, compiled once; null after a failed compilation (logged once).
const icu::RegexPattern *locationPattern()
{
    // call_once keeps two threads from compiling at the same time. Later calls get the stored
    // pointer, null included, so a failed compilation is not tried again.
    static std::once_flag once;
    static std::unique_ptr<icu::RegexPattern> pattern;
    std::call_once(once, [] {
        // The title runs up to a brace and must be followed by a space. "Cafe {Main St 1}
        // [52.5,13.4]" gives group 1 "Cafe", group 3 "Main St 1", group 5 "52.5" and group 6
        // "13.4". "Main Street" does not match, because neither a brace nor a bracket follows its
        // space.
        const icu::UnicodeString source(
            u"^([^{]+) (\\{([^}]*)\\})?\\s*(\\[([-+]?[0-9]*\\.?[0-9]+),([-+]?[0-9]*\\.?[0-9]+)\\])?$");
        UParseError parseError{};
        UErrorCode status = U_ZERO_ERROR;
        pattern.reset(icu::RegexPattern::compile(source, 0, parseError, status));
        if (U_FAILURE(status)) {
            pattern.reset();
            KM_LOG_ERROR(QStringLiteral("NSRegularExpression locationMatch error: %1").arg(QString::fromLatin1(u_errorName(status))));
        }
    });
    return pattern.get();
}

QString toQString(const icu::UnicodeString &s)
{
    // Both classes hold UTF-16, so the cast is enough. The length is passed because the ICU buffer
    // need not end in a NUL.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QVariantMap fullDictionary(const QString &title, const QString &description, double latitude, double longitude)
{
    return {{KMLocationPropertyTitle, title},
            {KMLocationPropertyLocationDescription, description},
            {KMLocationPropertyCoordinates, QPointF(latitude, longitude)}};
}

void putComponent(QVariantMap &dictionary, const QString &contactsKey, const QString &addressBookKey, const QString &value)
{
    // An empty component gets no key at all, so a key's presence means there is a value.
    if (value.isEmpty())
        return;
    dictionary.insert(contactsKey, value);
    dictionary.insert(addressBookKey, value);
}

} // namespace

std::optional<KMMapUtilities::LocationMatch> KMMapUtilities::locationMatch(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const icu::RegexPattern *pattern = locationPattern();
    if (!pattern)
        return std::nullopt;
    // Aliases the text's own buffer instead of copying it; the text and this object must both
    // outlive the matcher.
    const icu::UnicodeString input(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    std::optional<LocationMatch> found;
    int count = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (++count > 1)
            return std::nullopt;
        LocationMatch m;
        for (int32_t g = 0; g <= 6; ++g) {
            UErrorCode groupStatus = U_ZERO_ERROR;
            const int32_t start = matcher->start(g, groupStatus);
            // ICU reports start -1 for a group that took no part, which is stored as a null
            // string. A group that matched nothing, as group 3 does in "Cafe {}", is empty but not
            // null, and hasGroup relies on that difference.
            m.groups.append(U_SUCCESS(groupStatus) && start >= 0 ? toQString(matcher->group(g, groupStatus)) : QString());
        }
        found = m;
    }
    return found;
}

double KMMapUtilities::lenientDouble(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // Only a plain decimal number: sign, digits, one point, digits (no exponent, no "inf"/"nan").
    QByteArray number;
    // from_chars does not accept a leading plus, so a plus is skipped and just a minus is copied.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            number += char(c);
            digits = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    double value = 0;
    // Locale-independent: " +52.5N" arrives here as "52.5" and "1e3" as "1". A number out of
    // double's range yields 0, like a text without digits.
    const auto [end, ec] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    return ec == std::errc() ? value : 0;
}

QVariantMap KMMapUtilities::locationProperties(const QString &text)
{
    // \R takes a CR LF pair as one break, so such texts do not gain empty lines when split.
    static const QRegularExpression lineBreaks(QStringLiteral("\\R"));
    if (text.isEmpty())
        return {};
    if (!text.contains(lineBreaks)) {
        const auto m = locationMatch(text);
        if (!m)
            return {{KMLocationPropertyTitle, text}};
        const QString description = m->hasGroup(3) ? m->groups[3] : QString(QLatin1String(""));
        double latitude = 0, longitude = 0;
        if (m->hasGroup(4)) {
            latitude = lenientDouble(m->groups[5]);
            longitude = lenientDouble(m->groups[6]);
        }
        return fullDictionary(m->groups[1], description, latitude, longitude);
    }
    const QStringList lines = text.split(lineBreaks);
    // Two lines are too few for title, description and coordinates, so the text stays whole, its
    // break included.
    if (lines.size() <= 2)
        return {{KMLocationPropertyTitle, text}};
    const QString &last = lines.last();
    if (last.startsWith(u'[') && last.endsWith(u']')) {
        const qsizetype comma = last.indexOf(u',');
        if (comma < 0)
            return fullDictionary(lines.first(), last, 0, 0);
        // For "[52.5,13.4]" the comma is at 5 and the size is 11: mid(1, 4) is "52.5" and mid(6,
        // 4) is "13.4".
        const double latitude = lenientDouble(QStringView(last).mid(1, comma - 1));
        const double longitude = lenientDouble(QStringView(last).mid(comma + 1, last.size() - comma - 2));
        // Unreadable numbers come back as 0 too, so a last line such as "[a,b]" ends here and is
        // kept as the description.
        if (latitude == 0 && longitude == 0)
            return fullDictionary(lines.first(), last, 0, 0);
        return fullDictionary(lines.first(), lines.at(1), latitude, longitude);
    }
    // Without a bracketed last line, everything after the title is the description, its breaks
    // normalised to line feeds.
    return fullDictionary(lines.first(), lines.mid(1).join(QLatin1Char('\n')), 0, 0);
}

QVariantMap KMMapUtilities::addressWithStreetWithCityWithStateWithZipWithCountryWithCode(
    const QString &street, const QString &city, const QString &state, const QString &zip, const QString &country,
    const QString &code)
{
    QVariantMap d;
    putComponent(d, CNPostalAddressStreetKey, kABAddressStreetKey, street);
    putComponent(d, CNPostalAddressCityKey, kABAddressCityKey, city);
    putComponent(d, CNPostalAddressStateKey, kABAddressStateKey, state);
    putComponent(d, CNPostalAddressPostalCodeKey, kABAddressZIPKey, zip);
    putComponent(d, CNPostalAddressCountryKey, kABAddressCountryKey, country);
    putComponent(d, CNPostalAddressISOCountryCodeKey, kABAddressCountryCodeKey, code);
    return d;
}

QVariantMap KMMapUtilities::addressDictionaryFromAddressString(const QString &text)
{
    const auto c = PostalAddressDetector::firstAddressComponents(text);
    if (!c)
        return {};
    // The detector's result is passed on without a country code, so neither country code key
    // appears in the dictionary.
    return addressWithStreetWithCityWithStateWithZipWithCountryWithCode(c->street, c->city, c->state, c->postalCode,
                                                                         c->country, QString());
}

CNMutablePostalAddress KMMapUtilities::postalAddressForDictionary(const QVariantMap &d)
{
    const auto at = [&](const QString &key) { return d.value(key).toString(); };
    return {at(kABAddressStreetKey), at(kABAddressCityKey),    at(kABAddressStateKey),
            at(kABAddressZIPKey),    at(kABAddressCountryKey), at(kABAddressCountryCodeKey)};
}

bool KMMapUtilities::isUsableCoordinate(MapCoordinate c)
{
    // The limits are exclusive: latitude 90 or longitude 180 is refused. Comparisons with NaN are
    // false, but the finite checks state the rule outright.
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) < 90 &&
           std::abs(c.longitude) < 180 && !(c.latitude == 0 && c.longitude == 0);
}

MapRegion KMMapUtilities::fitAnnotations(const QList<std::shared_ptr<MKAnnotation>> &annotations) const
{
    // The extremes start inverted so that the first pin replaces them. With no pin left they work
    // out to the centre (0, 0).
    double minLongitude = 180, maxLatitude = -90, maxLongitude = -180, minLatitude = 90;
    qsizetype count = annotations.size();
    const std::shared_ptr<MKAnnotation> user = m_mapView ? m_mapView->userLocation() : nullptr;
    for (const auto &a : annotations) {
        // The count must drop with each skipped entry, since it chooses between a fitted and a
        // fixed span below.
        if (!a || (user && a == user)) {
            --count;
            continue;
        }
        const MapCoordinate c = a->coordinate();
        minLongitude = std::min(minLongitude, c.longitude);
        maxLongitude = std::max(maxLongitude, c.longitude);
        minLatitude = std::min(minLatitude, c.latitude);
        maxLatitude = std::max(maxLatitude, c.latitude);
    }
    MapRegion region;
    region.center.latitude = maxLatitude - (maxLatitude - minLatitude) * 0.5;
    region.center.longitude = minLongitude + (maxLongitude - minLongitude) * 0.5;
    // Two or more pins get their extent plus a tenth: latitudes 50 and 52 give centre 51 and span
    // 2.2. A single pin has no extent, hence the fixed span.
    if (count >= 2) {
        region.latitudeDelta = std::abs(maxLatitude - minLatitude) * 1.1;
        region.longitudeDelta = std::abs(maxLongitude - minLongitude) * 1.1;
    } else {
        region.latitudeDelta = region.longitudeDelta = double(0.006f);
    }
    return region;
}

void KMMapUtilities::addAnnotation(const std::shared_ptr<MKAnnotation> &annotation)
{
    if (!m_mapView || !annotation)
        return;
    m_mapView->addAnnotation(annotation);
    const MapCoordinate c = annotation->coordinate();
    // A pin without a usable coordinate is still added and selected; just the view's region stays
    // as it was.
    if (isUsableCoordinate(c))
        m_mapView->setRegion(m_mapView->regionThatFits(MapRegion{c, 0.2, 0.2}), false);
    m_mapView->selectAnnotation(annotation, false);
}

void KMMapUtilities::removeAnnotations()
{
    if (m_mapView)
        m_mapView->removeAnnotations(m_mapView->annotations());
}

std::shared_ptr<BXEvent>
KMMapUtilities::nextEventToShowWithCalendarItems(const QList<std::shared_ptr<BXCalendarItem>> &items) const
{
    const double from = km::Date::now().seconds() + 60;
    // The list's order decides, not the start times: the first fitting event is returned even if a
    // later entry starts sooner, so callers wanting the nearest event must pass sorted items.
    for (const auto &item : items) {
        auto event = std::dynamic_pointer_cast<BXEvent>(item);
        if (!event || event->isAllDay() || event->startTime() < from || !event->hasLocation() || event->hideETA())
            continue;
        if (const auto calendar = event->calendar(); calendar && calendar->hideETA())
            continue;
        if (event->busyStatus() == 0 || event->busyStatus() == 3)
            return event;
    }
    return nullptr;
}
