// The handle of a managed object and the list of handles a to-many relationship holds. The count
// lives in the object: code that copies or drops handles includes ManagedObject.h, where retain
// and release are defined.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <cstddef>
#include <type_traits>

namespace km::ostore {

class ManagedObject;

// Intrusive handle; the count is atomic, the object itself belongs to its context's thread.
template<class T = ManagedObject>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(T *p) : m_p(p) { retain(); }
    ObjectRef(const ObjectRef &o) : m_p(o.m_p) { retain(); }
    ObjectRef(ObjectRef &&o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    ObjectRef(const ObjectRef<U> &o) : m_p(o.get()) { retain(); }
    ~ObjectRef() { release(); }
    ObjectRef &operator=(const ObjectRef &o)
    {
        if (o.m_p != m_p) {
            T *old = m_p;
            m_p = o.m_p;
            retain();
            if (old)
                releasePtr(old);
        }
        return *this;
    }
    ObjectRef &operator=(ObjectRef &&o) noexcept
    {
        if (this != &o) {
            release();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    template<class U> ObjectRef<U> as() const { return ObjectRef<U>(dynamic_cast<U *>(m_p)); }
    friend bool operator==(const ObjectRef &a, const ObjectRef &b) { return a.m_p == b.m_p; }
    friend bool operator!=(const ObjectRef &a, const ObjectRef &b) { return a.m_p != b.m_p; }
    friend size_t qHash(const ObjectRef &r, size_t seed = 0) { return ::qHash(static_cast<const void *>(r.m_p), seed); }

private:
    void retain();
    void release()
    {
        if (m_p)
            releasePtr(m_p);
        m_p = nullptr;
    }
    static void releasePtr(T *p);
    T *m_p = nullptr;
};

} // namespace km::ostore

// A handle is one pointer: a list that grows moves its handles as bytes, without counting each
// object up and down.
template<class T> Q_DECLARE_TYPEINFO_BODY(km::ostore::ObjectRef<T>, Q_RELOCATABLE_TYPE);

namespace km::ostore {

using ObjectList = QList<ObjectRef<>>;

} // namespace km::ostore
