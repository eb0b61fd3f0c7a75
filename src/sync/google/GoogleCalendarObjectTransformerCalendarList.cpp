// Calendar list entries to local calendars, and local calendars to calendar resources and entries.
#include "sync/google/GoogleCalendarObjectTransformer.h"

#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleCalendarTransformerHost.h"

using km::ostore::ManagedObject;

namespace km::google {
namespace {

// Only string values count; other JSON types read as absent.
QString text(const QJsonObject &o, QLatin1StringView key) { return o.value(key).toString(); }

} // namespace

KMCalCalendar *GoogleCalendarObjectTransformer::transformIncomingCalendarListEntry(const QJsonObject &entry,
                                                                                   KMCalCalendarStore *store) const
{
    if (!m_host || !store)
        return nullptr;
    const QString id = text(entry, QLatin1StringView("id"));
    const QString etag = text(entry, QLatin1StringView("etag"));
    const QString kCalendarClass = QStringLiteral("KMCalCalendar");
    // Record and calendar are looked up separately and either can be missing. With a calendar but
    // no record, the etag test and the token update below are both passed over.
    ManagedObject *record = m_host->syncInfoObjectForUID(id, kCalendarClass, store);
    auto *calendar = dynamic_cast<KMCalCalendar *>(m_host->sourceObjectForUID(id, kCalendarClass, store));
    if (!calendar) {
        calendar = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, kCalendarClass));
        if (!calendar)
            return nullptr;
        // The record returned here replaces the looked-up one, so the token below goes to the
        // record of the calendar just made.
        record = m_host->setUIDForObject(id, calendar, store);
        // Taken once: later colour changes on the server are not applied.
        calendar->setColor(km::Color::colorWithKMHexString(text(entry, QLatin1StringView("backgroundColor"))));
    }
    // An empty stored token does not count as equal, so an entry without an etag is still applied
    // to a record that has no token.
    if (record && !record->value(u"syncToken").toString().isEmpty() && record->value(u"syncToken").toString() == etag)
        return nullptr;

    // A present override wins, even an empty one.
    const QJsonValue override_ = entry.value(QLatin1StringView("summaryOverride"));
    // For example, summary "Work" with summaryOverride "" gives an empty title here and then the
    // localized "Untitled Calendar", not "Work".
    QString title = override_.isString() ? override_.toString() : text(entry, QLatin1StringView("summary"));
    if (title.isEmpty())
        title = KMLocalizedString(QStringLiteral("Untitled Calendar"));
    calendar->setValue(u"title", title);
    // Readers get a read-only subscription; once read-only a calendar stays so.
    if (text(entry, QLatin1StringView("accessRole")).toLower().endsWith(QLatin1StringView("reader"))) {
        // Lowercasing lets one suffix test catch both "reader" and "freeBusyReader"; "writer" and
        // "owner" do not match and leave both fields alone.
        calendar->setValue(u"type", CalCalendarTypeSubscription);
        calendar->setValue(u"readOnly", true);
    }
    const QJsonValue description = entry.value(QLatin1StringView("description"));
    // A missing description clears the notes, so text removed on Google goes here too. An empty
    // string is stored as an empty string.
    calendar->setValue(u"notes", description.isString() ? QVariant(description.toString()) : QVariant());
    if (record) {
        // Storing the etag is what makes the next call with an unchanged entry return null.
        // lastModified is the local time of this call.
        record->setValue(u"syncToken", etag);
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    }
    return calendar;
}

QJsonObject GoogleCalendarObjectTransformer::transformOutgoingCalendar(const KMCalCalendar *calendar,
                                                                       const ManagedObject *syncInfo,
                                                                       KMCalCalendarStore *) const
{
    QJsonObject out;
    if (!calendar)
        return out;
    // Without a uid the key is left out, whereas the list entry below sends it empty.
    if (const QString uid = syncInfo ? syncInfo->value(u"uid").toString() : QString(); !uid.isEmpty())
        out.insert(QLatin1StringView("id"), uid);
    out.insert(QLatin1StringView("summary"), calendar->title());
    // Unset notes read as an empty string, so the key is present even for a calendar without
    // notes.
    out.insert(QLatin1StringView("description"), calendar->value(u"notes").toString());
    return out;
}

QJsonObject GoogleCalendarObjectTransformer::transformOutgoingCalendarListEntry(const KMCalCalendar *calendar,
                                                                                const ManagedObject *syncInfo,
                                                                                KMCalCalendarStore *) const
{
    QJsonObject out;
    out.insert(QLatin1StringView("id"), syncInfo ? syncInfo->value(u"uid").toString() : QString());
    // A calendar without a colour is sent as black. Without a calendar the result holds just the
    // id.
    if (calendar)
        out.insert(QLatin1StringView("backgroundColor"),
                   calendar->color().value_or(km::Color::blackColor()).hexStringFromColor());
    return out;
}

} // namespace km::google
