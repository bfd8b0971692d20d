// Logs "Before=0" to "Before=4" through KXRLog, writes "crashing" and ends in one way:
//   vantrel_test_crash <ending> [own-handler]
//   abort           abort()
//   null            a write through a null pointer
//   exception       an uncaught std::runtime_error("boom")
//   terminate       std::terminate() without an exception
//   divide          an integer division by zero
//   overflow        endless recursion overflows the main thread's stack
//   overflow-thread the same on a second thread, which logs the five messages itself
//   sigbus          a read from a mapped file that was truncated
//   exit-thread     a thread sends "Worker=<i>" without pause; once 1000 are sent a second
//                   thread writes "logged <n>" (n sent so far) and calls exit(0)
//   delivery-crash  the delivery thread of a second session crashes (null write) on "Crash=now"
// With own-handler the program installs handlers of its own first, as applications do: for
// SIGSEGV, SIGBUS, SIGFPE and SIGABRT one that writes "own handler" to stderr and puts the default
// action back, and a terminate handler that writes "own terminate" and aborts.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include <vantrel/Vantrel.h>
#include "log/core/KXRLogSendThread.h"

#include "programs/CrashEndings.h"

using namespace vantrel;

namespace {

void OwnHandler(int sig) {
    static const char text[] = "own handler\n";
    [[maybe_unused]] const auto written = ::write(2, text, sizeof text - 1);
    ::signal(sig, SIG_DFL);
}

void OwnTerminate() {
    static const char text[] = "own terminate\n";
    [[maybe_unused]] const auto written = ::write(2, text, sizeof text - 1);
    std::abort();
}

// Delivers nothing and crashes on "Crash=now".
class TCrashingTransport : public TKXRLogCustomTransport {
public:
    ~TCrashingTransport() override { StopSendThread(); }
    static UnicodeString ClassName() { return "test_crashing"; }
    UnicodeString GetName() override { return ClassName(); }
    UnicodeString GetParameters() override { return {}; }
    void SetParameters(const UnicodeString&) override {}

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override {
        return std::make_unique<TThread>(*this);
    }

private:
    class TThread : public TKXRLogCustomSendThread {
    public:
        using TKXRLogCustomSendThread::TKXRLogCustomSendThread;

    protected:
        bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
            if (AMessage->Title() == u"Crash=now") {
                volatile int* volatile nowhere = nullptr;
                *nowhere = 1;
            }
            return true;
        }
    };
};

[[noreturn]] void BusError() {
    char path[] = "/tmp/vantrel-crash-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) std::exit(8);
    ::unlink(path);
    auto* mapped = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::exit(8);
    std::printf("read %d\n", mapped[0]);
    std::exit(9);
}

void LogBefore() {
    for (int i = 0; i < 5; ++i) KXRLog->SendString("Before", IntToStr(i));
}

void SayCrashing() {
    std::printf("crashing\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const char* ending = argc > 1 ? argv[1] : "";
    if (argc > 2 && std::strcmp(argv[2], "own-handler") == 0) {
        for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) ::signal(sig, OwnHandler);
        std::set_terminate(OwnTerminate);
    }
    if (std::strcmp(ending, "overflow-thread") == 0) {
        std::thread([] {
            LogBefore();
            SayCrashing();
            test::EndAs("overflow");
        }).join();
    }
    LogBefore();
    TKXRLogCustomSession* crashing = nullptr;
    if (std::strcmp(ending, "delivery-crash") == 0) {
        KXRLogManager->RegisterTransportClass(TransportClassOf<TCrashingTransport>());
        crashing = KXRLogManager->AddSession("Crashing|kxr_general_session|test_crashing|unused=");
    }
    SayCrashing();
    test::EndAs(ending);
    if (std::strcmp(ending, "sigbus") == 0) BusError();
    if (std::strcmp(ending, "exit-thread") == 0) {
        std::atomic<long> sent{0};
        std::thread([&sent] {
            for (long i = 0;; ++i) {
                KXRLog->SendString("Worker", IntToStr(static_cast<int>(i)));
                sent.store(i + 1);
            }
        }).detach();
        std::thread([&sent] {
            while (sent.load() < 1000) std::this_thread::yield();
            std::printf("logged %ld\n", sent.load());
            std::fflush(stdout);
            std::exit(0);
        }).join();
    }
    if (crashing != nullptr) {
        static_cast<TKXRLogSession*>(crashing)->SendString("Crash", "now");
        for (;;) ::pause();
    }
    std::fprintf(stderr, "usage: vantrel_test_crash abort|null|exception|terminate|divide|overflow|"
                         "overflow-thread|sigbus|exit-thread|delivery-crash [own-handler]\n");
    return 2;
}
