// The lines the log file gains while a piece of code runs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace km::test {

// Starts file logging in folder under name, runs fn, flushes and stops, and answers the new lines.
QStringList linesLoggedBy(const QString &folder, const QString &name, const std::function<void()> &fn);

} // namespace km::test
