/*
 * Tests the console's two stages together. Receive takes raw frames and answers 1 while it still
 * accepts them, and 0 once it is done or past its count. Process decodes and formats the frames
 * into a buffer, and Flush or a pause writes that buffer to the stdout and stderr descriptors.
 * Output goes into memfd-backed MemFile objects, so each test reads back exactly what was written
 * and checks lines, error reports, watches, indentation, raw copies and saved payloads. The last
 * tests call Receive from a second thread to show that a full queue holds the receiver until
 * Process takes messages or Close releases it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

#include <vantrel/log/core/KXRLogWire.h>
#include "support/CopyDataMessage.h"
#include "tools/console/Console.h"

using namespace vantrel;
using namespace vantrel::console;

namespace {

// An in-memory file to stand for stdout, stderr or the raw file.
class MemFile {
public:
    // memfd_create gives an anonymous file with no name on disk, and MFD_CLOEXEC keeps it out of
    // any spawned process.
    MemFile() : FFd(::memfd_create("console-test", MFD_CLOEXEC)) {}
    ~MemFile() { ::close(FFd); }
    int Fd() const { return FFd; }
    std::string Contents() const {
        // The string is sized by seeking to the end, then filled by pread from offset 0. pread
        // leaves the file offset at the end, so later writes through Fd keep appending after what
        // was already read.
        std::string s(static_cast<std::size_t>(::lseek(FFd, 0, SEEK_END)), '\0');
        [[maybe_unused]] const auto n = ::pread(FFd, s.data(), s.size(), 0);
        return s;
    }

private:
    // The console under test writes to this same descriptor directly, so Contents sees its output
    // without any copying step.
    int FFd;
};

using Bytes = std::vector<std::uint8_t>;

// Builds one complete encoded log message through the shared test support. Thread defaults to 1
// and payload to empty, so most tests give only type, subtype and title.
Bytes Frame(TKXRLogMessageType type, const TGUID& subtype, const char* title,
            std::uint32_t thread = 1, std::string_view payload = {}) {
    return test::MessageBytes(type, subtype, title, thread, payload);
}

// Keeps only lines ended by '\n': text after the last newline is dropped. So "a\nb" gives {"a"},
// and an empty string gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The title part of a text line: what follows the subtype column.
std::string TitleOf(const std::string& line) { return line.substr(line.find(" st") + 21); }

// Each test gets fresh Out and Err memory files; the console itself is built in each test body
// with that test's own options.
class ConsoleTest : public testing::Test {
protected:
    // Passes on the console's answer: 1 while the frame is taken, 0 once the console is done or
    // the frame is beyond the count.
    std::uint32_t Send(TConsole& c, const Bytes& frame) {
        return c.Receive(frame.data(), frame.size());
    }
    // Formats what was received and writes it out.
    void Drain(TConsole& c) {
        // Process alone may leave formatted text in the buffer; Flush writes it out, so both are
        // needed before Out is read.
        c.Process();
        c.Flush();
    }
    // As fixture members they outlive every console built in a test body, so the descriptors stay
    // open for as long as it writes.
    MemFile Out, Err;
};

// A zero timeout makes poll a non-blocking check: it returns 1 only when fd has data to read right
// now.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

} // namespace

// In JSON mode two frames of different types give exactly two lines in send order, and Received
// counts both.
TEST_F(ConsoleTest, WritesOneJsonLinePerMessage) {
    TConsoleOptions o;
    o.Json = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "a=1")), 1u);
    EXPECT_EQ(Send(c, Frame(mtWatchMessage, stNumber, "b=2")), 1u);
    EXPECT_EQ(Out.Contents(), "") << "output waits in the buffer";
    Drain(c);
    const auto lines = Lines(Out.Contents());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("title":"a=1")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("type":3,"type_name":"watch")"), std::string::npos);
    EXPECT_EQ(c.Received(), 2);
    EXPECT_EQ(Err.Contents(), "");
}

// Empty, too short, wrong-magic, truncated and header-only frames are each still taken by Receive.
// Process then reports each with one error line, in send order, while the good frame after them is
// shown normally.
TEST_F(ConsoleTest, BadFramesAreReportedAndSkipped) {
    TConsoleOptions o;
    o.Json = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    Bytes truncated = Frame(mtDataMessage, stBinary, "Binary=x", 1, "payload");
    // Cutting three bytes off the end leaves a frame shorter than its own contents announce.
    truncated.resize(truncated.size() - 3);
    const Bytes bad[] = {{},
                         {'K', 'X', 'R'},
                         {'N', 'O', 'P', 'E', 1, 1},
                         truncated,
                         {'K', 'X', 'R', 'L', 1, 1, 0, 0}};
    for (const auto& frame : bad) EXPECT_EQ(Send(c, frame), 1u);
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "after=ok")), 1u);
    EXPECT_EQ(Err.Contents(), "") << "frames are decoded by Process";
    Drain(c);
    const auto lines = Lines(Out.Contents());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("title":"after=ok")"), std::string::npos);
    const auto errors = Lines(Err.Contents());
    // There are five error lines, one per bad frame; the good frame that follows is unaffected.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0],
              "vantrel-console: a frame of 0 bytes is not a log message: Message read error");
    EXPECT_EQ(errors[1],
              "vantrel-console: a frame of 3 bytes is not a log message: Message read error");
    EXPECT_EQ(errors[3], "vantrel-console: a frame of " + std::to_string(truncated.size()) +
                             " bytes is not a log message: Message read error");
    EXPECT_EQ(errors[4],
              "vantrel-console: a frame of 8 bytes is not a log message: Message read error");
}

// Count 2 limits how many messages are taken. Frames that fail to decode stop counting once
// Process has handled them.
TEST_F(ConsoleTest, StopsAfterTheCount) {
    TConsoleOptions o;
    o.Json = true;
    o.Count = 2;
    TConsole c(o, Out.Fd(), Err.Fd());
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "1")), 1u);
    EXPECT_EQ(Send(c, {1, 2, 3}), 1u);
    Drain(c);
    // Once decoded, the frame that is not a message no longer counts.
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "2")), 1u);
    // Trace: "1" and "2" are the two counted messages, so "3" is answered 0 while still undecoded.
    // Done turns true only after Process has handled "2", and "3" and "4" never appear in the
    // output.
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "3")), 0u)
        << "answered as taken beyond the count";
    EXPECT_FALSE(c.Done());
    Drain(c);
    EXPECT_TRUE(c.Done());
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "4")), 0u);
    const auto lines = Lines(Out.Contents());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(R"("title":"2")"), std::string::npos);
}

// Every frame, decodable or not, goes to the raw file as a 4-byte little-endian length followed by
// its bytes, in the order received.
TEST_F(ConsoleTest, RawCopyHoldsEveryFrameAsReceived) {
    MemFile raw;
    TConsoleOptions o;
    o.RawFd = raw.Fd();
    TConsole c(o, Out.Fd(), Err.Fd());
    const Bytes good = Frame(mtDataMessage, stString, "x=y");
    const Bytes bad = {1, 2, 3};
    Send(c, good);
    Send(c, bad);
    Drain(c);
    std::string expected;
    for (const Bytes* f : {&good, &bad}) {
        const auto n = static_cast<std::uint32_t>(f->size());
        // The length prefix is built lowest byte first: a 3-byte frame gives 03 00 00 00.
        expected += std::string{static_cast<char>(n), static_cast<char>(n >> 8),
                                static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
        expected.append(f->begin(), f->end());
    }
    EXPECT_EQ(raw.Contents(), expected);
}

// Writes to /dev/full fail with ENOSPC. The console reports this once on stderr, drops the raw
// copy and keeps showing all 200 messages, with Done false and OutputError 0.
TEST_F(ConsoleTest, RawCopyThatCannotBeWrittenIsGivenUpAndTheMessagesStillShown) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    TConsoleOptions o;
    o.RawFd = full;
    o.RawName = "/dev/full";
    TConsole c(o, Out.Fd(), Err.Fd());
    // Two batches, each drained, check that the failure is reported once in all, not once per
    // failed write or per Drain.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Send(c, Frame(mtDataMessage, stString, "x=y")), 1u);
    Drain(c);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Send(c, Frame(mtDataMessage, stString, "x=y")), 1u);
    Drain(c);
    EXPECT_FALSE(c.Done());
    EXPECT_EQ(Lines(Out.Contents()).size(), 200u);
    EXPECT_EQ(c.RawError(), ENOSPC);
    EXPECT_EQ(c.OutputError(), 0);
    EXPECT_EQ(
        Lines(Err.Contents()),
        std::vector<std::string>{
            "vantrel-console: cannot write the raw copy to /dev/full: No space left on device; "
            "messages are still shown, without their raw copy"});
    ::close(full);
}

// Payloads are saved under the message's number with six digits: message 2 (source code) becomes
// 000002.txt and message 3 (binary) becomes 000003.bin. Message 1 has no payload and gets
// payload_file null.
TEST_F(ConsoleTest, SavesPayloadsNamedByNumber) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("console-payloads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TConsoleOptions o;
    o.Json = true;
    o.SaveDir = dir.string();
    // The path is what appears in payload_file. The descriptor is handed to the console too, and
    // the test closes it at the end.
    o.SaveDirFd = ::open(o.SaveDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // What was planted under the names of the payloads is replaced, never written through or
    // waited on, and the payloads are this user's alone.
    const auto target = dir / "target";
    // A FIFO stands where 000002.txt will go; after the run that name must be a regular file
    // holding the payload.
    ASSERT_EQ(::mkfifo((dir / "000002.txt").c_str(), 0666), 0);
    // The test never creates the link target, so if it exists afterwards the payload was written
    // by following the link.
    std::filesystem::create_symlink(target, dir / "000003.bin");
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtDataMessage, stString, "no payload"));
    // The payload begins with a UTF-8 byte order mark, which must be saved byte for byte.
    Send(c, Frame(mtDataMessage, stSourceCode, "q=SQL", 1, "\xEF\xBB\xBFselect 1"));
    Send(c, Frame(mtDataMessage, stBinary, "Binary=b", 1, std::string_view("\0\1\2", 3)));
    Drain(c);
    const auto lines = Lines(Out.Contents());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("payload_size":0,"payload_file":null)"), std::string::npos);
    const std::string sql = (dir / "000002.txt").string();
    EXPECT_NE(lines[1].find(R"("payload_file":")" + sql + "\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find((dir / "000003.bin").string()), std::string::npos) << lines[2];
    std::ifstream in(sql, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xEF\xBB\xBFselect 1");
    EXPECT_EQ(std::filesystem::file_size(dir / "000003.bin"), 3u);
    EXPECT_FALSE(std::filesystem::exists(target)) << "a payload was written through a planted link";
    // lstat rather than stat, so a link left in place shows as a link and not as its target. The
    // mode is compared after masking out the file-type bits.
    for (const char* name : {"000002.txt", "000003.bin"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    ::close(o.SaveDirFd);
    std::filesystem::remove_all(dir);
}

// A SaveDir that does not exist still lets the message through, with payload_file null. stderr
// must begin with an error that names message 1 and the directory; rfind at position 0 checks only
// that prefix.
TEST_F(ConsoleTest, UnsavablePayloadIsReportedAndTheMessageStillShown) {
    TConsoleOptions o;
    o.Json = true;
    o.SaveDir = "/nonexistent-dir/for-payloads";
    TConsole c(o, Out.Fd(), Err.Fd());
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stBinary, "Binary=b", 1, "abc")), 1u);
    Drain(c);
    EXPECT_NE(Out.Contents().find(R"("payload_size":3,"payload_file":null)"), std::string::npos);
    EXPECT_EQ(Err.Contents().rfind(
                  "vantrel-console: cannot save the payload of message 1 to /nonexistent-dir/", 0),
              0u)
        << Err.Contents();
}

// In text mode WriteWatches prints "watch name=value" for each kept name. ClearWatch drops "old",
// x's later value 2 replaces 1, and y keeps everything after its first '=' as the value. The data
// message z is not a watch.
TEST_F(ConsoleTest, WatchTableKeepsLastValuesUntilClearWatch) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtWatchMessage, stString, "old=1"));
    Send(c, Frame(mtControlMessage, stCommand, KXRClearWatchTitle.Text().c_str()));
    Send(c, Frame(mtWatchMessage, stNumber, "x=1"));
    Send(c, Frame(mtWatchMessage, stString, "y=a=b"));
    Send(c, Frame(mtDataMessage, stString, "z=not a watch"));
    Send(c, Frame(mtWatchMessage, stNumber, "x=2"));
    Drain(c);
    // Only what WriteWatches adds after this offset is compared, which leaves out the message
    // lines from Drain.
    const std::size_t shown = Out.Contents().size();
    c.WriteWatches();
    EXPECT_EQ(Out.Contents().substr(shown), "watch x=2\nwatch y=a=b\n");
}

// In JSON each watch is an object with watch and value keys, and the quotes inside the value are
// escaped.
TEST_F(ConsoleTest, WatchesInJson) {
    TConsoleOptions o;
    o.Json = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtWatchMessage, stString, "q=\"1\""));
    Drain(c);
    const std::size_t shown = Out.Contents().size();
    c.WriteWatches();
    EXPECT_EQ(Out.Contents().substr(shown), "{\"watch\":\"q\",\"value\":\"\\\"1\\\"\"}\n");
}

// 10005 names go in, but only the first 10000 are kept and the overflow is reported once. A later
// update to a kept name still takes effect: w0 shows 2, and the last kept name is w9999.
TEST_F(ConsoleTest, WatchTableKeepsAtMostTenThousandNamesAndSaysSoOnce) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    for (int i = 0; i < 10005; ++i)
        Send(c, Frame(mtWatchMessage, stNumber, ("w" + std::to_string(i) + "=1").c_str()));
    Send(c, Frame(mtWatchMessage, stNumber, "w0=2"));
    Drain(c);
    EXPECT_EQ(Lines(Err.Contents()),
              std::vector<std::string>{
                  "vantrel-console: the watch table is full (10000 watches): new watches are "
                  "shown but not kept until ClearWatch"});
    const std::size_t shown = Out.Contents().size();
    c.WriteWatches();
    const auto watches = Lines(Out.Contents().substr(shown));
    ASSERT_EQ(watches.size(), 10000u);
    EXPECT_EQ(watches.front(), "watch w0=2");
    EXPECT_EQ(watches.back(), "watch w9999=1");
}

// Indent adds two spaces per open EnterMethod on the same thread, so thread 2 stays unindented. A
// LeaveMethod line sits at the depth of its matching Enter, an unmatched Leave does not go below
// zero, and lines after ClearCallStack start again at zero.
TEST_F(ConsoleTest, IndentsByNestingPerThread) {
    TConsoleOptions o;
    o.Indent = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtFlowMessage, stFlow, "EnterMethod=A", 1));
    Send(c, Frame(mtFlowMessage, stFlow, "EnterMethod=B", 1));
    Send(c, Frame(mtDataMessage, stString, "in=B", 1));
    Send(c, Frame(mtDataMessage, stString, "other=thread", 2));
    Send(c, Frame(mtFlowMessage, stFlow, "LeaveMethod=B", 1));
    Send(c, Frame(mtFlowMessage, stFlow, "LeaveMethod=A", 1));
    Send(c, Frame(mtFlowMessage, stFlow, "LeaveMethod=unmatched", 1));
    Send(c, Frame(mtFlowMessage, stFlow, "EnterThread=T", 1));
    Send(c, Frame(mtControlMessage, stCommand, KXRClearCallStackTitle.Text().c_str(), 1));
    Send(c, Frame(mtDataMessage, stString, "after=clear", 1));
    Drain(c);
    std::vector<std::string> titles;
    for (const auto& line : Lines(Out.Contents())) titles.push_back(TitleOf(line));
    const std::vector<std::string> expected = {"EnterMethod=A",
                                               "  EnterMethod=B",
                                               "    in=B",
                                               "other=thread",
                                               "  LeaveMethod=B",
                                               "LeaveMethod=A",
                                               "LeaveMethod=unmatched",
                                               "EnterThread=T",
                                               "Command=ClearCallStack",
                                               "after=clear"};
    EXPECT_EQ(titles, expected);
}

// Without Indent set, a line inside an EnterMethod gets no leading spaces.
TEST_F(ConsoleTest, NoIndentWithoutATerminal) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtFlowMessage, stFlow, "EnterMethod=A"));
    Send(c, Frame(mtDataMessage, stString, "in=A"));
    Drain(c);
    EXPECT_EQ(TitleOf(Lines(Out.Contents())[1]), "in=A");
}

// Separator draws a rule of 72 dashes. ClearLog prints its own command line and then a rule that
// starts with "==== log cleared ====".
TEST_F(ConsoleTest, ClearLogAndSeparatorDrawRules) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtControlMessage, stCommand, KXRSeparatorTitle.Text().c_str()));
    Send(c, Frame(mtControlMessage, stCommand, KXRClearLogTitle.Text().c_str()));
    Drain(c);
    const auto lines = Lines(Out.Contents());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(72, '-'));
    EXPECT_EQ(TitleOf(lines[1]), "Command=ClearLog");
    EXPECT_EQ(lines[2].rfind("==== log cleared ====", 0), 0u);
}

// Process returns true when it handled something and false when the queue was empty. On that empty
// pass it writes the buffered output, so text appears once messages pause.
TEST_F(ConsoleTest, OutputIsWrittenOutWhenTheMessagesPause) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    EXPECT_FALSE(c.Process());
    Send(c, Frame(mtDataMessage, stString, "x=1"));
    EXPECT_TRUE(c.Process());
    EXPECT_EQ(Out.Contents(), "") << "more may come";
    EXPECT_FALSE(c.Process());
    EXPECT_EQ(Lines(Out.Contents()).size(), 1u);
}

// WakeFd becomes readable only when a frame arrives while the formatting stage is idle. A Process
// that found work leaves it unsignalled, and after a Process that found nothing, the next Send
// signals again.
TEST_F(ConsoleTest, WakesTheFormattingStageOnlyWhenItWaits) {
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    EXPECT_FALSE(Readable(c.WakeFd()));
    Send(c, Frame(mtDataMessage, stString, "x=1"));
    EXPECT_TRUE(Readable(c.WakeFd()));
    EXPECT_TRUE(c.Process());
    EXPECT_FALSE(Readable(c.WakeFd()));
    Send(c, Frame(mtDataMessage, stString, "x=2"));
    EXPECT_FALSE(Readable(c.WakeFd())) << "a busy stage looks again by itself";
    EXPECT_TRUE(c.Process());
    EXPECT_FALSE(c.Process());
    Send(c, Frame(mtDataMessage, stString, "x=3"));
    EXPECT_TRUE(Readable(c.WakeFd())) << "after a pause the stage waits to be woken";
}

// FlushEach writes each formatted line during Process, with no Flush or pause needed.
TEST_F(ConsoleTest, FlushEachWritesAtOnce) {
    TConsoleOptions o;
    o.FlushEach = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    Send(c, Frame(mtDataMessage, stString, "x=1"));
    c.Process();
    EXPECT_EQ(Lines(Out.Contents()).size(), 1u);
}

// A pipe whose read end is closed makes writes fail with EPIPE. SIGPIPE is ignored so the write
// returns the error instead of killing the test. The console then ends: Done is true and further
// frames are answered 0.
TEST_F(ConsoleTest, FailedOutputEndsTheConsole) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    ::signal(SIGPIPE, SIG_IGN);
    TConsoleOptions o;
    o.FlushEach = true;
    TConsole c(o, pipeFds[1], Err.Fd());
    Send(c, Frame(mtDataMessage, stString, "x=1"));
    c.Process();
    EXPECT_TRUE(c.Done());
    EXPECT_EQ(c.OutputError(), EPIPE);
    EXPECT_EQ(Send(c, Frame(mtDataMessage, stString, "x=2")), 0u);
    ::close(pipeFds[1]);
}

// More messages than the queue holds: the receiving stage waits for the formatting stage
// and goes on once it has taken them.
TEST_F(ConsoleTest, FullQueueHoldsTheReceiverUntilProcessed) {
    // The receiver thread blocks whenever the queue is full. The main thread's Process loop keeps
    // taking messages until finished is set, and a last Drain writes the rest, so all N lines
    // appear.
    constexpr int N = 20000;
    TConsoleOptions o;
    o.Json = true;
    TConsole c(o, Out.Fd(), Err.Fd());
    const Bytes frame = Frame(mtDataMessage, stString, "x=1");
    std::atomic<bool> finished{false};
    std::thread receiver([&] {
        for (int i = 0; i < N; ++i) Send(c, frame);
        finished = true;
    });
    while (!finished) c.Process();
    // Joined before Drain, so no Send runs alongside the final Process and Flush.
    receiver.join();
    Drain(c);
    EXPECT_EQ(Lines(Out.Contents()).size(), static_cast<std::size_t>(N));
}

TEST_F(ConsoleTest, CloseLetsAWaitingReceiverFinish) {
    constexpr int N = 17000; // more than the queue holds
    TConsoleOptions o;
    TConsole c(o, Out.Fd(), Err.Fd());
    const Bytes frame = Frame(mtDataMessage, stString, "x=1");
    std::thread receiver([&] {
        for (int i = 0; i < N; ++i) Send(c, frame);
    });
    while (c.Received() < 16384) std::this_thread::yield();
    // Close is called while the receiver is waiting on the full queue and lets its pending sends
    // return. All N frames are still shown after Drain.
    c.Close();
    receiver.join();
    // Drain after Close still formats everything that was already queued.
    Drain(c);
    EXPECT_EQ(Lines(Out.Contents()).size(), static_cast<std::size_t>(N));
}
