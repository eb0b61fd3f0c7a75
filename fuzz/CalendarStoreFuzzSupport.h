// Shared by the targets that run on the program's calendar store: a core application and the
// default store in the target's private folder, made once on the first input.
#pragma once

#include "FuzzFolder.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"

#include <QByteArray>
#include <QCoreApplication>

namespace fuzz {

inline KMCalCalendarStore *openDefaultCalendarStore(const char *programName)
{
    static int argc = 1;
    static QByteArray name(programName);
    static char *argv[] = {name.data(), nullptr};
    static QCoreApplication app(argc, argv);
    qputenv("ALMANDER_CONTAINER_DIR", fuzz::folder().toUtf8());
    KMDefaultKeys::initializeDefaults();
    return KMCalCalendarStore::defaultCalendarStore();
}

} // namespace fuzz
