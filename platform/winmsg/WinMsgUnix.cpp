#include "platform/winmsg/WinMsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

#include "platform/rtl/Exception.h"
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
    for (unsigned char c : s) { h ^= c; h *= 0x100000001b3ull; }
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Writes all of iov before the deadline on a non-blocking socket.
bool WriteAll(int fd, iovec* iov, int count, Clock::time_point deadline) {
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            pollfd p{fd, POLLOUT, 0};
            const int left = MsLeft(deadline);
            if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
            continue;
        }
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= iov->iov_len) { done -= iov->iov_len; ++iov; --count; }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

bool ReadAll(int fd, void* buf, std::size_t len, Clock::time_point deadline) {
    auto* p = static_cast<std::uint8_t*>(buf);
    while (len > 0) {
        const ssize_t n = ::recv(fd, p, len, 0);
        if (n > 0) { p += n; len -= static_cast<std::size_t>(n); continue; }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        pollfd q{fd, POLLIN, 0};
        const int left = MsLeft(deadline);
        if (left == 0 || ::poll(&q, 1, left) <= 0) return false;
    }
    return true;
}

// Connects to the endpoint at path after checking that it is a socket of ours, and greets it.
int ConnectEndpoint(const std::string& path, const UnicodeString& cls, const UnicodeString& name,
                    bool anyClass, int timeoutMs) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && (errno == EAGAIN || errno == EINPROGRESS)) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        ok = ::poll(&p, 1, timeoutMs) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (ok) ok = PeerIsUs(fd);
    if (ok) {
        const std::string c = cls.ToUtf8(), n = name.ToUtf8();
        std::vector<std::uint8_t> hello;
        Append32(hello, HelloMagic);
        Append32(hello, anyClass ? HelloAnyClass : 0);
        Append32(hello, static_cast<std::uint32_t>(c.size()));
        Append32(hello, static_cast<std::uint32_t>(n.size()));
        hello.insert(hello.end(), c.begin(), c.end());
        hello.insert(hello.end(), n.begin(), n.end());
        iovec iov{hello.data(), hello.size()};
        std::uint8_t answer[4];
        ok = WriteAll(fd, &iov, 1, deadline) && ReadAll(fd, answer, 4, deadline) && Load32(answer) == 1;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TWinMsgOptions DefaultWinMsgOptions() {
    TWinMsgOptions o;
    o.Window = EnvInt("VANTREL_SEND_WINDOW", o.Window);
    o.TimeoutMs = EnvInt("VANTREL_SEND_TIMEOUT_MS", o.TimeoutMs);
    return o;
}

std::string EndpointDirectory() {
    std::string dir;
    if (const char* v = std::getenv("VANTREL_RUNTIME_DIR"); v && *v) dir = v;
    else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) dir = std::string(x) + "/vantrel";
    else dir = "/tmp/vantrel-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception(UnicodeString("Cannot create the endpoint directory " + dir + ": " + std::strerror(errno)));
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        throw Exception(UnicodeString("The endpoint directory " + dir + " is not a private directory of this user"));
    return dir;
}

// ---- sender ---------------------------------------------------------------------------

TCopyDataSender::TCopyDataSender(UnicodeString windowClass, UnicodeString windowName, TWinMsgOptions options)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FOptions(options) {
    if (FOptions.Window < 1) FOptions.Window = 1;
}

TCopyDataSender::~TCopyDataSender() {
    Flush();
    Disconnect();
}

bool TCopyDataSender::Connect() {
    FInFlight = 0;
    FSocket = -1;
    // The directory is checked once; the endpoint itself is looked up at every attempt, so a
    // receiver started later is found, and a missing one costs one failed lstat.
    if (FPath.empty()) {
        try {
            FPath = EndpointDirectory() + "/" + EndpointName(FClass, FName);
        } catch (const Exception&) {
            return false;
        }
    }
    FSocket = ConnectEndpoint(FPath, FClass, FName, false, FOptions.TimeoutMs);
    return FSocket >= 0;
}

void TCopyDataSender::Disconnect() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FInFlight = 0;
}


bool TCopyDataSender::WindowExists() {
    if (FSocket >= 0) {
        // A closed peer shows as readable with nothing to read.
        pollfd p{FSocket, POLLIN, 0};
        std::uint8_t b;
        if (::poll(&p, 1, 0) == 0 || ::recv(FSocket, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0) return true;
        Disconnect();
    }
    return Connect();
}

bool TCopyDataSender::ReadResults(int wanted, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buf[4 * 256];
    while (wanted > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min(wanted, 256)) * 4;
        if (!ReadAll(FSocket, buf, n, deadline)) {
            Disconnect();
            return false;
        }
        FLastResult = Load32(buf + n - 4);
        FInFlight -= static_cast<int>(n / 4);
        wanted -= static_cast<int>(n / 4);
    }
    return true;
}

bool TCopyDataSender::Send(const COPYDATASTRUCT& data) {
    if (FSocket < 0 && !Connect()) return false;
    const std::size_t at = FOut.size();
    FOut.resize(at + DataHead + data.cbData);
    std::uint8_t* head = FOut.data() + at;
    Store32(head, DataMagic);
    Store32(head + 4, WM_COPYDATA);
    Store32(head + 8, 0);
    Store32(head + 12, static_cast<std::uint32_t>(data.dwData));
    Store32(head + 16, data.cbData);
    if (data.cbData) std::memcpy(head + DataHead, data.lpData, data.cbData);
    ++FQueued;
    if (FOptions.Window == 1) return Commit() && ReadResults(FInFlight, FOptions.TimeoutMs) && FLastResult != 0;
    constexpr std::size_t CommitBytes = 256 * 1024;
    if (FOut.size() >= CommitBytes || FInFlight + FQueued >= FOptions.Window) return Commit();
    return true;
}

bool TCopyDataSender::Commit() {
    if (FQueued == 0) return true;
    // A connection whose receiver has gone fails at once; then the window is looked up anew,
    // which finds a receiver started again under the same class and name.
    bool written = false;
    for (int attempt = 0; attempt < 2 && !written; ++attempt) {
        if (FSocket < 0 && !Connect()) break;
        iovec iov{FOut.data(), FOut.size()};
        written = WriteAll(FSocket, &iov, 1, Clock::now() + std::chrono::milliseconds(FOptions.TimeoutMs));
        if (!written) {
            const bool fresh = FInFlight == 0;
            Disconnect();
            if (!fresh) break;
        }
    }
    const int queued = FQueued;
    FOut.clear();
    FQueued = 0;
    if (!written) return false;
    FInFlight += queued;
    if (FOptions.Window == 1) return true;
    // Results that have come back already are collected without waiting; the window bounds the rest.
    for (;;) {
        pollfd p{FSocket, POLLIN, 0};
        if (FInFlight == 0 || ::poll(&p, 1, 0) <= 0) break;
        std::uint8_t buf[4 * 256];
        const ssize_t n = ::recv(FSocket, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(FInFlight) * 4),
                                 MSG_DONTWAIT | MSG_PEEK);
        if (n < 4) break;
        if (!ReadResults(static_cast<int>(n / 4), FOptions.TimeoutMs)) return false;
    }
    if (FInFlight > FOptions.Window) return ReadResults(FInFlight - FOptions.Window, FOptions.TimeoutMs);
    return true;
}

void TCopyDataSender::Flush() {
    Commit();
    if (FSocket >= 0 && FInFlight > 0) ReadResults(FInFlight, FOptions.TimeoutMs);
}

bool SendCopyDataToWindowName(const UnicodeString& windowName, const COPYDATASTRUCT& data) {
    std::string dir;
    try {
        dir = EndpointDirectory();
    } catch (const Exception&) {
        return false;
    }
    const std::string suffix = "-" + Hex64(windowName.ToUtf8()) + ".sock";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() == 16 + suffix.size() && n.compare(16, suffix.size(), suffix) == 0) candidates.push_back(n);
    }
    ::closedir(d);
    const TWinMsgOptions options = DefaultWinMsgOptions();
    for (const auto& n : candidates) {
        const int fd = ConnectEndpoint(dir + "/" + n, UnicodeString(), windowName, true, options.TimeoutMs);
        if (fd < 0) continue;
        std::uint8_t head[DataHead];
        Store32(head, DataMagic);
        Store32(head + 4, WM_COPYDATA);
        Store32(head + 8, 0);
        Store32(head + 12, static_cast<std::uint32_t>(data.dwData));
        Store32(head + 16, data.cbData);
        const auto deadline = Clock::now() + std::chrono::milliseconds(options.TimeoutMs);
        iovec iov[2] = {{head, DataHead}, {const_cast<void*>(data.lpData), data.cbData}};
        std::uint8_t answer[4];
        const bool ok = WriteAll(fd, iov, 2, deadline) && ReadAll(fd, answer, 4, deadline);
        ::close(fd);
        return ok;
    }
    return false;
}

// ---- receiver -------------------------------------------------------------------------

struct TReceiveWindow::TConnection {
    explicit TConnection(int socket, std::uint32_t maxFrame) : Socket(socket), Reader(maxFrame) {}
    int Socket;
    TFrameReader Reader;
    bool InputEnded = false;        // the sender sends nothing more
    std::vector<std::uint8_t> Out;  // answers the sender has not taken yet
    Clock::time_point OutProgress;  // when the sender last took answers, while some wait
};

namespace {
// Answers a sender may leave untaken before its connection is no longer read from.
constexpr std::size_t MaxWaitingAnswers = 64 * 1024;
} // namespace

TReceiveWindow::TReceiveWindow(UnicodeString windowClass, UnicodeString windowName, THandler handler,
                               TErrorHandler onError, TWinMsgOptions options)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FHandler(std::move(handler)),
      FOnError(std::move(onError)), FOptions(options) {
    const std::string dir = EndpointDirectory();
    FPath = dir + "/" + EndpointName(FClass, FName);
    const std::string title = "a window of class \"" + FClass.ToUtf8() + "\" named \"" + FName.ToUtf8() + "\"";
    // The lock decides which receiver owns the name; a socket left by a crashed one is stale.
    FLockFile = ::open((FPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLockFile < 0) throw Exception(UnicodeString("Cannot create " + title + ": " + std::strerror(errno)));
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

// One thread serves every connection without waiting on any of them: a sender that does not
// take its answers holds up only itself.
void TReceiveWindow::Serve() {
    std::list<TConnection> connections;
    std::vector<pollfd> fds;
    std::vector<TConnection*> order;
    for (;;) {
        fds.clear();
        order.clear();
        fds.push_back({FWake[0], POLLIN, 0});
        fds.push_back({FListen, POLLIN, 0});
        int timeout = -1;
        for (auto& c : connections) {
            short events = 0;
            if (!c.InputEnded && c.Out.size() < MaxWaitingAnswers) events |= POLLIN;
            if (!c.Out.empty()) {
                events |= POLLOUT;
                const int left = MsLeft(c.OutProgress + std::chrono::milliseconds(FOptions.TimeoutMs));
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            fds.push_back({c.Socket, events, 0});
            order.push_back(&c);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int s = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (s < 0) break;
                if (!PeerIsUs(s)) {
                    Report("refused a connection from another user");
                    ::close(s);
                    continue;
                }
                connections.emplace_back(s, FOptions.MaxFrame);
            }
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            TConnection* c = order[i];
            bool keep = true;
            if ((fds[i + 2].events & POLLIN) && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                keep = HandleInput(*c);
            if (keep) keep = SendAnswers(*c);
            if (!keep || (c->InputEnded && c->Out.empty())) {
                ::close(c->Socket);
                connections.remove_if([c](const TConnection& x) { return &x == c; });
            }
        }
    }
    for (auto& c : connections) ::close(c.Socket);
}

// Reads what the connection has and handles every complete frame, queuing its answer; false
// when the connection is to be closed.
bool TReceiveWindow::HandleInput(TConnection& c) {
    constexpr std::size_t ReadChunk = 256 * 1024;
    const bool answersWaited = !c.Out.empty();
    for (int reads = 0; reads < 64; ++reads) {
        const std::span<std::uint8_t> space = c.Reader.Space(ReadChunk);
        const ssize_t n = ::recv(c.Socket, space.data(), space.size(), 0);
        if (n > 0) {
            c.Reader.Received(static_cast<std::size_t>(n));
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
            } catch (...) {
                result = 0;
            }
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
