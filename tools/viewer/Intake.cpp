#include "tools/viewer/Intake.h"

#include <chrono>
#include <cstring>
#include <iterator>

#include <vantrel/platform/system/Clock.h>

namespace vantrel::viewer {
namespace {

// Size and time received in front of each queued frame.
constexpr std::size_t FrameHead = 12;

} // namespace

TIntake::TIntake(std::string_view source) : FDecoder(source) {
    // The queue is never grown while the lock is held (growing copies it, and fresh memory is
    // slow to touch): it and the decoding thread's copy keep this much room.
    FQueue.reserve(MaxQueuedBytes);
    FThread = std::thread([this] { Decode(); });
}

TIntake::~TIntake() {
    Close();
    Finish();
}

std::uint32_t TIntake::Receive(const void* data, std::size_t size) {
    const TDateTime received = Now();
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [&] {
        return FClosed || FQueue.empty() || FQueue.size() + FrameHead + size <= MaxQueuedBytes;
    });
    std::uint8_t head[FrameHead];
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(head, &n, 4);
    std::memcpy(head + 4, &received, 8);
    FQueue.insert(FQueue.end(), head, head + FrameHead);
    FQueue.insert(FQueue.end(), static_cast<const std::uint8_t*>(data),
                  static_cast<const std::uint8_t*>(data) + size);
    // The decoding thread is woken only when it waits; while busy it looks again by itself.
    const bool wake = FDecoderWaiting;
    FDecoderWaiting = false;
    lock.unlock();
    if (wake) FQueued.notify_one();
    return 1;
}

void TIntake::ReportBadFrame(const std::string& what) {
    TBatch bad;
    bad.BadFrames = 1;
    bad.LastError = what;
    std::lock_guard lock(FLock);
    FReady.push_back(std::move(bad));
}

void TIntake::Decode() {
    std::vector<std::uint8_t> taken;
    taken.reserve(MaxQueuedBytes);
    bool busy = false;
    for (;;) {
        {
            std::unique_lock lock(FLock);
            // While frames keep coming, a short pause gathers the next ones without a wake-up
            // for each; a pause without frames means the senders are quiet, and then it waits.
            if (busy && FQueue.empty() && !FFinishing) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            }
            if (FQueue.empty() && !FFinishing) {
                FDecoderWaiting = true;
                FQueued.wait(lock, [&] { return !FQueue.empty() || FFinishing; });
                FDecoderWaiting = false;
            }
            if (FQueue.empty()) return;
            busy = true;
            taken.clear();
            taken.swap(FQueue);
        }
        FRoom.notify_all();
        // The store keeps the batch's bytes as they are: sized once, they are not copied again.
        // Only a flood of new origins fills a batch before the end of what was taken.
        std::vector<TBatch> batches(1);
        std::size_t frames = 0, frameBytes = 0;
        for (std::size_t at = 0; at < taken.size(); ++frames) {
            std::uint32_t size;
            std::memcpy(&size, taken.data() + at, 4);
            at += FrameHead + size;
            frameBytes += size;
        }
        batches[0].Bytes.reserve(frameBytes);
        batches[0].Rows.reserve(frames);
        std::size_t batchBytes = 0;
        for (std::size_t at = 0; at < taken.size();) {
            if (batches.back().Full()) batches.emplace_back();
            std::uint32_t size;
            TDateTime received;
            std::memcpy(&size, taken.data() + at, 4);
            std::memcpy(&received, taken.data() + at + 4, 8);
            FDecoder.Add(batches.back(), taken.data() + at + FrameHead, size, received);
            at += FrameHead + size;
        }
        for (const TBatch& batch : batches) batchBytes += batch.Bytes.size();
        // A frame larger than the queue's room left it larger: it goes back to its usual size.
        if (taken.capacity() > 2 * MaxQueuedBytes) {
            taken = {};
            taken.reserve(MaxQueuedBytes);
        }
        std::unique_lock lock(FLock);
        FTaken.wait(lock, [&] { return FClosed || FReadyBytes <= MaxReadyBytes; });
        FReadyBytes += batchBytes;
        FReady.insert(FReady.end(), std::make_move_iterator(batches.begin()),
                      std::make_move_iterator(batches.end()));
    }
}

std::vector<TBatch> TIntake::Take() {
    std::vector<TBatch> taken;
    {
        std::lock_guard lock(FLock);
        taken.swap(FReady);
        FReadyBytes = 0;
    }
    FTaken.notify_all();
    return taken;
}

void TIntake::Close() {
    {
        std::lock_guard lock(FLock);
        FClosed = true;
    }
    FRoom.notify_all();
    FTaken.notify_all();
}

void TIntake::Finish() {
    {
        std::lock_guard lock(FLock);
        FFinishing = true;
    }
    FQueued.notify_all();
    if (FThread.joinable()) FThread.join();
}

} // namespace vantrel::viewer
