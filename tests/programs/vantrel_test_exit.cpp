// Ends the process in the ways that put the library's shut-down to the test. A static object
// logs from its constructor and its destructor in every mode.
//   vantrel_test_exit queued       sends "Main=<n>" until 199 messages wait in the transport's
//                                  buffer, writes "sent <n> queued <waiting>" and returns from
//                                  main at once
//   vantrel_test_exit thread-exit  a second thread sends "Worker=0" to "Worker=999" and calls
//                                  exit(0) while the main thread waits for it
// Exit status 0, or 3 when the buffer never filled.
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
    std::fprintf(stderr, "usage: vantrel_test_exit queued|thread-exit\n");
    return 2;
}
