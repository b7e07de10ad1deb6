// The exception boundary of every window procedure and COM method the
// program implements. The system's message dispatch and a COM caller know
// nothing of C++ exceptions: one that escapes into them ends the program far
// from its cause, or unwinds through frames that cannot be unwound. So each
// such entry point runs its body through one of these, and what the body
// throws ends here, turned into the answer the caller understands.
#pragma once

#include <windows.h>

#include <new>
#include <type_traits>

// Runs `body` and returns what it returns. Should it throw, `onThrow`
// stands for the result: a value, or a function called for one (a window
// procedure's DefWindowProc).
template <typename Body, typename OnThrow>
std::invoke_result_t<Body&> Guarded(Body&& body, OnThrow&& onThrow) noexcept
{
    try {
        return body();
    } catch (...) {
        if constexpr (std::is_invocable_v<OnThrow&>)
            return onThrow();
        else
            return onThrow;
    }
}

// A body that answers nothing (an event handler): whatever it throws ends
// here.
template <typename Body>
void Guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

// A COM method's body: an allocation that failed answers E_OUTOFMEMORY, as
// the caller expects of a method that could not get memory; any other
// exception answers `onThrow`.
template <typename Body>
HRESULT GuardedHr(Body&& body, HRESULT onThrow) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return onThrow;
    }
}
