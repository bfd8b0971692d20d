// Ends the process in the ways that put the library's shut-down to the test. A static object
// logs from its constructor and its destructor in every mode.
//   vantrel_test_exit queued       sends "Main=<n>" until 199 messages wait in the transport's
//                                  buffer, writes "sent <n> queued <waiting>" and returns from
//                                  main at once
//   vantrel_test_exit thread-exit  a second thread sends "Worker=0" to "Worker=999" and calls
//                                  exit(0) while the main thread waits for it
//   vantrel_test_exit logging-threads
//                                  2 threads log every millisecond through KXRLog and 8 in a
//                                  tight loop through a session pointer they kept, at levels
//                                  of their own choosing; main returns while they go on
// Exit status 0, or 3 when the buffer never filled.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <vantrel/Vantrel.h>

#include "log/core/KXRThreads.h"

using namespace vantrel;

namespace {

struct TStaticLogger {
    TStaticLogger() { KXRLog->SendString("Static", "constructor"); }
    ~TStaticLogger() { KXRLog->SendString("Static", "destructor"); }
};

const TStaticLogger StaticLogger;

std::int32_t Queued() {
    std::int32_t used = 0;
    static_cast<TKXRLogCustomTransport*>(KXRLog->Transport())->Buffer().GetUsedSlots(used);
    return used;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "queued") == 0) {
        // The receiver holds back its first answer, so the buffer fills behind the messages
        // already on their way.
        constexpr int Limit = 100000;
        int sent = 0;
        while (sent < Limit && Queued() < 199) KXRLog->SendString("Main", IntToStr(sent++));
        if (sent == Limit) return 3;
        std::printf("sent %d queued %d\n", sent, Queued());
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(mode, "thread-exit") == 0) {
        std::thread worker([] {
            for (int i = 0; i < 1000; ++i) KXRLog->SendString("Worker", IntToStr(i));
            std::exit(0);
        });
        worker.join();
        return 1;
    }
    if (std::strcmp(mode, "logging-threads") == 0) {
        std::atomic<int> started{0};
        TKXRLogSession* kept = KXRLog;
        for (int t = 0; t < 10; ++t)
            std::thread([t, kept, &started] {
                const UnicodeString name = "T" + IntToStr(t);
                started.fetch_add(1);
                for (long i = 0;; ++i) {
                    if (t < 2) {
                        KXRLog->SendString(name, IntToStr(i));
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    } else {
                        kept->SendInteger(i % 2 ? KXRLogLevelWarning : KXRLogLevelDebug, name,
                                          static_cast<int>(i));
                    }
                }
            }).detach();
        while (started.load() < 10) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    }
    std::fprintf(stderr, "usage: vantrel_test_exit queued|thread-exit|logging-threads\n");
    return 2;
}
