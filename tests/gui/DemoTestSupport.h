#pragma once
// What the demo tests share: a receiving window that decodes what arrives, and a log session
// aimed at it that stands in for KXRLog while a test runs.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include "platform/winmsg/WinMsg.h"
#include "support/PrivateRuntimeDir.h"

namespace vantrel::test {

/// One message as it arrived.
struct TReceived {
    UnicodeString Title;
    TKXRLogMessageType Type = mtControlMessage;
    TGUID Subtype;
    std::uint32_t Level = 0;
    std::vector<std::uint8_t> Payload;
};

/// A console stand-in: receives in a private endpoint directory and keeps every message.
class TMessageReceiver {
public:
    TMessageReceiver()
        : FWindow(KXRDefaultWindowClass, WindowName(),
                  [this](const COPYDATASTRUCT& AData) { return Receive(AData); }) {}

    /// The window name the receiver listens on.
    static std::string WindowName() { return "VantrelGuiTest-" + std::to_string(::getpid()); }

    /// Waits (ten seconds at most) until at least ACount messages have arrived; all that arrived.
    std::vector<TReceived> WaitFor(std::size_t ACount) {
        std::unique_lock lock(FMutex);
        FArrived.wait_for(lock, std::chrono::seconds(10),
                          [&] { return FMessages.size() >= ACount; });
        return FMessages;
    }
    /// Waits (ten seconds at most) until what arrived satisfies APredicate; all that arrived.
    template <class TPredicate> std::vector<TReceived> WaitUntil(TPredicate APredicate) {
        std::unique_lock lock(FMutex);
        FArrived.wait_for(lock, std::chrono::seconds(10), [&] { return APredicate(FMessages); });
        return FMessages;
    }
    /// What arrived so far.
    std::vector<TReceived> Messages() {
        std::lock_guard lock(FMutex);
        return FMessages;
    }

private:
    std::uint32_t Receive(const COPYDATASTRUCT& AData) {
        TMemoryStream stream;
        stream.WriteBuffer(AData.lpData, AData.cbData);
        stream.SetPosition(0);
        TKXRLogMessage message;
        message.LoadFromStream(stream);
        TReceived r;
        r.Title = message.Title();
        r.Type = message.MessageType();
        r.Subtype = message.MessageSubType().AsGUID();
        r.Level = message.LogLevel();
        const auto size = static_cast<std::size_t>(message.Storage().Size());
        r.Payload.resize(size);
        if (size > 0) std::memcpy(r.Payload.data(), message.Storage().Memory(), size);
        {
            std::lock_guard lock(FMutex);
            FMessages.push_back(std::move(r));
        }
        FArrived.notify_all();
        return 1;
    }

    PrivateRuntimeDir FRuntimeDir;
    std::mutex FMutex;
    std::condition_variable FArrived;
    std::vector<TReceived> FMessages;
    TReceiveWindow FWindow;
};

/// Points KXRLog at a session of its own that delivers to a TMessageReceiver, for the lifetime
/// of the object; the root session comes back afterwards.
class TRedirectedLog {
public:
    TRedirectedLog() {
        KXRLog = dynamic_cast<TKXRLogSession*>(
            KXRLogManager->AddSession("GuiTest|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                                      "TKXRLogHelperWindow;WindowName=" +
                                      TMessageReceiver::WindowName()));
    }
    /// Delivers what is queued, then gives KXRLog back to the root session.
    ~TRedirectedLog() { KXRLogManager->DeleteSession("GuiTest"); }
    TRedirectedLog(const TRedirectedLog&) = delete;
    TRedirectedLog& operator=(const TRedirectedLog&) = delete;
};

} // namespace vantrel::test
