// The Windows build's crashing program: logs "Before=0" to "Before=4" through KXRLog, writes
// "crashing" and ends in one way:
//   vantrel_test_crash <ending>
//   abort       abort()
//   null        a write through a null pointer (an access violation)
//   exception   an uncaught std::runtime_error("boom")
//   terminate   std::terminate() without an exception
//   divide      an integer division by zero
// Windows' own crash report is asked not to show, as for a program run unattended.
#include "platform/win32/Win32.h"

#include <cstdio>
#include <cstring>

#include <vantrel/Vantrel.h>

#include "programs/CrashEndings.h"

using namespace vantrel;

int main(int argc, char** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const char* ending = argc > 1 ? argv[1] : "";
    for (int i = 0; i < 5; ++i) KXRLog->SendString("Before", IntToStr(i));
    std::printf("crashing\n");
    std::fflush(stdout);
    test::EndAs(ending);
    std::fprintf(stderr, "usage: vantrel_test_crash abort|null|exception|terminate|divide\n");
    return 2;
}
