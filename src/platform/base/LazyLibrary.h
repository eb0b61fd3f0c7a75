// A shared library opened on its first use, by its soname, for code the idle program seldom runs
// (ciphers, archives): the program does not load it at start. The functions are looked up by name;
// a library or function that is missing leaves its pointer null and is logged once.
#pragma once

#include <mutex>

namespace km
{

class LazyLibrary
{
public:
    explicit LazyLibrary(const char *soname) : m_soname(soname) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // The function's address as F (a function pointer type), null when missing.
    template <class F> F function(const char *name) { return reinterpret_cast<F>(address(name)); }

private:
    void *address(const char *name);

    const char *m_soname;
    std::once_flag m_opened;
    void *m_handle = nullptr; // never closed: the functions stay valid until the end
};

} // namespace km

// A member of a table of a lazy library's functions: NAME's pointer, of NAME's declared type (the
// declaration is only read for its type: the program keeps no reference to the library).
#define KM_LAZY_FUNCTION(library, name) decltype(&::name) name = (library).function<decltype(&::name)>(#name)
