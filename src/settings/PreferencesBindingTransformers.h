// Named value transformers for bindings of controls to settings: one shared instance per name
// (the class name), converting a stored value to the control's value and, where allowed, back.
// Here are the base and its registry, the table transformers (stored value <-> control index) and
// the colour, time-of-day and localised-label transformers.
#pragma once

#include "settings/Color.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace km {

class BindingTransformer {
public:
    // The kind of value transformedValue gives.
    enum class ValueClass { Number, String, Date, Color };

    virtual ~BindingTransformer() = default;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual ValueClass transformedValueClass() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual QVariant reverseTransformedValue(const QVariant &) const { return {}; }

    // The shared instance registered under name (made on first use), or nullptr.
    static std::shared_ptr<BindingTransformer> valueTransformerForName(const QString &name);
    // Registers how to make the transformer of a name (a later registration replaces it).
    static void registerValueTransformer(const QString &name, std::function<std::shared_ptr<BindingTransformer>()> make);
};

} // namespace km

// Base of the table transformers: forward, a value of the transformed class gives its table entry
// (nothing when the table has none; the value itself when there is no table); reverse, a number
// gives the first stored value whose entry equals it. Numbers compare by value (86400 == 86400.0).
class PreferencesBindingTransformers : public km::BindingTransformer {
public:
    using Mapping = QList<QPair<QVariant, QVariant>>; // stored value -> control value, in search order

    bool allowsReverseTransformation() const override { return true; }
    ValueClass transformedValueClass() const override { return ValueClass::Number; }
    virtual std::optional<Mapping> preferenceToSelectedIndexMapping() const { return std::nullopt; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

#define KM_TABLE_TRANSFORMER(Name)                                                                                     \
    class Name : public PreferencesBindingTransformers {                                                               \
    public:                                                                                                            \
        std::optional<Mapping> preferenceToSelectedIndexMapping() const override;                                      \
    };

KM_TABLE_TRANSFORMER(PastAppointmentStyleTransformer)
KM_TABLE_TRANSFORMER(TaskColorDisplayTransformer)
KM_TABLE_TRANSFORMER(DefaultAlarmTransformer)
KM_TABLE_TRANSFORMER(DefaultEventDurationTransformer)
KM_TABLE_TRANSFORMER(FirstDayOfWeekViewTransformer)
KM_TABLE_TRANSFORMER(CanChangeFirstDayOfWeekViewTransformer)
KM_TABLE_TRANSFORMER(FirstDayOfMonthViewTransformer)
KM_TABLE_TRANSFORMER(TaskMethodTransformer)
KM_TABLE_TRANSFORMER(TaskModeTransformer)
KM_TABLE_TRANSFORMER(DefaultTaskDateTransformer)
KM_TABLE_TRANSFORMER(DefaultPriorityTransformer)
KM_TABLE_TRANSFORMER(DefaultProjectTypeTransformer)
KM_TABLE_TRANSFORMER(AutomaticBackupPreferencesTransformer)
KM_TABLE_TRANSFORMER(LoggingOptionsTransformer)
KM_TABLE_TRANSFORMER(WeekViewLayoutTransformer)
KM_TABLE_TRANSFORMER(WeekViewOrientationTransformer)
KM_TABLE_TRANSFORMER(KMFontSizeTransformer)
KM_TABLE_TRANSFORMER(BusyStatusTransformer)
KM_TABLE_TRANSFORMER(SensitivityTransformer)
KM_TABLE_TRANSFORMER(TriggerTypeTransformer)
KM_TABLE_TRANSFORMER(TaskTypeTransformer)
#undef KM_TABLE_TRANSFORMER

// Alarm sound file names <-> menu indexes; its forward direction takes texts.
class AlarmSoundTransformer : public PreferencesBindingTransformers {
public:
    ValueClass transformedValueClass() const override { return ValueClass::String; }
    std::optional<Mapping> preferenceToSelectedIndexMapping() const override;
};

// RGBA array <-> colour (a QVariant holding km::Color).
class KMColorArrayTransformer : public km::BindingTransformer {
public:
    bool allowsReverseTransformation() const override { return true; }
    ValueClass transformedValueClass() const override { return ValueClass::Color; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
    std::optional<PreferencesBindingTransformers::Mapping> preferenceToSelectedIndexMapping() const { return std::nullopt; }
};

// Seconds after midnight (default 28800) <-> a date on 1 January 2001 whose local wall-clock time
// is that time of day (for time pickers).
class SecondsIntegerToDateTransformer : public km::BindingTransformer {
public:
    bool allowsReverseTransformation() const override { return true; }
    ValueClass transformedValueClass() const override { return ValueClass::Date; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

// A text -> its entry in the strings table "AlmanderCommon" (the text itself when there is none).
class LocalizationValueTransformer : public km::BindingTransformer {
public:
    ValueClass transformedValueClass() const override { return ValueClass::String; }
    QVariant transformedValue(const QVariant &value) const override;
};

// Registers every transformer above under its class name (called by the registry itself).
void registerPreferencesBindingTransformers(
    const std::function<void(const QString &, std::function<std::shared_ptr<km::BindingTransformer>()>)> &add);
