// The editors' date helpers: a time in seconds as the QDateTime the date pickers show, and back.
#pragma once

#include "platform/base/Date.h"

#include <QDateTime>

inline QDateTime dateTimeOf(double t) { return km::Date(t).toQDateTime(); }
inline double secondsOf(const QDateTime &dt) { return km::Date::fromQDateTime(dt).seconds(); }
