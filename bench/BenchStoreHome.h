// The start of a benchmark that opens the calendar store: a temporary home and container, so a run
// never touches the user's data, then every benchmark and its figure lines.
#pragma once

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace km::bench {

// The store's size a benchmark is asked for, relative to its default of 100,000 items:
// KM_BENCH_ITEMS=<items> (1.0 when unset).
inline double itemScale()
{
    const int items = std::max(qEnvironmentVariableIntValue("KM_BENCH_ITEMS"), 0);
    return items > 0 ? items / 100000.0 : 1.0;
}

// App: the application class the measured code needs; prepare runs once it exists.
// Points the program's data, settings, cache and container folders into home.
inline void useTemporaryHome(const QTemporaryDir &home)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(home.path() + QStringLiteral("/container")));
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    QDir().mkpath(home.path() + QStringLiteral("/container"));
}

template <class App = QCoreApplication>
int runInTemporaryHome(int argc, char **argv, const std::function<void()> &prepare = {})
{
    QTemporaryDir home;
    useTemporaryHome(home);
    App app(argc, argv);
    if (prepare)
        prepare();
    return runAndPrintFigures(argc, argv);
}

} // namespace km::bench
