#pragma once
// The file transport: appends each message as a frame (its length, then its stream-form bytes,
// the format of vantrel-console --raw) to a file that is rotated by size, so that a log is kept
// when no receiver listens.
#include <cstdint>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

class TKXRFileWriter;

/// Writes messages to a frame file. A frame is whole in one file or not written: rotation
/// happens between frames, a failed write is cut back to the last whole frame, and the message
/// is dropped and counted (the error kept in Counts once per trouble); writing goes on
/// when the file can be written again. A second process given the same path writes to a name
/// of its own (the path with "-<pid>" before its extension) rather than into the first one's.
class TKXRFileTransport : public TKXRLogBytesTransport {
public:
    /// When written data is forced to the disk.
    enum class TSync { Never, Error, Always };

    TKXRFileTransport();
    /// Writes (or counts as dropped) everything still queued before it returns.
    ~TKXRFileTransport() override;

    /// "Path=…", "MaxSize=…", "MaxFiles=…", "Sync=…", CR LF between.
    UnicodeString GetParameters() override;
    /// Takes the lines Path (required; {app} and {pid} stand for the application's name and the
    /// process id), MaxSize (bytes, K/M/G allowed; default 64M), MaxFiles (rotated files kept;
    /// default 5) and Sync (Never, Error or Always; default Error); raises "Parameters %s are
    /// incorrect" for a missing path or a bad number or word.
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// "kxr_file_log".
    static UnicodeString ClassName() { return "kxr_file_log"; }

    const UnicodeString& Path() const { return FPath; }
    std::uint64_t MaxSize() const { return FMaxSize; }
    int MaxFiles() const { return FMaxFiles; }
    TSync Sync() const { return FSync; }

    static constexpr std::uint64_t DefaultMaxSize = 64u << 20;
    static constexpr int DefaultMaxFiles = 5;

    /// Takes the settings for the delivery that starts; the file is opened with its first message.
    void StartBytes() override;
    /// Gathers the message's frame; frames go to the file a block at a time.
    bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                      TKXRLogMessage& AMessage) override;
    void FlushBytes() override;
    /// Closes the file.
    void EndBytes() override;
    void ForgetBytesAfterFork() override;

private:
    std::unique_ptr<TKXRFileWriter> FWriter; // the delivery's, while it runs
    UnicodeString FPath;
    std::uint64_t FMaxSize = DefaultMaxSize;
    int FMaxFiles = DefaultMaxFiles;
    TSync FSync = TSync::Error;
};

} // namespace vantrel
