// Arbitrary bytes through the class-specific decoders of keyed archives: the first byte picks the
// reader: stored values of each of the model's value transformers (colours, zones, date
// components, priorities, alarm notifications), pasted snapshots (a snapshot or an array of
// them), or an archived fetch request; or a well-formed archive made here (a zone's stored value,
// a full event or task snapshot) damaged at the places the input names, so that the readers' inner
// steps are reached too. What a reader accepts is archived again and read back.
#include "CalendarStoreFuzzSupport.h"
#include "intermediary/BXAlarm.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXSnapshotClasses.h"
#include "intermediary/BXTask.h"
#include "model/KMDataModel.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/objectstore/ValueTransformer.h"
#include "store/KMCalCalendarStoreObjectResolver.h"
#include "store/KMFetchRequest.h"

#include <cstddef>
#include <cstdint>

namespace {

void storedValues(const QByteArray &bytes)
{
    for (const QString &name : {KMDataModel::kColorTransformer, KMDataModel::kTimeZoneTransformer, KMDataModel::kDateComponentsTransformer,
                                KMDataModel::kFCPriorityTransformer, KMDataModel::kLocalNotificationTransformer}) {
        const auto t = km::ostore::ValueTransformerRegistry::get(name);
        if (!t)
            continue;
        const QVariant value = t->reverseTransform(bytes, {});
        if (!value.isValid())
            continue;
        const auto again = t->transform(value);
        // A value read must be storable, and read back as a value of its type (an empty value, such
        // as a priority without letter, is stored as nothing).
        if (!again || (!again->isEmpty() && t->reverseTransform(*again, {}).metaType() != value.metaType())) {
            fprintf(stderr, "%s: %s %s\n", qPrintable(name), value.metaType().name(), again ? "reads back otherwise" : "not storable");
            __builtin_trap();
        }
    }
}

// strict: a refusal must say why (a damaged archive may instead decode to nothing, as a root
// damaged into null does).
void pastedSnapshots(const QByteArray &bytes, bool strict = true)
{
    static const QStringList classes = {BXCalendarItem::kArchiveClassName, BXEvent::kArchiveClassName, BXTask::kArchiveClassName,
                                        km::coder::kArray};
    km::Error error;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(bytes, classes, &error);
    if (strict && !root.isValid() && error.isNull())
        __builtin_trap(); // a refusal says why
    const QVariantList elements = root.typeId() == QMetaType::QVariantList ? root.toList() : QVariantList{root};
    for (const QVariant &element : elements) {
        const auto item = std::dynamic_pointer_cast<BXCalendarItem>(element.value<km::CodablePtr>());
        if (!item)
            continue;
        km::Error archiveError;
        const QByteArray again = km::KeyedArchiver::archivedData(*item, &archiveError);
        if (!again.isEmpty() && !km::KeyedUnarchiver::unarchivedObject(again, classes).isValid())
            __builtin_trap(); // a snapshot written must read back
    }
}

void archivedFetchRequest(const QByteArray &bytes, KMCalCalendarStore *store)
{
    static const KMCalCalendarStoreObjectResolver resolver(store);
    const auto model = KMDataModel::currentModel();
    if (!model)
        return;
    km::Error error;
    const std::optional<KMFetchRequest> request = KMFetchRequest::fromArchivedData(bytes, *model, resolver, &error);
    if (!request) {
        if (error.isNull())
            __builtin_trap();
        return;
    }
    km::Error archiveError;
    const QByteArray again = request->archivedData(&archiveError);
    if (!again.isEmpty() && !KMFetchRequest::fromArchivedData(again, *model, resolver))
        __builtin_trap(); // a request written must read back
}

const char *const kZones[] = {"Europe/Paris", "Pacific/Apia", "Australia/Lord_Howe", "America/New_York", "UTC", "Asia/Kolkata"};

// A snapshot with every part filled: calendar, alarm, attendees, organizer, rule, tag, zones.
QByteArray fullSnapshot(bool task, const km::TimeZone &zone)
{
    auto rule = BXIntermediaryObject::init<BXRecurrenceRule>();
    rule->businessLogic().setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
        2, 3, -1, KMCalRecurrenceEnd::initWithOccurrenceCount(4));
    rule->setCreationTimeZone(zone);
    auto alarm = BXIntermediaryObject::init<BXAlarm>();
    alarm->setAbsoluteTriggerDate(km::Date(700000000.5));
    alarm->setAction(1);
    auto calendar = BXIntermediaryObject::init<BXCalendar>();
    calendar->setTitle(QStringLiteral("Home"));
    calendar->setColor(km::Color::deviceRGB(0.1, 0.2, 0.3));
    calendar->setTimeZone(zone);
    auto fill = [&](BXCalendarItem &item) {
        item.setTitle(QStringLiteral("Standup"));
        item.setNotes(QStringLiteral("Room 4"));
        item.setStartDate(km::Date(800000000));
        item.setEndDate(km::Date(800003600));
        item.setAlarms({alarm});
        item.setRecurrenceRule(rule);
        item.setHasRecurrence(true);
        item.setCalendar(calendar);
        item.setTags({BXTag::initWithTitle(QStringLiteral("Work"))});
        item.setItemColor(km::Color::deviceRGB(0.5, 0.25, 1));
    };
    if (task) {
        auto t = BXIntermediaryObject::init<BXTask>();
        fill(*t);
        return km::KeyedArchiver::archivedData(*t);
    }
    auto e = BXIntermediaryObject::init<BXEvent>();
    fill(*e);
    e->setStartDateTimeZone(zone);
    e->setEndDateTimeZone(zone);
    e->setMeetingUID(QStringLiteral("uid-1@example.org"));
    auto attendee = BXAttendee::initWithName(QStringLiteral("Ada"), QStringLiteral("mailto:ada@x.test"),
                                             QStringLiteral("ada@x.test"), true, 2);
    e->setAttendees({attendee});
    auto organizer = BXAttendee::initWithName(QStringLiteral("Bob"), QStringLiteral("mailto:bob@x.test"),
                                              QStringLiteral("bob@x.test"), false, 1);
    organizer->setIsOrganizer(true);
    e->setOrganizer(organizer);
    e->setOriginalOccurrenceDate(km::Date(800000000));
    return km::KeyedArchiver::archivedData(*e);
}

// The input after its first two bytes as (position, value) pairs written over the archive.
QByteArray damaged(QByteArray archive, const uint8_t *data, size_t size)
{
    for (size_t i = 0; i + 2 < size && !archive.isEmpty(); i += 3) {
        const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % size_t(archive.size());
        archive[qsizetype(at)] = char(data[i + 2]);
    }
    return archive;
}

void madeThenDamaged(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const km::TimeZone zone =
        km::TimeZone::named(QString::fromLatin1(kZones[(data[0] >> 2) % std::size(kZones)])).value_or(km::TimeZone::utc());
    switch (data[0] % 3) {
    case 0:
        if (const auto t = km::ostore::ValueTransformerRegistry::get(KMDataModel::kTimeZoneTransformer))
            if (const auto stored = t->transform(QVariant::fromValue(zone)))
                storedValues(damaged(*stored, data + 1, size - 1));
        break;
    default:
        pastedSnapshots(damaged(fullSnapshot(data[0] % 3 == 2, zone), data + 1, size - 1), false);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Opening the store registers the transformers and the readers of the stored classes.
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_class_decoders");
    static const bool registered = [] {
        bxcoding::registerSnapshotClasses();
        return true;
    }();
    (void)registered;
    if (!store || size < 1 || size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        storedValues(bytes);
        break;
    case 1:
        pastedSnapshots(bytes);
        break;
    case 2:
        archivedFetchRequest(bytes, store);
        break;
    default:
        madeThenDamaged(data + 1, size - 1);
        break;
    }
    return 0;
}
