#include <vantrel/log/transports/KXRLogFileTransport.h>

#include <chrono>
#include <cstring>
#include <optional>

#include <vantrel/platform/rtl/StringList.h>
#include "platform/system/FrameFile.h"
#include "platform/system/Identity.h"
#include "platform/system/PrivateFile.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t ErrorLevel = 5000;
// Frames are gathered up to this many bytes before one write.
constexpr std::size_t WriteBlock = 256 * 1024;
// A file that cannot be opened is tried again after this long, not for every message.
constexpr auto RetryOpen = std::chrono::seconds(1);

const char* SyncName(TKXRFileTransport::TSync ASync) {
    switch (ASync) {
    case TKXRFileTransport::TSync::Never: return "Never";
    case TKXRFileTransport::TSync::Always: return "Always";
    default: return "Error";
    }
}

std::optional<TKXRFileTransport::TSync> ParseSync(const UnicodeString& AText) {
    using TSync = TKXRFileTransport::TSync;
    if (AText.IsEmpty()) return TSync::Error;
    for (TSync s : {TSync::Never, TSync::Error, TSync::Always})
        if (SameText(AText, UnicodeString(SyncName(s)))) return s;
    return std::nullopt;
}

// A count with an optional K, M or G (times 1024 each); none for anything else.
std::optional<std::uint64_t> ParseSize(const std::string& AText) {
    if (AText.empty()) return std::nullopt;
    std::uint64_t value = 0;
    std::size_t at = 0;
    for (; at < AText.size() && AText[at] >= '0' && AText[at] <= '9'; ++at) {
        if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(AText[at] - '0');
    }
    if (at == 0) return std::nullopt;
    if (at + 1 == AText.size()) {
        const int shift = std::strchr("kK", AText[at])   ? 10
                          : std::strchr("mM", AText[at]) ? 20
                          : std::strchr("gG", AText[at]) ? 30
                                                         : -1;
        if (shift < 0 || value > (UINT64_MAX >> shift)) return std::nullopt;
        return value << shift;
    }
    return at == AText.size() ? std::optional<std::uint64_t>(value) : std::nullopt;
}

std::string ReplaceAll(std::string text, std::string_view what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The application's name as part of a file name: no folder separators.
std::string FileNamePart(std::string AText) {
    for (char& c : AText)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return AText.empty() ? std::string("_") : AText;
}

// The path another process holds, made this process's own: "-<pid>" before the extension.
std::string OwnNameOf(const std::string& APath) {
    const std::size_t slash = APath.find_last_of("/\\");
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = APath.find_last_of('.');
    if (dot == std::string::npos || dot <= name) dot = APath.size();
    return APath.substr(0, dot) + "-" + std::to_string(GetCurrentProcessId()) + APath.substr(dot);
}

} // namespace

// Appends frames to the file, a block at a time, and rotates it between frames; made when a
// delivery starts, from the settings of that moment. The delivery thread's alone.
class TKXRFileWriter {
public:
    explicit TKXRFileWriter(TKXRFileTransport& AOwner)
        : FOwner(AOwner), FTemplate(AOwner.Path().ToUtf8()), FMaxSize(AOwner.MaxSize()),
          FMaxFiles(AOwner.MaxFiles()), FSync(AOwner.Sync()) {}
    ~TKXRFileWriter() {
        if (FFd >= 0) CloseFile(FFd);
    }

    bool Deliver(const std::uint8_t* AData, std::size_t ASize, const TKXRLogMessage& AMessage) {
        const std::size_t start = Pending();
        const std::uint8_t head[FrameHeadSize] = {};
        FFrames.WriteBuffer(head, FrameHeadSize);
        FFrames.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
        return Gathered(start, AMessage);
    }
    void Flush() { WriteFrames(Pending(), FPendingFrames); }
    // The file is the parent's: this process must never write to it.
    void Forget() {
        if (FFd >= 0) CloseFile(FFd);
        FFd = -1;
    }

private:
    // The frame from AStart on is complete but for its length: it is put in, the file rotated
    // first when the frame would take it past its size, and written out when a block is full
    // or the message asks for the disk.
    bool Gathered(std::size_t AStart, const TKXRLogMessage& AMessage) {
        const std::size_t size = Pending() - AStart - FrameHeadSize;
        if (size > TFrameFileReader::MaxFrame) {
            Forget(AStart);
            Drop(1, "a message of " + std::to_string(size) + " bytes is larger than a frame may be");
            return false;
        }
        SetFrameLength(FFrames.Memory() + AStart, static_cast<std::uint32_t>(size));
        if (FPath.empty())
            FPath = ReplaceAll(ReplaceAll(FTemplate, "{app}", FileNamePart(AMessage.AppName().ToUtf8())),
                               "{pid}", std::to_string(GetCurrentProcessId()));
        EnsureOpen();
        // Rotation before a frame that would take the file past its size.
        if (FSize + Pending() > FMaxSize && FSize + AStart > 0) {
            WriteFrames(AStart, FPendingFrames);
            if (FSize > 0) Rotate();
        }
        ++FPendingFrames;
        const bool sync = FSync == TKXRFileTransport::TSync::Always ||
                          (FSync == TKXRFileTransport::TSync::Error &&
                           AMessage.LogLevel() >= ErrorLevel);
        if (sync || Pending() >= WriteBlock) WriteFrames(Pending(), FPendingFrames);
        if (sync && FFd >= 0) SyncFile(FFd);
        return true;
    }

    std::size_t Pending() { return static_cast<std::size_t>(FFrames.Size()); }

    // Takes the gathered bytes back to ASize.
    void Forget(std::size_t ASize) {
        FFrames.SetSize(static_cast<std::int64_t>(ASize));
        FFrames.Seek(0, TSeekOrigin::soEnd);
    }

    void Drop(std::uint64_t ACount, const std::string& AWhy) {
        FOwner.AddDropped(ACount);
        if (!FTroubled) FOwner.KeepLastError(UnicodeString(AWhy));
        FTroubled = true;
    }

    // Writes the first AFrames gathered frames (ABytes) and keeps the rest. When the file
    // cannot take them all, it is cut back to its last whole frame and the frames are tried one
    // by one: what does not fit is dropped.
    void WriteFrames(std::size_t ABytes, std::uint64_t AFrames) {
        if (ABytes == 0) return;
        const std::uint8_t* bytes = FFrames.Memory();
        std::uint64_t written = 0;
        int error = 0;
        if (!EnsureOpen()) {
            FOwner.AddDropped(AFrames);
        } else if ((error = WriteFully(FFd, reinterpret_cast<const char*>(bytes), ABytes)) == 0) {
            FSize += ABytes;
            FOwner.AddDelivered(AFrames);
            FTroubled = false;
        } else {
            if (CutBack()) {
                for (std::size_t at = 0; at < ABytes && written < AFrames; ++written) {
                    const std::size_t frame = FrameHeadSize + FrameLength(bytes + at);
                    if (WriteFully(FFd, reinterpret_cast<const char*>(bytes + at), frame) != 0)
                        break;
                    FSize += frame;
                    at += frame;
                }
                CutBack();
            }
            FOwner.AddDelivered(written);
            Drop(AFrames - written, "cannot write " + FPath + ": " + std::strerror(error) +
                                        "; messages are dropped until it can be written again");
        }
        FPendingFrames -= AFrames;
        const std::size_t rest = Pending() - ABytes;
        if (rest > 0) std::memmove(FFrames.Memory(), bytes + ABytes, rest);
        // The storage of one big message is not kept for the small ones after it.
        if (rest == 0 && Pending() > 4 * WriteBlock) FFrames = TMemoryStream();
        Forget(rest);
    }

    // Takes a partly written frame off the end of the file; false (and the file closed, to be
    // checked again when reopened) when even that fails.
    bool CutBack() {
        if (FileSize(FFd) == FSize || TruncateFile(FFd, FSize) == 0) return true;
        CloseFile(FFd);
        FFd = -1;
        return false;
    }

    bool EnsureOpen() {
        if (FFd >= 0) return true;
        if (Clock::now() < FRetryAt) return false;
        std::string why;
        if (Open(FPath, why)) return true;
        FRetryAt = Clock::now() + RetryOpen;
        if (!FTroubled) FOwner.KeepLastError(UnicodeString(why));
        FTroubled = true;
        return false;
    }

    // Opens the file to append to, this process's alone; a file that another process writes
    // makes this one write to a name of its own. A file that ends in a cut frame is cut back to
    // its last whole frame; one that is no frame file is left alone.
    bool Open(const std::string& APath, std::string& AWhy) {
        std::string why;
        if (!CreateFolderOf(APath, why)) {
            AWhy = "cannot create the folder of " + APath + ": " + why;
            return false;
        }
        const int fd = OpenPrivateFile(APath, TFileOpen::Append, why);
        if (fd < 0) {
            if (APath == FPath && errno == EACCES && !FOwnName) return TakeOwnName(AWhy);
            AWhy = "cannot open " + APath + ": " + why;
            return false;
        }
        if (!ClaimFile(fd)) {
            CloseFile(fd);
            if (APath == FPath && !FOwnName) return TakeOwnName(AWhy);
            AWhy = "cannot open " + APath + ": another process writes it";
            return false;
        }
        const TFrameChainEnd end = FindFrameChainEnd(fd);
        if (end.Error != 0) {
            CloseFile(fd);
            AWhy = "cannot read " + APath + ": " + std::strerror(end.Error);
            return false;
        }
        if (!end.IsFrameFile) {
            CloseFile(fd);
            AWhy = APath + " is not a frame file: it is left as it is and not written to";
            return false;
        }
        if (end.WholeBytes < end.FileBytes && TruncateFile(fd, end.WholeBytes) != 0) {
            CloseFile(fd);
            AWhy = "cannot cut the damaged end of " + APath + ": " + std::strerror(errno);
            return false;
        }
        FFd = fd;
        FSize = end.WholeBytes;
        return true;
    }

    bool TakeOwnName(std::string& AWhy) {
        const std::string own = OwnNameOf(FPath);
        FOwner.KeepLastError(UnicodeString(FPath + " is written by another process: this one writes " + own));
        FOwnName = true;
        const std::string shared = FPath;
        FPath = own;
        if (Open(FPath, AWhy)) return true;
        FPath = shared;
        FOwnName = false;
        return false;
    }

    // The file becomes ".1", ".1" becomes ".2" and so on; the oldest beyond MaxFiles goes.
    void Rotate() {
        const auto rotated = [&](int n) { return FPath + "." + std::to_string(n); };
        if (FMaxFiles <= 0) {
            CloseFile(FFd);
            FFd = -1;
            RemoveFile(FPath);
        } else {
            RemoveFile(rotated(FMaxFiles));
            for (int n = FMaxFiles - 1; n >= 1; --n) RenameFile(rotated(n), rotated(n + 1));
            // Renamed while still open and claimed where the system allows it, so that no
            // other process takes the name in between.
            if (RenameFile(FPath, rotated(1)) != 0) {
                CloseFile(FFd);
                FFd = -1;
                RenameFile(FPath, rotated(1));
            }
        }
        if (FFd >= 0) CloseFile(FFd);
        FFd = -1;
        FSize = 0;
        FRetryAt = {};
    }

    TKXRFileTransport& FOwner;
    const std::string FTemplate;
    const std::uint64_t FMaxSize;
    const int FMaxFiles;
    const TKXRFileTransport::TSync FSync;
    std::string FPath; // the template with its placeholders filled in, at the first message
    bool FOwnName = false;
    int FFd = -1;
    std::uint64_t FSize = 0; // whole frames in the file
    TMemoryStream FFrames; // gathered frames, written a block at a time
    std::uint64_t FPendingFrames = 0;
    bool FTroubled = false; // the current trouble was reported
    Clock::time_point FRetryAt{};
};

TKXRFileTransport::TKXRFileTransport() = default;

TKXRFileTransport::~TKXRFileTransport() { StopSendThread(); }

void TKXRFileTransport::StartBytes() { FWriter = std::make_unique<TKXRFileWriter>(*this); }

bool TKXRFileTransport::DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                                     TKXRLogMessage& AMessage) {
    return FWriter->Deliver(AData, ASize, AMessage);
}

void TKXRFileTransport::FlushBytes() { FWriter->Flush(); }

void TKXRFileTransport::EndBytes() { FWriter.reset(); }

// The child's first message makes a writer of its own.
void TKXRFileTransport::ForgetBytesAfterFork() {
    if (!FWriter) return;
    FWriter->Forget();
    KeepForGood(std::move(FWriter));
}

UnicodeString TKXRFileTransport::GetParameters() {
    return UnicodeString("Path=") + FPath + u"\r\nMaxSize=" + UnicodeString(std::to_string(FMaxSize)) +
           u"\r\nMaxFiles=" + UnicodeString(std::to_string(FMaxFiles)) + u"\r\nSync=" +
           UnicodeString(SyncName(FSync));
}

void TKXRFileTransport::SetParameters(const UnicodeString& AValue) {
    TStringList lines;
    UnicodeString path, maxSize, maxFiles, sync;
    try {
        lines.SetText(AValue);
        path = lines.Values("Path");
        maxSize = lines.Values("MaxSize").Trim();
        maxFiles = lines.Values("MaxFiles").Trim();
        sync = lines.Values("Sync").Trim();
    } catch (...) {
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    }
    const std::string filesText = maxFiles.ToUtf8();
    // MaxFiles is a plain count: no K, M or G.
    const bool filesPlain = filesText.empty() || (filesText.back() >= '0' && filesText.back() <= '9');
    const std::uint64_t size =
        maxSize.IsEmpty() ? DefaultMaxSize : ParseSize(maxSize.ToUtf8()).value_or(0);
    const std::uint64_t files =
        filesText.empty() ? DefaultMaxFiles : ParseSize(filesText).value_or(UINT64_MAX);
    const std::optional<TSync> syncValue = ParseSync(sync);
    if (path.IsEmpty() || size == 0 || !filesPlain || files > 1000 || !syncValue)
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    FPath = path;
    FMaxSize = size;
    FMaxFiles = static_cast<int>(files);
    FSync = *syncValue;
}


} // namespace vantrel
