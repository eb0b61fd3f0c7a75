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
// A row's list of n null values. Its block is one a freed row gave back on this thread when there is
// one: a row of ~40 values is larger than what malloc keeps at hand, and rows come and go in bursts.
QVariantList makeRowValues(qsizetype n);
// Destroys the values of a list nothing else shares, leaves it empty and keeps its block for
// makeRowValues (in a cache of the calling thread, bounded, given back when the thread ends).
void releaseRowValues(QVariantList &values);
// Binds v to parameter i; false with error when a transformable value cannot be stored.
bool bindAttribute(Statement &s, int i, const AttributeDesc *a, const QVariant &v, km::Error *error);

} // namespace km::ostore
