// Which of the plain number kinds a QVariant holds: one answer for every coder, binder and evaluator.
#pragma once

#include <QVariant>

namespace km {

enum class ValueKind { Other, Bool, Integer, Real };

// Bool for bool; Integer for every built-in integer type (char included); Real for float and double;
// Other for everything else (strings, dates, nil, ...).
ValueKind classify(const QVariant &v);
// False only for an unsigned 64-bit value above 2^63-1 (it has no signed 64-bit form).
bool fitsInt64(const QVariant &v);

} // namespace km
