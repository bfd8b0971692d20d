#pragma once
// The hand-over between the receiving window's thread and the viewer's window: each frame is
// decoded where it arrives and queued in the batch that the window takes, many at a time.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "tools/viewer/MessageStore.h"

namespace vantrel::viewer {

class TIntake {
public:
    /// Decodes one WM_COPYDATA payload into the waiting batch; answers 1. Waits while the batch
    /// holds more than MaxWaitingBytes, so that a window that falls behind holds the senders back.
    std::uint32_t Receive(const void* data, std::size_t size);
    /// Counts a frame or connection that the receiving window refused.
    void ReportBadFrame(const std::string& what);
    /// The messages received since the last call; the waiting batch starts empty again.
    TBatch Take();
    /// From now on Receive does not wait: the batch is no longer taken.
    void Close();

    static constexpr std::size_t MaxWaitingBytes = 256u << 20;

private:
    std::mutex FLock;
    std::condition_variable FRoom;
    TBatch FWaiting;
    TDecoder FDecoder;
    bool FClosed = false;
};

} // namespace vantrel::viewer
