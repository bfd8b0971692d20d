#pragma once
// The console's handling of received frames: decoding, the watch table and per-thread nesting,
// the text or JSON output, saved payloads and the raw copy. Frames arrive on the receiving
// window's thread; the main thread flushes the output when the stream of messages pauses.
#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/platform/system/Clock.h>
#include "tools/console/ConsoleSystem.h"

namespace vantrel::console {

/// Buffered writes to a file descriptor; a failed write is remembered, later ones are skipped.
class TFdWriter {
public:
    explicit TFdWriter(int fd = -1) : FFd(fd) {}
    TFdWriter(const TFdWriter&) = delete;
    TFdWriter& operator=(const TFdWriter&) = delete;

    /// The buffer to append to; call WriteIfFull afterwards.
    std::string& Buffer() { return FBuffer; }
    /// Writes the buffer out once it holds a good block.
    void WriteIfFull() {
        if (FBuffer.size() >= BlockSize) Flush();
    }
    /// Writes everything buffered.
    void Flush();
    bool Pending() const { return !FBuffer.empty(); }
    /// errno of the first failed write, 0 while all went well.
    int Error() const { return FError; }

    static constexpr std::size_t BlockSize = 64 * 1024;

private:
    int FFd;
    int FError = 0;
    std::string FBuffer;
};

/// What the console does with each message.
struct TConsoleOptions {
    bool Json = false;      ///< JSON Lines instead of text lines
    bool Colour = false;    ///< ANSI colours in text lines
    bool Indent = false;    ///< indent text lines by enter/leave nesting per thread
    bool FlushEach = false; ///< write out after every message (for a terminal)
    std::string SaveDir;    ///< where payloads are saved; empty: not saved
    int SaveDirFd = -1;  ///< SaveDir, opened (Linux); each payload is created there as a new file
    int RawFd = -1;      ///< where frames are copied; -1: not copied
    std::string RawName; ///< the raw copy's file name, for reports
    long Count = 0;      ///< messages after which the console is done; 0: no limit
};

/// The console's state and output, in two stages so that neither holds the other up: the
/// receiving window's thread only queues each frame with the time it came (Receive); another
/// thread copies, decodes, formats and writes them (Process). Decoding and formatting stay
/// on one thread, where the memory of each message is freed as soon as it was shown.
class TConsole {
public:
    /// Output goes to outFd, reports of bad input to errFd.
    TConsole(TConsoleOptions options, int outFd, int errFd);
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    /// Queues one WM_COPYDATA payload for Process; the result answers the sender (1 when
    /// taken in; 0 once the count is reached or the output failed). Waits while the queue is
    /// full, so that a slow output holds the senders back.
    std::uint32_t Receive(const void* data, std::size_t size);
    /// Reports a frame that the receiving window refused.
    void ReportBadFrame(const std::string& what);

    /// Readable when frames wait for Process or the console is done.
    TWaitHandle WakeFd() const { return FWake.Handle(); }
    /// Handles every queued frame: the raw copy, decoding (a frame that is no message is
    /// reported), watches, nesting, saved payloads and the output. When none was queued,
    /// writes the output out, arms WakeFd for the next frame and returns false.
    bool Process();
    /// Writes the output and the raw copy out. Called by the thread that calls Process.
    void Flush();
    /// From now on Receive does not wait for room in the queue: Process is no longer called.
    void Close();
    /// Writes the last value of every watch, in the order the watches first appeared.
    void WriteWatches();

    /// The count is reached or the output failed: nothing more is taken in.
    bool Done() const;
    /// errno of a failed write of the output; 0 when all went well.
    int OutputError() const;
    /// errno of a failed write of the raw copy, after which the console went on without it.
    int RawError() const { return FRaw.Error(); }
    /// Frames taken in so far.
    long Received() const;

private:
    void Handle(const std::uint8_t* data, std::size_t size, TDateTime received);
    void MarkDone();
    void CheckRaw();
    void Show(TKXRLogMessage& m);
    void Apply(TKXRLogMessage& m, int& indent, char& rule);
    std::string SavePayload(TKXRLogMessage& m, std::string_view extension);
    void Report(const std::string& what);
    void Wake();

    TConsoleOptions FOptions;
    int FErrFd;
    TWakeup FWake;

    // Shared by both stages: frames as a 4-byte size, the 8-byte time received, the bytes.
    mutable std::mutex FLock;
    std::condition_variable FRoom;
    std::vector<std::uint8_t> FQueue;
    std::size_t FQueuedFrames = 0;
    long FReceived = 0;
    long FNotMessages = 0; // frames taken in that were no messages: they do not count for Count
    bool FDone = false;
    bool FClosed = false;
    bool FConsumerWaiting = true;

    // The second stage's own.
    std::vector<std::uint8_t> FTaken;
    TFdWriter FOut;
    TFdWriter FRaw;
    bool FRawReported = false;
    long FShown = 0;
    // Watches by name, in the order they first appeared.
    std::vector<std::pair<std::string, std::string>> FWatches;
    std::unordered_map<std::string, std::size_t> FWatchIndex;
    long FWatchesDropped = 0; // new watches not kept since the table was last cleared
    // Nesting depth of enter/leave per sending process and thread.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> FDepth;
};

} // namespace vantrel::console
