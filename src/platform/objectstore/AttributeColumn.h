// Attribute values in and out of their SQLite columns (transformable ones through their transformer).
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqliteConnection.h"

#include <QVariant>

namespace km::ostore {

// The value of column i read as attribute a; nil for NULL and for bytes the transformer refuses.
QVariant readAttribute(const Statement &s, int i, const AttributeDesc *a);
// readAttribute for a column value that is not NULL, made in *slot, which holds a null QVariant
// (one that owns nothing, so nothing is destroyed before it is overwritten).
void readAttributeInto(QVariant *slot, sqlite3_value *v, const AttributeDesc *a);
// Empties a list of values nothing else shares, as its destructor would, but without a call for each
// value with nothing to destroy (no type, or a type kept inside the variant without a destructor).
void clearRowValues(QVariantList &values);
// Binds v to parameter i; false with error when a transformable value cannot be stored.
bool bindAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error);

} // namespace km::ostore
