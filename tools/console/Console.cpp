#include "tools/console/Console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/FrameFile.h"
#include "platform/system/PrivateFile.h"
#include "tools/receiver/Frames.h"
#include "log/format/MessageFormat.h"
#include "log/format/Payload.h"
#include "tools/receiver/MessageRole.h"

namespace vantrel::console {

using namespace vantrel::receiver;

namespace {

// The queue between the two stages holds at most this many frames and bytes (or a single
// larger frame); beyond that the receiving stage, and with it the senders, wait.
constexpr std::size_t MaxQueuedFrames = 16384;
constexpr std::size_t MaxQueuedBytes = 64u << 20;
// Size and time received in front of each queued frame.
constexpr std::size_t FrameHead = 12;
// Distinct watch names kept; values of known watches are always updated.
constexpr std::size_t MaxWatches = 10000;

} // namespace

void TFdWriter::Flush() {
    if (FBuffer.empty()) return;
    if (FError == 0) FError = WriteFully(FFd, FBuffer.data(), FBuffer.size());
    FBuffer.clear();
}

TConsole::TConsole(TConsoleOptions options, int outFd, int errFd)
    : FOptions(std::move(options)), FErrFd(errFd), FOut(outFd), FRaw(FOptions.RawFd) {}

TConsole::~TConsole() { Flush(); }

void TConsole::Wake() { FWake.Signal(); }

void TConsole::Report(const std::string& what) {
    const std::string line = "vantrel-console: " + what + "\n";
    WriteFully(FErrFd, line.data(), line.size());
}

void TConsole::ReportBadFrame(const std::string& what) { Report(what); }

std::uint32_t TConsole::Receive(const void* data, std::size_t size) {
    const TDateTime received = Now();
    const std::size_t record = FrameHead + size;
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [&] {
        return FClosed || FDone || FQueuedFrames == 0 ||
               (FQueuedFrames < MaxQueuedFrames && FQueue.size() + record <= MaxQueuedBytes);
    });
    // Only what will be shown is answered as taken: not beyond the count.
    if (FDone || (FOptions.Count > 0 && FReceived - FNotMessages >= FOptions.Count)) return 0;
    const std::size_t at = FQueue.size();
    FQueue.resize(at + record);
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(FQueue.data() + at, &n, 4);
    std::memcpy(FQueue.data() + at + 4, &received, 8);
    if (size > 0) std::memcpy(FQueue.data() + at + FrameHead, data, size);
    ++FQueuedFrames;
    ++FReceived;
    // The second stage is woken only when it waits; while busy it looks again by itself.
    if (FConsumerWaiting) {
        FConsumerWaiting = false;
        Wake();
    }
    return 1;
}

bool TConsole::Process() {
    FTaken.clear();
    {
        std::lock_guard lock(FLock);
        FWake.Reset();
        FTaken.swap(FQueue);
        FQueuedFrames = 0;
        FConsumerWaiting = FTaken.empty();
    }
    FRoom.notify_all();
    if (FTaken.empty()) {
        // Nothing came since the last look: a pause, so the output is written out.
        Flush();
        return false;
    }
    // Only this stage sets FDone, so it reads it without the lock.
    for (std::size_t at = 0; at < FTaken.size() && !FDone;) {
        std::uint32_t size;
        TDateTime received;
        std::memcpy(&size, FTaken.data() + at, 4);
        std::memcpy(&received, FTaken.data() + at + 4, 8);
        Handle(FTaken.data() + at + FrameHead, size, received);
        at += FrameHead + size;
    }
    if (FOptions.FlushEach) Flush();
    return true;
}

void TConsole::Handle(const std::uint8_t* data, std::size_t size, TDateTime received) {
    if (FOptions.RawFd >= 0) {
        AppendFrame(FRaw.Buffer(), data, size);
        FRaw.WriteIfFull();
        CheckRaw();
    }
    TKXRLogMessage m;
    try {
        TByteViewStream in(data, size);
        m.LoadFromStream(in);
    } catch (const Exception& e) {
        Report("a frame of " + std::to_string(size) + " bytes is not a log message: " + e.what());
        std::lock_guard lock(FLock);
        ++FNotMessages;
        return;
    }
    // The sender sets both times to the moment it sent; the console knows when it came.
    m.SetDateTimeReceived(received);
    Show(m);
    if (OutputError() || (FOptions.Count > 0 && FShown >= FOptions.Count)) MarkDone();
}

// A raw copy that cannot be written is given up, once and with a report; the messages go on
// to the output, whose readers rely on them.
void TConsole::CheckRaw() {
    if (FRaw.Error() == 0 || FRawReported) return;
    FRawReported = true;
    Report("cannot write the raw copy to " + FOptions.RawName + ": " + std::strerror(FRaw.Error()) +
           "; messages are still shown, without their raw copy");
}

void TConsole::MarkDone() {
    {
        std::lock_guard lock(FLock);
        FDone = true;
    }
    FRoom.notify_all();
}

void TConsole::Show(TKXRLogMessage& m) {
    ++FShown;
    const auto& payload = m.Storage().Bytes();
    TPayloadInfo info;
    if (!payload.empty() && (!FOptions.Json || !FOptions.SaveDir.empty()))
        info = DescribePayload(m.MessageSubType().AsGUID(), payload);
    std::string file;
    if (!payload.empty() && !FOptions.SaveDir.empty())
        file = SavePayload(m, PayloadExtension(info.Kind));
    int indent = 0;
    char rule = 0;
    Apply(m, indent, rule);

    std::string& out = FOut.Buffer();
    if (FOptions.Json) {
        AppendJsonLine(out, m, file.empty() ? nullptr : &file);
    } else if (rule == '-') {
        AppendRule(out, '-', {}, FOptions.Colour);
    } else {
        AppendTextLine(out, m, {FOptions.Colour, FOptions.Indent ? indent : 0}, info.Summary);
        if (rule == '=') AppendRule(out, '=', "log cleared", FOptions.Colour);
    }
    FOut.WriteIfFull();
}

// Keeps the watch table and the nesting up to date; gives the indent of this message's line
// and the rule to draw in its place ('-') or after it ('=').
void TConsole::Apply(TKXRLogMessage& m, int& indent, char& rule) {
    const auto key = std::make_pair(m.ProcessId(), m.ThreadId());
    const auto depth = FDepth.find(key);
    indent = depth == FDepth.end() ? 0 : depth->second;
    rule = 0;
    switch (RoleOf(m.MessageType(), m.MessageSubType().AsGUID(),
                   std::u16string_view(m.Title().u16()))) {
    case TMessageRole::Watch: {
        std::string name = m.MessageName().ToUtf8();
        std::string value = m.MessageValue().ToUtf8();
        if (const auto at = FWatchIndex.find(name); at != FWatchIndex.end()) {
            FWatches[at->second].second = std::move(value);
        } else if (FWatches.size() < MaxWatches) {
            FWatchIndex.emplace(name, FWatches.size());
            FWatches.emplace_back(std::move(name), std::move(value));
        } else if (FWatchesDropped++ == 0) {
            Report("the watch table is full (" + std::to_string(MaxWatches) +
                   " watches): new watches are shown but not kept until ClearWatch");
        }
        break;
    }
    case TMessageRole::Separator: rule = '-'; break;
    case TMessageRole::ClearLog: rule = '='; break;
    case TMessageRole::ClearWatch:
        FWatches.clear();
        FWatchIndex.clear();
        FWatchesDropped = 0;
        break;
    case TMessageRole::ClearCallStack:
        FDepth.clear();
        indent = 0;
        break;
    case TMessageRole::Enter: ++FDepth[key]; break;
    case TMessageRole::Leave:
        if (depth != FDepth.end()) {
            indent = --depth->second;
            if (indent <= 0) FDepth.erase(depth);
        }
        break;
    case TMessageRole::Plain: break;
    }
}

// Each payload goes into a file created new (0600 on Linux) in the payload folder: whatever had
// the name before, be it a file, a link or a FIFO planted there, is removed, never written through.
std::string TConsole::SavePayload(TKXRLogMessage& m, std::string_view extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%06ld", FShown);
    const std::string file = name + std::string(extension);
    const std::string path = FOptions.SaveDir + "/" + file;
    const int fd = CreateFileIn(FOptions.SaveDirFd, FOptions.SaveDir, file);
    const auto& bytes = m.Storage().Bytes();
    int error =
        fd < 0 ? errno : WriteFully(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (fd >= 0 && CloseFile(fd) != 0 && error == 0) error = errno;
    if (error == 0) return path;
    Report("cannot save the payload of message " + std::to_string(FShown) + " to " + path + ": " +
           std::strerror(error));
    return {};
}

void TConsole::Flush() {
    FOut.Flush();
    FRaw.Flush();
    CheckRaw();
    if (OutputError()) MarkDone();
}

void TConsole::Close() {
    {
        std::lock_guard lock(FLock);
        FClosed = true;
    }
    FRoom.notify_all();
}

void TConsole::WriteWatches() {
    std::string& out = FOut.Buffer();
    for (const auto& [name, value] : FWatches) {
        if (FOptions.Json) {
            out += "{\"watch\":";
            AppendJsonString(out, name);
            out += ",\"value\":";
            AppendJsonString(out, value);
            out += "}\n";
        } else {
            out += "watch ";
            AppendPrintable(out, name);
            out += '=';
            AppendPrintable(out, value);
            out += '\n';
        }
        FOut.WriteIfFull();
    }
    FOut.Flush();
}

bool TConsole::Done() const {
    std::lock_guard lock(FLock);
    return FDone;
}

int TConsole::OutputError() const { return FOut.Error(); }

long TConsole::Received() const {
    std::lock_guard lock(FLock);
    return FReceived;
}

} // namespace vantrel::console
