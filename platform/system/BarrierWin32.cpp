#include "platform/system/Barrier.h"

#include <windows.h>

namespace vantrel {
namespace detail {
std::atomic<bool> ProcessBarrierWorks{true};
}

void PrepareProcessBarrier() {}

void ProcessBarrier() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FlushProcessWriteBuffers();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace vantrel
