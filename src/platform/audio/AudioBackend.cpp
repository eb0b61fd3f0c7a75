/*
 * Finds the multimedia library, loads it and asks its exported entry function for the backend.
 * multimediaBackend() runs this once per process and hands the same pointer to later callers.
 */
#include "platform/audio/AudioBackend.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <mutex>

namespace km::audio {

namespace {

// The library beside the executable, else where the build put it.
QString backendLibraryPath()
{
    const QString name = QStringLiteral(KM_AUDIO_BACKEND_NAME);
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QStringLiteral(KM_AUDIO_BACKEND_PATH);
}

AudioBackend *loadBackend()
{
    const QByteArray path = QFile::encodeName(backendLibraryPath());
    // Never closed: its objects and Qt Multimedia's live to the end of the process.
    void *library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved one is turned
    // down here and not in a later call.
    if (!library) {
        KM_LOG_ERROR(QStringLiteral("[audio] the multimedia library cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror())));
        return nullptr;
    }
    using Entry = AudioBackend *(*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(library, "km_audio_multimedia_backend"));
    if (!entry) {
        KM_LOG_ERROR(QStringLiteral("[audio] %1 has no backend").arg(QString::fromLocal8Bit(path)));
        return nullptr;
    }
    return entry();
}

} // namespace

AudioBackend *multimediaBackend()
{
    // Callers that arrive during the load wait for it. A null result is kept as well, so a failed
    // load is not tried again.
    static std::once_flag once;
    static AudioBackend *backend = nullptr;
    std::call_once(once, [] { backend = loadBackend(); });
    return backend;
}

} // namespace km::audio
