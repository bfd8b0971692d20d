#include "platform/winmsg/WinMsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <list>

#include <vantrel/platform/rtl/Exception.h>
#include "platform/winmsg/FrameReader.h"

namespace vantrel {
namespace {

using namespace wire;

void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    Store32(b, v);
    out.insert(out.end(), b, b + 4);
}

std::string Hex64(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string EndpointName(const UnicodeString& cls, const UnicodeString& name) {
    return Hex64(cls.ToUtf8()) + "-" + Hex64(name.ToUtf8()) + ".sock";
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (*end == 0 && n > 0 && n < (1 << 30)) ? static_cast<int>(n) : fallback;
}

bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// How a wait on the socket ended.
enum class TIo { Done, Failed, TimedOut };

// Waits until fd is ready for events before the deadline.
TIo WaitReady(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    const int left = MsLeft(deadline);
    if (left == 0) return TIo::TimedOut;
    const int n = ::poll(&p, 1, left);
    if (n < 0 && errno != EINTR) return TIo::Failed;
    return n == 0 ? TIo::TimedOut : TIo::Done;
}

// Writes all of iov before the deadline on a non-blocking socket.
TIo WriteAll(int fd, iovec* iov, int count, Clock::time_point deadline) {
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return TIo::Failed;
            if (const TIo w = WaitReady(fd, POLLOUT, deadline); w != TIo::Done) return w;
            continue;
        }
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return TIo::Done;
}

TIo ReadAll(int fd, void* buf, std::size_t len, Clock::time_point deadline) {
    auto* p = static_cast<std::uint8_t*>(buf);
    while (len > 0) {
        const ssize_t n = ::recv(fd, p, len, 0);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return TIo::Failed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return TIo::Failed;
        if (const TIo w = WaitReady(fd, POLLIN, deadline); w != TIo::Done) return w;
    }
    return TIo::Done;
}

// Connects to the endpoint at path after checking that it is a socket of ours, and greets it;
// the socket, or -1 with the reason in io (Failed also when there is no such endpoint).
int ConnectEndpoint(const std::string& path, const UnicodeString& cls, const UnicodeString& name,
                    bool anyClass, int timeoutMs, TIo& io) {
    io = TIo::Failed;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        io = TIo::Done;
    } else if (errno == EAGAIN || errno == EINPROGRESS) {
        // A full backlog: the receiver accepts no more, as a hung one does.
        int err = 0;
        socklen_t len = sizeof err;
        io = WaitReady(fd, POLLOUT, deadline);
        if (io == TIo::Done &&
            (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0))
            io = TIo::Failed;
    }
    if (io == TIo::Done && !PeerIsUs(fd)) io = TIo::Failed;
    if (io == TIo::Done) {
        const std::string c = cls.ToUtf8(), n = name.ToUtf8();
        std::vector<std::uint8_t> hello;
        AppendHello(hello, c, n, anyClass);
        iovec iov{hello.data(), hello.size()};
        std::uint8_t answer[4];
        io = WriteAll(fd, &iov, 1, deadline);
        if (io == TIo::Done) io = ReadAll(fd, answer, 4, deadline);
        if (io == TIo::Done && Load32(answer) != 1) io = TIo::Failed;
    }
    if (io != TIo::Done) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Frames up to this size are gathered and written together; larger ones go out from the
// caller's bytes, so that a big message is not copied and its copy not kept.
constexpr std::size_t CommitBytes = 256 * 1024;

} // namespace

TWinMsgOptions DefaultWinMsgOptions() {
    TWinMsgOptions o;
    o.Window = EnvInt("VANTREL_SEND_WINDOW", o.Window);
    o.TimeoutMs = EnvInt("VANTREL_SEND_TIMEOUT_MS", o.TimeoutMs);
    return o;
}

std::string EndpointDirectory() {
    std::string dir;
    if (const char* v = std::getenv("VANTREL_RUNTIME_DIR"); v && *v)
        dir = v;
    else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        dir = std::string(x) + "/vantrel";
    else
        dir = "/tmp/vantrel-" + std::to_string(::geteuid());
    // "dir/" would make lstat follow a symbolic link named dir.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception(UnicodeString("Cannot create the endpoint directory " + dir + ": " +
                                      std::strerror(errno)));
    struct stat st {};
    std::string why;
    if (::lstat(dir.c_str(), &st) != 0)
        why = std::strerror(errno);
    else if (S_ISLNK(st.st_mode))
        why = "it is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        why = "it is not a directory";
    else if (st.st_uid != ::geteuid())
        why = "it belongs to user " + std::to_string(st.st_uid) + ", not to this user";
    else if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = std::string("its mode ") + mode + " lets other users in";
    }
    if (!why.empty())
        throw Exception(UnicodeString("The endpoint directory " + dir +
                                      " is not a private directory of this user: " + why));
    return dir;
}

// ---- sender ---------------------------------------------------------------------------

TCopyDataSender::TCopyDataSender(UnicodeString windowClass, UnicodeString windowName,
                                 TWinMsgOptions options, std::shared_ptr<TSendStats> stats)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FOptions(options),
      FStats(stats ? std::move(stats) : std::make_shared<TSendStats>()) {
    if (FOptions.Window < 1) FOptions.Window = 1;
}

TCopyDataSender::~TCopyDataSender() {
    Flush();
    Disconnect();
}

// The connection is given up with its unanswered messages; a time-out marks the receiver hung.
void TCopyDataSender::Lost(bool timedOut) {
    Drop(FInFlight, timedOut ? TSendFailure::Hung : TSendFailure::Failed);
    Disconnect();
    if (timedOut) {
        FHung = true;
        FNextProbe = Clock::now() + std::chrono::milliseconds(FOptions.ProbeIntervalMs);
    }
}

bool TCopyDataSender::Connect() {
    FInFlight = 0;
    FSocket = -1;
    // The directory is checked once; the endpoint itself is looked up at every attempt, so a
    // receiver started later is found, and a missing one costs one failed lstat.
    if (FPath.empty()) {
        try {
            FPath = EndpointDirectory() + "/" + EndpointName(FClass, FName);
        } catch (const Exception&) {}
        FNoDirectory = FPath.empty();
        if (FNoDirectory) return false;
    }
    // A hung receiver is tried again only now and then, and briefly, so that it holds up no
    // call for long; one that greets in time is no longer hung.
    if (FHung && Clock::now() < FNextProbe) return false;
    TIo io;
    FSocket = ConnectEndpoint(FPath, FClass, FName, false,
                              FHung ? FOptions.ProbeTimeoutMs : FOptions.TimeoutMs, io);
    if (FSocket >= 0) {
        FHung = false;
    } else if (io == TIo::TimedOut || FHung) {
        FHung = true;
        FNextProbe = Clock::now() + std::chrono::milliseconds(FOptions.ProbeIntervalMs);
    }
    return FSocket >= 0;
}

void TCopyDataSender::Disconnect() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FInFlight = 0;
}

void TCopyDataSender::Abandon() {
    Disconnect();
    FOut.clear();
    FQueued = 0;
}

bool TCopyDataSender::WindowExists() {
    if (FSocket >= 0) {
        // A closed peer shows as readable with nothing to read.
        pollfd p{FSocket, POLLIN, 0};
        std::uint8_t b;
        if (::poll(&p, 1, 0) == 0 || ::recv(FSocket, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
            return true;
        Disconnect();
    }
    return Connect();
}

bool TCopyDataSender::ReadResults(int wanted, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buf[4 * 256];
    while (wanted > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min(wanted, 256)) * 4;
        if (const TIo io = ReadAll(FSocket, buf, n, deadline); io != TIo::Done) {
            Lost(io == TIo::TimedOut);
            return false;
        }
        long delivered = 0;
        for (std::size_t i = 0; i < n; i += 4) delivered += Load32(buf + i) != 0;
        FStats->Delivered.fetch_add(delivered, std::memory_order_relaxed);
        Drop(static_cast<long>(n / 4) - delivered, TSendFailure::Refused);
        FLastResult = Load32(buf + n - 4);
        FInFlight -= static_cast<int>(n / 4);
        wanted -= static_cast<int>(n / 4);
    }
    return true;
}

bool TCopyDataSender::Send(const COPYDATASTRUCT& data) {
    if (data.cbData > FOptions.MaxFrame) {
        Drop(1, TSendFailure::TooLarge);
        return false;
    }
    if (FSocket < 0 && !Connect()) {
        Drop(1, FHung          ? TSendFailure::Hung
                : FNoDirectory ? TSendFailure::Directory
                               : TSendFailure::NoWindow);
        return false;
    }
    std::uint8_t head[DataHead];
    StoreDataHead(head, WM_COPYDATA, static_cast<std::uint32_t>(data.dwData), data.cbData);
    if (DataHead + data.cbData > CommitBytes) {
        // What is queued goes first, then the big frame straight from the caller's bytes.
        if (!Commit()) {
            Drop(1, FHung ? TSendFailure::Hung : TSendFailure::Failed);
            return false;
        }
        if (const TSendFailure failure = WriteFrames(head, DataHead, data.lpData, data.cbData);
            failure != TSendFailure::None) {
            Drop(1, failure);
            return false;
        }
        FInFlight += 1;
        if (FOptions.Window > 1) return CollectResults();
    } else {
        FOut.insert(FOut.end(), head, head + DataHead);
        const auto* bytes = static_cast<const std::uint8_t*>(data.lpData);
        if (data.cbData) FOut.insert(FOut.end(), bytes, bytes + data.cbData);
        ++FQueued;
        if (FOptions.Window > 1)
            return (FOut.size() < CommitBytes && FInFlight + FQueued < FOptions.Window) || Commit();
        if (!Commit()) return false;
    }
    return ReadResults(FInFlight, FOptions.TimeoutMs) && FLastResult != 0;
}

// Writes frames on the connection, connecting again once when a connection that had nothing
// in flight turns out to be closed (a receiver that was restarted); why it failed, or None.
TSendFailure TCopyDataSender::WriteFrames(const void* first, std::size_t firstSize,
                                          const void* second, std::size_t secondSize) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FSocket < 0 && !Connect())
            return FHung          ? TSendFailure::Hung
                   : FNoDirectory ? TSendFailure::Directory
                                  : TSendFailure::NoWindow;
        iovec iov[2] = {{const_cast<void*>(first), firstSize},
                        {const_cast<void*>(second), secondSize}};
        const TIo io = WriteAll(FSocket, iov, secondSize ? 2 : 1,
                                Clock::now() + std::chrono::milliseconds(FOptions.TimeoutMs));
        if (io == TIo::Done) return TSendFailure::None;
        const bool fresh = FInFlight == 0;
        Lost(io == TIo::TimedOut);
        if (!fresh || FHung) return FHung ? TSendFailure::Hung : TSendFailure::Failed;
    }
    return TSendFailure::Failed;
}

bool TCopyDataSender::Commit() {
    if (FQueued == 0) return true;
    const TSendFailure failure = WriteFrames(FOut.data(), FOut.size(), nullptr, 0);
    const int queued = FQueued;
    FQueued = 0;
    // The gathered frames' storage stays only while it is of the usual size.
    if (FOut.capacity() > 2 * CommitBytes)
        FOut = {};
    else
        FOut.clear();
    if (failure != TSendFailure::None) {
        Drop(queued, failure);
        return false;
    }
    FInFlight += queued;
    return FOptions.Window == 1 || CollectResults();
}

// Takes the results that have come back without waiting; the window bounds the rest.
bool TCopyDataSender::CollectResults() {
    for (;;) {
        pollfd p{FSocket, POLLIN, 0};
        if (FInFlight == 0 || ::poll(&p, 1, 0) <= 0) break;
        std::uint8_t buf[4 * 256];
        const ssize_t n =
            ::recv(FSocket, buf,
                   std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(FInFlight) * 4),
                   MSG_DONTWAIT | MSG_PEEK);
        if (n < 4) break;
        if (!ReadResults(static_cast<int>(n / 4), FOptions.TimeoutMs)) return false;
    }
    if (FInFlight > FOptions.Window)
        return ReadResults(FInFlight - FOptions.Window, FOptions.TimeoutMs);
    return true;
}

void TCopyDataSender::Flush() {
    Commit();
    if (FSocket >= 0 && FInFlight > 0) ReadResults(FInFlight, FOptions.TimeoutMs);
}

bool SendCopyDataToWindowName(const UnicodeString& windowName, const COPYDATASTRUCT& data,
                              int timeoutMs) {
    std::string dir;
    try {
        dir = EndpointDirectory();
    } catch (const Exception&) { return false; }
    const std::string suffix = "-" + Hex64(windowName.ToUtf8()) + ".sock";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() == 16 + suffix.size() && n.compare(16, suffix.size(), suffix) == 0)
            candidates.push_back(n);
    }
    ::closedir(d);
    // One deadline for the whole notice, however many candidates there are.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const auto& n : candidates) {
        TIo io;
        const int fd =
            ConnectEndpoint(dir + "/" + n, UnicodeString(), windowName, true, MsLeft(deadline), io);
        if (fd < 0) continue;
        std::uint8_t head[DataHead];
        StoreDataHead(head, WM_COPYDATA, static_cast<std::uint32_t>(data.dwData), data.cbData);
        iovec iov[2] = {{head, DataHead}, {const_cast<void*>(data.lpData), data.cbData}};
        std::uint8_t answer[4];
        const bool ok = WriteAll(fd, iov, 2, deadline) == TIo::Done &&
                        ReadAll(fd, answer, 4, deadline) == TIo::Done;
        ::close(fd);
        return ok;
    }
    return false;
}

// ---- receiver -------------------------------------------------------------------------

struct TReceiveWindow::TConnection {
    explicit TConnection(int socket, std::uint32_t maxFrame)
        : Socket(socket), Reader(maxFrame), Since(Clock::now()) {}
    int Socket;
    TFrameReader Reader;
    bool InputEnded = false;       // the sender sends nothing more
    std::vector<std::uint8_t> Out; // answers the sender has not taken yet
    Clock::time_point OutProgress; // when the sender last took answers, while some wait
    // When the connection was accepted, then when it last brought input (or was held back by
    // this side, which is not the sender's delay).
    Clock::time_point Since;
    // Not read from in this round because of this side (answers not taken, memory limit): its
    // silence is not the sender's.
    bool HeldBack = false;
};

namespace {
// Answers a sender may leave untaken before its connection is no longer read from.
constexpr std::size_t MaxWaitingAnswers = 64 * 1024;
// Bytes read from a connection at a time.
constexpr std::size_t ReadChunk = 256 * 1024;
// A connection may hold this much without touching the share of the memory limit kept back
// for small frames, so that big frames in progress cannot starve the other senders.
constexpr std::size_t SmallConnection = 1u << 20;
// Descriptors kept free for everything else the process opens.
constexpr int SpareDescriptors = 64;
// A failed accept (no descriptors) is tried again after this pause rather than at once.
constexpr int AcceptPauseMs = 100;

int ConnectionLimit(int wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    const auto available = static_cast<long>(limit.rlim_cur) - SpareDescriptors;
    return static_cast<int>(std::max(1L, std::min<long>(wanted, available)));
}

int Earliest(int timeout, Clock::time_point deadline) {
    const int left = MsLeft(deadline);
    return timeout < 0 ? left : std::min(timeout, left);
}
} // namespace

TReceiveWindow::TReceiveWindow(UnicodeString windowClass, UnicodeString windowName,
                               THandler handler, TErrorHandler onError, TWinMsgOptions options)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FHandler(std::move(handler)),
      FOnError(std::move(onError)), FOptions(options) {
    const std::string dir = EndpointDirectory();
    FPath = dir + "/" + EndpointName(FClass, FName);
    const std::string title =
        "a window of class \"" + FClass.ToUtf8() + "\" named \"" + FName.ToUtf8() + "\"";
    // The lock decides which receiver owns the name; a socket left by a crashed one is stale.
    FLockFile = ::open((FPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLockFile < 0)
        throw Exception(UnicodeString("Cannot create " + title + ": " + std::strerror(errno)));
    if (::flock(FLockFile, LOCK_EX | LOCK_NB) != 0) {
        ::close(FLockFile);
        throw Exception(UnicodeString(title + " already exists"));
    }
    ::unlink(FPath.c_str());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (FPath.size() >= sizeof addr.sun_path) {
        ::close(FLockFile);
        throw Exception(UnicodeString("The endpoint path " + FPath + " is too long"));
    }
    std::memcpy(addr.sun_path, FPath.c_str(), FPath.size() + 1);
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 128) != 0 || ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const std::string err = std::strerror(errno);
        if (FListen >= 0) ::close(FListen);
        ::unlink(FPath.c_str());
        ::close(FLockFile);
        throw Exception(UnicodeString("Cannot create " + title + ": " + err));
    }
    FThread = std::thread([this] { Serve(); });
}

TReceiveWindow::~TReceiveWindow() {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(FWake[1], &b, 1);
    if (FThread.joinable()) FThread.join();
    ::unlink(FPath.c_str());
    ::unlink((FPath + ".lock").c_str());
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
    ::close(FLockFile);
}

void TReceiveWindow::Report(const std::string& what) {
    ++FBadFrames;
    if (FOnError) FOnError(what);
}

// Whether the connection may read more, given what the others hold: every connection's storage
// together stays within MaxBuffered, of which an eighth is left to connections holding little.
bool TReceiveWindow::MayGrow(const TConnection& c, std::size_t others) const {
    const std::size_t growth = c.Reader.Growth(c.Reader.Wants(ReadChunk));
    if (growth == 0) return true;
    const std::size_t total = others + c.Reader.Capacity() + growth;
    const std::size_t limit = c.Reader.Capacity() + growth > SmallConnection
                                  ? FOptions.MaxBuffered - FOptions.MaxBuffered / 8
                                  : FOptions.MaxBuffered;
    return total <= limit;
}

// One thread serves every connection without waiting on any of them: a sender that does not
// take its answers, sends no greeting, stops inside a frame or holds many connections holds up
// only itself.
void TReceiveWindow::Serve() {
    std::list<TConnection> connections;
    std::vector<pollfd> fds;
    std::vector<TConnection*> order;
    std::size_t buffered = 0; // the storage of every connection's reader
    const int maxConnections = ConnectionLimit(FOptions.MaxConnections);
    const auto limit = std::chrono::milliseconds(FOptions.TimeoutMs);
    std::vector<TConnection*> closedEarly; // closed to make room while order still names them
    Clock::time_point acceptAgain{};
    bool acceptFailed = false;
    const auto close = [&](TConnection* c) {
        buffered -= c->Reader.Capacity();
        ::close(c->Socket);
        connections.remove_if([c](const TConnection& x) { return &x == c; });
    };
    // Closes the connection that waits longest without a greeting, else the one idle longest;
    // false when every connection is busy.
    const auto makeRoom = [&]() {
        TConnection* victim = nullptr;
        for (auto& c : connections) {
            const bool idle = !c.Reader.Greeted() || (c.Reader.Unread() == 0 && c.Out.empty());
            if (!idle) continue;
            if (!victim || (victim->Reader.Greeted() && !c.Reader.Greeted()) ||
                (victim->Reader.Greeted() == c.Reader.Greeted() && c.Since < victim->Since))
                victim = &c;
        }
        if (!victim) return false;
        Report(victim->Reader.Greeted()
                   ? "closed the longest idle connection to make room for a new one"
                   : "closed a connection that sent no greeting to make room for a new one");
        closedEarly.push_back(victim);
        close(victim);
        return true;
    };
    for (;;) {
        const auto now = Clock::now();
        fds.clear();
        order.clear();
        closedEarly.clear();
        fds.push_back({FWake[0], POLLIN, 0});
        const bool accepting = now >= acceptAgain;
        fds.push_back({FListen, static_cast<short>(accepting ? POLLIN : 0), 0});
        int timeout = accepting ? -1 : MsLeft(acceptAgain);
        for (auto& c : connections) {
            short events = 0;
            c.HeldBack = !c.InputEnded && !(c.Out.size() < MaxWaitingAnswers &&
                                            MayGrow(c, buffered - c.Reader.Capacity()));
            if (c.HeldBack)
                c.Since = now;
            else if (!c.InputEnded)
                events |= POLLIN;
            if (!c.Out.empty()) {
                events |= POLLOUT;
                timeout = Earliest(timeout, c.OutProgress + limit);
            }
            if (!c.InputEnded && (!c.Reader.Greeted() || c.Reader.Unread() > 0))
                timeout = Earliest(timeout, c.Since + limit);
            fds.push_back({c.Socket, events, 0});
            order.push_back(&c);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int s = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (s < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        // The waiting connection stays in the backlog: looking again at once
                        // would only spin. Idle connections make room for it.
                        if (!acceptFailed && FOnError)
                            FOnError(std::string("cannot accept a connection: ") +
                                     std::strerror(errno));
                        acceptFailed = true;
                        acceptAgain = Clock::now() + std::chrono::milliseconds(AcceptPauseMs);
                        makeRoom();
                    }
                    break;
                }
                acceptFailed = false;
                if (!PeerIsUs(s)) {
                    Report("refused a connection from another user");
                    ::close(s);
                    continue;
                }
                if (static_cast<int>(connections.size()) >= maxConnections && !makeRoom()) {
                    Report("refused a connection: " + std::to_string(connections.size()) +
                           " connections are busy");
                    ::close(s);
                    continue;
                }
                connections.emplace_back(s, FOptions.MaxFrame);
            }
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            TConnection* c = order[i];
            if (!closedEarly.empty() &&
                std::find(closedEarly.begin(), closedEarly.end(), c) != closedEarly.end())
                continue;
            const std::size_t before = c->Reader.Capacity();
            bool keep = true;
            if ((fds[i + 2].events & POLLIN) && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                keep = HandleInput(*c, buffered - before);
            buffered = buffered - before + c->Reader.Capacity();
            if (keep) keep = SendAnswers(*c);
            if (keep && !c->InputEnded && !c->HeldBack &&
                (!c->Reader.Greeted() || c->Reader.Unread() > 0) && MsLeft(c->Since + limit) == 0) {
                Report(c->Reader.Greeted()
                           ? "closed a connection whose sender stopped inside a frame"
                           : "closed a connection that sent no greeting within the time limit");
                keep = false;
            }
            if (!keep || (c->InputEnded && c->Out.empty())) close(c);
        }
    }
    for (auto& c : connections) ::close(c.Socket);
}

// Reads what the connection has and handles every complete frame, queuing its answer; false
// when the connection is to be closed.
bool TReceiveWindow::HandleInput(TConnection& c, std::size_t others) {
    const bool answersWaited = !c.Out.empty();
    for (int reads = 0; reads < 64; ++reads) {
        if (!MayGrow(c, others)) {
            c.HeldBack = true;
            c.Since = Clock::now();
            break;
        }
        const std::span<std::uint8_t> space = c.Reader.Space(c.Reader.Wants(ReadChunk));
        const ssize_t n = ::recv(c.Socket, space.data(), space.size(), 0);
        if (n > 0) {
            c.Reader.Received(static_cast<std::size_t>(n));
            c.Since = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) c.InputEnded = true;
        break;
    }
    for (;;) {
        const TFrameReader::TItem item = c.Reader.Next();
        if (item.Kind == TFrameReader::fkNeedMore) break;
        if (item.Kind == TFrameReader::fkError) {
            Report(item.Error);
            return false;
        }
        if (item.Kind == TFrameReader::fkGreeting) {
            if (item.Name != FName.ToUtf8() || (!item.AnyClass && item.Class != FClass.ToUtf8())) {
                Report("refused a connection meant for another window");
                return false;
            }
            Append32(c.Out, 1);
            continue;
        }
        COPYDATASTRUCT data;
        data.dwData = item.DwData;
        data.cbData = static_cast<std::uint32_t>(item.Data.size());
        data.lpData = item.Data.data();
        std::uint32_t result = 0;
        if (item.Msg == WM_COPYDATA && FHandler) {
            try {
                result = FHandler(data);
            } catch (...) { result = 0; }
        }
        Append32(c.Out, result);
    }
    if (!answersWaited && !c.Out.empty()) c.OutProgress = Clock::now();
    if (c.InputEnded) {
        if (const TFrameReader::TItem end = c.Reader.Finish(); end.Kind == TFrameReader::fkError) {
            Report(end.Error);
            return false;
        }
    }
    return true;
}

// Hands the sender the answers it takes now; false when the connection is to be closed: it
// failed, or the sender took none within the time limit.
bool TReceiveWindow::SendAnswers(TConnection& c) {
    if (c.Out.empty()) return true;
    const ssize_t n = ::send(c.Socket, c.Out.data(), c.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        c.Out.erase(c.Out.begin(), c.Out.begin() + n);
        c.OutProgress = Clock::now();
        return true;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (MsLeft(c.OutProgress + std::chrono::milliseconds(FOptions.TimeoutMs)) > 0) return true;
    Report("closed a connection whose sender takes no answers");
    return false;
}

} // namespace vantrel
