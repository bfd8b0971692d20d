#pragma once
// The console's handling of received frames: decoding, the watch table and per-thread nesting,
// the text or JSON output, saved payloads and the raw copy. Frames arrive on the receiving
// window's thread; the main thread flushes the output when the stream of messages pauses.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/core/KXRLogMessage.h"

namespace vantrel::console {

/// A read-only stream over bytes that someone else owns, so that a frame is decoded in place.
class TByteViewStream : public TStream {
public:
    TByteViewStream(const void* data, std::size_t size)
        : FData(static_cast<const std::uint8_t*>(data)), FSize(static_cast<std::int64_t>(size)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    /// Writes nothing: the bytes are not ours.
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    /// Raises EStreamError: the size is fixed.
    void SetSize(std::int64_t) override;
    std::int64_t Size() override { return FSize; }

private:
    const std::uint8_t* FData;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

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
    bool Json = false;         ///< JSON Lines instead of text lines
    bool Colour = false;       ///< ANSI colours in text lines
    bool Indent = false;       ///< indent text lines by enter/leave nesting per thread
    bool FlushEach = false;    ///< write out after every message (for a terminal)
    std::string SaveDir;       ///< where payloads are saved; empty: not saved
    int RawFd = -1;            ///< where frames are copied; -1: not copied
    long Count = 0;            ///< messages after which the console is done; 0: no limit
};

/// The console's state and output. Receive is called by one thread at a time; the other
/// members may be called from another thread.
class TConsole {
public:
    /// Output goes to outFd, reports of bad input to errFd.
    TConsole(TConsoleOptions options, int outFd, int errFd);
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    /// Handles one WM_COPYDATA payload; the result answers the sender (1 for a message).
    std::uint32_t Receive(const void* data, std::size_t size);
    /// Reports a frame that the receiving window refused.
    void ReportBadFrame(const std::string& what);

    /// Readable when output waits to be written or the console is done; read it empty with
    /// FlushIfIdle.
    int WakeFd() const { return FWake; }
    /// Writes the output out when no message came since the last call; true when nothing
    /// is left to write.
    bool FlushIfIdle();
    /// Writes all output out.
    void Flush();
    /// Writes the last value of every watch, in the order the watches first appeared.
    void WriteWatches();

    /// The count is reached or the output failed: nothing more is handled.
    bool Done() const;
    /// errno of a failed write of the output or the raw copy; 0 when all went well.
    int OutputError() const;
    /// Messages handled so far.
    long Messages() const;

private:
    void Apply(TKXRLogMessage& m, int& indent, char& rule);
    std::string SavePayload(TKXRLogMessage& m, std::string_view extension);
    void Report(const std::string& what);
    void Wake();

    TConsoleOptions FOptions;
    int FErrFd;
    int FWake;
    mutable std::mutex FLock;
    TFdWriter FOut;
    TFdWriter FRaw;
    long FMessages = 0;
    long FSinceIdleCheck = 0;
    bool FDone = false;
    bool FWoken = false;
    // Watches by name, in the order they first appeared.
    std::vector<std::pair<std::string, std::string>> FWatches;
    std::unordered_map<std::string, std::size_t> FWatchIndex;
    // Nesting depth of enter/leave per sending process and thread.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> FDepth;
};

} // namespace vantrel::console
