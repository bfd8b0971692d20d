// A receiving window for soak and fault tests: decodes every message and keeps account, per
// stream, of what arrived. A stream is the name part of a title; its value is the message's
// number in that stream (titles T3=0, T3=1, ...).
//
// Usage: vantrel_test_receiver CLASS NAME [MICROSECONDS]
// With MICROSECONDS it takes that long over each message: a receiver slower than its senders.
// Writes "ready" once the window receives. On SIGTERM or SIGINT it writes one line per stream
//   stream NAME count N first F last L tail T gaps G backwards B
// (F and L the first and the last number that came, T where the run of consecutive numbers
// that ends with L begins, G how often numbers were skipped, B how often a number came that
// was not above the one before), then "total N undecodable U refused R" and "end".
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include <vantrel/log/core/KXRLogMessage.h>
#include "platform/winmsg/WinMsg.h"
#include "support/CopyDataMessage.h"

using namespace vantrel;

namespace {

struct TStream {
    long Count = 0;
    long First = -1;
    long Last = -1;
    long Tail = -1;
    long Gaps = 0;
    long Backwards = 0;
};

struct TAccount {
    std::map<std::string, TStream> Streams;
    long Total = 0;
    long Undecodable = 0;

    void Receive(const COPYDATASTRUCT& data) {
        ++Total;
        TKXRLogMessage message;
        try {
            test::LoadMessage(data, message);
        } catch (const EKXRLogException&) {
            ++Undecodable;
            return;
        }
        TStream& s = Streams[message.MessageName().ToUtf8()];
        ++s.Count;
        const std::string value = message.MessageValue().ToUtf8();
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != 0) return;
        if (s.First < 0) {
            s.First = s.Tail = number;
        } else if (number != s.Last + 1) {
            if (number <= s.Last)
                ++s.Backwards;
            else
                ++s.Gaps;
            s.Tail = number;
        }
        s.Last = number;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vantrel_test_receiver CLASS NAME [MICROSECONDS]\n");
        return 2;
    }
    const long slowUs = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the window's thread starts, so that only sigwait takes them.
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    TAccount account;
    long refused = 0;
    {
        TReceiveWindow window(
            argv[1], argv[2],
            [&account, slowUs](const COPYDATASTRUCT& d) {
                account.Receive(d);
                if (slowUs > 0) {
                    const timespec pause{0, slowUs * 1000};
                    ::nanosleep(&pause, nullptr);
                }
                return 1u;
            },
            [](const std::string& what) { std::fprintf(stderr, "%s\n", what.c_str()); });
        std::printf("ready\n");
        std::fflush(stdout);
        int sig = 0;
        ::sigwait(&stop, &sig);
        refused = window.BadFrames();
    }
    for (const auto& [name, s] : account.Streams)
        std::printf("stream %s count %ld first %ld last %ld tail %ld gaps %ld backwards %ld\n",
                    name.c_str(), s.Count, s.First, s.Last, s.Tail, s.Gaps, s.Backwards);
    std::printf("total %ld undecodable %ld refused %ld\nend\n", account.Total, account.Undecodable,
                refused);
    return 0;
}
