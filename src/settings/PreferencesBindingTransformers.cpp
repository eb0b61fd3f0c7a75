/*
 * Converts stored preference values to the values controls show, and back. Most transformers only
 * supply a table of stored and control values, which the shared base methods search in either
 * direction; colours, times and translated texts have conversions of their own. A registry at the
 * end maps class names to makers, and valueTransformerForName() creates each transformer on first
 * use and then shares it.
 */
#include "settings/PreferencesBindingTransformers.h"

#include "platform/base/Date.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsKeys.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <mutex>

using km::settings::isNumber;
using km::settings::isString;

namespace {

using Mapping = PreferencesBindingTransformers::Mapping;

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Numbers are compared as doubles, so an integer 300 matches 300.0. A number never matches a
    // text, even "300".
    if (isNumber(a) && isNumber(b))
        return km::settings::doubleValue(a) == km::settings::doubleValue(b);
    if (isString(a) && isString(b))
        return a.toString() == b.toString();
    return false;
}

Mapping ints(std::initializer_list<std::pair<qint64, qint64>> pairs)
{
    Mapping m;
    for (const auto &[stored, index] : pairs)
        m.append({QVariant(stored), QVariant(index)});
    return m;
}

// Seconds east of GMT of the local zone at t.
double offsetAt(double t)
{
    // Adding kUnixOffset moves t to the Unix epoch. floor() picks the second that contains the
    // instant on both sides of zero: -0.5 gives -1, where a plain cast would give 0.
    const QTimeZone zone = KMDefaultKeys::localTimeZone();
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(qint64(std::floor(t + km::Date::kUnixOffset)), Qt::UTC));
}

} // namespace

QVariant PreferencesBindingTransformers::transformedValue(const QVariant &value) const
{
    // A value of the wrong kind gives nothing before any table is searched.
    const bool ofClass = transformedValueClass() == ValueClass::String ? isString(value) : isNumber(value);
    if (!ofClass)
        return {};
    // Without a table the value passes through unchanged here, whereas the reverse direction gives
    // nothing.
    const std::optional<Mapping> table = preferenceToSelectedIndexMapping();
    if (!table)
        return value;
    // The first matching row wins, and a value without a row gives nothing.
    for (const auto &[stored, control] : *table)
        if (sameValue(stored, value))
            return control;
    return {};
}

QVariant PreferencesBindingTransformers::reverseTransformedValue(const QVariant &value) const
{
    // Control values must be numbers even when the stored side is text, as with the alarm sounds.
    if (!isNumber(value))
        return {};
    const std::optional<Mapping> table = preferenceToSelectedIndexMapping();
    if (!table)
        return {};
    for (const auto &[stored, control] : *table)
        if (sameValue(control, value))
            return stored;
    return {};
}

std::optional<Mapping> PastAppointmentStyleTransformer::preferenceToSelectedIndexMapping() const
{
    // The control order differs from the stored numbers: stored 3 is index 1 and stored 1 is index
    // 2, so an index must not be stored directly.
    return ints({{0, 0}, {3, 1}, {1, 2}});
}
std::optional<Mapping> TaskColorDisplayTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}, {2, 2}});
}
std::optional<Mapping> DefaultAlarmTransformer::preferenceToSelectedIndexMapping() const
{
    Mapping m = ints({{-1, 0}, {300, 1}, {600, 2}, {900, 3}, {1800, 4}, {3600, 5}, {7200, 6}});
    // These two rows hold doubles. An integer 86400 still selects index 7, but index 7 converts
    // back to the double 86400.0.
    m.append({86400.0, qint64(7)});
    m.append({172800.0, qint64(8)});
    return m;
}
std::optional<Mapping> DefaultEventDurationTransformer::preferenceToSelectedIndexMapping() const
{
    // Only exact values match: 2700 gives index 4, while 2000 gives nothing.
    return ints({{0, 0}, {300, 1}, {900, 2}, {1800, 3}, {2700, 4}, {3600, 5}, {5400, 6}, {7200, 7}, {9000, 8},
                 {10800, 9}, {12600, 10}, {14400, 11}});
}
std::optional<Mapping> FirstDayOfWeekViewTransformer::preferenceToSelectedIndexMapping() const
{
    // Although each number maps to itself, the table still limits the range: 8 gives nothing.
    return ints({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
}
std::optional<Mapping> CanChangeFirstDayOfWeekViewTransformer::preferenceToSelectedIndexMapping() const
{
    // Built once, on first use. The rows for 1 to 6 share one control value, so the table has no
    // unique inverse.
    static const Mapping table = [] {
        Mapping m;
        for (qint64 days = 1; days <= 6; ++days)
            m.append({days, false});
        // 7 and 14 are the only values that give true; one such as 10 has no row and gives
        // nothing.
        m.append({qint64(7), true});
        m.append({qint64(14), true});
        return m;
    }();
    return table;
}
std::optional<Mapping> FirstDayOfMonthViewTransformer::preferenceToSelectedIndexMapping() const
{
    // Stored values count from 1 and indexes from 0, so a stored 0 gives nothing.
    return ints({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}});
}
// The two values are swapped: stored 1 is the first entry and stored 0 the second.
std::optional<Mapping> TaskMethodTransformer::preferenceToSelectedIndexMapping() const { return ints({{1, 0}, {0, 1}}); }
std::optional<Mapping> TaskModeTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{1, 0}, {0, 1}, {2, 2}});
}
std::optional<Mapping> DefaultTaskDateTransformer::preferenceToSelectedIndexMapping() const
{
    // The blocks 3 to 7 and 8 to 12 trade places: stored 8 gives index 3, and index 8 gives stored
    // 3.
    return ints({{0, 0}, {1, 1}, {2, 2}, {8, 3}, {9, 4}, {10, 5}, {11, 6}, {12, 7}, {3, 8}, {4, 9}, {5, 10}, {6, 11},
                 {7, 12}});
}
std::optional<Mapping> DefaultPriorityTransformer::preferenceToSelectedIndexMapping() const
{
    // After the first row the stored number falls as the index rises: index 1 is 15 and index 4 is
    // 1.
    return ints({{0, 0}, {15, 1}, {10, 2}, {5, 3}, {1, 4}});
}
std::optional<Mapping> DefaultProjectTypeTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}, {2, 2}});
}
std::optional<Mapping> AutomaticBackupPreferencesTransformer::preferenceToSelectedIndexMapping() const
{
    Mapping m = ints({{0, 0}});
    // Index 3 stands for 1440.0 * 3 = 4320.0. The product is a double, but a stored integer 4320
    // matches as well.
    for (qint64 day = 1; day <= 7; ++day)
        m.append({1440.0 * double(day), day});
    return m;
}
std::optional<Mapping> LoggingOptionsTransformer::preferenceToSelectedIndexMapping() const
{
    // The last value, 62, is the sum of the five before it (2 + 4 + 16 + 8 + 32). Other sums, such
    // as 6, have no row and give nothing.
    return ints({{0, 0}, {2, 1}, {4, 2}, {16, 3}, {8, 4}, {32, 5}, {62, 6}});
}
std::optional<Mapping> WeekViewLayoutTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}, {2, 2}});
}
std::optional<Mapping> WeekViewOrientationTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}});
}
std::optional<Mapping> KMFontSizeTransformer::preferenceToSelectedIndexMapping() const
{
    // Index and stored value part after the second row: stored 5 is index 2, and stored 2 gives
    // nothing.
    return ints({{0, 0}, {1, 1}, {5, 2}, {10, 3}, {15, 4}});
}
std::optional<Mapping> BusyStatusTransformer::preferenceToSelectedIndexMapping() const
{
    // The -1 row maps to itself, so -1 reaches the control, whereas an unlisted value would leave
    // it unchanged.
    return ints({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, -1}});
}
std::optional<Mapping> SensitivityTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, -1}});
}
std::optional<Mapping> TriggerTypeTransformer::preferenceToSelectedIndexMapping() const
{
    return ints({{0, 0}, {1, 1}, {2, 2}});
}
std::optional<Mapping> TaskTypeTransformer::preferenceToSelectedIndexMapping() const { return ints({{0, 0}, {1, 1}}); }

std::optional<Mapping> AlarmSoundTransformer::preferenceToSelectedIndexMapping() const
{
    // A name's position is its control index, so inserting one shifts all that follow: "Radar.mp3"
    // is index 5. The name is what gets stored, and it is compared with case, so "radar.mp3" has
    // no row.
    static const char *const sounds[] = {
        "",              "Silent.aif",   "Bulletin.mp3",      "Illuminate.mp3", "Opening.mp3",   "Radar.mp3",
        "Sencha.mp3",    "Stargaze.mp3", "aurora.mp3",        "chord.mp3",      "complete.mp3",  "input.mp3",
        "keys.mp3",      "note.mp3",     "pulse.mp3",         "Temple.aif",     "Claxon.aif",    "Clinky.aif",
        "Cash Register.aif", "Conga.aif", "Car Alarm.aif",    "alarm_clock.aif", "gunshot.aif",  "alarm_bell.aif",
        "buzz_2.aif",    "zap_1.aif",    "doorbell.aif",      "pop.aif",
    };
    Mapping m;
    qint64 index = 0;
    for (const char *s : sounds)
        m.append({QString::fromLatin1(s), index++});
    return m;
}

QVariant KMColorArrayTransformer::transformedValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList a = value.toList();
    // One element that is not a number rejects the whole list before a colour is built from it.
    for (const QVariant &c : a)
        if (!isNumber(c))
            return {};
    const std::optional<km::Color> c = km::Color::colorWithArray(a);
    return c ? QVariant::fromValue(*c) : QVariant();
}

QVariant KMColorArrayTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (value.typeId() != qMetaTypeId<km::Color>())
        return {};
    const std::optional<QVariantList> a = value.value<km::Color>().arrayFromRGBAComponents();
    return a ? QVariant(*a) : QVariant();
}

QVariant SecondsIntegerToDateTransformer::transformedValue(const QVariant &value) const
{
    // Fractions are dropped, and anything but a number becomes 28800. The offset is taken twice
    // because the first guess may fall on the other side of a clock change. With a constant offset
    // of 3600, 28800 gives 28800 - 3600 = 25200.
    const double n = isNumber(value) ? std::trunc(km::settings::doubleValue(value)) : 28800.0;
    // From GMT to the local zone: t - offset(t - offset(t)).
    const double t = n - offsetAt(n - offsetAt(n));
    return QVariant::fromValue(km::Date(t));
}

QVariant SecondsIntegerToDateTransformer::reverseTransformedValue(const QVariant &value) const
{
    // The same fallback as in the forward direction, so a missing date reads as 28800 both ways.
    if (value.typeId() != qMetaTypeId<km::Date>())
        return QVariant(qint64(28800));
    const double t = value.value<km::Date>().seconds();
    // Adds the offset that the forward direction took off: 25200 + 3600 = 28800. The result is a
    // double.
    return QVariant(t + offsetAt(t));
}

QVariant LocalizationValueTransformer::transformedValue(const QVariant &value) const
{
    if (!isString(value))
        return {};
    // The bytes are kept in a local because translate() reads them through a bare pointer. A text
    // without a translation comes back as it is.
    const QByteArray key = value.toString().toUtf8();
    return QCoreApplication::translate("AlmanderCommon", key.constData());
}

void registerPreferencesBindingTransformers(
    const std::function<void(const QString &, std::function<std::shared_ptr<km::BindingTransformer>()>)> &add)
{
// The class name itself becomes the lookup name, so renaming a class also changes the name that
// bindings must pass. A class not listed here cannot be found unless it is registered separately.
#define KM_ADD(Name) add(QStringLiteral(#Name), [] { return std::make_shared<Name>(); });
    KM_ADD(PastAppointmentStyleTransformer)
    KM_ADD(TaskColorDisplayTransformer)
    KM_ADD(DefaultAlarmTransformer)
    KM_ADD(DefaultEventDurationTransformer)
    KM_ADD(FirstDayOfWeekViewTransformer)
    KM_ADD(CanChangeFirstDayOfWeekViewTransformer)
    KM_ADD(FirstDayOfMonthViewTransformer)
    KM_ADD(TaskMethodTransformer)
    KM_ADD(TaskModeTransformer)
    KM_ADD(DefaultTaskDateTransformer)
    KM_ADD(DefaultPriorityTransformer)
    KM_ADD(DefaultProjectTypeTransformer)
    KM_ADD(AutomaticBackupPreferencesTransformer)
    KM_ADD(LoggingOptionsTransformer)
    KM_ADD(WeekViewLayoutTransformer)
    KM_ADD(WeekViewOrientationTransformer)
    KM_ADD(KMFontSizeTransformer)
    KM_ADD(BusyStatusTransformer)
    KM_ADD(SensitivityTransformer)
    KM_ADD(TriggerTypeTransformer)
    KM_ADD(TaskTypeTransformer)
    KM_ADD(AlarmSoundTransformer)
    KM_ADD(KMColorArrayTransformer)
    KM_ADD(SecondsIntegerToDateTransformer)
    KM_ADD(LocalizationValueTransformer)
#undef KM_ADD
}

namespace km {

namespace {

// The lock guards both tables. makers holds a factory for each name, and instances holds the
// transformers already made.
struct Registry {
    std::mutex lock;
    QHash<QString, std::function<std::shared_ptr<BindingTransformer>()>> makers;
    QHash<QString, std::shared_ptr<BindingTransformer>> instances;
};

Registry &registry()
{
    static Registry *r = [] {
        auto *reg = new Registry;
        // Fills the table directly: registerValueTransformer() would call registry() again while
        // its static is still being initialised.
        registerPreferencesBindingTransformers([reg](const QString &name, auto make) { reg->makers.insert(name, make); });
        return reg;
    }();
    return *r;
}

} // namespace

std::shared_ptr<BindingTransformer> BindingTransformer::valueTransformerForName(const QString &name)
{
    Registry &r = registry();
    std::lock_guard l(r.lock);
    if (auto it = r.instances.constFind(name); it != r.instances.cend())
        return *it;
    const auto make = r.makers.value(name);
    if (!make)
        return nullptr;
    // Runs with the lock held, so a maker must not look up or register transformers itself; the
    // mutex is not recursive.
    auto t = make();
    r.instances.insert(name, t);
    return t;
}

void BindingTransformer::registerValueTransformer(const QString &name,
                                                  std::function<std::shared_ptr<BindingTransformer>()> make)
{
    Registry &r = registry();
    std::lock_guard l(r.lock);
    r.makers.insert(name, std::move(make));
    // Without this, a transformer already made under the name would keep being returned and the
    // new maker ignored. Bindings that hold the old one keep using it.
    r.instances.remove(name);
}

} // namespace km
