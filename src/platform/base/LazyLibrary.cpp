/*
 * Opens the library under std::call_once at the first lookup, then finds each function with dlsym.
 */
#include "platform/base/LazyLibrary.h"

#include "platform/base/Log.h"

#include <QString>
#include <dlfcn.h>

namespace km
{

void *LazyLibrary::address(const char *name)
{
    std::call_once(m_opened, [this] {
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            KM_LOG_ERROR(QStringLiteral("%1 cannot be loaded: %2")
                             .arg(QString::fromLatin1(m_soname), QString::fromLocal8Bit(::dlerror())));
    });
    // A failed open is not retried: call_once has completed, so later lookups return null without
    // calling dlopen.
    if (!m_handle)
        return nullptr;
    void *address = ::dlsym(m_handle, name);
    if (!address)
        KM_LOG_ERROR(
            QStringLiteral("%1 has no %2").arg(QString::fromLatin1(m_soname), QString::fromLatin1(name)));
    return address;
}

} // namespace km
