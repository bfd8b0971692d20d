#include "platform/system/Barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace vantrel {
namespace detail {
std::atomic<bool> ProcessBarrierWorks{false};
}
namespace {

int Membarrier(int ACommand) { return static_cast<int>(syscall(SYS_membarrier, ACommand, 0, 0)); }

} // namespace

void PrepareProcessBarrier() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0)
            detail::ProcessBarrierWorks.store(true, std::memory_order_seq_cst);
    });
}

void ProcessBarrier() {
    // Without it the light side is a full fence too, and so is this.
    if (!detail::ProcessBarrierWorks.load(std::memory_order_relaxed)) return detail::FullFence();
    // The system call is a full barrier here as well. The registration is the process's;
    // should it be refused all the same, the slower barrier over every thread of the system
    // still orders the light side.
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
        (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0 ||
         Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0))
        Membarrier(MEMBARRIER_CMD_GLOBAL);
}

} // namespace vantrel
