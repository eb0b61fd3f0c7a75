// A foreign .ics file (the input) edited as the vdir calendar edits one: the event's title, times
// and zone set. The result, unless refused, parses, and its master keeps every attendee,
// category, comment and X- property of the original's master.
#include "FuzzFolder.h"
#include "platform/syscalendar/ItemWriter.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace {

icalcomponent *masterEvent(icalcomponent *root)
{
    if (!root)
        return nullptr;
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        return icalproperty_isa(icalcomponent_get_first_property(root, ICAL_RECURRENCEID_PROPERTY)) == ICAL_NO_PROPERTY ? root : nullptr;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
    return nullptr;
}

// How many properties of the kinds the edit leaves alone the component holds, by name.
std::map<QByteArray, int> keptProperties(icalcomponent *c)
{
    std::map<QByteArray, int> out;
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
        const icalproperty_kind k = icalproperty_isa(p);
        if (k == ICAL_ATTENDEE_PROPERTY || k == ICAL_CATEGORIES_PROPERTY || k == ICAL_COMMENT_PROPERTY)
            ++out[icalproperty_kind_to_string(k)];
        else if (k == ICAL_X_PROPERTY)
            ++out[QByteArray(icalproperty_get_x_name(p)).toUpper()];
    }
    return out;
}

struct Parsed {
    icalcomponent *root;
    explicit Parsed(const QByteArray &text) : root(icalparser_parse_string(text.constData())) {}
    ~Parsed()
    {
        if (root)
            icalcomponent_free(root);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        (void)fuzz::folder(); // logging off
        icalerror_set_errors_are_fatal(0);
        km::syscal::setWarningObserver([](const QString &) {});
        km::syscal::setTimeZoneProvider([] { return QTimeZone("Europe/Berlin"); });
        return true;
    }();
    (void)quiet;
    if (size > 256 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Parsed original(bytes);
    icalcomponent *originalMaster = masterEvent(original.root);
    km::syscal::ItemWriter w(bytes);
    if (!w.isValid())
        return 0;
    icalcomponent *c = w.master(ICAL_VEVENT_COMPONENT, QStringLiteral("fuzz@example.com"));
    if (!c)
        return 0;
    km::syscal::EventFields f;
    f.title = QStringLiteral("Edited");
    f.start = 852076800.0;
    f.end = f.start + 3600;
    f.zone = QTimeZone("America/New_York");
    w.applyEvent(c, f, false);
    const QByteArray text = w.text();
    if (w.refused())
        return 0;
    const Parsed result(text);
    icalcomponent *resultMaster = masterEvent(result.root);
    if (!resultMaster)
        __builtin_trap(); // the edited event must be in the file written
    if (originalMaster && keptProperties(originalMaster) != keptProperties(resultMaster))
        __builtin_trap();
    return 0;
}
