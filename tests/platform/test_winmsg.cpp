/*
 * Exercises the window-message layer on a POSIX build, where a TReceiveWindow listens on a Unix
 * socket endpoint and a TCopyDataSender finds it by class and name. Inbox records what a
 * receiver's handler and error handler got and lets a test wait for counts. Data and Options build
 * the inputs, and the WinMsg fixture holds a private runtime directory for each test. The tests
 * cover ordered delivery for several send window sizes, exact name matching, one live receiver per
 * class and name, takeover of stale endpoints, hung receivers, and frame and connection limits.
 * They also cover malformed or idle connections written by hand with ConnectTo, Hello and Frame.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <vantrel/platform/rtl/Exception.h>
#include "platform/winmsg/WinMsg.h"
#include "support/PrivateRuntimeDir.h"
#include "support/WireFrames.h"
#include "support/Raises.h"

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

// Collects what a receiving window got.
struct Inbox {
    // Guards Items and Errors, which the receiver's handlers fill while the test thread waits on
    // Cond and then reads them.
    std::mutex Lock;
    std::condition_variable Cond;
    std::vector<std::string> Items;
    std::vector<std::string> Errors;

    // The returned handler stores the payload and answers result plus dwData, so Handler(0)
    // answers 0 for dwData 0 and 1 for dwData 1. The lambda captures this, so the Inbox must
    // outlive any window using it.
    TReceiveWindow::THandler Handler(std::uint32_t result = 1) {
        return [this, result](const COPYDATASTRUCT& d) {
            std::lock_guard lock(Lock);
            Items.emplace_back(static_cast<const char*>(d.lpData), d.cbData);
            Cond.notify_all();
            return result + static_cast<std::uint32_t>(d.dwData);
        };
    }
    TReceiveWindow::TErrorHandler OnError() {
        return [this](const std::string& e) {
            std::lock_guard lock(Lock);
            Errors.push_back(e);
            Cond.notify_all();
        };
    }
    // Waits up to ten seconds for at least the given numbers of payloads and error reports; false
    // means the time ran out first.
    bool WaitFor(std::size_t items, std::size_t errors = 0) {
        std::unique_lock lock(Lock);
        return Cond.wait_for(lock, 10s,
                             [&] { return Items.size() >= items && Errors.size() >= errors; });
    }
};

// lpData points into s, so s must stay alive until the send that takes d returns; a temporary
// argument lasts to the end of the full expression containing the call.
COPYDATASTRUCT Data(const std::string& s, std::uintptr_t dw = 0) {
    COPYDATASTRUCT d;
    d.dwData = dw;
    d.cbData = static_cast<std::uint32_t>(s.size());
    d.lpData = s.data();
    return d;
}

// With Window set to 1, Send waits for the receiver's answer, as the one-at-a-time test relies on;
// with larger windows the tests call Flush or Commit before checking results.
TWinMsgOptions Options(int window, int timeoutMs = 5000) {
    TWinMsgOptions o;
    o.Window = window;
    o.TimeoutMs = timeoutMs;
    return o;
}

class WinMsg : public testing::Test {
protected:
    test::PrivateRuntimeDir Dir;
};

} // namespace

// Runs its tests with send windows of 1, 2 and 64.
class WinMsgWindow : public WinMsg, public testing::WithParamInterface<int> {};

TEST_P(WinMsgWindow, DeliversEverySendInOrderWithItsData) {
    Inbox inbox;
    TReceiveWindow window("Cls", "Name", inbox.Handler());
    TCopyDataSender sender("Cls", "Name", Options(GetParam()));
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(sender.Send(Data("m" + std::to_string(i), 0)));
    // Flush pushes out whatever a wider window still holds before the inbox is checked.
    sender.Flush();
    ASSERT_TRUE(inbox.WaitFor(500));
    // Checking by index proves order as well as count: message i must sit at position i.
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(inbox.Items[static_cast<std::size_t>(i)], "m" + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Windows, WinMsgWindow, testing::Values(1, 2, 64));

TEST_F(WinMsg, OneAtATimeReturnsWhetherTheReceiverAnsweredNonZero) {
    Inbox inbox;
    TReceiveWindow window("Cls", "Name", inbox.Handler(0));
    TCopyDataSender sender("Cls", "Name", Options(1));
    // Handler(0) answers 0 plus dwData, so this send gets 0 and Send is false, while the next gets
    // 1 and Send is true.
    EXPECT_FALSE(sender.Send(Data("zero", 0)));
    EXPECT_TRUE(sender.Send(Data("one", 1)));
}

TEST_F(WinMsg, ClassAndNameMustMatchExactlyAndEmptyIsAName) {
    Inbox inbox;
    TReceiveWindow window("", "", inbox.Handler());
    // Each pair differs from the receiver's empty class and name in class, name or both, so none
    // of these senders may find it.
    for (auto [cls, name] : {std::pair{"X", ""}, std::pair{"", "X"}, std::pair{"x", "x"}}) {
        TCopyDataSender sender(cls, name, Options(1));
        EXPECT_FALSE(sender.Send(Data("lost"))) << cls << "/" << name;
    }
    TCopyDataSender exact("", "", Options(1));
    EXPECT_TRUE(exact.Send(Data("found")));
}

TEST_F(WinMsg, ASecondLiveWindowOfTheSameClassAndNameIsRefused) {
    Inbox inbox;
    {
        TReceiveWindow first("Cls", "Name", inbox.Handler());
        // RaisedMessage runs the lambda and returns the message it raised, and the exact text is
        // part of what is checked.
        EXPECT_EQ(
            test::RaisedMessage([&] { TReceiveWindow second("Cls", "Name", inbox.Handler()); }),
            "a window of class \"Cls\" named \"Name\" already exists");
    }
    // Once first is destroyed at the end of the block, the same class and name can be taken again.
    TReceiveWindow again("Cls", "Name", inbox.Handler());
    SUCCEED();
}

TEST_F(WinMsg, AStaleEndpointOfACrashedReceiverIsTakenOver) {
    Inbox inbox;
    std::string path;
    {
        TReceiveWindow w("Cls", "Name", inbox.Handler());
        path = w.EndpointPath();
    }
    // What a killed receiver leaves: a bound socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding without listen and then closing leaves a socket file at the receiver's old path that
    // nobody accepts on.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    TCopyDataSender sender("Cls", "Name", Options(1));
    // Connecting to a path nobody listens on fails, so the send is lost instead of waiting.
    EXPECT_FALSE(sender.Send(Data("nobody listens")));
    // The new receiver must take over the path the stale file still occupies, and the same sender
    // then reaches it.
    TReceiveWindow w("Cls", "Name", inbox.Handler());
    EXPECT_TRUE(sender.Send(Data("found again")));
}

TEST_F(WinMsg, ASenderFindsARestartedReceiverAgain) {
    Inbox inbox;
    // A window of 4 lets the send made while the receiver is gone be held, so its failure shows up
    // only in Commit.
    TCopyDataSender sender("Cls", "Name", Options(4));
    {
        TReceiveWindow w("Cls", "Name", inbox.Handler());
        ASSERT_TRUE(sender.Send(Data("before")));
        sender.Flush();
    }
    // The result is ignored here; Commit returns false for the batch that held this lost send.
    sender.Send(Data("while gone"));
    EXPECT_FALSE(sender.Commit());
    TReceiveWindow w("Cls", "Name", inbox.Handler());
    EXPECT_TRUE(sender.Send(Data("after")));
    sender.Flush();
    ASSERT_TRUE(inbox.WaitFor(2));
    // Only before and after arrive, so after must be last.
    EXPECT_EQ(inbox.Items.back(), "after");
}

// A receiver that does not answer costs one time limit; then it counts as hung and every send
// is dropped at once (and counted) until a probe finds it answering again.
TEST_P(WinMsgWindow, AfterOneTimeOutSendsAreDroppedAtOnceUntilTheReceiverAnswersAgain) {
    // The test thread holds gate, so every handler call blocks until held is released and the
    // receiver never answers.
    std::mutex gate;
    std::unique_lock held(gate);
    TReceiveWindow w("Cls", "Name", [&](const COPYDATASTRUCT&) {
        std::lock_guard wait(gate);
        return 1u;
    });
    // Time limit of 300 ms; probes every 400 ms, each allowed 100 ms.
    TWinMsgOptions o = Options(GetParam(), 300);
    o.ProbeIntervalMs = 400;
    o.ProbeTimeoutMs = 100;
    TCopyDataSender sender("Cls", "Name", o);
    const auto start = std::chrono::steady_clock::now();
    // 2000 sends at 300 ms each would take ten minutes, so the 900 ms bound passes only if all but
    // the first are dropped without waiting.
    for (int i = 0; i < 2000; ++i) sender.Send(Data("while hung"));
    sender.Flush();
    // One time limit for the first, the rest dropped at once: far below one limit each.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * 300ms);
    EXPECT_EQ(sender.Stats().Delivered, 0);
    EXPECT_EQ(sender.Stats().Dropped, 2000);
    EXPECT_EQ(sender.Stats().LastFailure, TSendFailure::Hung);

    // The 500 ms sleep is longer than the 400 ms probe interval, so a probe is due and can find
    // the released receiver answering.
    held.unlock();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(sender.Send(Data("answered")));
    sender.Flush();
    EXPECT_GE(sender.Stats().Delivered, 1);
}

TEST_F(WinMsg, AMessageOverTheFrameLimitIsRefusedBeforeItIsSent) {
    Inbox inbox;
    TWinMsgOptions o = Options(1);
    // Sender and receiver share the 16-byte limit.
    o.MaxFrame = 16;
    TReceiveWindow w("Cls", "Name", inbox.Handler(), inbox.OnError(), o);
    TCopyDataSender sender("Cls", "Name", o);
    // 17 bytes is one over the limit, so the sender drops it itself; the receiver sees no frame
    // and BadFrames stays 0.
    EXPECT_FALSE(sender.Send(Data(std::string(17, 'x'))));
    EXPECT_EQ(sender.Stats().LastFailure, TSendFailure::TooLarge);
    // A message of exactly the limit is allowed.
    EXPECT_TRUE(sender.Send(Data(std::string(16, 'y'))));
    EXPECT_EQ(sender.Stats().Delivered, 1);
    EXPECT_EQ(sender.Stats().Dropped, 1);
    EXPECT_EQ(w.BadFrames(), 0) << "the refused message reached the receiver";
}

TEST_F(WinMsg, WithoutAWindowEverySendIsCountedAsDropped) {
    // No receiver has this name, so each send fails with NoWindow and is counted as dropped, even
    // with a window of 8.
    TCopyDataSender sender("Cls", "Nobody", Options(8));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(sender.Send(Data("lost")));
    sender.Flush();
    EXPECT_EQ(sender.Stats().Dropped, 5);
    EXPECT_EQ(sender.Stats().LastFailure, TSendFailure::NoWindow);
}

TEST_F(WinMsg, ANoticeToAWindowThatDoesNotAnswerGivesUpAfterItsOwnLimit) {
    std::mutex gate;
    std::unique_lock held(gate);
    TReceiveWindow w("AnyClass", "Notice", [&](const COPYDATASTRUCT&) {
        std::lock_guard wait(gate);
        return 1u;
    });
    const auto start = std::chrono::steady_clock::now();
    // 200 ms is the notice's own limit, independent of any sender options; the 2 s bound leaves
    // room for a slow machine.
    EXPECT_FALSE(SendCopyDataToWindowName("Notice", Data("hello"), 200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // This must run before w is destroyed, which happens first because w was declared after held;
    // otherwise the handler would still be blocked on gate while the window closes.
    held.unlock();
}

// Connections that hold the receiver without sending what they must are closed after the time
// limit; the good sender is served meanwhile.
struct IdleCase {
    const char* label;
    std::string bytes;
};

class WinMsgIdle : public WinMsg, public testing::WithParamInterface<IdleCase> {};

TEST_P(WinMsgIdle, IsClosedAfterTheTimeLimitWhileOthersAreServed) {
    Inbox inbox;
    // Connections that send nothing further are closed after 300 ms.
    TWinMsgOptions o = Options(8, 300);
    TReceiveWindow w("Cls", "Name", inbox.Handler(), inbox.OnError(), o);
    // ConnectTo opens a raw connection to the endpoint so that the test can write bytes by hand.
    const int idle = ConnectTo(w.EndpointPath());
    ASSERT_GE(idle, 0);
    const std::string& bytes = GetParam().bytes;
    // For the empty no_greeting case, send writes zero bytes and returns 0, which matches size 0.
    ASSERT_EQ(::send(idle, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    // The good sender is served while the idle connection is still open, showing that the idle one
    // does not hold up the receiver.
    TCopyDataSender good("Cls", "Name", o);
    ASSERT_TRUE(good.Send(Data("served")));
    good.Flush();
    // Waits for one item from the good sender and one error report for the idle connection.
    ASSERT_TRUE(inbox.WaitFor(1, 1));
    char b[64];
    ssize_t n;
    // Reads until the receiver ends the stream: n of 0 means it closed, and a negative n means an
    // error.
    while ((n = ::recv(idle, b, sizeof b, 0)) > 0) {}
    EXPECT_EQ(n, 0) << "the receiver kept the connection";
    ::close(idle);
    // The idle connection counts as one bad frame in every case.
    EXPECT_EQ(w.BadFrames(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinMsgIdle,
    testing::Values(IdleCase{"no_greeting", ""}, IdleCase{"part_of_a_greeting", "KXRH"},
                    IdleCase{"stopped_inside_a_frame", Hello("Cls", "Name") + Frame("part", 100)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WinMsg, BeyondTheConnectionLimitTheLongestIdleConnectionMakesRoom) {
    Inbox inbox;
    TWinMsgOptions o = Options(8);
    // Four connections at most, while ten idle ones and the good sender compete for them.
    o.MaxConnections = 4;
    TReceiveWindow w("Cls", "Name", inbox.Handler(), inbox.OnError(), o);
    std::vector<int> idle;
    const std::string hello = Hello("Cls", "Name");
    for (int i = 0; i < 10; ++i) {
        // Each idle connection sends only the greeting and then nothing.
        idle.push_back(ConnectTo(w.EndpointPath()));
        ::send(idle.back(), hello.data(), hello.size(), MSG_NOSIGNAL);
    }
    TCopyDataSender good("Cls", "Name", o);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(good.Send(Data("served")));
    good.Flush();
    // All 100 must arrive, so the receiver had to close idle connections to make room for the good
    // sender.
    EXPECT_EQ(good.Stats().Delivered, 100);
    int closed = 0;
    for (int fd : idle) {
        // An open one has its greeting's answer and then nothing; a closed one ends or is reset.
        char b[64];
        ssize_t n;
        while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0) {}
        // With MSG_DONTWAIT an open connection ends in EAGAIN once its data is read; 0 means the
        // receiver closed it, and any other error, such as a reset, counts as closed too.
        closed += n == 0 || (n < 0 && errno != EAGAIN);
        ::close(fd);
    }
    // Ten idle ones and the good sender through four places: at least seven made room.
    EXPECT_GE(closed, 7);
}

TEST_F(WinMsg, OneNoticeReachesAWindowByNameWhateverItsClass) {
    Inbox inbox;
    TReceiveWindow w("AnyClass", "Notice", inbox.Handler());
    // Only the name is matched, so AnyClass does not matter, and a name with no window gives
    // false.
    EXPECT_TRUE(SendCopyDataToWindowName("Notice", Data("hello"), 1000));
    EXPECT_FALSE(SendCopyDataToWindowName("Other", Data("hello"), 1000));
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.Items[0], "hello");
}

struct BadFrameCase {
    const char* label;
    std::string bytes; // after a valid greeting, unless it starts with "KXRW"
    // When true, Hello for Cls/Name is sent before bytes; when false, bytes go out as they are,
    // which the last two cases use.
    bool greet;
};

class WinMsgBadFrame : public WinMsg, public testing::WithParamInterface<BadFrameCase> {};

TEST_P(WinMsgBadFrame, ClosesOnlyThatConnectionAndKeepsServingTheOthers) {
    Inbox inbox;
    TWinMsgOptions o = Options(8);
    o.MaxFrame = 1024;
    TReceiveWindow w("Cls", "Name", inbox.Handler(), inbox.OnError(), o);
    TCopyDataSender good("Cls", "Name", o);
    // A first message shows the receiver works before the bad connection arrives.
    ASSERT_TRUE(good.Send(Data("first")));
    good.Flush();

    const int bad = ConnectTo(w.EndpointPath());
    ASSERT_GE(bad, 0);
    std::string bytes = (GetParam().greet ? Hello("Cls", "Name") : "") + GetParam().bytes;
    ASSERT_EQ(::send(bad, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    ::shutdown(bad, SHUT_WR);
    // Waits for the first item and one error report for the bad connection.
    ASSERT_TRUE(inbox.WaitFor(1, 1));
    // The receiver closed the bad connection.
    char b[64];
    ssize_t n;
    while ((n = ::recv(bad, b, sizeof b, 0)) > 0) {}
    EXPECT_EQ(n, 0);
    ::close(bad);

    // The good sender still reaches the same receiver afterwards.
    ASSERT_TRUE(good.Send(Data("second")));
    good.Flush();
    ASSERT_TRUE(inbox.WaitFor(2));
    // Nothing from the bad connection was delivered, even in the cases with a valid greeting.
    EXPECT_EQ(inbox.Items, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(w.BadFrames(), 1);
}

// Each label names what is wrong with the bytes: oversized declares more than the 1024-byte
// MaxFrame, and greeting_for_another_window greets Cls/Other on a receiver named Name.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinMsgBadFrame,
    testing::Values(BadFrameCase{"short_head", "KXRW\x4a\0", true},
                    BadFrameCase{"closed_mid_frame", Frame("only part", 100), true},
                    BadFrameCase{"oversized", Frame("", 4096), true},
                    BadFrameCase{"wrong_magic", Frame("abcd", 4, "XXXX"), true},
                    BadFrameCase{"no_greeting", Frame("abcd", 4), false},
                    BadFrameCase{"greeting_for_another_window",
                                 Hello("Cls", "Other") + Frame("x", 1), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WinMsg, EndpointDirectoryIsPrivate) {
    // EndpointDirectory follows VANTREL_RUNTIME_DIR, as the cases below show, and here must equal
    // the fixture's directory.
    const std::string dir = EndpointDirectory();
    EXPECT_EQ(dir, Dir.Path());
    ::setenv("VANTREL_RUNTIME_DIR", (dir + "//").c_str(), 1);
    EXPECT_EQ(EndpointDirectory(), dir);
    const std::string link = dir + "/link", file = dir + "/file", open = dir + "/open";
    ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir + "/real").c_str(), link.c_str()), 0);
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 0755 exactly, leaving the directory open
    // to other users.
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    struct Case {
        std::string Path;
        const char* Why;
    };
    // A trailing "/" must not take the check through the link to its target.
    for (const Case& c :
         {Case{link, "symbolic link"}, Case{link + "/", "symbolic link"},
          Case{file, "not a directory"}, Case{open, "mode 0755 lets other users in"}}) {
        ::setenv("VANTREL_RUNTIME_DIR", c.Path.c_str(), 1);
        // Each bad directory must raise, with its reason in the message.
        const std::string raised = test::RaisedMessage([] { EndpointDirectory(); });
        EXPECT_NE(raised.find(c.Why), std::string::npos) << c.Path << ": " << raised;
    }
}
