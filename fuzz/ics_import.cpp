// Arbitrary bytes as an .ics file imported into the default store, as a file opened by the user
// is: the chooser answers the one calendar of the store. Every import completes once, with items
// or an error, and its changes are rolled back after each input.
#include "CalendarStoreFuzzSupport.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "platform/objectstore/Context.h"

#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {

class FirstCalendar : public km::model::IPickCalendarForCalendarItem {
public:
    km::ostore::ManagedObject *calendar = nullptr;
    void runModal(bool, const Completion &completion) override { completion(calendar); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_ics_import");
    static FirstCalendar chooser;
    static const bool ready = [] {
        if (!store)
            return false;
        auto *context = store->managedObjectContext();
        auto calendar = context->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Fuzz"));
        km::Error error;
        if (!context->save(&error))
            return false;
        chooser.calendar = calendar.get();
        km::model::IPickCalendarForCalendarItem::setRegistered(&chooser);
        return true;
    }();
    if (!ready || size > 512 * 1024)
        return 0;
    static const QString path = fuzz::folder() + QStringLiteral("/import.ics");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    int completions = 0;
    KMCalCalendarItemCommonMethods::calendarItemsFromICSFileCompletionBlock(
        path, [&completions](const km::ostore::ObjectList &items, const km::Error &error) {
            ++completions;
            if (items.isEmpty() && error.isNull())
                return; // nothing to import is no error
            for (const auto &item : items)
                if (!item)
                    __builtin_trap();
        });
    if (completions != 1)
        __builtin_trap();
    store->managedObjectContext()->rollback();
    return 0;
}
