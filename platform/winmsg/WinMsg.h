#pragma once
// Window messaging between processes of one user: a receiving "window" found by class and
// name gets WM_COPYDATA messages and answers each with a 32-bit result.
//
// On Windows this is the real thing: a hidden top-level window of a registered class, found
// with FindWindowW and sent to with SendMessageTimeoutW. On Linux a window is a Unix stream
// socket in a private per-user directory. One send is one frame:
// a 20-byte head (magic "KXRW", message id, wParam, dwData, cbData) and cbData bytes; the
// receiver answers every frame with its 32-bit result, in order. A connection opens with a
// hello frame naming the class and the window name it is meant for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/UnicodeString.h"

#if defined(_WIN32)
struct tagCOPYDATASTRUCT; // the Win32 one, which the receiving window is handed
#endif

namespace vantrel {

inline constexpr std::uint32_t WM_COPYDATA = 0x004A;
inline constexpr std::uint32_t MSGFLT_ADD = 1;
inline constexpr std::uint32_t MSGFLT_REMOVE = 2;

/// The data of one WM_COPYDATA.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

/// Settings of the messaging layer.
struct TWinMsgOptions {
    /// Frames a sender keeps in flight before it waits for a result; 1 is strictly one at a time.
    int Window = 256;
    /// A send whose result has not come back within this time is dropped and the connection closed.
    int TimeoutMs = 5000;
    /// Largest cbData a receiver accepts.
    std::uint32_t MaxFrame = 256u << 20;
};

/// Process-wide defaults; VANTREL_SEND_WINDOW and VANTREL_SEND_TIMEOUT_MS override them.
TWinMsgOptions DefaultWinMsgOptions();

#if defined(_WIN32)
/// Lets lower-integrity processes send this message to the process's windows (user32's
/// ChangeWindowMessageFilter, looked up; true where the system has no such filter).
bool ChangeWindowMessageFilter(std::uint32_t AMessage, std::uint32_t AFlag);
#else
/// The private endpoint directory ($VANTREL_RUNTIME_DIR, $XDG_RUNTIME_DIR/vantrel or
/// /tmp/vantrel-<uid>), created 0700; raises Exception when it is not ours or not private.
std::string EndpointDirectory();

/// Kept so that callers read as on Windows; there is no message filter to change here.
inline bool ChangeWindowMessageFilter(std::uint32_t, std::uint32_t) { return true; }
#endif

/// Sends WM_COPYDATA messages to the window of one class and name, keeping the connection
/// between sends and finding a restarted receiver again. Not thread-safe: one owner thread.
class TCopyDataSender {
public:
    TCopyDataSender(UnicodeString windowClass, UnicodeString windowName,
                    TWinMsgOptions options = DefaultWinMsgOptions());
    ~TCopyDataSender();
    TCopyDataSender(const TCopyDataSender&) = delete;
    TCopyDataSender& operator=(const TCopyDataSender&) = delete;

    /// Sends one message. False when no such window exists or the send failed or timed out.
    /// With a window of 1 the result is whether the receiver answered non-zero. Otherwise the
    /// message is queued on the connection and written by the next Commit (or when enough
    /// have gathered); true means the window was found.
    bool Send(const COPYDATASTRUCT& data);
    /// Writes the queued messages in one go; false when they could not be handed over.
    bool Commit();
    /// Commits, then waits for the results of every message in flight (up to the time limit).
    void Flush();
    /// Whether a receiving window of this class and name exists now.
    bool WindowExists();

private:
    UnicodeString FClass;
    UnicodeString FName;
    TWinMsgOptions FOptions;
#if defined(_WIN32)
    std::uintptr_t FWindow = 0; // the window found last, until a send to it fails
#else
    bool Connect();
    void Disconnect();
    bool ReadResults(int wanted, int timeoutMs);

    std::string FPath; // the endpoint, once the directory has been found
    int FSocket = -1;
    int FInFlight = 0;
    int FQueued = 0;
    std::uint32_t FLastResult = 0;
    std::vector<std::uint8_t> FOut;
#endif
};

/// Sends one WM_COPYDATA to a window named `windowName`, whatever its class; false when
/// there is none. For one-off notices.
bool SendCopyDataToWindowName(const UnicodeString& windowName, const COPYDATASTRUCT& data);

/// A receiving window. Serves every sender connection on one thread of its own and calls the
/// handler once per WM_COPYDATA, one at a time, in each connection's order.
class TReceiveWindow {
public:
    using THandler = std::function<std::uint32_t(const COPYDATASTRUCT&)>;
    /// Reports a bad frame or a refused peer; the window goes on serving the others.
    using TErrorHandler = std::function<void(const std::string&)>;

    /// Creates the window and starts serving. Raises Exception when a live window of the same
    /// class and name exists; a stale endpoint of a crashed receiver is taken over.
    TReceiveWindow(UnicodeString windowClass, UnicodeString windowName, THandler handler,
                   TErrorHandler onError = {}, TWinMsgOptions options = DefaultWinMsgOptions());
    /// Stops serving and removes the endpoint.
    ~TReceiveWindow();
    TReceiveWindow(const TReceiveWindow&) = delete;
    TReceiveWindow& operator=(const TReceiveWindow&) = delete;

    /// Connections refused so far (bad magic, oversized, cut off, wrong peer, answers not taken);
    /// on Windows the oversized messages refused.
    long BadFrames() const { return FBadFrames.load(); }
#if !defined(_WIN32)
    /// The socket that stands for the window.
    const std::string& EndpointPath() const { return FPath; }
#endif

private:
    UnicodeString FClass;
    UnicodeString FName;
    THandler FHandler;
    TErrorHandler FOnError;
    TWinMsgOptions FOptions;
    std::atomic<long> FBadFrames{0};
    std::thread FThread;
#if defined(_WIN32)
    struct TWindowProc;
    void Run(std::promise<std::string>& AStarted);
    std::uint32_t Receive(const ::tagCOPYDATASTRUCT& AData);
    std::uintptr_t FWindow = 0;
#else
    struct TConnection;
    void Serve();
    bool HandleInput(TConnection& c);
    bool SendAnswers(TConnection& c);
    void Report(const std::string& what);

    std::string FPath;
    int FListen = -1;
    int FLockFile = -1;
    int FWake[2] = {-1, -1};
#endif
};

} // namespace vantrel
