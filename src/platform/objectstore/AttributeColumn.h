// Attribute values in and out of their SQLite columns (transformable ones through their transformer).
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqliteConnection.h"

#include <QVariant>
#include <type_traits>

namespace km::ostore {

// The value of column i read as attribute a; nil for NULL and for bytes the transformer refuses.
QVariant readAttribute(const Statement &s, int i, const AttributeDesc *a);
// readAttribute for a column value that is not NULL, made in *slot, which holds a null QVariant
// (one that owns nothing, so nothing is destroyed before it is overwritten).
void readAttributeInto(QVariant *slot, sqlite3_value *v, const AttributeDesc *a);
using RowPointer = QArrayDataPointer<QVariant>;
// A list is its data pointer (Qt 6 keeps that layout for its whole major version): the values'
// count and block are reached through it.
inline RowPointer &rowPointer(QVariantList &list)
{
    static_assert(std::is_standard_layout_v<QVariantList> && sizeof(QVariantList) == sizeof(RowPointer));
    return *reinterpret_cast<RowPointer *>(&list);
}
// Empties a list of values nothing else shares, as its destructor would, but without a call for each
// value with nothing to destroy (no type, or a type kept inside the variant without a destructor).
void clearRowValues(QVariantList &values);
// Destroys n values made in place, as clearRowValues does for a list's.
void destroyRowValues(QVariant *values, qsizetype n);
// bindAttribute for a value not of the attribute's own type (or nil).
bool bindOtherAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error);
// Binds v to parameter i; false with error when a transformable value cannot be stored. Inline: a
// row's insert binds each of its values through it.
inline bool bindAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error)
{
    // A value of the attribute's own type (what setting a value stores) is bound as bindVariant
    // would bind it, without its search through the types.
    if (const QVariant::Private &d = v.data_ptr(); !d.is_null) {
        const QtPrivate::QMetaTypeInterface *t = d.typeInterface();
        const void *p = v.constData();
        switch (a->type) {
        case AttrType::String:
            if (t == QMetaType::fromType<QString>().iface()) {
                s.bindText(i, *static_cast<const QString *>(p));
                return true;
            }
            break;
        case AttrType::Date:
            if (t == QMetaType::fromType<km::Date>().iface()) {
                s.bindDouble(i, static_cast<const km::Date *>(p)->seconds());
                return true;
            }
            break;
        case AttrType::Bool:
            if (t == QMetaType::fromType<bool>().iface()) {
                s.bindInt(i, *static_cast<const bool *>(p) ? 1 : 0);
                return true;
            }
            break;
        case AttrType::Int16:
        case AttrType::Int32:
            if (t == QMetaType::fromType<int>().iface()) {
                s.bindInt(i, *static_cast<const int *>(p));
                return true;
            }
            break;
        case AttrType::Int64:
            if (t == QMetaType::fromType<qlonglong>().iface()) {
                s.bindInt(i, *static_cast<const qlonglong *>(p));
                return true;
            }
            break;
        case AttrType::Double:
            if (t == QMetaType::fromType<double>().iface()) {
                s.bindDouble(i, *static_cast<const double *>(p));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return bindOtherAttribute(s, i, a, v, error);
}

} // namespace km::ostore
