// The start of a benchmark that opens the calendar store: a temporary home and container, so a run
// never touches the user's data, then every benchmark and its figure lines.
#pragma once

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace km::bench {

inline int runInTemporaryHome(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(home.path() + QStringLiteral("/container")));
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    QDir().mkpath(home.path() + QStringLiteral("/container"));
    QCoreApplication app(argc, argv);
    return runAndPrintFigures(argc, argv);
}

} // namespace km::bench
