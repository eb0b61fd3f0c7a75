// One calendar or tag row of the calendar filter sidebar: a detached value (identifier, texts,
// colour, zone, flags) built from the store and compared with the previous list to tell whether the
// list changed.
#pragma once

#include "settings/Color.h"
#include "store/AlmanderID.h"

#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>

class CalendarLeaf {
public:
    static inline const QString kCalendarType = QStringLiteral("KMCalCalendar");
    static inline const QString kTagType = QStringLiteral("KMTag");

    // A checked calendar leaf.
    static std::shared_ptr<CalendarLeaf> CalendarLeafWithAlmanderIDTitleIconTimeZoneAndColorIsDefault(
        const AlmanderID &id, const QString &title, const QString &icon, const std::optional<QTimeZone> &zone,
        const std::optional<km::Color> &color, bool isDefault);
    // A checked tag leaf.
    static std::shared_ptr<CalendarLeaf> CalendarLeafForTagWithAlmanderIDTitleIconAndColor(
        const AlmanderID &id, const QString &title, const QString &icon, const std::optional<km::Color> &color);

    AlmanderID almanderID;
    QString title;
    QString icon;
    std::optional<km::Color> color;
    std::optional<QTimeZone> timeZone;
    bool isDefault = false;
    bool isSelected = true;
    bool preventDefault = false;
    bool preventDeletion = false;
    bool canBeRefreshed = false;
    bool isSubscribedCalendar = false;
    // The entity class name of the row's object.
    QString objectType = kCalendarType;

    bool isLeaf() const { return true; }
    // "<icon> <title>", or the title alone without an icon.
    QString titleIconString() const;
    // Identifiers when this leaf has one, else allPropertiesMatch.
    bool isEqual(const CalendarLeaf &other) const;
    size_t hash() const;
    // Identifier, zone, title (a missing one never matches), icon, colour (a missing one never
    // matches) and the object type (this one's the other's or derived from it); no flags.
    bool allPropertiesMatch(const CalendarLeaf &other) const;
    // Identifier, title, icon, colour, isDefault, isSelected, preventDeletion and object type; not the
    // zone nor the other flags.
    std::shared_ptr<CalendarLeaf> copy() const;
};

using CalendarLeafPtr = std::shared_ptr<CalendarLeaf>;

// One group row: the title in upper case and its leaves.
class FilterBranch {
public:
    QString title;
    QList<CalendarLeafPtr> children;

    bool isLeaf() const { return false; }
    // Titles (two missing ones equal) and the children, element by element.
    bool isEqual(const FilterBranch &other) const;
    size_t hash() const;
    bool allPropertiesMatch(const FilterBranch &other) const;
    // A copy of the title and a new list of the same leaves.
    std::shared_ptr<FilterBranch> copy() const;
};

using FilterBranchPtr = std::shared_ptr<FilterBranch>;
