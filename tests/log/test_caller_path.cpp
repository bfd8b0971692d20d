// What an accepted logging call costs its thread in the steady state: no heap allocation (the
// queue's messages are reused), and the value texts still come out as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include <vantrel/platform/system/Clock.h>
#include "log/core/KXRLogRecord.h"
#include "log/core/KXRLogSendThread.h"
#include "log/core/KXRThreads.h"
#include "platform/system/Identity.h"
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "log/RecordingTransport.h"

using namespace vantrel;

namespace {

// Allocations made by the thread that counts, while it counts.
thread_local bool Counting = false;
// The count is per thread, like the flag. Allocations made by the delivery thread, whose own
// Counting stays false, are never charged to the caller.
thread_local long Allocations = 0;

} // namespace

// The replacements pair malloc with free; GCC takes a delete expression that reaches free for a
// mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Only allocations made on the counting thread while its flag is set are tallied.
    if (Counting) ++Allocations;
    // A zero-size request is served as one byte so that each call still returns a distinct
    // non-null pointer. A null from malloc becomes bad_alloc, as operator new requires.
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// Every delete path ends in free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
// The sized form ignores the size and forwards to the unsized one.
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
#pragma GCC diagnostic pop

namespace {

// A session whose transport delivers to a window that does not exist.
struct NowhereSession {
    // The manager owns the session; Session is only a raw pointer to the session the manager
    // holds.
    TKXRLogManager Manager;
    TKXRLogSession* Session;
    NowhereSession() {
        // Both classes must be registered before AddSession, because the connect string names them
        // by their registered names.
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        // The connect string is split by "|" into session name, session class, transport class and
        // the transport's ";"-separated parameters. The cast relies on the registered session
        // class being TKXRLogSession.
        Session = static_cast<TKXRLogSession*>(
            Manager.AddSession("Path|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                               "TKXRLogHelperWindow;WindowName=no-such-window"));
    }
    // Polls the transport's buffer every millisecond while GetUsedSlots succeeds and reports used
    // slots. The loop also ends as soon as GetUsedSlots returns false.
    void WaitUntilDrained() {
        auto& buffer = static_cast<TKXRLogCustomTransport*>(Session->Transport())->Buffer();
        std::int32_t used = 1;
        while (buffer.GetUsedSlots(used) && used > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST(CallerPath, AcceptedCallsAllocateNothingOnceEverySlotHasBeenUsed) {
    NowhereSession s;
    // Both texts are longer than a short-string buffer, so any fresh copy of them on the caller's
    // thread would allocate. The test therefore catches string copies as well as new messages.
    const UnicodeString name = "A name longer than the short-string buffer",
                        value = "a value as long as that";
    // Each round makes five calls of different kinds, so every message path gets a turn at reusing
    // the queue's slots.
    const auto calls = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s.Session->SendString(name, value);
            s.Session->SendInteger(name, -2147483647 - 1);
            s.Session->SendFloat(name, 3.25L);
            s.Session->WatchDateTime(name, 46000.5);
            s.Session->EnterMethod(name);
        }
    };
    // 200 rounds give 1000 messages.
    calls(200); // every slot of the queue has had a message, twice over
    // Draining first means the counted calls start on an empty queue instead of racing the
    // delivery thread for slots.
    s.WaitUntilDrained();
    // Only the 30 rounds (150 calls) up to the next line are counted. The flag is cleared before
    // EXPECT_EQ, so the test framework's own allocations are not counted.
    Counting = true;
    calls(30);
    Counting = false;
    EXPECT_EQ(Allocations, 0);
}

// The expected texts are built with the same formatting functions (FloatToStr, CurrToStr,
// DateTimeToStr). The comparison therefore checks that the delivery thread formats exactly as
// those functions do, whatever their output looks like.
TEST(CallerPath, ValueTextsMadeOnTheDeliveryThreadAreTheSameAsBefore) {
    auto transport = std::make_shared<test::TRecordingTransport>();
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    TKXRLogSession session(&manager, "Texts", transport);
    // Written as -2147483647 - 1 because 2147483648 does not fit in an int, so a plain -2147483648
    // literal would not have type int.
    session.SendInteger("I", -2147483647 - 1);
    session.SendFloat("F", 1.0L / 3.0L);
    session.SendCurrency("C", Currency{-12345678});
    session.SendBoolean("B", true);
    session.SendDateTime("D", 46000.5);
    session.SendPointer("P", reinterpret_cast<const void*>(0xBEEF));
    session.SendPoint("Pt", TPoint{-1, 2});
    session.SendRect("R", TRect{1, 2, 3, 4});
    session.IncCounter("N", 5);
    session.SendWindowMessage(0x000F, 1, -2);
    const UnicodeString expected[] = {
        "I=-2147483648",
        "F=" + FloatToStr(1.0L / 3.0L),
        "C=" + CurrToStr(Currency{-12345678}),
        "B=True",
        "D=" + DateTimeToStr(46000.5),
        "P=$0000BEEF",
        "Pt=(X: -1, Y: 2)",
        "R=(Left: 1, Top: 2, Right: 3, Bottom: 4)",
        "N=5",
        "Message=Message: WM_PAINT, WPARAM: 1, LPARAM: -2",
    };
    // Messages() stops the send thread first, so all ten messages are delivered before the count
    // is read.
    const auto& messages = transport->Messages();
    ASSERT_EQ(messages.size(), std::size(expected));
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i]->Title(), expected[i]) << i;
}

TEST(CallerPath, AMessageCarriesTheTimeOfItsCallNotOfItsDelivery) {
    auto transport = std::make_shared<test::TRecordingTransport>();
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    TKXRLogSession session(&manager, "Times", transport);
    // before and after bracket the call, so the stamp must fall between them, give or take 2 ms.
    const TDateTime before = Now();
    session.SendString("A", "1");
    const TDateTime after = Now();
    // The sleep separates the two calls. Stamps taken at call time must therefore be at least
    // about 95 ms apart, whenever the messages happen to be delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.SendString("B", "2");
    const auto& messages = transport->Messages();
    ASSERT_EQ(messages.size(), 2u);
    // TDateTime counts days, so one millisecond is 1/86,400,000 of a unit.
    constexpr double Ms = 1.0 / 86400000.0;
    EXPECT_GE(messages[0]->DateTimeSent(), before - 2 * Ms);
    EXPECT_LE(messages[0]->DateTimeSent(), after + 2 * Ms);
    // A message that has not passed through a receiver carries the same time as received and as
    // sent.
    EXPECT_EQ(messages[0]->DateTimeReceived(), messages[0]->DateTimeSent());
    EXPECT_GE(messages[1]->DateTimeSent() - messages[0]->DateTimeSent(), 95 * Ms);
}

namespace {

std::string Repeat(char AChar, std::size_t ACount) { return std::string(ACount, AChar); }

} // namespace

// Short titles are written into the queue as records, longer ones as whole messages: both give
// the same message.
TEST(CallerPath, TitlesOnBothSidesOfWhatARecordHoldsArriveWhole) {
    // Room is the number of title characters one record holds; the cases below sit just under, at
    // and just over it.
    constexpr std::size_t Room = TKXRLogRecord::TitleRoom;
    auto transport = std::make_shared<test::TRecordingTransport>();
    TKXRLogSession session(nullptr, "Sizes", transport);
    struct TCase {
        std::function<void()> Call;
        UnicodeString Title;
        const TGUID* SubType;
    };
    const UnicodeString wide = u"\u00e9\U0001F600=\u4e2d"; // accents, a surrogate pair, CJK
    // Worked lengths: "N=" plus Room-2 letters is exactly Room, and Room-1 letters is one over.
    // "Comment=" is 8 characters, so Room-8 fills the record and Room-7 overflows it. An empty
    // name gives a title with no "=", so the custom string is exactly Room characters.
    const TCase cases[] = {
        {[&] { session.SendString("N", Repeat('a', Room - 2)); }, "N=" + Repeat('a', Room - 2),
         &stString},
        {[&] { session.SendString("N", Repeat('b', Room - 1)); }, "N=" + Repeat('b', Room - 1),
         &stString},
        {[&] { session.SendComment(Repeat('c', Room - 8)); }, "Comment=" + Repeat('c', Room - 8),
         &stComment},
        {[&] { session.SendComment(Repeat('d', Room - 7)); }, "Comment=" + Repeat('d', Room - 7),
         &stComment},
        {[&] { session.SendCustomString("", Repeat('g', Room), mtDataMessage, stString); },
         Repeat('g', Room), &stString},
        {[&] { session.SendInteger(Repeat('e', Room - 1), 7); }, Repeat('e', Room - 1) + "=7",
         &stNumber},
        {[&] { session.SendInteger(Repeat('f', Room), 8); }, Repeat('f', Room) + "=8", &stNumber},
        {[&] { session.SendString("", ""); }, "", &stString},
        {[&] { session.SendString(wide, wide); }, wide + "=" + wide, &stString},
    };
    session.SetBackgroundColor(0x00123456); // taken by the first message only
    for (const TCase& c : cases) c.Call();
    const auto& messages = transport->Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TKXRLogMessage& m = *messages[i];
        EXPECT_EQ(m.Title(), cases[i].Title);
        EXPECT_TRUE(m.MessageSubType().Equal(*cases[i].SubType));
        EXPECT_EQ(m.MessageType(), mtDataMessage);
        // With no level given, each call logs at the debug level.
        EXPECT_EQ(m.LogLevel(), KXRLogLevelDebug->Value());
        EXPECT_EQ(m.BackgroundColor(), i == 0 ? 0x00123456u : 0u);
        // Thread and process are the caller's, not the delivery thread's, so they must be taken
        // when the call is made.
        EXPECT_EQ(m.ThreadId(), GetCurrentThreadId());
        EXPECT_EQ(m.ProcessId(), GetCurrentProcessId());
        EXPECT_EQ(m.SessionName(), "Sizes");
        EXPECT_GT(m.DateTimeSent(), 0);
    }
}

// Short names and values are copied into a record without a call, in pieces that depend on
// their length: every length of the short ones, on both sides of the "=".
TEST(CallerPath, ShortTitlesOfEveryLengthArriveWhole) {
    auto transport = std::make_shared<test::TRecordingTransport>();
    TKXRLogSession session(nullptr, "Short", transport);
    std::vector<UnicodeString> expected;
    // For each n the name is n letters plus one accented character, and the value is 20-n digits.
    // The split around "=" therefore moves through every position. Example: n=3 gives "aaaé="
    // followed by 17 '3's.
    for (std::size_t n = 0; n <= 20; ++n) {
        const UnicodeString name = UnicodeString(Repeat('a', n)) + u"\u00e9";
        const UnicodeString value = Repeat('0' + static_cast<char>(n % 10), 20 - n);
        session.SendString(name, value);
        expected.push_back(name + "=" + value);
        // A second message with an empty name checks titles of every length from 0 to 20 with no
        // "=".
        session.SendString("", Repeat('b', n));
        expected.push_back(Repeat('b', n));
    }
    const auto& messages = transport->Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(messages[i]->Title(), expected[i]) << i;
}

namespace {

// A session of the user's that stamps every message itself.
class StampingSession : public TKXRLogSession {
public:
    using TKXRLogSession::TKXRLogSession;

protected:
    // The base fills in the message first and the override then replaces one field. The thread id
    // shows whether this method ran.
    void CreateLogMessage(TKXRLogMessage& AMessage) override {
        TKXRLogSession::CreateLogMessage(AMessage);
        AMessage.SetThreadId(4242);
    }
};

} // namespace

// The two short calls take the record path. The long value (TitleRoom characters plus "Long=")
// takes the whole-message path, so the override must be reached from both paths.
TEST(CallerPath, ASessionThatOverridesCreateLogMessageMakesEveryMessageThroughIt) {
    auto transport = std::make_shared<test::TRecordingTransport>();
    StampingSession session(nullptr, "Own", transport);
    session.SendString("Short", "1");
    session.SendInteger("Short", 2);
    session.SendString("Long", Repeat('x', TKXRLogRecord::TitleRoom));
    const auto& messages = transport->Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages) EXPECT_EQ(m->ThreadId(), 4242u) << m->Title().ToUtf8();
    // The override must not disturb the title built from the integer.
    EXPECT_EQ(messages[1]->Title(), "Short=2");
}

namespace {

// Delivers nothing until it is opened; records the session names it delivers.
class GatedTransport : public TKXRLogCustomTransport {
public:
    // The gate is opened first: a delivery thread blocked in DeliverMessage can then finish, and
    // StopSendThread does not wait forever.
    ~GatedTransport() override {
        Open();
        StopSendThread();
    }
    UnicodeString GetName() override { return "gated"; }
    UnicodeString GetParameters() override { return {}; }
    void SetParameters(const UnicodeString&) override {}
    // exchange lets only the first caller set the promise; a second set_value on a std::promise
    // would throw.
    void Open() {
        if (!FOpened.exchange(true)) FGate.set_value();
    }
    /// Opens the gate and waits until everything queued is delivered.
    std::vector<std::string> Delivered() {
        // Opening before stopping lets the queued deliveries through. StopSendThread then waits
        // for them, so FNames is complete when it is copied.
        Open();
        StopSendThread();
        return FNames;
    }

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override {
        struct TThread : TKXRLogCustomSendThread {
            explicit TThread(GatedTransport& AOwner)
                : TKXRLogCustomSendThread(AOwner), Owner(AOwner) {}
            bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
                // Every delivery blocks here until the gate opens; once the promise is set, wait
                // returns at once.
                Owner.FOpen.wait();
                // Only the session name is copied; that string must still be readable after its
                // session is destroyed.
                Owner.FNames.push_back(AMessage->SessionName().ToUtf8());
                return true;
            }
            GatedTransport& Owner;
        };
        return std::make_unique<TThread>(*this);
    }

private:
    std::promise<void> FGate;
    // Must stay declared after FGate, because it is initialised from FGate's future.
    std::shared_future<void> FOpen = FGate.get_future().share();
    std::atomic<bool> FOpened{false};
    std::vector<std::string> FNames; // written by the delivery thread before StopSendThread ends
};

} // namespace

// What a message refers to of its session lives as long as the message waits in the queue.
TEST(CallerPath, MessagesQueuedByASessionArriveWithItsNameAfterItIsGone) {
    // The first session is destroyed while its two messages are held behind the closed gate, so
    // they can only reach delivery after it is gone.
    auto transport = std::make_shared<GatedTransport>();
    {
        TKXRLogSession first(nullptr, "First", transport);
        first.SendString("A", "1");
        first.SendInteger("B", 2);
    }
    TKXRLogSession second(nullptr, "Second", transport);
    second.SendString("C", "3");
    EXPECT_EQ(transport->Delivered(), (std::vector<std::string>{"First", "First", "Second"}));
}
