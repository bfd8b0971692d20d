// The whole message path: sessions on several threads, the transport's buffer and delivery
// thread, and a real receiving window that decodes what arrives.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"
#include "support/CopyDataMessage.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;

namespace {

// One received message as the test checks it: the thread id carried inside the message, the
// copy-data structure's cbData and dwData, the title as UTF-8, and the summed UTF-8 length of the
// message's five text fields.
struct Arrival {
    std::uint32_t ThreadId;
    std::uint32_t CbData;
    std::uintptr_t DwData;
    std::string Title;
    std::size_t TextBytes;
};

// Receiving window that decodes each incoming copy-data frame into a message and records an
// Arrival under a mutex. FWindow is declared last, so it is built after, and destroyed before, the
// mutex and vector its callback uses.
class Console {
public:
    Console(const char* name)
        : FWindow(KXRDefaultWindowClass, name,
                  [this](const COPYDATASTRUCT& d) { return Receive(d); }) {}

    // Returns a copy taken under the lock, so the caller reads a snapshot while Receive may still
    // be appending.
    std::vector<Arrival> Arrivals() {
        std::lock_guard lock(FLock);
        return FArrivals;
    }

private:
    std::uint32_t Receive(const COPYDATASTRUCT& d) {
        TKXRLogMessage m;
        test::LoadMessage(d, m);
        // Sum of the UTF-8 bytes of session, computer, user, app and title. The check below
        // expects cbData to be exactly 78 more than this sum.
        std::size_t text = 0;
        for (const auto* t :
             {&m.SessionName(), &m.ComputerName(), &m.UserName(), &m.AppName(), &m.Title()})
            text += t->ToUtf8().size();
        std::lock_guard lock(FLock);
        FArrivals.push_back({m.ThreadId(), d.cbData, d.dwData, m.Title().ToUtf8(), text});
        return 1;
    }

    std::mutex FLock;
    std::vector<Arrival> FArrivals;
    TReceiveWindow FWindow;
};

class Delivery : public testing::TestWithParam<const char*> {
protected:
    // The suite runs once per parameter. The overwrite flag 1 replaces any inherited value, and
    // TearDown removes it so later tests do not see it.
    void SetUp() override { ::setenv("VANTREL_SEND_WINDOW", GetParam(), 1); }
    void TearDown() override { ::unsetenv("VANTREL_SEND_WINDOW"); }
    test::PrivateRuntimeDir Dir;
};

} // namespace

TEST_P(Delivery, TenThousandMessagesFromFourThreadsArriveCompleteAndInOrder) {
    Console console("e2e-delivery");
    // 4 threads × 2500 messages = 10000 messages in all.
    constexpr int Threads = 4, Each = 2500;
    {
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        auto* session = static_cast<TKXRLogSession*>(
            manager.AddSession("E2E|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                               "TKXRLogHelperWindow;WindowName=e2e-delivery"));
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([session, t] {
                for (int i = 0; i < Each; ++i)
                    session->SendString("T" + std::to_string(t), u"\u00e9" + IntToStr(i));
            });
        for (auto& t : threads) t.join();
        // Destroying the manager delivers what is still queued.
    }
    const auto arrivals = console.Arrivals();
    // ASSERT so that the loop below only runs over a complete set.
    ASSERT_EQ(arrivals.size(), static_cast<std::size_t>(Threads * Each));
    std::map<std::uint32_t, int> next;
    std::map<std::string, int> perName;
    for (const auto& a : arrivals) {
        EXPECT_EQ(a.DwData, 0u);
        EXPECT_EQ(a.CbData, 78 + a.TextBytes);
        // A title reads like "T2=é17": the name is in bytes 0–1, '=' is at byte 2, and é takes two
        // UTF-8 bytes at 3–4, so the number starts at byte 5 and stoi gives 17.
        const std::string name = a.Title.substr(0, 2);
        const int index = std::stoi(a.Title.substr(5));
        // perName counts from 0 for each name, so each sender's indexes must arrive as 0, 1, 2, …
        // with none skipped or swapped. Different threads' messages may still interleave.
        EXPECT_EQ(index, perName[name]++) << "order of " << name;
        ++next[a.ThreadId];
    }
    // Only the number of distinct thread ids is checked: there must be four.
    EXPECT_EQ(next.size(), static_cast<std::size_t>(Threads));
}

// The instances are named with the suffixes "window_1" and "window_64".
INSTANTIATE_TEST_SUITE_P(SendWindows, Delivery, testing::Values("1", "64"),
                         [](const auto& info) { return std::string("window_") + info.param; });
