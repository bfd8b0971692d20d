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
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/platform/rtl/UnicodeString.h>
#include "platform/system/FrameFile.h"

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
    /// After a time-out the receiver counts as hung: sends are dropped at once, and every
    /// ProbeIntervalMs one connection attempt waits at most ProbeTimeoutMs for its greeting.
    int ProbeIntervalMs = 1000;
    int ProbeTimeoutMs = 200;
    /// Largest cbData a receiver accepts; a sender refuses larger messages up front.
    std::uint32_t MaxFrame = MaxFrameBytes;
    /// Linux only: connections a receiver keeps open at once (further bounded by its descriptor
    /// limit), and bytes it holds for all its connections' incomplete frames together.
    int MaxConnections = 512;
    std::size_t MaxBuffered = std::size_t{512} << 20;
};

/// Why a sender dropped a message.
enum class TSendFailure : int {
    None,      ///< nothing dropped yet
    NoWindow,  ///< no receiving window of that class and name
    Directory, ///< the endpoint directory cannot be used (EndpointDirectory says why)
    Hung,      ///< the receiver took no answer within the time limit (or is still counted hung)
    Refused,   ///< the receiver answered 0
    TooLarge,  ///< the message is over the receiver's frame limit
    Failed,    ///< the connection failed
};

/// The failure in words, as vantrel-log reports it ("no console window of that class and name").
const char* SendFailureText(TSendFailure failure);

/// What became of the messages given to a sender; readable from any thread.
struct TSendStats {
    std::atomic<long> Delivered{0}; ///< answered non-zero by the receiver
    std::atomic<long> Dropped{0};   ///< not handed over, refused or not answered in time
    std::atomic<TSendFailure> LastFailure{TSendFailure::None};
};

/// Process-wide defaults; VANTREL_SEND_WINDOW (Linux) and VANTREL_SEND_TIMEOUT_MS override them.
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
    /// Counts what became of each message in stats (a private count when null).
    TCopyDataSender(UnicodeString windowClass, UnicodeString windowName,
                    TWinMsgOptions options = DefaultWinMsgOptions(),
                    std::shared_ptr<TSendStats> stats = {});
    ~TCopyDataSender();
    TCopyDataSender(const TCopyDataSender&) = delete;
    TCopyDataSender& operator=(const TCopyDataSender&) = delete;

    /// Sends one message. False when no such window exists, the message is over MaxFrame, the
    /// receiver counts as hung, or the send failed or timed out; such a message is counted as
    /// dropped. With a window of 1 the result is whether the receiver answered non-zero.
    /// Otherwise the message is queued on the connection and written by the next Commit (or
    /// when enough have gathered); true means the window was found.
    bool Send(const COPYDATASTRUCT& data);
    /// Writes the queued messages in one go; false when they could not be handed over.
    bool Commit();
    /// Commits, then waits for the results of every message in flight (up to the time limit).
    void Flush();
    /// Whether a receiving window of this class and name exists now.
    bool WindowExists();
    /// The counts of this sender.
    const TSendStats& Stats() const { return *FStats; }
    /// Drops the connection without using it and forgets what is queued (on Windows: the
    /// window found): for a forked child's copy of its parent's sender.
    void Abandon();

private:
    void Drop(long messages, TSendFailure why);

    UnicodeString FClass;
    UnicodeString FName;
    TWinMsgOptions FOptions;
    std::shared_ptr<TSendStats> FStats;
    // While hung, sends are dropped until the next probe is due.
    bool FHung = false;
    std::chrono::steady_clock::time_point FNextProbe;
#if defined(_WIN32)
    bool Probe();

    std::uintptr_t FWindow = 0; // the window found last, until a send to it fails
#else
    bool Connect();
    void Disconnect();
    bool ReadResults(int wanted, int timeoutMs);
    TSendFailure WriteFrames(const void* first, std::size_t firstSize, const void* second,
                             std::size_t secondSize);
    bool CollectResults();
    void Lost(bool timedOut);

    std::string FPath; // the endpoint, once the directory has been found
    int FSocket = -1;
    int FInFlight = 0;
    int FQueued = 0;
    std::uint32_t FLastResult = 0;
    std::vector<std::uint8_t> FOut;
    bool FNoDirectory = false; // the endpoint directory was refused
#endif
};

/// Sends one WM_COPYDATA to a window named `windowName`, whatever its class, waiting at most
/// timeoutMs for it; false when there is none or it did not answer. For one-off notices.
bool SendCopyDataToWindowName(const UnicodeString& windowName, const COPYDATASTRUCT& data,
                              int timeoutMs);

/// A receiving window. Serves every sender on one thread of its own and calls the handler once
/// per WM_COPYDATA, one at a time, in each sender's order. On Linux it keeps at most
/// MaxConnections open (closing the longest idle one for a new one), holds at most MaxBuffered
/// bytes of incomplete frames, and closes a connection that sends no greeting, or stops inside
/// a frame, for the time limit.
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

    /// Connections refused or closed so far (bad magic, oversized, cut off, wrong peer, answers
    /// not taken, no greeting, stopped inside a frame, closed to make room); on Windows the
    /// oversized messages refused.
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
#if defined(_WIN32)
    struct TWindowProc;
    void Run(std::promise<std::string>& AStarted);
    void Join();
    std::uint32_t Receive(const ::tagCOPYDATASTRUCT& AData);
    std::uintptr_t FThread = 0; // the serving thread's handle
    std::uintptr_t FWindow = 0;
#else
    std::thread FThread;
    struct TConnection;
    void Serve();
    bool MayGrow(const TConnection& c, std::size_t others) const;
    bool HandleInput(TConnection& c, std::size_t others);
    bool SendAnswers(TConnection& c);
    void Report(const std::string& what);

    std::string FPath;
    int FListen = -1;
    int FLockFile = -1;
    int FWake[2] = {-1, -1};
#endif
};

} // namespace vantrel
