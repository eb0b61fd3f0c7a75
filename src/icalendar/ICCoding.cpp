// Keyed archiving of the model's classes: one table of class names, key writers and key readers.
// The keys are part of stored archives; never rename one.
#include "icalendar/ICObject.h"

#include "icalendar/ICAlarm.h"
#include "icalendar/ICAlarmTrigger.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICCategories.h"
#include "icalendar/ICClassification.h"
#include "icalendar/ICComment.h"
#include "icalendar/ICContact.h"
#include "icalendar/ICDate.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICDurationValue.h"
#include "icalendar/ICEvent.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICExceptionRule.h"
#include "icalendar/ICGeographicPosition.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICOrganizer.h"
#include "icalendar/ICPercentComplete.h"
#include "icalendar/ICPeriodOfTime.h"
#include "icalendar/ICPerson.h"
#include "icalendar/ICPriority.h"
#include "icalendar/ICRecurrenceDate.h"
#include "icalendar/ICRecurrenceID.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICRelatedTo.h"
#include "icalendar/ICRepeatCount.h"
#include "icalendar/ICRequestStatus.h"
#include "icalendar/ICResource.h"
#include "icalendar/ICRole.h"
#include "icalendar/ICSequenceNumber.h"
#include "icalendar/ICStatus.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICTimeTransparency.h"
#include "icalendar/ICTimeZone.h"
#include "icalendar/ICTimeZoneName.h"
#include "icalendar/ICTimeZoneOffsetFrom.h"
#include "icalendar/ICTimeZoneOffsetTo.h"
#include "icalendar/ICTimeZoneParameter.h"
#include "icalendar/ICTimeZoneSubcomponent.h"
#include "icalendar/ICToDo.h"
#include "icalendar/ICURL.h"
#include "icalendar/ICURLAttachment.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICUnknownProperty.h"
#include "icalendar/ICXParameter.h"
#include "icalendar/ICXProperty.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <functional>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

using km::KeyedArchiver;
using km::KeyedUnarchiver;

namespace {

// How one class is archived. The encode function takes a plain ICObject and casts it down without
// a check, so it may only be called with an object whose exact class led to this entry, as entryOf
// ensures.
struct Entry {
    QString name;
    std::function<void(const ICObject &, KeyedArchiver &)> encode;
    std::function<std::shared_ptr<ICObject>(KeyedUnarchiver &)> decode;
    std::shared_ptr<ICObject> prototype; // an empty object of the class, for subclass tests
};

// The byType map points into the entries the vector owns. Each Entry has its own heap block, so
// these pointers stay good when the vector grows and when the finished Table is moved out of the
// function that fills it.
struct Table {
    std::unordered_map<std::type_index, const Entry *> byType;
    std::vector<std::unique_ptr<Entry>> entries;
};

// Declared ahead because the writers below look classes up in the table, while the code that fills
// the table needs those writers.
Table &table();

// Finds the entry by the object's exact run-time class. A subclass that was not added itself gives
// null even when its base class is in the table, so it is left out of an archive instead of being
// stored as its base with fields lost.
const Entry *entryOf(const ICObject &o)
{
    const Table &t = table();
    const auto it = t.byType.find(std::type_index(typeid(o)));
    return it == t.byType.end() ? nullptr : it->second;
}

// --- Writing ---

template <class T>
void putObject(KeyedArchiver &c, const std::shared_ptr<T> &o, const QString &key)
{
    // A null object and one of an unlisted class both leave the key out; getObject then gives null
    // for it.
    if (o && entryOf(*o))
        c.encodeObject(km::CodablePtr(o), key);
}

// The archived array can be shorter than the list: of three entries with a null in the middle, two
// are written, and the third moves up to second place. Positions in the list are therefore not
// kept across an archive.
template <class T>
QVariant listValue(const QList<std::shared_ptr<T>> &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto &o : list)
        if (o && entryOf(*o)) // a class that does not archive is left out
            out.append(QVariant::fromValue(km::CodablePtr(o)));
    return out;
}

// Writes the key even for an empty list, as an empty array. getOptionalList depends on this to
// tell an empty list from one that was never there.
template <class T>
void putList(KeyedArchiver &c, const QList<std::shared_ptr<T>> &list, const QString &key)
{
    c.encodeObject(listValue(list), key);
}

// Keys added for what other programs write: absent when there is nothing, so that archives of
// ordinary objects keep exactly the keys they always had.
template <class T>
void putListIfAny(KeyedArchiver &c, const QList<std::shared_ptr<T>> &list, const QString &key)
{
    if (!list.isEmpty())
        putList(c, list, key);
}

// An empty URL leaves no key. Otherwise the percent-encoded form is stored, so the text is plain
// ASCII whatever the URL holds.
void putUrl(KeyedArchiver &c, const QUrl &u, const QString &key)
{
    if (!u.isEmpty())
        c.encodeString(u.toString(QUrl::FullyEncoded), key);
}

// Numbers are widened to qint64 because getInts accepts no other element type; an int put in as it
// is would be refused when read. An empty list is written as an empty array.
void putInts(KeyedArchiver &c, const QList<int> &list, const QString &key)
{
    QVariantList out;
    out.reserve(list.size());
    for (int v : list)
        out.append(qint64(v));
    c.encodeObject(QVariant(out), key);
}

// --- Reading ---

void failKind(KeyedUnarchiver &c, const QString &key, const QString &what)
{
    // Only records the error in the unarchiver; nothing is thrown. The calling reader returns an
    // empty value and the decoding of the object runs on, until the function made in
    // registerArchivedClasses sees the error and drops the object.
    c.failWithError(km::Error::make(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::WrongKindError,
                                    QStringLiteral("The key \"%1\" of %2 is not %3.").arg(key, c.className(), what)));
}

// Gives null when the key is absent or decoding fails, since an invalid variant holds a null
// pointer and the cast passes that on. T may be a base class such as ICAttachment or ICAlarm; the
// object returned keeps its own class.
template <class T>
std::shared_ptr<T> getObject(KeyedUnarchiver &c, const QString &key)
{
    const QVariant v = c.decodeObjectOfClasses(ic::archivedClassesOf<T>(), key);
    return std::dynamic_pointer_cast<T>(v.value<km::CodablePtr>());
}

// Three outcomes: no key or a failed read gives nullopt, an archived empty array gives an empty
// list, and anything else gives the objects in their archived order. A caller that needs to know
// about failure must look at the unarchiver's error, as nullopt alone does not say.
template <class T>
std::optional<QList<std::shared_ptr<T>>> getOptionalList(KeyedUnarchiver &c, const QString &key)
{
    QStringList allowed = ic::archivedClassesOf<T>();
    // The array around the objects is decoded by the same call, so its class has to be allowed
    // next to those of the elements.
    allowed.append(km::coder::kArray);
    const QVariant v = c.decodeObjectOfClasses(allowed, key);
    if (!v.isValid())
        return std::nullopt;
    // A single object of an allowed class gets through the call above, so the shape is tested
    // here.
    if (v.typeId() != QMetaType::QVariantList) {
        failKind(c, key, QStringLiteral("an array"));
        return std::nullopt;
    }
    QList<std::shared_ptr<T>> out;
    for (const QVariant &x : v.toList()) {
        // An element without a value is passed over without an error.
        if (!x.isValid())
            continue;
        // One element of another class, or a nested array, makes the cast null and costs the whole
        // list; no partly read list is returned.
        auto o = std::dynamic_pointer_cast<T>(x.value<km::CodablePtr>());
        if (!o) {
            failKind(c, key, QStringLiteral("an array of objects"));
            return std::nullopt;
        }
        out.append(o);
    }
    return out;
}

// For lists where absent and empty mean the same. It is also what lets the keys written by
// putListIfAny be missing: the field becomes an empty list. Where the difference counts, as with
// xComponents of a calendar, call getOptionalList.
template <class T>
QList<std::shared_ptr<T>> getList(KeyedUnarchiver &c, const QString &key)
{
    return getOptionalList<T>(c, key).value_or(QList<std::shared_ptr<T>>());
}

// The coder gives an archived empty text back as a null string; the model tells the two apart
// (an X parameter without a value is not written, an empty one is).
QString getString(KeyedUnarchiver &c, const QString &key)
{
    const QString v = c.decodeString(key);
    // All three tests are needed: a null text with no key is really absent, and a null text after
    // an error is a failed read. Only what remains was an archived empty text, which is returned
    // as empty but not null.
    if (v.isNull() && c.containsValueForKey(key) && c.error().isNull())
        return QStringLiteral("");
    return v;
}

// Reads the text without getString, because absent and empty need no telling apart here: putUrl
// never writes an empty URL.
QUrl getUrl(KeyedUnarchiver &c, const QString &key)
{
    return ic::url(c.decodeString(key));
}

// An absent key gives an empty list without an error, just as an archived empty array does.
// durationFromFields has to look at the key itself for that reason.
QList<int> getInts(KeyedUnarchiver &c, const QString &key)
{
    const QVariant v = c.decodeObjectOfClasses({km::coder::kArray, km::coder::kNumber}, key);
    if (!v.isValid())
        return {};
    if (v.typeId() != QMetaType::QVariantList) {
        failKind(c, key, QStringLiteral("an array"));
        return {};
    }
    QList<int> out;
    for (const QVariant &x : v.toList()) {
        // The range is tested before the cast to int: 2147483648 is refused here, where a bare
        // cast would turn it into -2147483648. One bad element empties the whole result.
        if (x.typeId() != qMetaTypeId<qint64>() || x.toLongLong() < INT_MIN || x.toLongLong() > INT_MAX) {
            failKind(c, key, QStringLiteral("an array of 32-bit integers"));
            return {};
        }
        out.append(int(x.toLongLong()));
    }
    return out;
}

// The counterpart of getInts for texts: absent gives an empty list without an error, and an
// element that is not a string fails the whole list.
QStringList getStrings(KeyedUnarchiver &c, const QString &key)
{
    const QVariant v = c.decodeObjectOfClasses({km::coder::kArray, km::coder::kString}, key);
    if (!v.isValid())
        return {};
    if (v.typeId() != QMetaType::QVariantList) {
        failKind(c, key, QStringLiteral("an array"));
        return {};
    }
    QStringList out;
    for (const QVariant &x : v.toList()) {
        if (x.typeId() != QMetaType::QString) {
            failKind(c, key, QStringLiteral("an array of strings"));
            return {};
        }
        out.append(x.toString());
    }
    return out;
}

// The unsigned fields of rules and durations.
unsigned getUnsigned(KeyedUnarchiver &c, const QString &key)
{
    // Read with 64 bits because the upper half of the unsigned range does not fit a signed 32-bit
    // number: 4294967295 is accepted, while -1 and 4294967296 are refused with an error and give
    // 0.
    const qint64 v = c.decodeInt64(key);
    if (v < 0 || v > qint64(UINT_MAX)) {
        failKind(c, key, QStringLiteral("an unsigned 32-bit integer"));
        return 0;
    }
    return unsigned(v);
}

// --- Shapes shared by several classes ---

void encodeTextShape(const ICTextProperty &o, KeyedArchiver &c, const QString &textKey, bool withAltrep = true)
{
    // The text goes under a key that differs from class to class ("summary", "comment", "name");
    // the other keys are the same for all text properties.
    c.encodeString(o.text(), textKey);
    if (withAltrep)
        putUrl(c, o.alternateRepresentation(), QStringLiteral("alternateRepresentation"));
    c.encodeString(o.language(), QStringLiteral("language"));
    putList(c, o.xParameters(), QStringLiteral("xParameters"));
}

// Has to be called with the same textKey and withAltrep as encodeTextShape was. addText captures
// one pair for both directions, so they cannot drift apart there.
void decodeTextShape(ICTextProperty &o, KeyedUnarchiver &c, const QString &textKey, bool withAltrep = true)
{
    o.setText(getString(c, textKey));
    if (withAltrep)
        o.setAlternateRepresentation(getUrl(c, QStringLiteral("alternateRepresentation")));
    o.setLanguage(getString(c, QStringLiteral("language")));
    o.setXParameters(getList<ICXParameter>(c, QStringLiteral("xParameters")));
}

// The key is a parameter because archives hold two spellings: most single values use "xParameter",
// while ICPercentComplete, ICRepeatCount and ICURL use "xparameter". Keys are case-sensitive
// texts, so reader and writer must agree on the spelling.
void encodeXParameter(const ICValueProperty &o, KeyedArchiver &c, const QString &key = QStringLiteral("xParameter"))
{
    putObject(c, o.xParameter(), key);
}

// Sets the parameter even when the key is absent, which leaves the property with none.
void decodeXParameter(ICValueProperty &o, KeyedUnarchiver &c, const QString &key = QStringLiteral("xParameter"))
{
    o.setXParameter(getObject<ICXParameter>(c, key));
}

// The part shared by ICEvent, ICToDo and ICJournal, written into the same set of keys as the
// component's own fields. A component's further keys must therefore not repeat one used here.
void encodeCommon(const ICComponentCommon &o, KeyedArchiver &c)
{
    putObject(c, o.classification, QStringLiteral("classification"));
    putObject(c, o.dateCreated, QStringLiteral("dateCreated"));
    // The field's name and its key differ; the key is plain "description".
    putObject(c, o.descriptioniCal, QStringLiteral("description"));
    putObject(c, o.dateTimeStart, QStringLiteral("dateTimeStart"));
    putObject(c, o.dateTimeLastModified, QStringLiteral("dateTimeLastModified"));
    putObject(c, o.organizer, QStringLiteral("organizer"));
    putObject(c, o.dateTimeStamp, QStringLiteral("dateTimeStamp"));
    putObject(c, o.sequenceNumber, QStringLiteral("sequenceNumber"));
    putObject(c, o.status, QStringLiteral("status"));
    putObject(c, o.summary, QStringLiteral("summary"));
    putObject(c, o.uniqueIdentifier, QStringLiteral("uniqueIdentifier"));
    putObject(c, o.url, QStringLiteral("url"));
    putObject(c, o.recurrenceID, QStringLiteral("recurrenceID"));
    // From here the lists are written even when empty, up to the last two, which appear only when
    // they hold something.
    putList(c, o.attachments, QStringLiteral("attachments"));
    putList(c, o.attendees, QStringLiteral("attendees"));
    putList(c, o.categories, QStringLiteral("categories"));
    putList(c, o.comments, QStringLiteral("comments"));
    putList(c, o.contacts, QStringLiteral("contacts"));
    putList(c, o.exceptionDates, QStringLiteral("exceptionDates"));
    putList(c, o.exceptionRules, QStringLiteral("exceptionRules"));
    putList(c, o.recurrenceDates, QStringLiteral("recurrenceDates"));
    putList(c, o.recurrenceRules, QStringLiteral("recurrenceRules"));
    putList(c, o.xProperties, QStringLiteral("xProperties"));
    putListIfAny(c, o.relatedTo, QStringLiteral("relatedTo"));
    putListIfAny(c, o.unknownProperties, QStringLiteral("unknownProperties"));
}

// Reads back under the keys of encodeCommon. Every field is assigned, so a key that is missing
// clears what the constructor may have put there. A field added to one of the two functions needs
// its line in the other, or it is lost without an error.
void decodeCommon(ICComponentCommon &o, KeyedUnarchiver &c)
{
    o.classification = getObject<ICClassification>(c, QStringLiteral("classification"));
    o.dateCreated = getObject<ICDate>(c, QStringLiteral("dateCreated"));
    o.descriptioniCal = getObject<ICDescription>(c, QStringLiteral("description"));
    o.dateTimeStart = getObject<ICDate>(c, QStringLiteral("dateTimeStart"));
    o.dateTimeLastModified = getObject<ICDate>(c, QStringLiteral("dateTimeLastModified"));
    o.organizer = getObject<ICOrganizer>(c, QStringLiteral("organizer"));
    o.dateTimeStamp = getObject<ICDate>(c, QStringLiteral("dateTimeStamp"));
    o.sequenceNumber = getObject<ICSequenceNumber>(c, QStringLiteral("sequenceNumber"));
    o.status = getObject<ICStatus>(c, QStringLiteral("status"));
    o.summary = getObject<ICSummary>(c, QStringLiteral("summary"));
    // The archived identifier or none: decoding never makes a new one.
    o.uniqueIdentifier = getObject<ICUID>(c, QStringLiteral("uniqueIdentifier"));
    o.url = getObject<ICURL>(c, QStringLiteral("url"));
    o.recurrenceID = getObject<ICRecurrenceID>(c, QStringLiteral("recurrenceID"));
    // Asked for by the base class, so URL and binary attachments can stand in one list and each
    // comes back as its own class.
    o.attachments = getList<ICAttachment>(c, QStringLiteral("attachments"));
    o.attendees = getList<ICAttendee>(c, QStringLiteral("attendees"));
    o.categories = getList<ICCategories>(c, QStringLiteral("categories"));
    o.comments = getList<ICComment>(c, QStringLiteral("comments"));
    o.contacts = getList<ICContact>(c, QStringLiteral("contacts"));
    o.exceptionDates = getList<ICExceptionDate>(c, QStringLiteral("exceptionDates"));
    o.exceptionRules = getList<ICExceptionRule>(c, QStringLiteral("exceptionRules"));
    o.recurrenceDates = getList<ICRecurrenceDate>(c, QStringLiteral("recurrenceDates"));
    o.recurrenceRules = getList<ICRecurrenceRule>(c, QStringLiteral("recurrenceRules"));
    o.xProperties = getList<ICXProperty>(c, QStringLiteral("xProperties"));
    o.relatedTo = getList<ICRelatedTo>(c, QStringLiteral("relatedTo"));
    o.unknownProperties = getList<ICUnknownProperty>(c, QStringLiteral("unknownProperties"));
}

// The part shared by the four alarm classes. Each calls it first and then adds its own keys;
// "description" is left to them because its type differs between them.
void encodeAlarm(const ICAlarm &o, KeyedArchiver &c)
{
    c.encodeInt32(o.action(), QStringLiteral("action"));
    putObject(c, o.trigger(), QStringLiteral("trigger"));
    putObject(c, o.duration(), QStringLiteral("duration"));
    putObject(c, o.repeat(), QStringLiteral("repeat"));
    putList(c, o.xProperties(), QStringLiteral("xProperties"));
    putListIfAny(c, o.unknownProperties(), QStringLiteral("unknownProperties"));
}

// Runs on an alarm that was just constructed and overwrites all six shared fields, absent ones
// with null or an empty list.
void decodeAlarm(ICAlarm &o, KeyedUnarchiver &c)
{
    o.setAction(c.decodeInt32(QStringLiteral("action")));
    o.setTrigger(getObject<ICAlarmTrigger>(c, QStringLiteral("trigger")));
    o.setDuration(getObject<ICDuration>(c, QStringLiteral("duration")));
    o.setRepeat(getObject<ICRepeatCount>(c, QStringLiteral("repeat")));
    // Exactly the archived X properties: the alarm identifier made by the constructor goes.
    o.xProperties() = getList<ICXProperty>(c, QStringLiteral("xProperties"));
    o.unknownProperties() = getList<ICUnknownProperty>(c, QStringLiteral("unknownProperties"));
}

// The base class has only the X- parameters to store; the URL or the data is added by the two
// subclasses.
void encodeAttachment(const ICAttachment &o, KeyedArchiver &c)
{
    putList(c, o.xParameters(), QStringLiteral("xParameters"));
}

void decodeAttachment(ICAttachment &o, KeyedUnarchiver &c)
{
    o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
}

// Writes the parts of a rule one by one under their own keys instead of as RRULE text. A list
// without entries still gets its key, holding an empty array.
void encodeRule(const ICRecurrenceRule &o, KeyedArchiver &c)
{
    c.encodeInt64(o.frequency(), QStringLiteral("frequency"));
    // Interval and count are unsigned 32-bit numbers, so they go out with 64 bits; encodeInt32
    // could not hold 4294967295. decodeRule takes both back through getUnsigned, which checks the
    // range.
    c.encodeInt64(o.interval(), QStringLiteral("interval"));
    putObject(c, o.repeatUntilDate(), QStringLiteral("repeatUntilDate"));
    c.encodeInt64(o.repeatCount(), QStringLiteral("count"));
    putInts(c, o.repeatsOnSeconds(), QStringLiteral("repeatsOnSeconds"));
    putInts(c, o.repeatsOnMinutes(), QStringLiteral("repeatsOnMinutes"));
    putInts(c, o.repeatsOnHours(), QStringLiteral("repeatsOnHours"));
    putInts(c, o.repeatsOnWeekDays(), QStringLiteral("repeatsOnWeekDays"));
    // The BYDAY positions (-1SU): without them a rule would come back as every such weekday.
    putInts(c, o.nthOccurrences(), QStringLiteral("nthOccurrences"));
    putInts(c, o.repeatsOnMonthDays(), QStringLiteral("repeatsOnMonthDays"));
    putInts(c, o.repeatsOnYearDays(), QStringLiteral("repeatsOnYearDays"));
    putInts(c, o.repeatsOnWeekNumbers(), QStringLiteral("repeatsOnWeekNumbers"));
    putInts(c, o.repeatsOnMonths(), QStringLiteral("repeatsOnMonths"));
    putInts(c, o.repeatsOnSetPosition(), QStringLiteral("repeatsOnSetPosition"));
    c.encodeInt64(o.dayWeekStarts(), QStringLiteral("dayWeekStarts"));
    // Only rules read with them carry these keys (see putListIfAny).
    if (!o.rscale().isNull())
        c.encodeString(QString::fromUtf8(o.rscale()), QStringLiteral("rscale"));
    // A missing key stands for ICAL_SKIP_OMIT, so decodeRule must not require it.
    if (o.skip() != ICAL_SKIP_OMIT)
        c.encodeInt64(o.skip(), QStringLiteral("skip"));
}

// Reads what encodeRule wrote, field by field. The lists, the until date and the numbers are set
// in any case; only rscale and skip are set conditionally and otherwise keep the value of a newly
// made rule.
void decodeRule(ICRecurrenceRule &o, KeyedUnarchiver &c)
{
    o.setFrequency(c.decodeInt32(QStringLiteral("frequency")));
    o.setInterval(getUnsigned(c, QStringLiteral("interval")));
    o.setRepeatUntilDate(getObject<ICDate>(c, QStringLiteral("repeatUntilDate")));
    o.setRepeatCount(getUnsigned(c, QStringLiteral("count")));
    o.setRepeatsOnSeconds(getInts(c, QStringLiteral("repeatsOnSeconds")));
    o.setRepeatsOnMinutes(getInts(c, QStringLiteral("repeatsOnMinutes")));
    o.setRepeatsOnHours(getInts(c, QStringLiteral("repeatsOnHours")));
    o.setRepeatsOnWeekDays(getInts(c, QStringLiteral("repeatsOnWeekDays")));
    o.setNthOccurrences(getInts(c, QStringLiteral("nthOccurrences")));
    o.setRepeatsOnMonthDays(getInts(c, QStringLiteral("repeatsOnMonthDays")));
    o.setRepeatsOnYearDays(getInts(c, QStringLiteral("repeatsOnYearDays")));
    o.setRepeatsOnWeekNumbers(getInts(c, QStringLiteral("repeatsOnWeekNumbers")));
    o.setRepeatsOnMonths(getInts(c, QStringLiteral("repeatsOnMonths")));
    o.setRepeatsOnSetPosition(getInts(c, QStringLiteral("repeatsOnSetPosition")));
    o.setDayWeekStarts(c.decodeInt32(QStringLiteral("dayWeekStarts")));
    // getString keeps an archived empty text apart from a missing key, so the null test below is
    // true only when there is nothing to set or the read failed.
    const QString rscale = getString(c, QStringLiteral("rscale"));
    if (!rscale.isNull())
        o.setRscale(rscale.toUtf8());
    // Asks for the key first: a number read from a missing key would not show that it was missing,
    // and the rule's own default would be overwritten.
    if (c.containsValueForKey(QStringLiteral("skip")))
        o.setSkip(int(c.decodeInt64(QStringLiteral("skip"))));
}

// The six fields of a libical duration in their order: is_neg, days, weeks, hours, minutes, seconds.
QVariant durationFields(const icaldurationtype &d)
{
    // A reminder 15 minutes before, -PT15M, becomes 1, 0, 0, 0, 15, 0. The positions carry the
    // meaning, so the order must stay the one durationFromFields takes apart.
    return QVariantList{qint64(d.is_neg), qint64(d.days), qint64(d.weeks), qint64(d.hours), qint64(d.minutes),
                        qint64(d.seconds)};
}

// Gives nullopt both for a missing key and for a bad value; only the second also records an error.
// The callers then leave the duration they have.
std::optional<icaldurationtype> durationFromFields(KeyedUnarchiver &c, const QString &key)
{
    const QList<int> f = getInts(c, key);
    // getInts returns an empty list for a missing key and after an error. Both have to leave here,
    // or the size test below would report a duration that is simply not there as one of the wrong
    // kind.
    if (!c.containsValueForKey(key) || !c.error().isNull())
        return std::nullopt;
    // The size is tested first, so f[0] and begin() + 1 are only reached with six fields. The last
    // five go into unsigned numbers, where -5 would turn into 4294967291, so negatives are
    // refused. The sign field may be -1, which is libical's mark of a bad duration.
    if (f.size() != 6 || f[0] < -1 || f[0] > 1 || std::any_of(f.begin() + 1, f.end(), [](int v) { return v < 0; })) {
        failKind(c, key, QStringLiteral("a duration of six fields"));
        return std::nullopt;
    }
    icaldurationtype d = icaldurationtype_null_duration();
    d.is_neg = f[0];
    d.days = unsigned(f[1]);
    d.weeks = unsigned(f[2]);
    d.hours = unsigned(f[3]);
    d.minutes = unsigned(f[4]);
    d.seconds = unsigned(f[5]);
    return d;
}

} // namespace

// Friend of the classes whose archived fields have no public setter.
struct ICCoding {
    // A member of ICCoding because it reads m_timeZone directly. The zone is stored by its
    // identifier, and a trigger without a valid zone gets no "timeZone" key. The two flags are
    // stored too, not worked out again from which of duration and date is present.
    static void encodeTrigger(const ICAlarmTrigger &o, KeyedArchiver &c)
    {
        putObject(c, o.duration(), QStringLiteral("duration"));
        putObject(c, o.dateTime(), QStringLiteral("dateTime"));
        if (o.m_timeZone.isValid())
            c.encodeString(QString::fromUtf8(o.m_timeZone.id()), QStringLiteral("timeZone"));
        c.encodeBool(o.isRelative(), QStringLiteral("isRelative"));
        c.encodeBool(o.relativeToStartTime(), QStringLiteral("relativeToStartTime"));
        putList(c, o.xParameters(), QStringLiteral("xParameters"));
    }
    static void decodeTrigger(ICAlarmTrigger &o, KeyedUnarchiver &c)
    {
        o.setDuration(getObject<ICDuration>(c, QStringLiteral("duration")));
        o.setDateTime(getObject<ICDate>(c, QStringLiteral("dateTime")));
        o.m_timeZone = ic::zoneNamed(getString(c, QStringLiteral("timeZone")));
        // The flags come after the duration and the date, so the archived values stand whatever
        // the setters above did to them.
        o.setIsRelative(c.decodeBool(QStringLiteral("isRelative")));
        o.setRelativeToStartTime(c.decodeBool(QStringLiteral("relativeToStartTime")));
        o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
    }

    // Stores the whole tree: each event, to-do or zone in the lists is encoded in turn through its
    // own table entry. The creation date is a private member, which is why this sits in ICCoding.
    static void encodeCalendar(const ICCalendar &o, KeyedArchiver &c)
    {
        putObject(c, o.m_dateCreated, QStringLiteral("dateCreated"));
        c.encodeString(o.productID, QStringLiteral("productID"));
        c.encodeString(o.version, QStringLiteral("version"));
        c.encodeString(o.calendarScale, QStringLiteral("calendarScale"));
        c.encodeInt32(o.method, QStringLiteral("method"));
        putList(c, o.xProperties, QStringLiteral("xProperties"));
        putListIfAny(c, o.unknownProperties, QStringLiteral("unknownProperties"));
        putList(c, o.events, QStringLiteral("events"));
        putList(c, o.toDos, QStringLiteral("toDos"));
        putList(c, o.journals, QStringLiteral("journals"));
        putList(c, o.freeBusyComponents, QStringLiteral("freeBusyComponents"));
        putList(c, o.timeZoneComponents, QStringLiteral("timeZoneComponents"));
        // The field is optional, and the key is written only when it is set. An empty but set list
        // gives an empty array, so both states survive a round trip through getOptionalList.
        if (o.xComponents)
            putList(c, *o.xComponents, QStringLiteral("xComponents"));
        putObject(c, o.name, QStringLiteral("name"));
        putObject(c, o.calendarDescription, QStringLiteral("calendarDescription"));
        putObject(c, o.calUUID, QStringLiteral("calUUID"));
        putObject(c, o.timeZoneProperty, QStringLiteral("timeZoneProperty"));
    }
    // Assigns every field encodeCalendar writes, so after decoding nothing remains of values the
    // constructor may have chosen, such as a product ID.
    static void decodeCalendar(ICCalendar &o, KeyedUnarchiver &c)
    {
        o.m_dateCreated = getObject<ICDate>(c, QStringLiteral("dateCreated"));
        o.productID = getString(c, QStringLiteral("productID"));
        o.version = getString(c, QStringLiteral("version"));
        o.calendarScale = getString(c, QStringLiteral("calendarScale"));
        o.method = c.decodeInt32(QStringLiteral("method"));
        o.xProperties = getList<ICXProperty>(c, QStringLiteral("xProperties"));
        o.unknownProperties = getList<ICUnknownProperty>(c, QStringLiteral("unknownProperties"));
        o.events = getList<ICEvent>(c, QStringLiteral("events"));
        o.toDos = getList<ICToDo>(c, QStringLiteral("toDos"));
        o.journals = getList<ICJournal>(c, QStringLiteral("journals"));
        // Free/busy and X- components are read as plain ICObject, so the cast puts no narrower
        // class on their elements.
        o.freeBusyComponents = getList<ICObject>(c, QStringLiteral("freeBusyComponents"));
        o.timeZoneComponents = getList<ICTimeZone>(c, QStringLiteral("timeZoneComponents"));
        // The only list here that is not read with getList, which would turn "never set" into "set
        // and empty".
        o.xComponents = getOptionalList<ICObject>(c, QStringLiteral("xComponents"));
        o.name = getObject<ICXProperty>(c, QStringLiteral("name"));
        o.calendarDescription = getObject<ICXProperty>(c, QStringLiteral("calendarDescription"));
        o.calUUID = getObject<ICXProperty>(c, QStringLiteral("calUUID"));
        o.timeZoneProperty = getObject<ICXProperty>(c, QStringLiteral("timeZoneProperty"));
    }
};

namespace {

// Adds class T to the table. The typed functions are wrapped into ones that take ICObject, so that
// entries of all classes fit one vector. T is constructed through make, which by default needs a
// default constructor, so an abstract base such as ICAttachment has no entry of its own.
template <class T>
void add(Table &t, const char *name, std::function<void(const T &, KeyedArchiver &)> encode,
         std::function<void(T &, KeyedUnarchiver &)> decode,
         std::function<std::shared_ptr<T>()> make = [] { return std::make_shared<T>(); })
{
    auto e = std::make_unique<Entry>();
    e->name = QString::fromLatin1(name);
    // The cast is unchecked but right as long as the entry was found by the object's exact class.
    // The function is captured by copy because it outlives this call for as long as the table.
    e->encode = [encode](const ICObject &o, KeyedArchiver &c) { encode(static_cast<const T &>(o), c); };
    // Each decoded object is newly made and then filled. The decode function thus starts from the
    // constructor's defaults, and has to overwrite those that must not show through.
    e->decode = [decode, make](KeyedUnarchiver &c) -> std::shared_ptr<ICObject> {
        std::shared_ptr<T> o = make();
        decode(*o, c);
        return o;
    };
    // A separate object that is never filled or handed out for use; archivedClassesMatching only
    // tests its class.
    e->prototype = make();
    // The pointer is taken before the entry moves into the vector, which leaves the Entry itself
    // where it is. Add a class only once: emplace would keep the first entry for writing, while
    // the vector would hold both.
    t.byType.emplace(std::type_index(typeid(T)), e.get());
    t.entries.push_back(std::move(e));
}

// For classes derived from ICTextProperty that have no fields of their own to store. One call
// fixes the key and the ALTREP choice for both directions.
template <class T>
void addText(Table &t, const char *name, const char *textKey, bool withAltrep = true)
{
    // Converted once and captured by copy, so the functions in the table do not depend on the
    // caller's pointer.
    const QString key = QString::fromLatin1(textKey);
    add<T>(t, name, [key, withAltrep](const T &o, KeyedArchiver &c) { encodeTextShape(o, c, key, withAltrep); },
           [key, withAltrep](T &o, KeyedUnarchiver &c) { decodeTextShape(o, c, key, withAltrep); });
}

// A single 32-bit value and one X parameter.
template <class T>
void addValue(Table &t, const char *name, const char *valueKey, int (T::*get)() const, void (T::*set)(int),
              const char *xKey = "xParameter")
{
    // The getter and setter come in as member pointers, so one template serves every class with a
    // single int. They are called with (o.*get)() and (o.*set)(value). All is captured by copy
    // because the parameters end with this call, while the functions stay in the table.
    const QString key = QString::fromLatin1(valueKey);
    const QString x = QString::fromLatin1(xKey);
    add<T>(t, name,
           [=](const T &o, KeyedArchiver &c) {
               c.encodeInt32((o.*get)(), key);
               encodeXParameter(o, c, x);
           },
           [=](T &o, KeyedUnarchiver &c) {
               (o.*set)(c.decodeInt32(key));
               decodeXParameter(o, c, x);
           });
}

// Values.
void fillValues(Table &t)
{
    // Both texts are read with getString because a null value and an empty one differ in how the
    // parameter is written later.
    add<ICXParameter>(
        t, "ICXParameter",
        [](const ICXParameter &o, KeyedArchiver &c) {
            c.encodeString(o.name(), QStringLiteral("name"));
            c.encodeString(o.value(), QStringLiteral("value"));
        },
        [](ICXParameter &o, KeyedUnarchiver &c) {
            o.setName(getString(c, QStringLiteral("name")));
            o.setValue(getString(c, QStringLiteral("value")));
        });
    add<ICTimeZoneParameter>(
        t, "ICTimeZoneParameter",
        [](const ICTimeZoneParameter &o, KeyedArchiver &c) { c.encodeString(o.timeZoneName(), QStringLiteral("timeZoneName")); },
        [](ICTimeZoneParameter &o, KeyedUnarchiver &c) { o.setTimeZoneName(getString(c, QStringLiteral("timeZoneName"))); });
    add<ICPerson>(
        t, "ICPerson",
        [](const ICPerson &o, KeyedArchiver &c) { c.encodeString(o.emailAddress(), QStringLiteral("emailAddress")); },
        [](ICPerson &o, KeyedUnarchiver &c) { o.setEmailAddress(getString(c, QStringLiteral("emailAddress"))); });
    add<ICRole>(
        t, "ICRole", [](const ICRole &o, KeyedArchiver &c) { c.encodeString(o.role(), QStringLiteral("role")); },
        [](ICRole &o, KeyedUnarchiver &c) { o.setRole(getString(c, QStringLiteral("role"))); });
    // A date is stored as its separate fields plus the name of its zone, since a libical zone is a
    // pointer that means nothing in another process. The numbers are stored as they stand; no
    // conversion to UTC takes place.
    add<ICDate>(
        t, "ICDate",
        [](const ICDate &o, KeyedArchiver &c) {
            const ICTimeValue &v = o.dateTime();
            c.encodeInt32(v.year, QStringLiteral("dateTime.year"));
            c.encodeInt32(v.month, QStringLiteral("dateTime.month"));
            c.encodeInt32(v.day, QStringLiteral("dateTime.day"));
            c.encodeInt32(v.hour, QStringLiteral("dateTime.hour"));
            c.encodeInt32(v.minute, QStringLiteral("dateTime.minute"));
            c.encodeInt32(v.second, QStringLiteral("dateTime.second"));
            c.encodeInt32(v.is_utc, QStringLiteral("dateTime.is_utc"));
            c.encodeInt32(v.is_date, QStringLiteral("dateTime.is_date"));
            c.encodeInt32(v.is_daylight, QStringLiteral("dateTime.is_daylight"));
            // The libical zone reference, else the TZID the value is written with: a zoned time
            // must not come back floating.
            const char *ref = v.zone ? icaltimezone_get_tzid(const_cast<icaltimezone *>(v.zone)) : nullptr;
            // Three cases: a time with a libical zone stores that zone's TZID; a UTC time without
            // one stores an empty text, as is_utc already says it all; any other stores what
            // tzidToWrite gives.
            c.encodeString(ref ? QString::fromUtf8(ref) : (v.is_utc ? QStringLiteral("") : o.tzidToWrite()),
                           QStringLiteral("dateTime.timezone_tzid"));
        },
        [](ICDate &o, KeyedUnarchiver &c) {
            ICTimeValue v;
            v.year = c.decodeInt32(QStringLiteral("dateTime.year"));
            v.month = c.decodeInt32(QStringLiteral("dateTime.month"));
            v.day = c.decodeInt32(QStringLiteral("dateTime.day"));
            v.hour = c.decodeInt32(QStringLiteral("dateTime.hour"));
            v.minute = c.decodeInt32(QStringLiteral("dateTime.minute"));
            v.second = c.decodeInt32(QStringLiteral("dateTime.second"));
            v.is_utc = c.decodeInt32(QStringLiteral("dateTime.is_utc"));
            v.is_date = c.decodeInt32(QStringLiteral("dateTime.is_date"));
            v.is_daylight = c.decodeInt32(QStringLiteral("dateTime.is_daylight"));
            const QString tzid = getString(c, QStringLiteral("dateTime.timezone_tzid"));
            // Only libical's built-in zones are searched. For a TZID that the calendar defines
            // itself, the pointer stays null and the name alone carries the zone on.
            if (!tzid.isEmpty())
                v.zone = icaltimezone_get_builtin_timezone_from_tzid(tzid.toUtf8().constData());
            o.setDateTime(v);
            // Skipped for UTC times, which must not gain a named zone on top of the UTC flag, and
            // for times stored without a TZID.
            if (!tzid.isEmpty() && !v.is_utc) {
                // A built-in zone is named by its location, such as Europe/Berlin, in place of
                // libical's longer TZID. When there is no zone or it has no location, the archived
                // TZID is used as it is.
                const QString name =
                    v.zone ? ic::str(icaltimezone_get_location(const_cast<icaltimezone *>(v.zone)), tzid) : tzid;
                // Keep the order: setTimeZoneFromID takes no argument, so it can only work from
                // the date and the ID set before it.
                o.setTimeZoneID(name);
                o.setTimeZoneFromID();
            }
        });
    add<ICDurationValue>(
        t, "ICDurationValue",
        [](const ICDurationValue &o, KeyedArchiver &c) { c.encodeObject(durationFields(o.icalduration()), QStringLiteral("duration")); },
        [](ICDurationValue &o, KeyedUnarchiver &c) {
            // Without a usable value the object keeps the duration it was constructed with. If the
            // value was bad rather than absent, the recorded error drops the object afterwards
            // anyway.
            if (const auto d = durationFromFields(c, QStringLiteral("duration")))
                o.setDuration(*d);
        });
    // The start, the end and the duration are each archived as objects of their own, and one that
    // is null has no key.
    add<ICPeriodOfTime>(
        t, "ICPeriodOfTime",
        [](const ICPeriodOfTime &o, KeyedArchiver &c) {
            putObject(c, o.startTime(), QStringLiteral("startTime"));
            putObject(c, o.endTime(), QStringLiteral("endTime"));
            putObject(c, o.duration(), QStringLiteral("duration"));
        },
        [](ICPeriodOfTime &o, KeyedUnarchiver &c) {
            // The parts are collected in libical's struct because the period is built from one. It
            // starts out null, so a part missing from the archive stays null, for instance the end
            // of a period given by its duration.
            icalperiodtype p = icalperiodtype_null_period();
            if (const auto s = getObject<ICDate>(c, QStringLiteral("startTime")))
                p.start = s->icaltimetype();
            if (const auto e = getObject<ICDate>(c, QStringLiteral("endTime")))
                p.end = e->icaltimetype();
            if (const auto d = getObject<ICDurationValue>(c, QStringLiteral("duration")))
                p.duration = d->icalduration();
            // Replaces the whole object that add made, not single fields.
            o = ICPeriodOfTime(p);
        });
    // The standard and daylight parts go into two lists under separate keys, in addition to the
    // flag that each part stores about itself.
    add<ICTimeZone>(
        t, "ICTimeZone",
        [](const ICTimeZone &o, KeyedArchiver &c) {
            c.encodeString(o.timeZoneID(), QStringLiteral("timeZoneID"));
            putObject(c, o.dateLastModified(), QStringLiteral("dateLastModified"));
            putUrl(c, o.timezoneURL(), QStringLiteral("timezoneURL"));
            putList(c, o.standardTimeComponents(), QStringLiteral("standardTimeComponents"));
            putList(c, o.daylightSavingsTimeComponents(), QStringLiteral("daylightSavingsTimeComponents"));
            putList(c, o.xProperties(), QStringLiteral("xProperties"));
            putListIfAny(c, o.unknownProperties(), QStringLiteral("unknownProperties"));
        },
        [](ICTimeZone &o, KeyedUnarchiver &c) {
            o.setTimeZoneID(getString(c, QStringLiteral("timeZoneID")));
            o.setDateLastModified(getObject<ICDate>(c, QStringLiteral("dateLastModified")));
            o.setTimezoneURL(getUrl(c, QStringLiteral("timezoneURL")));
            // These accessors return references to the lists inside the zone, so assigning to them
            // is how the lists are set.
            o.standardTimeComponents() = getList<ICTimeZoneSubcomponent>(c, QStringLiteral("standardTimeComponents"));
            o.daylightSavingsTimeComponents() =
                getList<ICTimeZoneSubcomponent>(c, QStringLiteral("daylightSavingsTimeComponents"));
            o.xProperties() = getList<ICXProperty>(c, QStringLiteral("xProperties"));
            o.unknownProperties() = getList<ICUnknownProperty>(c, QStringLiteral("unknownProperties"));
        });
    add<ICTimeZoneSubcomponent>(
        t, "ICTimeZoneSubcomponent",
        [](const ICTimeZoneSubcomponent &o, KeyedArchiver &c) {
            putObject(c, o.dateStart(), QStringLiteral("dateStart"));
            putObject(c, o.timeZoneOffsetTo(), QStringLiteral("timeZoneOffsetTo"));
            putObject(c, o.timeZoneOffsetFrom(), QStringLiteral("timeZoneOffsetFrom"));
            putObject(c, o.comment(), QStringLiteral("comment"));
            // Optional like xComponents of a calendar: the key exists only when the list is set,
            // even if empty, and the reader gets it back through getOptionalList.
            if (o.recurrenceDates())
                putList(c, *o.recurrenceDates(), QStringLiteral("recurrenceDates"));
            putObject(c, o.recurrenceRule(), QStringLiteral("recurrenceRule"));
            putObject(c, o.timeZoneName(), QStringLiteral("timeZoneName"));
            c.encodeBool(o.isStandardTime(), QStringLiteral("isStandardTime"));
        },
        [](ICTimeZoneSubcomponent &o, KeyedUnarchiver &c) {
            o.setDateStart(getObject<ICDate>(c, QStringLiteral("dateStart")));
            o.setTimeZoneOffsetTo(getObject<ICTimeZoneOffsetTo>(c, QStringLiteral("timeZoneOffsetTo")));
            o.setTimeZoneOffsetFrom(getObject<ICTimeZoneOffsetFrom>(c, QStringLiteral("timeZoneOffsetFrom")));
            o.setComment(getObject<ICComment>(c, QStringLiteral("comment")));
            o.setRecurrenceDates(getOptionalList<ICRecurrenceDate>(c, QStringLiteral("recurrenceDates")));
            o.setRecurrenceRule(getObject<ICRecurrenceRule>(c, QStringLiteral("recurrenceRule")));
            o.setTimeZoneName(getObject<ICTimeZoneName>(c, QStringLiteral("timeZoneName")));
            // Read from the part's own flag; the list that holds the part is not consulted.
            o.setIsStandardTime(c.decodeBool(QStringLiteral("isStandardTime")));
        });
}

// Text properties.
void fillTextProperties(Table &t)
{
    // The third argument is the archive key of the text. It mostly follows the class name, but
    // ICResource uses "text" and ICTimeZoneName uses "name", so do not derive it.
    addText<ICSummary>(t, "ICSummary", "summary");
    addText<ICContact>(t, "ICContact", "contact");
    addText<ICResource>(t, "ICResource", "text");
    addText<ICDescription>(t, "ICDescription", "description");
    addText<ICComment>(t, "ICComment", "comment");
    addText<ICLocation>(t, "ICLocation", "location");
    // The false leaves out ALTREP in both directions; TZNAME takes only a language and X-
    // parameters.
    addText<ICTimeZoneName>(t, "ICTimeZoneName", "name", false);
    add<ICCategories>(
        t, "ICCategories",
        [](const ICCategories &o, KeyedArchiver &c) {
            // The categories are archived as an array of separate strings, not joined with commas
            // as in calendar text, so a category that contains a comma comes back whole.
            c.encodeObject(QVariant(o.categories()), QStringLiteral("categories"));
            c.encodeString(o.language(), QStringLiteral("language"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICCategories &o, KeyedUnarchiver &c) {
            o.setCategories(getStrings(c, QStringLiteral("categories")));
            o.setLanguage(getString(c, QStringLiteral("language")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
    add<ICRelatedTo>(
        t, "ICRelatedTo",
        [](const ICRelatedTo &o, KeyedArchiver &c) {
            // The relationship type is stored as its number beside the identifier, both under keys
            // of their own.
            c.encodeString(o.identifier(), QStringLiteral("identifier"));
            c.encodeInt32(o.relationshipType(), QStringLiteral("relationshipType"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICRelatedTo &o, KeyedUnarchiver &c) {
            o.setIdentifier(getString(c, QStringLiteral("identifier")));
            o.setRelationshipType(c.decodeInt32(QStringLiteral("relationshipType")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
    // The property is kept as its complete line, which is all there is to store. On reading, the
    // object is built anew from that line, as UTF-8 bytes, and assigned over the empty one.
    add<ICUnknownProperty>(
        t, "ICUnknownProperty",
        [](const ICUnknownProperty &o, KeyedArchiver &c) { c.encodeString(QString::fromUtf8(o.line()), QStringLiteral("line")); },
        [](ICUnknownProperty &o, KeyedUnarchiver &c) { o = ICUnknownProperty(getString(c, QStringLiteral("line")).toUtf8()); });
    // The code is a single number; the description and the debug text are separate strings, each
    // of which may be empty without being lost, as getString tells empty from absent.
    add<ICRequestStatus>(
        t, "ICRequestStatus",
        [](const ICRequestStatus &o, KeyedArchiver &c) {
            c.encodeInt32(o.code(), QStringLiteral("code"));
            c.encodeString(o.description(), QStringLiteral("description"));
            c.encodeString(o.debugString(), QStringLiteral("debugString"));
            c.encodeString(o.language(), QStringLiteral("language"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICRequestStatus &o, KeyedUnarchiver &c) {
            o.setCode(c.decodeInt32(QStringLiteral("code")));
            o.setDescription(getString(c, QStringLiteral("description")));
            o.setDebugString(getString(c, QStringLiteral("debugString")));
            o.setLanguage(getString(c, QStringLiteral("language")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
}

// Single values with one X parameter.
void fillSingleValues(Table &t)
{
    // From here each line names the class, the key of its number and its accessors. The key is not
    // always the accessor's name: ICRepeatCount stores repeatCount under "count".
    addValue<ICStatus>(t, "ICStatus", "statusValue", &ICStatus::statusValue, &ICStatus::setStatusValue);
    addValue<ICPriority>(t, "ICPriority", "priorityValue", &ICPriority::priorityValue, &ICPriority::setPriorityValue);
    addValue<ICSequenceNumber>(t, "ICSequenceNumber", "number", &ICSequenceNumber::number, &ICSequenceNumber::setNumber);
    addValue<ICClassification>(t, "ICClassification", "classValue", &ICClassification::classValue,
                               &ICClassification::setClassValue);
    // TRANSP has no archive of its own in the format; events archive theirs under these keys.
    addValue<ICTimeTransparency>(t, "ICTimeTransparency", "transparencyValue", &ICTimeTransparency::transparencyValue,
                                 &ICTimeTransparency::setTransparencyValue);
    // The lower-case "xparameter" overrides the usual key; with the default, the parameter of
    // stored archives would not be found.
    addValue<ICPercentComplete>(t, "ICPercentComplete", "value", &ICPercentComplete::value,
                                &ICPercentComplete::setValue, "xparameter");
    addValue<ICRepeatCount>(t, "ICRepeatCount", "count", &ICRepeatCount::repeatCount, &ICRepeatCount::setRepeatCount,
                            "xparameter");
    // Both offset classes use the key "utcOffset". They do not clash, because each is an object
    // with keys of its own inside the subcomponent's archive.
    addValue<ICTimeZoneOffsetFrom>(t, "ICTimeZoneOffsetFrom", "utcOffset", &ICTimeZoneOffsetFrom::utcOffset,
                                   &ICTimeZoneOffsetFrom::setUtcOffset);
    addValue<ICTimeZoneOffsetTo>(t, "ICTimeZoneOffsetTo", "utcOffset", &ICTimeZoneOffsetTo::utcOffset,
                                 &ICTimeZoneOffsetTo::setUtcOffset);
    // Has two numbers, so it does not fit addValue and is written out, with the X parameter under
    // the usual key.
    add<ICGeographicPosition>(
        t, "ICGeographicPosition",
        [](const ICGeographicPosition &o, KeyedArchiver &c) {
            c.encodeFloat(o.latDegrees(), QStringLiteral("latDegrees"));
            c.encodeFloat(o.lonDegrees(), QStringLiteral("lonDegrees"));
            encodeXParameter(o, c);
        },
        [](ICGeographicPosition &o, KeyedUnarchiver &c) {
            o.setLatDegrees(c.decodeFloat(QStringLiteral("latDegrees")));
            o.setLonDegrees(c.decodeFloat(QStringLiteral("lonDegrees")));
            decodeXParameter(o, c);
        });
    // An empty URL leaves no "url" key, and the object still comes back, with what getUrl makes of
    // the missing text.
    add<ICURL>(
        t, "ICURL",
        [](const ICURL &o, KeyedArchiver &c) {
            putUrl(c, o.url(), QStringLiteral("url"));
            encodeXParameter(o, c, QStringLiteral("xparameter"));
        },
        [](ICURL &o, KeyedUnarchiver &c) {
            o.setUrl(getUrl(c, QStringLiteral("url")));
            decodeXParameter(o, c, QStringLiteral("xparameter"));
        });
    add<ICUID>(
        t, "ICUID",
        [](const ICUID &o, KeyedArchiver &c) {
            c.encodeString(o.uidString(), QStringLiteral("uid"));
            encodeXParameter(o, c);
        },
        [](ICUID &o, KeyedUnarchiver &c) {
            // Set in every case, so an identifier the constructor may have made does not outlive
            // decoding.
            o.setUid(getString(c, QStringLiteral("uid")));
            decodeXParameter(o, c);
        });
    add<ICDuration>(
        t, "ICDuration", // no archive of its own in the format; components archive theirs so
        [](const ICDuration &o, KeyedArchiver &c) {
            // This "duration" is an ICDurationValue object, and inside that object "duration" is
            // the array of six numbers. The same key thus means different things on the two
            // levels.
            putObject(c, o.value(), QStringLiteral("duration"));
            putObject(c, o.xParameter(), QStringLiteral("xParameter"));
        },
        [](ICDuration &o, KeyedUnarchiver &c) {
            o.setValue(getObject<ICDurationValue>(c, QStringLiteral("duration")));
            o.setXParameter(getObject<ICXParameter>(c, QStringLiteral("xParameter")));
        });
}

// Dates and recurrence.
void fillDatesAndRecurrence(Table &t)
{
    // The two functions already have the signatures that add expects and are handed over directly.
    add<ICRecurrenceRule>(t, "ICRecurrenceRule", encodeRule, decodeRule);
    // Holds its rule as a nested ICRecurrenceRule, so new keys in encodeRule reach exception rules
    // without a change here.
    add<ICExceptionRule>(
        t, "ICExceptionRule",
        [](const ICExceptionRule &o, KeyedArchiver &c) {
            putObject(c, o.recurrenceRule(), QStringLiteral("recurrenceRule"));
            putObject(c, o.xParameter(), QStringLiteral("xParameter"));
        },
        [](ICExceptionRule &o, KeyedUnarchiver &c) {
            o.setRecurrenceRule(getObject<ICRecurrenceRule>(c, QStringLiteral("recurrenceRule")));
            o.setXParameter(getObject<ICXParameter>(c, QStringLiteral("xParameter")));
        });
    add<ICRecurrenceDate>(
        t, "ICRecurrenceDate",
        [](const ICRecurrenceDate &o, KeyedArchiver &c) {
            putObject(c, o.date(), QStringLiteral("date"));
            putObject(c, o.timePeriod(), QStringLiteral("period"));
            putObject(c, o.xParameter(), QStringLiteral("xParameter"));
        },
        [](ICRecurrenceDate &o, KeyedUnarchiver &c) {
            // An RDATE gives either a date or a period. The setters run only for a part that was
            // found, so that a null is never set over the other one.
            if (auto d = getObject<ICDate>(c, QStringLiteral("date")))
                o.setDate(d);
            if (auto p = getObject<ICPeriodOfTime>(c, QStringLiteral("period")))
                o.setTimePeriod(p);
            o.setXParameter(getObject<ICXParameter>(c, QStringLiteral("xParameter")));
        });
    add<ICRecurrenceID>(
        t, "ICRecurrenceID",
        [](const ICRecurrenceID &o, KeyedArchiver &c) {
            putObject(c, o.date(), QStringLiteral("date"));
            // The range is stored as its number next to the date of the occurrence that is
            // overridden.
            c.encodeInt32(o.range(), QStringLiteral("range"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICRecurrenceID &o, KeyedUnarchiver &c) {
            o.setDate(getObject<ICDate>(c, QStringLiteral("date")));
            o.setRange(c.decodeInt32(QStringLiteral("range")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
    add<ICExceptionDate>(
        t, "ICExceptionDate",
        [](const ICExceptionDate &o, KeyedArchiver &c) {
            putObject(c, o.date(), QStringLiteral("date"));
            // The zone is stored as a parameter object beside the date, although the date archives
            // a zone name itself; both are restored on their own.
            putObject(c, o.timeZone(), QStringLiteral("timeZone"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICExceptionDate &o, KeyedUnarchiver &c) {
            o.setDate(getObject<ICDate>(c, QStringLiteral("date")));
            o.setTimeZone(getObject<ICTimeZoneParameter>(c, QStringLiteral("timeZone")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
}

// People.
void fillPeople(Table &t)
{
    // The enumerated fields are stored as their numbers and the remaining ones as texts, apart
    // from the directory reference, which is a URL and is left out when empty.
    add<ICAttendee>(
        t, "ICAttendee",
        [](const ICAttendee &o, KeyedArchiver &c) {
            c.encodeString(o.emailAddress(), QStringLiteral("emailAddress"));
            c.encodeInt32(o.calendarUserType(), QStringLiteral("calendarUserType"));
            c.encodeString(o.member(), QStringLiteral("member"));
            // Role, status and RSVP are written with 64 bits, the user type above with 32. The
            // reader below asks for 32 bits in all four cases.
            c.encodeInt64(o.participationRole(), QStringLiteral("participationRole"));
            c.encodeInt64(o.participationStatus(), QStringLiteral("participationStatus"));
            c.encodeInt64(o.rsvp(), QStringLiteral("rsvp"));
            c.encodeString(o.delegatedTo(), QStringLiteral("delegatedTo"));
            c.encodeString(o.delegatedFrom(), QStringLiteral("delegatedFrom"));
            c.encodeString(o.sentBy(), QStringLiteral("sentBy"));
            c.encodeString(o.commonName(), QStringLiteral("commonName"));
            putUrl(c, o.directoryEntryReference(), QStringLiteral("directoryEntryReference"));
            c.encodeString(o.language(), QStringLiteral("language"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICAttendee &o, KeyedUnarchiver &c) {
            o.setEmailAddress(getString(c, QStringLiteral("emailAddress")));
            o.setCalendarUserType(c.decodeInt32(QStringLiteral("calendarUserType")));
            o.setMember(getString(c, QStringLiteral("member")));
            o.setParticipationRole(c.decodeInt32(QStringLiteral("participationRole")));
            o.setParticipationStatus(c.decodeInt32(QStringLiteral("participationStatus")));
            o.setRsvp(c.decodeInt32(QStringLiteral("rsvp")));
            o.setDelegatedTo(getString(c, QStringLiteral("delegatedTo")));
            o.setDelegatedFrom(getString(c, QStringLiteral("delegatedFrom")));
            o.setSentBy(getString(c, QStringLiteral("sentBy")));
            o.setCommonName(getString(c, QStringLiteral("commonName")));
            o.setDirectoryEntryReference(getUrl(c, QStringLiteral("directoryEntryReference")));
            o.setLanguage(getString(c, QStringLiteral("language")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
    // The keys differ from those of an attendee for like fields: "email" instead of
    // "emailAddress", "directory" instead of "directoryEntryReference", "sentByEmailAddress"
    // instead of "sentBy". They cannot be exchanged.
    add<ICOrganizer>(
        t, "ICOrganizer",
        [](const ICOrganizer &o, KeyedArchiver &c) {
            c.encodeString(o.email(), QStringLiteral("email"));
            c.encodeString(o.commonName(), QStringLiteral("commonName"));
            putUrl(c, o.directory(), QStringLiteral("directory"));
            c.encodeString(o.sentByEmailAddress(), QStringLiteral("sentByEmailAddress"));
            c.encodeString(o.language(), QStringLiteral("language"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICOrganizer &o, KeyedUnarchiver &c) {
            o.setEmail(getString(c, QStringLiteral("email")));
            o.setCommonName(getString(c, QStringLiteral("commonName")));
            o.setDirectory(getUrl(c, QStringLiteral("directory")));
            o.setSentByEmailAddress(getString(c, QStringLiteral("sentByEmailAddress")));
            o.setLanguage(getString(c, QStringLiteral("language")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
    // An X- property can hold its value as text, date, position or attachment. The object forms
    // that are null get no key, and valueType is stored as a number of its own rather than worked
    // out from what is present.
    add<ICXProperty>(
        t, "ICXProperty",
        [](const ICXProperty &o, KeyedArchiver &c) {
            c.encodeString(o.name(), QStringLiteral("name"));
            c.encodeString(o.value(), QStringLiteral("value"));
            putObject(c, o.dateValue(), QStringLiteral("dateValue"));
            putObject(c, o.geoValue(), QStringLiteral("geoValue"));
            putObject(c, o.attachment(), QStringLiteral("attachment"));
            c.encodeInt32(o.valueType(), QStringLiteral("valueType"));
            c.encodeString(o.language(), QStringLiteral("language"));
            putList(c, o.xParameters(), QStringLiteral("xParameters"));
        },
        [](ICXProperty &o, KeyedUnarchiver &c) {
            o.setName(getString(c, QStringLiteral("name")));
            o.setValue(getString(c, QStringLiteral("value")));
            o.setDateValue(getObject<ICDate>(c, QStringLiteral("dateValue")));
            o.setGeoValue(getObject<ICGeographicPosition>(c, QStringLiteral("geoValue")));
            // Read by the base class, so either kind of attachment is accepted.
            o.setAttachment(getObject<ICAttachment>(c, QStringLiteral("attachment")));
            o.setValueType(c.decodeInt32(QStringLiteral("valueType")));
            o.setLanguage(getString(c, QStringLiteral("language")));
            o.xParameters() = getList<ICXParameter>(c, QStringLiteral("xParameters"));
        });
}

// Attachments.
void fillAttachments(Table &t)
{
    // The shared X- parameters go first, then the URL. The order does not matter to the archive,
    // since both sides work by key.
    add<ICURLAttachment>(
        t, "ICURLAttachment",
        [](const ICURLAttachment &o, KeyedArchiver &c) {
            encodeAttachment(o, c);
            putUrl(c, o.url(), QStringLiteral("url"));
        },
        [](ICURLAttachment &o, KeyedUnarchiver &c) {
            decodeAttachment(o, c);
            o.setUrl(getUrl(c, QStringLiteral("url")));
        });
    add<ICBinaryAttachment>(
        t, "ICBinaryAttachment",
        [](const ICBinaryAttachment &o, KeyedArchiver &c) {
            encodeAttachment(o, c);
            // The content goes in as a data value, not as text, and the format type is kept beside
            // it as a plain string.
            c.encodeData(o.data(), QStringLiteral("data"));
            c.encodeString(o.formatType(), QStringLiteral("formatType"));
        },
        [](ICBinaryAttachment &o, KeyedUnarchiver &c) {
            decodeAttachment(o, c);
            o.setData(c.decodeData(QStringLiteral("data")));
            o.setFormatType(getString(c, QStringLiteral("formatType")));
        });
}

// Alarms.
void fillAlarms(Table &t)
{
    // Taken from ICCoding, the friend that can reach the trigger's private time zone.
    add<ICAlarmTrigger>(t, "ICAlarmTrigger", ICCoding::encodeTrigger, ICCoding::decodeTrigger);
    add<ICAlarmAudio>(
        t, "ICAlarmAudio",
        [](const ICAlarmAudio &o, KeyedArchiver &c) {
            encodeAlarm(o, c);
            // The sound may be a URL or binary data; putObject stores it under its own class, and
            // the reader asks for the base class.
            putObject(c, o.attachment(), QStringLiteral("attachment"));
        },
        [](ICAlarmAudio &o, KeyedUnarchiver &c) {
            decodeAlarm(o, c);
            o.setAttachment(getObject<ICAttachment>(c, QStringLiteral("attachment")));
        });
    add<ICAlarmDisplay>(
        t, "ICAlarmDisplay",
        [](const ICAlarmDisplay &o, KeyedArchiver &c) {
            encodeAlarm(o, c);
            // Here "description" is a plain string, as it is for ICAlarmProcedure, while
            // ICAlarmEmail stores an ICDescription object under the same key. That is why
            // encodeAlarm does not handle it.
            c.encodeString(o.description(), QStringLiteral("description"));
        },
        [](ICAlarmDisplay &o, KeyedUnarchiver &c) {
            decodeAlarm(o, c);
            o.setDescription(getString(c, QStringLiteral("description")));
        });
    // Description and summary are full property objects with their own parameters; the attendees
    // and attachments are lists written even when empty.
    add<ICAlarmEmail>(
        t, "ICAlarmEmail",
        [](const ICAlarmEmail &o, KeyedArchiver &c) {
            encodeAlarm(o, c);
            putObject(c, o.description(), QStringLiteral("description"));
            putObject(c, o.summary(), QStringLiteral("summary"));
            putList(c, o.attendees(), QStringLiteral("attendees"));
            putList(c, o.attachments(), QStringLiteral("attachments"));
        },
        [](ICAlarmEmail &o, KeyedUnarchiver &c) {
            decodeAlarm(o, c);
            o.setDescription(getObject<ICDescription>(c, QStringLiteral("description")));
            o.setSummary(getObject<ICSummary>(c, QStringLiteral("summary")));
            o.attendees() = getList<ICAttendee>(c, QStringLiteral("attendees"));
            o.attachments() = getList<ICAttachment>(c, QStringLiteral("attachments"));
        });
    add<ICAlarmProcedure>(
        t, "ICAlarmProcedure",
        [](const ICAlarmProcedure &o, KeyedArchiver &c) {
            encodeAlarm(o, c);
            putObject(c, o.attachment(), QStringLiteral("attachment"));
            // A plain string again, in contrast to the email alarm above.
            c.encodeString(o.description(), QStringLiteral("description"));
        },
        [](ICAlarmProcedure &o, KeyedUnarchiver &c) {
            decodeAlarm(o, c);
            o.setAttachment(getObject<ICAttachment>(c, QStringLiteral("attachment")));
            o.setDescription(getString(c, QStringLiteral("description")));
        });
}

// Components.
void fillComponents(Table &t)
{
    // Adds the fields only events have to the common ones. The alarms are nested objects that
    // archive themselves through their own entries.
    add<ICEvent>(
        t, "ICEvent",
        [](const ICEvent &o, KeyedArchiver &c) {
            encodeCommon(o, c);
            putObject(c, o.geographicPosition, QStringLiteral("geographicPosition"));
            putObject(c, o.location, QStringLiteral("location"));
            putObject(c, o.priority, QStringLiteral("priority"));
            putObject(c, o.timeTransparency, QStringLiteral("timeTransparency"));
            putObject(c, o.dateEnd(), QStringLiteral("dateEnd"));
            putObject(c, o.duration(), QStringLiteral("duration"));
            putList(c, o.requestStatuses, QStringLiteral("requestStatuses"));
            putList(c, o.resources, QStringLiteral("resources"));
            putList(c, o.alarms, QStringLiteral("alarms"));
        },
        [](ICEvent &o, KeyedUnarchiver &c) {
            decodeCommon(o, c);
            o.geographicPosition = getObject<ICGeographicPosition>(c, QStringLiteral("geographicPosition"));
            o.location = getObject<ICLocation>(c, QStringLiteral("location"));
            o.priority = getObject<ICPriority>(c, QStringLiteral("priority"));
            o.timeTransparency = getObject<ICTimeTransparency>(c, QStringLiteral("timeTransparency"));
            // Both setters run, with null for whichever key is absent, the end date first. An end
            // date therefore survives only as long as setDuration leaves it alone when given null.
            o.setDateEnd(getObject<ICDate>(c, QStringLiteral("dateEnd")));
            o.setDuration(getObject<ICDuration>(c, QStringLiteral("duration")));
            o.requestStatuses = getList<ICRequestStatus>(c, QStringLiteral("requestStatuses"));
            o.resources = getList<ICResource>(c, QStringLiteral("resources"));
            // Read by the base class ICAlarm, so audio, display, email and procedure alarms can be
            // mixed in one list.
            o.alarms = getList<ICAlarm>(c, QStringLiteral("alarms"));
        });
    // Differs from an event in having the completion date, the percentage and a due date, and in
    // having no time transparency.
    add<ICToDo>(
        t, "ICToDo",
        [](const ICToDo &o, KeyedArchiver &c) {
            encodeCommon(o, c);
            putObject(c, o.dateCompleted, QStringLiteral("dateCompleted"));
            putObject(c, o.geographicPosition, QStringLiteral("geographicPosition"));
            putObject(c, o.location, QStringLiteral("location"));
            putObject(c, o.percentComplete, QStringLiteral("percentComplete"));
            putObject(c, o.priority, QStringLiteral("priority"));
            putObject(c, o.dateDue(), QStringLiteral("dateDue"));
            putObject(c, o.duration(), QStringLiteral("duration"));
            putList(c, o.requestStatuses, QStringLiteral("requestStatuses"));
            putList(c, o.resources, QStringLiteral("resources"));
            putList(c, o.alarms, QStringLiteral("alarms"));
        },
        [](ICToDo &o, KeyedUnarchiver &c) {
            decodeCommon(o, c);
            o.dateCompleted = getObject<ICDate>(c, QStringLiteral("dateCompleted"));
            o.geographicPosition = getObject<ICGeographicPosition>(c, QStringLiteral("geographicPosition"));
            o.location = getObject<ICLocation>(c, QStringLiteral("location"));
            o.percentComplete = getObject<ICPercentComplete>(c, QStringLiteral("percentComplete"));
            o.priority = getObject<ICPriority>(c, QStringLiteral("priority"));
            // The same order as for an event: the due date first, then the duration, either of
            // which may be null.
            o.setDateDue(getObject<ICDate>(c, QStringLiteral("dateDue")));
            o.setDuration(getObject<ICDuration>(c, QStringLiteral("duration")));
            o.requestStatuses = getList<ICRequestStatus>(c, QStringLiteral("requestStatuses"));
            o.resources = getList<ICResource>(c, QStringLiteral("resources"));
            o.alarms = getList<ICAlarm>(c, QStringLiteral("alarms"));
        });
    // The request statuses are all a journal adds to the common fields; there are no alarms,
    // resources or location to store.
    add<ICJournal>(
        t, "ICJournal",
        [](const ICJournal &o, KeyedArchiver &c) {
            encodeCommon(o, c);
            putList(c, o.requestStatuses, QStringLiteral("requestStatuses"));
        },
        [](ICJournal &o, KeyedUnarchiver &c) {
            decodeCommon(o, c);
            o.requestStatuses = getList<ICRequestStatus>(c, QStringLiteral("requestStatuses"));
        });
    add<ICCalendar>(t, "ICCalendar", ICCoding::encodeCalendar, ICCoding::decodeCalendar);
}

// Every archived class in the one table, section by section.
void fill(Table &t)
{
    // The order of these calls only decides the order of the entries, and so of the names
    // archivedClassesMatching returns. No entry needs another to be there already, as nested
    // classes are looked up when an object is archived.
    fillValues(t);
    fillTextProperties(t);
    fillSingleValues(t);
    fillDatesAndRecurrence(t);
    fillPeople(t);
    fillAttachments(t);
    fillAlarms(t);
    fillComponents(t);
}

// Built at the first call and kept until the program ends. The initialization of a local static is
// thread-safe, and afterwards the table is only read in this code, so no lock is taken.
Table &table()
{
    // Nothing called while filling may come back to table() or entryOf: entering the
    // initialization of a static again from within itself is undefined behaviour.
    static Table t = [] {
        Table made;
        fill(made);
        return made;
    }();
    return t;
}

} // namespace

// Gives a null string for a class that is not in the table; archivedData takes that as the sign
// that the object cannot be archived.
QString ICObject::archiveClassName() const
{
    const Entry *e = entryOf(*this);
    return e ? e->name : QString();
}

// Writes nothing for an unlisted class and reports no error. The callers here sort such objects
// out beforehand: putObject and listValue leave them out, and archivedData refuses them.
void ICObject::encodeWithCoder(km::KeyedArchiver &coder) const
{
    if (const Entry *e = entryOf(*this))
        e->encode(*this, coder);
}

namespace ic {

// Makes every class in the table known to the unarchiver under its archive name. It may be called
// any number of times and from several threads; the work is done once.
void registerArchivedClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto &e : table().entries) {
            // Copied into the registered function, which then does not refer to the table entry.
            auto decode = e->decode;
            KeyedUnarchiver::registerClass(e->name, [decode](KeyedUnarchiver &c) -> km::CodablePtr {
                std::shared_ptr<ICObject> o = decode(c);
                // Tested only after the object has been read completely, because the readers note
                // an error and carry on with empty values. Without this test, a half-filled object
                // would pass for a good one.
                return c.error().isNull() ? o : nullptr;
            });
        }
    });
}

QByteArray archivedData(const ICObject &object, km::Error *error)
{
    registerArchivedClasses();
    // Tested up front because encodeWithCoder would write nothing for such an object without
    // saying so. The caller gets an empty byte array and, if it passed an error pointer, the
    // reason.
    if (object.archiveClassName().isEmpty()) {
        if (error)
            *error = km::Error::make(KeyedArchiver::kErrorDomain, KeyedArchiver::UnsupportedValueError,
                                     QStringLiteral("An object of this iCalendar class cannot be archived."));
        return {};
    }
    return KeyedArchiver::archivedData(object, error);
}

// Runs the test on the empty prototypes, so it may only ask for the class, not for content. A test
// for ICAttachment, for example, yields ICURLAttachment and ICBinaryAttachment, which is how a
// base class becomes a list of allowed names.
QStringList archivedClassesMatching(bool (*matches)(const ICObject &))
{
    QStringList out;
    for (const auto &e : table().entries)
        if (matches(*e->prototype))
            out.append(e->name);
    return out;
}

std::shared_ptr<ICObject> unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, km::Error *error)
{
    // The classes must be registered before any archive is read, so it is done here and does not
    // fall to the caller.
    registerArchivedClasses();
    // Null if unarchiving fails or if the outermost object is not an ICObject. The allowed classes
    // passed in are those the caller expects outermost; getObject and the list readers name their
    // own for each key inside.
    return std::dynamic_pointer_cast<ICObject>(KeyedUnarchiver::unarchivedObject(data, allowedClasses, error).value<km::CodablePtr>());
}

} // namespace ic
