#pragma once

// Owners of the client library's objects, for the sources of this folder.
// A Firebird interface is either reference counted (statement, result set,
// metadata, transaction, attachment, blob: release()) or disposable (the
// parameter-block builder, the status: dispose()). An owner gives its object
// back when it goes, so a call that throws half-way leaks nothing.

#include <utility>

namespace db::internal {

template <typename T, void (*Free)(T *)>
class FbOwner {
public:
    FbOwner() = default;
    explicit FbOwner(T *p) : m_p(p) {}
    ~FbOwner() { reset(); }
    FbOwner(FbOwner &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    FbOwner &operator=(FbOwner &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    FbOwner(const FbOwner &) = delete;
    FbOwner &operator=(const FbOwner &) = delete;

    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Gives the object back now (and takes p, when given).
    void reset(T *p = nullptr)
    {
        T *old = std::exchange(m_p, p);
        if (old)
            Free(old);
    }
    // Lets the object go without giving it back: a call that ends it
    // (commit, rollback, free, close, detach) gave it back on success, and
    // an object of an abandoned attachment is never spoken to again.
    T *disown() { return std::exchange(m_p, nullptr); }

private:
    T *m_p = nullptr;
};

template <typename T>
void releaseRef(T *p)
{
    p->release();
}

template <typename T>
void disposeObject(T *p)
{
    p->dispose();
}

// A reference to a reference-counted interface.
template <typename T>
using FbRef = FbOwner<T, releaseRef<T>>;

// Another reference to an object someone else owns.
template <typename T>
FbRef<T> shareRef(T *p)
{
    if (p)
        p->addRef();
    return FbRef<T>(p);
}

// A disposable interface (IXpbBuilder).
template <typename T>
using FbUniquePtr = FbOwner<T, disposeObject<T>>;

} // namespace db::internal
