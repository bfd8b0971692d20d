/*
 * Tests the transport base classes. SendMsg queues messages by sending thread, and one send thread
 * made by CreateSendThread passes them to DeliverMessage. SetActive, Close, Flush and destruction
 * decide what is refused, what is still delivered and when a call returns. GatedTransport can hold
 * deliveries at a gate and records each delivered title. Bytes transports get each message's
 * stream form through hooks in a fixed order, and the base keeps delivered and dropped counts. The
 * window-message transport is tested with no receiving window and for how it parses its
 * parameters. InstanceCount before and after checks that no message is left alive.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "log/core/KXRLogSendThread.h"
#include "support/Raises.h"
#include "support/StartLine.h"

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// A transport whose delivery can be held at a gate and which records what it delivered.
class GatedTransport : public TKXRLogCustomTransport {
public:
    // The gate is opened first, because a delivery held at a closed gate would never return for
    // StopSendThread.
    ~GatedTransport() override {
        ReleaseDeliveries();
        StopSendThread();
    }
    static UnicodeString ClassName() { return "gated"; }
    UnicodeString GetName() override { return ClassName(); }
    UnicodeString GetParameters() override { return {}; }
    void SetParameters(const UnicodeString&) override {}

    // Only deliveries that reach the gate after this are held.
    void HoldDeliveries() {
        std::lock_guard lock(FLock);
        FOpen = false;
    }
    void ReleaseDeliveries() {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        FCond.notify_all();
    }
    std::vector<UnicodeString> Delivered() {
        std::lock_guard lock(FLock);
        return FDelivered;
    }
    // Held messages count as well, so with the gate closed this returns once n messages have
    // reached DeliverMessage. It gives false after 10 s.
    bool WaitForDeliveries(std::size_t n) {
        std::unique_lock lock(FLock);
        return FCond.wait_for(lock, 10s, [&] { return FDelivered.size() + FHeld >= n; });
    }
    // Counted in CreateSendThread, so a test can check how many send threads were made.
    std::atomic<int> ThreadsCreated{0};

private:
    class Thread : public TKXRLogCustomSendThread {
    public:
        explicit Thread(GatedTransport& owner) : TKXRLogCustomSendThread(owner), FOwner(owner) {}

    protected:
        // Runs on the send thread. It counts the message as held and wakes waiters, then blocks
        // until the gate opens and records the title. It returns true for every message.
        bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& m) override {
            std::unique_lock lock(FOwner.FLock);
            ++FOwner.FHeld;
            FOwner.FCond.notify_all();
            FOwner.FCond.wait(lock, [&] { return FOwner.FOpen; });
            --FOwner.FHeld;
            FOwner.FDelivered.push_back(m->Title());
            FOwner.FCond.notify_all();
            return true;
        }

    private:
        GatedTransport& FOwner;
    };

    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override {
        ++ThreadsCreated;
        return std::make_unique<Thread>(*this);
    }

    // Guards FOpen, FHeld and FDelivered. FCond is shared by gate openings and by changes to the
    // held and delivered counts.
    std::mutex FLock;
    std::condition_variable FCond;
    bool FOpen = true;
    std::size_t FHeld = 0;
    std::vector<UnicodeString> FDelivered;
};

std::unique_ptr<TKXRLogMessage> Msg(const UnicodeString& title) {
    auto m = std::make_unique<TKXRLogMessage>();
    m->SetTitle(title);
    return m;
}

// A refused message is still in m and is freed when Send returns.
bool Send(IKXRLogTransport& t, const UnicodeString& title) {
    auto m = Msg(title);
    return t.SendMsg(m);
}

} // namespace

// Sends are refused while inactive. Five sent with the gate closed are still delivered after
// SetActive(false), while a new message is refused then.
TEST(Transport, InactiveTransportRefusesAndKeepsDeliveringWhatIsQueued) {
    const long before = TKXRLogMessage::InstanceCount();
    {
        GatedTransport t;
        EXPECT_FALSE(Send(t, "refused while inactive"));
        t.SetActive(true);
        t.HoldDeliveries();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(Send(t, IntToStr(i)));
        t.SetActive(false);
        auto m = Msg("late");
        EXPECT_FALSE(t.SendMsg(m));
        EXPECT_NE(m, nullptr) << "a refused message stays with the caller";
        t.ReleaseDeliveries();
        ASSERT_TRUE(t.WaitForDeliveries(5));
        EXPECT_EQ(t.Delivered().size(), 5u);
    }
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), before);
}

TEST(Transport, DestructionDeliversEveryQueuedMessageInOrder) {
    std::vector<UnicodeString> delivered;
    {
        // Copies the titles in its own destructor, after StopSendThread has run every delivery and
        // before the base's members are gone.
        struct Recording : GatedTransport {
            std::vector<UnicodeString>* Out = nullptr;
            ~Recording() override {
                ReleaseDeliveries();
                StopSendThread();
                *Out = Delivered();
            }
        } t;
        t.Out = &delivered;
        t.SetActive(true);
        t.HoldDeliveries();
        // 150 sends with the gate closed: the first is held at the gate and the rest wait in this
        // thread's queue.
        for (int i = 0; i < 150; ++i) ASSERT_TRUE(Send(t, IntToStr(i)));
    }
    ASSERT_EQ(delivered.size(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(delivered[static_cast<std::size_t>(i)], IntToStr(i));
}

TEST(Transport, AThreadsMessageBeyond199PendingWaitsForDeliveryAndOtherThreadsGoOn) {
    GatedTransport t;
    t.SetActive(true);
    t.HoldDeliveries();
    ASSERT_TRUE(Send(t, "taken by the thread"));
    // The held message has left the buffer, so the filler's 199 pending messages fill its queue
    // and its 200th send blocks.
    ASSERT_TRUE(t.WaitForDeliveries(1)); // held at the gate, out of the buffer
    std::atomic<int> sent{0};
    auto filler = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i) {
            if (!Send(t, IntToStr(i))) return false;
            ++sent;
        }
        return true;
    });
    // Waits up to about ten seconds for the filler to reach 199 sends.
    for (int i = 0; i < 1000 && sent.load() < 199; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(filler.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(sent.load(), 199);
    // The main thread's queue is separate, so its send goes through.
    EXPECT_TRUE(Send(t, "another thread's own queue has room"));
    t.ReleaseDeliveries();
    EXPECT_TRUE(filler.get());
}

// Eight threads send their first message at the same moment. One send thread is created and all
// eight messages are delivered.
TEST(Transport, ConcurrentFirstMessagesStartExactlyOneDeliveryThread) {
    GatedTransport t;
    t.SetActive(true);
    constexpr int Threads = 8;
    test::TStartLine start(Threads);
    std::vector<std::thread> senders;
    for (int i = 0; i < Threads; ++i)
        senders.emplace_back([&] {
            start.ArriveAndWait();
            Send(t, "first");
        });
    for (auto& s : senders) s.join();
    EXPECT_EQ(t.ThreadsCreated.load(), 1);
    EXPECT_TRUE(t.WaitForDeliveries(Threads));
}

TEST(Transport, CloseDeliversWhatIsQueuedAndRefusesEveryLaterMessage) {
    const long before = TKXRLogMessage::InstanceCount();
    {
        GatedTransport t;
        t.SetActive(true);
        t.HoldDeliveries();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(Send(t, IntToStr(i)));
        // Close is run on another thread because it waits for delivery, and the gate is still
        // closed.
        auto closing = std::async(std::launch::async, [&] { t.Close(); });
        EXPECT_EQ(closing.wait_for(100ms), std::future_status::timeout)
            << "Close returned before delivering";
        t.ReleaseDeliveries();
        closing.get();
        EXPECT_EQ(t.Delivered().size(), 5u);
        auto late = Msg("late");
        EXPECT_FALSE(t.SendMsg(late));
        EXPECT_NE(late, nullptr) << "a refused message stays with the caller";
        // A repeat Close changes nothing, and Flush(0) succeeds because nothing is pending.
        t.Close(); // a second time changes nothing
        EXPECT_TRUE(t.Flush(0));
    }
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), before);
}

// Each sender sends titled "n=i" messages until one is refused, and Close ends every loop.
TEST(Transport, CloseWhileThreadsSendEndsEveryCallAndLosesNoMessageSilentlyInTheMiddle) {
    const long before = TKXRLogMessage::InstanceCount();
    constexpr int Threads = 8;
    {
        GatedTransport t;
        t.SetActive(true);
        std::atomic<int> sending{0};
        std::vector<std::thread> senders;
        for (int n = 0; n < Threads; ++n)
            senders.emplace_back([&, n] {
                ++sending;
                for (int i = 0;; ++i)
                    if (!Send(t, IntToStr(n) + "=" + IntToStr(i))) break;
            });
        while (sending.load() < Threads) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        t.Close();
        for (auto& s : senders) s.join(); // every sender saw a refusal
        // Each sender's delivered messages are its first ones without a gap: what was dropped
        // came after the last delivered one.
        std::vector<int> next(Threads, 0);
        for (const UnicodeString& title : t.Delivered()) {
            const std::string text = title.ToUtf8();
            // The sender's number comes before '=' and its counter after it.
            const auto n = static_cast<std::size_t>(std::stoi(text.substr(0, text.find('='))));
            // A sender's delivered counters must run 0, 1, 2 with no gap: "3=0", "3=1" passes, but
            // "3=0", "3=2" fails here.
            EXPECT_EQ(std::stoi(text.substr(text.find('=') + 1)), next[n]++) << text;
        }
    }
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), before);
}

TEST(Transport, FlushSaysWhetherEverythingQueuedBeforeItWasSettledInTime) {
    GatedTransport t;
    // Flush(0) succeeds at once if nothing was ever queued.
    EXPECT_TRUE(t.Flush(0)) << "nothing was ever queued";
    t.SetActive(true);
    t.HoldDeliveries();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(t, IntToStr(i)));
    const auto start = std::chrono::steady_clock::now();
    // With three messages held, Flush(100) returns false, and only after at least 100 ms.
    EXPECT_FALSE(t.Flush(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    t.ReleaseDeliveries();
    // After release, Flush waits until all three are delivered, and later sends are settled by a
    // later flush.
    EXPECT_TRUE(t.Flush(10000));
    EXPECT_EQ(t.Delivered().size(), 3u);
    ASSERT_TRUE(Send(t, "after"));
    EXPECT_TRUE(t.Flush(10000));
    EXPECT_EQ(t.Delivered().size(), 4u);
}

// A transport written as one class gets each message's stream form; a message whose delivery
// raises (one that cannot be serialised) is counted as dropped, and why; what it holds back
// goes out at a flush.
TEST(Transport, OneClassTransportGetsTheBytesAndTheBaseCounts) {
    // DeliverBytes throws for "Bad". Otherwise it checks the bytes against the message's own
    // SaveToStream output and holds the title. FlushBytes moves the held titles to Written and
    // reports them delivered.
    class Memory : public TKXRLogBytesTransport {
    public:
        ~Memory() override { StopSendThread(); }
        UnicodeString GetName() override { return "memory"; }
        UnicodeString GetParameters() override { return {}; }
        void SetParameters(const UnicodeString&) override {}
        bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                          TKXRLogMessage& AMessage) override {
            if (AMessage.Title() == u"Bad") throw EStreamError("Stream write error");
            TMemoryStream expected;
            AMessage.SaveToStream(expected);
            if (std::vector<std::uint8_t>(AData, AData + ASize) != expected.Bytes()) return false;
            Held.push_back(AMessage.Title());
            return true;
        }
        void FlushBytes() override {
            AddDelivered(Held.size());
            Written.insert(Written.end(), Held.begin(), Held.end());
            Held.clear();
        }
        std::vector<UnicodeString> Held, Written;
    };
    Memory t;
    t.SetActive(true);
    for (const char16_t* title : {u"a", u"Bad", u"b", u"Bad", u"c"}) ASSERT_TRUE(Send(t, title));
    ASSERT_TRUE(t.Flush(10000));
    EXPECT_EQ(t.Written, (std::vector<UnicodeString>{u"a", u"b", u"c"}));
    // The three are counted as delivered at the flush and the two throws as dropped. LastError is
    // the base's text followed by the exception's message.
    const TKXRTransportCounts counts = t.Counts();
    EXPECT_EQ(counts.Delivered, 3u);
    EXPECT_EQ(counts.Dropped, 2u);
    EXPECT_EQ(counts.LastError, UnicodeString("a message could not be delivered: Stream write error"));
}

// A delivery's hooks in order: StartBytes on the thread whose message starts it, with the
// settings of that moment; AcceptsBytes before the bytes are made; SettleBytes after FlushBytes
// at a flush and at the end; EndBytes when delivery ends; the next message starts a new one.
TEST(Transport, ADeliveryTakesItsSettingsAtItsStartAndLetsGoAtItsEnd) {
    // Records each hook as a step. Flushed tells SettleBytes whether FlushBytes ran after the last
    // delivery.
    class Recorder : public TKXRLogBytesTransport {
    public:
        ~Recorder() override { StopSendThread(); }
        UnicodeString GetName() override { return "steps"; }
        UnicodeString GetParameters() override { return {}; }
        void SetParameters(const UnicodeString&) override {}
        void StartBytes() override {
            Note("start " + Setting);
            Starters.push_back(std::this_thread::get_id());
        }
        // Refusing "Large" here keeps DeliverBytes from running for it, and AddDropped counts it.
        bool AcceptsBytes(TKXRLogMessage& AMessage) override {
            if (AMessage.Title() != u"Large") return true;
            Note("refused");
            AddDropped(1);
            return false;
        }
        bool DeliverBytes(const std::uint8_t*, std::size_t, TKXRLogMessage& AMessage) override {
            Note("deliver " + AMessage.Title().ToUtf8());
            Flushed = false;
            AddDelivered(1);
            return true;
        }
        void FlushBytes() override { Flushed = true; }
        void SettleBytes() override { Note(Flushed ? "settle" : "settle unflushed"); }
        void EndBytes() override { Note("end"); }

        std::string Setting;
        std::vector<std::string> Steps;
        std::vector<std::thread::id> Starters;

    private:
        // Steps is locked, since hooks and the test touch it from different threads.
        void Note(const std::string& AStep) {
            std::lock_guard lock(FLock);
            Steps.push_back(AStep);
        }
        std::mutex FLock;
        bool Flushed = false;
    };
    Recorder t;
    t.Setting = "one";
    t.SetActive(true);
    for (const char16_t* title : {u"a", u"Large", u"b"}) ASSERT_TRUE(Send(t, title));
    ASSERT_TRUE(t.Flush(10000));
    // "start one" shows StartBytes read the setting when the delivery began. "two" appears only at
    // the next start.
    t.Setting = "two"; // not for the delivery that runs
    ASSERT_TRUE(Send(t, u"c"));
    // The expected steps show that the delivery settles and ends after c here, so d starts a new
    // one with "two".
    t.WaitDelivered();
    ASSERT_TRUE(Send(t, u"d"));
    t.Close();
    EXPECT_EQ(t.Steps, (std::vector<std::string>{"start one", "deliver a", "refused", "deliver b",
                                                 "settle", "deliver c", "settle", "end",
                                                 "start two", "deliver d", "settle", "end"}));
    // Both StartBytes calls ran on the main thread, whose sends started each delivery.
    EXPECT_EQ(t.Starters, std::vector<std::thread::id>(2, std::this_thread::get_id()));
    const TKXRTransportCounts counts = t.Counts();
    // a, b, c and d are delivered, and Large is the one drop.
    EXPECT_EQ(counts.Delivered, 4u);
    EXPECT_EQ(counts.Dropped, 1u);
}

namespace {
// A transport that leaves out its parameters or its type name cannot be made.
class WithoutParameters : public TKXRLogCustomTransport {
    UnicodeString GetName() override { return "x"; }
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override { return nullptr; }
};
class WithoutName : public TKXRLogCustomTransport {
    UnicodeString GetParameters() override { return {}; }
    void SetParameters(const UnicodeString&) override {}
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override { return nullptr; }
};
// Leaving out any of these overrides keeps a class abstract, and GatedTransport, which has them
// all, can be made.
static_assert(std::is_abstract_v<WithoutParameters> && std::is_abstract_v<WithoutName>);
static_assert(!std::is_abstract_v<GatedTransport>);
} // namespace

TEST(Transport, BaseClassHasNoTypeName) {
    // The expected text is matched exactly as the base raises it.
    EXPECT_EQ(test::RaisedMessage<EKXRLogException>([] { TKXRLogCustomTransport::ClassName(); }),
              "This method must be overriden");
}

TEST(WMCopyDataTransport, WithoutAReceiverSendsReturnAndEveryMessageIsFreed) {
    const long before = TKXRLogMessage::InstanceCount();
    {
        // The process id in the window name makes the name differ from one process to another.
        TKXRWMCopyDataTransport t("NoSuchClass", "no-such-window-" + std::to_string(::getpid()));
        t.SetActive(true);
        // With no receiving window every send is still accepted, and destruction frees all 1000
        // messages.
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Send(t, IntToStr(i)));
    }
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), before);
}

// A program makes the window transport itself and gives it to a session of its own.
TEST(WMCopyDataTransport, CreatedWithClassAndNameServesASession) {
    std::shared_ptr<TKXRWMCopyDataTransport> transport = TKXRWMCopyDataTransport::Create("A", "B");
    EXPECT_EQ(transport->WindowClass(), u"A");
    EXPECT_EQ(transport->WindowName(), u"B");
    // Both values are given back as two CRLF-separated key=value lines.
    EXPECT_EQ(transport->GetParameters(), u"WindowClass=A\r\nWindowName=B");
    // The session uses the given transport, and its one message is dropped with the no-window
    // error shown below.
    TKXRLogSession session(nullptr, "Own", transport);
    session.SendString("x", "1");
    ASSERT_TRUE(session.Flush(10000));
    const TKXRTransportCounts counts = session.Transport()->Counts();
    EXPECT_EQ(counts.Dropped, 1u); // no window "B" of class "A"
    EXPECT_EQ(counts.LastError, UnicodeString("no console window of that class and name"));
}

TEST(WMCopyDataTransport, ParametersReadAsTwoLines) {
    TKXRWMCopyDataTransport t("A", "B");
    EXPECT_EQ(t.GetParameters(), UnicodeString(u"WindowClass=A\r\nWindowName=B"));
    EXPECT_EQ(t.GetName(), "kxr_wmcopydata_log");
}

struct ParameterCase {
    const char* label;
    const char16_t* text;
    const char16_t* windowClass;
    const char16_t* windowName;
};

class WMCopyDataParameters : public testing::TestWithParam<ParameterCase> {};

// Keys match without regard to case, and lines may end in CRLF, LF or CR. The first of a repeated
// key wins and unknown keys are ignored. Nothing is trimmed, so " WindowClass" does not match. A
// value keeps any further '='. A missing key sets an empty value, replacing "old".
TEST_P(WMCopyDataParameters, TakeTheFirstLineOfEachNameWithoutRegardToCase) {
    TKXRWMCopyDataTransport t("old", "old");
    t.SetParameters(GetParam().text);
    EXPECT_EQ(t.WindowClass(), UnicodeString(GetParam().windowClass));
    EXPECT_EQ(t.WindowName(), UnicodeString(GetParam().windowName));
}

// Each case's label is the name of its test instance.
INSTANTIATE_TEST_SUITE_P(
    Cases, WMCopyDataParameters,
    testing::Values(ParameterCase{"crlf", u"WindowClass=A\r\nWindowName=B", u"A", u"B"},
                    ParameterCase{"case_insensitive", u"windowclass=A\r\nWINDOWNAME=B", u"A", u"B"},
                    ParameterCase{"lf_and_cr", u"WindowName=N\nWindowClass=C\rX=Y", u"C", u"N"},
                    ParameterCase{"missing_name", u"WindowClass=A", u"A", u""},
                    ParameterCase{"first_wins", u"WindowClass=A\r\nWindowClass=B\r\n", u"A", u""},
                    ParameterCase{"nothing_trimmed", u" WindowClass=A\r\nWindowName= B ", u"",
                                  u" B "},
                    ParameterCase{"value_keeps_equals", u"WindowName=a=b", u"", u"a=b"},
                    ParameterCase{"empty", u"", u"", u""}),
    [](const auto& info) { return std::string(info.param.label); });
