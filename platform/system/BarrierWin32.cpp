/*
 * Makes memory writes ordered across all the process's threads: full fences around
 * FlushProcessWriteBuffers, and no preparation step.
 */
#include "platform/system/Barrier.h"

#include <windows.h>

namespace vantrel {
namespace detail {
std::atomic<bool> ProcessBarrierWorks{true};
}

void PrepareProcessBarrier() {}

void ProcessBarrier() {
    detail::FullFence();
    FlushProcessWriteBuffers();
    detail::FullFence();
}

} // namespace vantrel
