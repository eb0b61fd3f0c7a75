// Header-only: one property a rule editor of smart groups may test, with the kind of its value and,
// for a choice, the names and values to choose from.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>

struct PredicateBuilderProperty {
    enum Type : unsigned { DateType = 0, TextType = 1, NumberType = 2, ChoiceType = 3 };

    unsigned type = TextType;
    // Key path in the entity.
    QString fieldName;
    // The rule may test for "no value".
    bool allowsNull = false;
    QString displayName;
    // Shown name to stored value (a number, or the store object).
    QVariantMap selectListValues;
    // The editor sorts the list by value instead of by name.
    bool sortSelectListByValue = false;

    // The shown names of the choices: ordered by their values when sortSelectListByValue is set
    // (values that do not compare keep their places), else by name.
    QStringList sortedSelectListKeys() const
    {
        QStringList keys = selectListValues.keys(); // by name
        if (sortSelectListByValue)
            std::stable_sort(keys.begin(), keys.end(), [this](const QString &a, const QString &b) {
                return QVariant::compare(selectListValues.value(a), selectListValues.value(b)) == QPartialOrdering::Less;
            });
        return keys;
    }
};
