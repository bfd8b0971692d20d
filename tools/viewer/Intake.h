#pragma once
// The hand-over between the receiving window's thread and the viewer's window, in two stages
// so that neither holds the other up: the receiving thread only queues each frame with the time
// it came; a decoding thread turns what is queued into a batch of rows; the window takes the
// batches decoded since it last looked.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/viewer/MessageStore.h"

namespace vantrel::viewer {

class TIntake {
public:
    /// Takes in the messages of a source (LiveSource, or a NATS subscription's name).
    explicit TIntake(std::string_view source = LiveSource);
    /// Closes and finishes.
    ~TIntake();
    TIntake(const TIntake&) = delete;
    TIntake& operator=(const TIntake&) = delete;

    /// Queues one frame (a WM_COPYDATA payload, a NATS message) for decoding; answers 1. Waits
    /// while the queue or the decoded batch is full, so that a window that falls behind holds the
    /// senders back.
    std::uint32_t Receive(const void* data, std::size_t size);
    /// Counts a frame or connection that the receiving window refused.
    void ReportBadFrame(const std::string& what);
    /// The batches decoded since the last call, in the order the frames came.
    std::vector<TBatch> Take();
    /// From now on nothing waits for room: the batch is no longer taken.
    void Close();
    /// After the last Receive: decodes what is queued and stops the decoding thread, so that
    /// the next Take has every message.
    void Finish();

    /// Frame bytes queued for decoding, and decoded bytes waiting to be taken, beyond which
    /// the stage before waits.
    static constexpr std::size_t MaxQueuedBytes = 8u << 20;
    static constexpr std::size_t MaxReadyBytes = 256u << 20;

private:
    void Decode();

    std::mutex FLock;
    std::condition_variable FRoom;   // for Receive: the queue was taken
    std::condition_variable FQueued; // for Decode: frames came, or finishing
    std::condition_variable FTaken;  // for Decode: the batch was taken
    std::vector<std::uint8_t>
        FQueue; // frames as a 4-byte size, the 8-byte time received, the bytes
    std::vector<TBatch> FReady;
    std::size_t FReadyBytes = 0;
    bool FClosed = false;
    bool FFinishing = false;
    bool FDecoderWaiting = false;
    TDecoder FDecoder; // the decoding thread's own
    std::thread FThread;
};

} // namespace vantrel::viewer
