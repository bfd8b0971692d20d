#pragma once
// A thread's own object with a destructor, in place of a thread_local one: MinGW's emulated
// thread-local storage frees a thread's variables before the run-time calls their destructors,
// which would then work on freed memory (that another thread may have reused by then).
#include <cxxabi.h>

#include <memory>
#include <new>

#if !defined(_WIN32)
// This module's handle, which the run-time keeps loaded while a thread's clean-up is due.
extern "C" [[gnu::visibility("hidden")]] void* __dso_handle;
#endif

namespace vantrel {

/// The calling thread's T, made with its first use and destroyed when the thread ends, as a
/// thread_local object would be; TTag tells two of the same type apart. Raises std::bad_alloc
/// when it cannot be made.
template <class T, class TTag = T> T& ThreadObject() {
    // A pointer, which the emulation frees without needing a destructor.
    thread_local T* object = nullptr;
    if (object == nullptr) {
        auto made = std::make_unique<T>();
        void (*const end)(void*) = [](void* AObject) {
            delete static_cast<T*>(AObject);
            object = nullptr;
        };
#if defined(_WIN32)
        void* const module = nullptr;
#else
        void* const module = &__dso_handle;
#endif
        // The compiler's own registration for thread_local objects, on the heap object.
        if (__cxxabiv1::__cxa_thread_atexit(end, made.get(), module) != 0) throw std::bad_alloc();
        object = made.release();
    }
    return *object;
}

} // namespace vantrel
