// Another local user: cannot reach the console's window, is refused by the window when the
// file system lets the connection through, and cannot pass a socket of its own off as the
// console to a sender. Needs root, which acts as the other user in forked children.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"
#include "support/WireFrames.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr uid_t OtherUser = 65534; // nobody

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// What the other user's connection attempt came to.
enum Outcome { NotReached = 10, Refused = 11, Answered = 12, Broken = 13 };

// A child that becomes the other user, connects to the endpoint, greets it and sends one frame.
int ConnectAsOtherUser(const std::string& endpoint, const std::string& greetingAndFrame) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 ||
            ::setuid(OtherUser) != 0)
            ::_exit(Broken);
        const sockaddr_un a = AddressOf(endpoint);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
            ::_exit(NotReached);
        if (::send(fd, greetingAndFrame.data(), greetingAndFrame.size(), MSG_NOSIGNAL) < 0)
            ::_exit(Refused);
        char answer[4];
        // The window answers a greeting with four bytes; a refused peer gets none.
        ::_exit(::recv(fd, answer, sizeof answer, MSG_WAITALL) == 4 ? Answered : Refused);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A greeting for the window and one frame carrying a log message with this title.
std::string GreetingAndMessage(const std::string& cls, const std::string& name,
                               const std::string& title) {
    TKXRLogMessage message;
    message.SetTitle(title);
    TMemoryStream stream;
    message.SaveToStream(stream);
    return Hello(cls, name) + Frame(std::string(stream.Bytes().begin(), stream.Bytes().end()),
                                    static_cast<std::uint32_t>(stream.Size()));
}

class SoakUsers : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    }
    PrivateRuntimeDir Dir;
    SessionManager Sessions;
};

} // namespace

TEST_F(SoakUsers, AnotherUserCannotConnectToTheConsoleWindow) {
    ConsoleProcess console("UserClass", "user-window");
    const std::string endpoint = OnlyEndpoint(Dir.Path());
    ASSERT_FALSE(endpoint.empty());
    const std::string intrusion = GreetingAndMessage("UserClass", "user-window", "Other=intruder");

    // The endpoint directory is private: the other user does not even reach the socket.
    EXPECT_EQ(ConnectAsOtherUser(endpoint, intrusion), NotReached);

    // Opened up for this test, so that the connection reaches the window: the window itself
    // checks the peer's user and refuses it.
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(endpoint.c_str(), 0777), 0);
    EXPECT_EQ(ConnectAsOtherUser(endpoint, intrusion), Refused);
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0700), 0);
    bool reported = false;
    while (const auto line = console.ReadErrorLine(10s))
        if ((reported = line->find("refused a connection from another user") != std::string::npos))
            break;
    EXPECT_TRUE(reported) << "the console did not report the refused connection";

    // The owner still gets through; the other user's message never arrived.
    TKXRLogSession* owner = Sessions.Add("Owner", "UserClass", "user-window");
    owner->SendString("Owner", "allowed");
    Sessions.Manager.DeleteSession("Owner");
    console.Stop(SIGTERM);
    const std::string out = console.ReadRest().first;
    EXPECT_NE(out.find("Owner=allowed"), std::string::npos) << out;
    EXPECT_EQ(out.find("intruder"), std::string::npos) << out;
}

TEST_F(SoakUsers, ASocketPlantedByAnotherUserIsNotTakenForTheConsole) {
    // Where the console's socket would be: a window of this class and name that no console
    // holds yet.
    std::string endpoint;
    {
        TReceiveWindow probe("PlantClass", "planted", [](const COPYDATASTRUCT&) { return 1u; });
        endpoint = probe.EndpointPath();
    }
    struct Case {
        const char* Label;
        bool FileOfOtherUser;     // the socket file belongs to the other user
        bool ListenerOfOtherUser; // the process behind it is the other user's
    };
    for (const Case c : {Case{"socket file of another user", true, false},
                         Case{"listener of another user", false, true}}) {
        SCOPED_TRACE(c.Label);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const sockaddr_un a = AddressOf(endpoint);
        ::unlink(endpoint.c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        if (c.FileOfOtherUser) { ASSERT_EQ(::chown(endpoint.c_str(), OtherUser, OtherUser), 0); }
        pid_t holder = -1;
        if (c.ListenerOfOtherUser) {
            // The socket's credentials are taken when it starts listening.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            holder = ::fork();
            if (holder == 0) {
                if (::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0 ||
                    ::listen(listener, 8) != 0)
                    ::_exit(1);
                [[maybe_unused]] const auto n = ::write(ready[1], "r", 1);
                ::pause();
                ::_exit(0);
            }
            char r;
            ASSERT_EQ(::read(ready[0], &r, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
        } else {
            ASSERT_EQ(::listen(listener, 8), 0);
        }

        TCopyDataSender sender("PlantClass", "planted", [] {
            TWinMsgOptions o;
            o.Window = 1;
            o.TimeoutMs = 1000;
            return o;
        }());
        const std::string text = "secret";
        COPYDATASTRUCT data;
        data.cbData = static_cast<std::uint32_t>(text.size());
        data.lpData = text.data();
        EXPECT_FALSE(sender.WindowExists());
        EXPECT_FALSE(sender.Send(data));
        // Nothing of the message reached the planted socket.
        const int accepted = ::accept(listener, nullptr, nullptr);
        if (accepted >= 0) {
            char buf[256];
            std::string got;
            for (ssize_t n; (n = ::recv(accepted, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                got.append(buf, static_cast<std::size_t>(n));
            EXPECT_EQ(got.find("secret"), std::string::npos);
            ::close(accepted);
        }
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
        ::close(listener);
        ::unlink(endpoint.c_str());
    }
}
