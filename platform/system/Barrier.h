#pragma once
// Asymmetric memory barriers: a path that runs on every call pays only a compiler barrier, and
// the rare path it must be ordered with pays for a barrier on every thread of the process.
#include <atomic>

namespace vantrel {
namespace detail {
extern std::atomic<bool> ProcessBarrierWorks;

// A full hardware fence. Written out on x86 because ThreadSanitizer does not model fences
// (and warns of them); nothing here relies on it to order plain data.
inline void FullFence() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("mfence" ::: "memory");
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}
} // namespace detail

/// Makes ProcessBarrier available when the system has it; call once before relying on it
/// (until then, and where it is missing, LightBarrier is a full fence).
void PrepareProcessBarrier();

/// The cheap side: this thread's earlier stores are ordered before its later loads with
/// respect to any thread that calls ProcessBarrier.
inline void LightBarrier() {
    if (detail::ProcessBarrierWorks.load(std::memory_order_relaxed)) [[likely]]
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        detail::FullFence();
}

/// The expensive side: a full barrier here and on every running thread of the process.
void ProcessBarrier();

} // namespace vantrel
