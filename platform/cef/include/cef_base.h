/*
 * Lets several owners share one object that is deleted when the last of them lets go. A class
 * inherits the abstract counting interface and gets the method bodies and a private counter from
 * the macro. The smart pointer calls AddRef() when it takes a raw pointer or is copied, and
 * Release() when it is destroyed. Its assignments build a temporary and swap, so the counting
 * stays in the constructors and the destructor.
 */
#pragma once

// Reference counting for engine objects: CefBaseRefCounted, IMPLEMENT_REFCOUNTING and CefRefPtr.

#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted
{
public:
    virtual void AddRef() const = 0;
    // Returns true when this call released the last reference (the object is then gone).
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;
    virtual bool HasAtLeastOneRef() const = 0;

protected:
    // Protected, so code that holds only a base pointer cannot delete the object past its counter.
    virtual ~CefBaseRefCounted() = default;
};

// Thread-safe counter used by IMPLEMENT_REFCOUNTING.
class CefRefCount
{
public:
    void AddRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    // fetch_sub returns the value before the subtraction: with two holders the first call sees 2
    // and gives false, the second sees 1 and gives true. acq_rel makes the other holders' writes
    // visible before the object is deleted.
    bool Release() const { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return m_count.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return m_count.load(std::memory_order_acquire) >= 1; }

private:
    // Starts at 0, not 1: a new object has no owner until the first CefRefPtr takes it.
    mutable std::atomic<int> m_count{0};
};

// Leaves the access at private, so members written after it are private too; the place of use
// supplies the closing semicolon.
#define IMPLEMENT_REFCOUNTING(ClassName)                                                          \
public:                                                                                            \
    void AddRef() const override { ref_count_.AddRef(); }                                          \
    bool Release() const override                                                                  \
    {                                                                                              \
        if (ref_count_.Release()) {                                                                \
            delete static_cast<const ClassName *>(this);                                           \
            return true;                                                                           \
        }                                                                                          \
        return false;                                                                              \
    }                                                                                              \
    bool HasOneRef() const override { return ref_count_.HasOneRef(); }                             \
    bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }               \
                                                                                                   \
private:                                                                                           \
    CefRefCount ref_count_

// Intrusive smart pointer over AddRef()/Release().
template<class T>
class CefRefPtr
{
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T *p) : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr &other) : CefRefPtr(other.m_ptr) {}
    template<class U>
    CefRefPtr(const CefRefPtr<U> &other) : CefRefPtr(other.get())
    {}
    // Takes over the source's reference without touching the count; the source becomes null, so
    // its destructor releases nothing.
    CefRefPtr(CefRefPtr &&other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~CefRefPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }

    CefRefPtr &operator=(const CefRefPtr &other)
    {
        // The temporary adds its reference before the old one is dropped, so self-assignment of a
        // sole reference counts 1, 2, 1 and never reaches 0.
        CefRefPtr(other).swap(*this);
        return *this;
    }
    CefRefPtr &operator=(CefRefPtr &&other) noexcept
    {
        CefRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    template<class U>
    CefRefPtr &operator=(const CefRefPtr<U> &other)
    {
        CefRefPtr(other.get()).swap(*this);
        return *this;
    }
    CefRefPtr &operator=(T *p)
    {
        CefRefPtr(p).swap(*this);
        return *this;
    }
    CefRefPtr &operator=(std::nullptr_t)
    {
        CefRefPtr().swap(*this);
        return *this;
    }

    void swap(CefRefPtr &other) noexcept { std::swap(m_ptr, other.m_ptr); }

    // Borrowed pointer, no AddRef(): it is valid only while some reference remains.
    T *get() const { return m_ptr; }
    T *operator->() const { return m_ptr; }
    T &operator*() const { return *m_ptr; }
    operator T *() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T *m_ptr = nullptr;
};
