// Logs through KXRLog (VANTREL_CONNECT says where) step by step, as its arguments say:
//   send N [error]   N messages "Line=<i>", i counting on from the last; with error at the
//                    Error level
//   limit BYTES      the file size limit (RLIMIT_FSIZE) set to BYTES and SIGXFSZ ignored, so
//                    that writes past it fail as on a full disk
//   unlimit          the size limit back to what it was
//   flush            KXRLog->Flush(5000), then "flushed" on stdout
//   wait MS          sleeps
//   until FILE       waits until FILE exists (at most a minute), as the test's sign to go on
//   counts           "<transport type> delivered D dropped X" and then the last error on
//                    stdout; for a fan-out that for each destination
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/Vantrel.h>

#include <vantrel/log/transports/KXRLogFanOutTransport.h>

using namespace vantrel;

int main(int argc, char** argv) {
    int line = 0;
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto number = [&] { return i + 1 < argc ? std::atoll(argv[++i]) : 0; };
        if (step == "send") {
            const long long n = number();
            const bool error = i + 1 < argc && std::string(argv[i + 1]) == "error";
            if (error) ++i;
            for (long long k = 0; k < n; ++k, ++line)
                KXRLog->SendString(error ? KXRLogLevelError : KXRLogLevelDebug, "Line",
                                   IntToStr(line));
        } else if (step == "limit") {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = original;
            limit.rlim_cur = static_cast<rlim_t>(number());
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else if (step == "unlimit") {
            ::setrlimit(RLIMIT_FSIZE, &original);
        } else if (step == "flush") {
            std::printf("%s\n", KXRLog->Flush(5000) ? "flushed" : "not flushed");
            std::fflush(stdout);
        } else if (step == "wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(number()));
        } else if (step == "until") {
            const char* file = i + 1 < argc ? argv[++i] : "";
            for (int tries = 0; tries < 6000 && !std::filesystem::exists(file); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (step == "counts") {
            std::vector<IKXRLogTransport*> transports{KXRLog->Transport()};
            if (auto* fanOut = dynamic_cast<TKXRFanOutTransport*>(KXRLog->Transport())) {
                transports.clear();
                for (const auto& destination : fanOut->Destinations())
                    transports.push_back(destination.get());
            }
            for (IKXRLogTransport* transport : transports) {
                const TKXRTransportCounts counts = transport->Counts();
                std::printf("%s delivered %llu dropped %llu\n%s\n",
                            transport->GetName().ToUtf8().c_str(),
                            static_cast<unsigned long long>(counts.Delivered),
                            static_cast<unsigned long long>(counts.Dropped),
                            counts.LastError.ToUtf8().c_str());
            }
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
    }
    return 0;
}
