#pragma once
// Frame files as a receiving tool's source of messages (--open, --follow): the files given,
// rotated ones oldest first, and when following the last one as a program goes on writing it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/FrameFile.h"

namespace vantrel::receiver {

/// The files in the order their messages were written: a rotated file NAME.N comes before
/// NAME.(N-1) and NAME.1 before NAME, each name's files where its first one was given.
std::vector<std::string> OrderRotatedFiles(const std::vector<std::string>& files);

/// The file with the rotated files beside it (PATH.1, PATH.2, ... as the file transport leaves
/// them), oldest first; the file alone when there are none.
std::vector<std::string> RotatedSet(const std::string& path);

/// Reads the frames of frame files one batch at a time, so that the caller shows them between
/// batches. With follow, the last file is read on as it grows, and when a new file takes its
/// name (it was rotated) the rest of the old one is read, then the new one from its start.
class TFileSource {
public:
    using TSink = std::function<void(const void* data, std::size_t size)>;
    using TReport = std::function<void(const std::string& what)>;

    TFileSource(std::vector<std::string> files, bool follow, TReport report);

    /// Hands frames to sink until maxFrames or about maxBytes were handed or nothing is there
    /// for now; the number of frames handed.
    std::size_t Read(const TSink& sink, std::size_t maxFrames, std::size_t maxBytes);
    /// Every file is read to its end and nothing is followed.
    bool Ended() const { return FEnded; }
    /// A file could not be opened or read to its end (a cut last frame aside).
    bool Failed() const { return FFailed; }

private:
    bool OpenNext();
    bool Rotated();
    void Finish();

    std::vector<std::string> FFiles;
    std::size_t FNext = 0;
    bool FFollow;
    TReport FReport;
    std::unique_ptr<TFrameFileReader> FReader;
    std::string FPath;
    std::vector<std::uint8_t> FFrame;
    bool FEnded = false;
    bool FFailed = false;
};

} // namespace vantrel::receiver
