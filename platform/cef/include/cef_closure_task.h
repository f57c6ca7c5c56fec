#pragma once

// Tasks from callables: CefCreateClosureTask, CefPostTask with a closure, and base::Bind for
// posting a member function call that keeps its reference-counted object alive until it ran.

#include "include/cef_task.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace base {
typedef std::function<void()> Closure;

namespace internal {
template<class T> struct BoundObject
{
    // Reference-counted objects are held by a counted reference, everything else by pointer.
    using Holder
        = std::conditional_t<std::is_base_of<CefBaseRefCounted, T>::value, CefRefPtr<T>, T *>;
};
} // namespace internal

template<class R, class C, class... Params, class Obj, class... Args>
Closure Bind(R (C::*method)(Params...), Obj *object, Args &&...args)
{
    typename internal::BoundObject<C>::Holder holder(static_cast<C *>(object));
    return [method, holder, bound = std::make_tuple(std::forward<Args>(args)...)]() {
        std::apply([&](const auto &...a) { ((*holder).*method)(a...); }, bound);
    };
}

template<class R, class... Params, class... Args>
Closure Bind(R (*function)(Params...), Args &&...args)
{
    return [function, bound = std::make_tuple(std::forward<Args>(args)...)]() {
        std::apply([&](const auto &...a) { function(a...); }, bound);
    };
}
} // namespace base

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure &closure);
bool CefPostTask(CefThreadId threadId, const base::Closure &closure);
bool CefPostDelayedTask(CefThreadId threadId, const base::Closure &closure, int64_t delay_ms);
