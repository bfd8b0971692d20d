#include "tools/viewer/Intake.h"

#include "platform/system/Clock.h"

namespace vantrel::viewer {

std::uint32_t TIntake::Receive(const void* data, std::size_t size) {
    const TDateTime received = Now();
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [&] { return FClosed || FWaiting.Bytes.empty() || FWaiting.Bytes.size() + size <= MaxWaitingBytes; });
    FDecoder.Add(FWaiting, static_cast<const std::uint8_t*>(data), size, received);
    return 1;
}

void TIntake::ReportBadFrame(const std::string& what) {
    std::lock_guard lock(FLock);
    ++FWaiting.BadFrames;
    FWaiting.LastError = what;
}

TBatch TIntake::Take() {
    TBatch taken;
    {
        std::lock_guard lock(FLock);
        std::swap(taken, FWaiting);
    }
    FRoom.notify_all();
    return taken;
}

void TIntake::Close() {
    {
        std::lock_guard lock(FLock);
        FClosed = true;
    }
    FRoom.notify_all();
}

} // namespace vantrel::viewer
