// The alternate signal stack a thread gets when it first logs, so that a stack overflow can be
// reported: there while the thread lives, gone with it, and never in place of the program's own.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "log/core/KXRThreads.h"

using namespace vantrel;

namespace {

stack_t AlternateStack() {
    stack_t current{};
    EXPECT_EQ(::sigaltstack(nullptr, &current), 0);
    return current;
}

std::size_t Mappings() {
    std::ifstream maps("/proc/self/maps");
    std::size_t n = 0;
    for (std::string line; std::getline(maps, line);) ++n;
    return n;
}

class SignalStack : public testing::Test {
protected:
    SignalStack() { Buffer.SetSize(8); }
    // Logs one item from the calling thread.
    void Log() {
        static int item;
        ASSERT_TRUE(Buffer.PutItem(&item));
        ASSERT_EQ(Buffer.GetItem(), &item);
    }
    TKXRThreadBuffer Buffer;
};

} // namespace

TEST_F(SignalStack, AThreadThatLogsHasOneOfItsOwnThatEndsWithIt) {
    std::thread([&] {
        // A sanitizer may have given the thread one already: then that one stays.
        const stack_t before = AlternateStack();
        Log();
        const stack_t after = AlternateStack();
        EXPECT_EQ(after.ss_flags & SS_DISABLE, 0);
        if ((before.ss_flags & SS_DISABLE) == 0) {
            EXPECT_EQ(after.ss_sp, before.ss_sp);
        } else {
            EXPECT_GE(after.ss_size, 64u * 1024);
        }
    }).join();
    // Freed at each thread's end: a thousand threads that logged leave no mappings behind.
    const std::size_t mappings = Mappings();
    for (int i = 0; i < 1000; ++i) std::thread([&] { Log(); }).join();
    EXPECT_LT(Mappings(), mappings + 100);
}

TEST_F(SignalStack, TheProgramsOwnIsKeptAndNeverFreed) {
    std::vector<char> own(256 * 1024);
    std::thread([&] {
        stack_t mine{}, found{};
        mine.ss_sp = own.data();
        mine.ss_size = own.size();
        ASSERT_EQ(::sigaltstack(&mine, &found), 0);
        Log();
        EXPECT_EQ(AlternateStack().ss_sp, own.data());
        // Put back before the end, as a sanitizer frees the one it finds then as its own.
        ::sigaltstack(&found, nullptr);
    }).join();
    // Still ours to write after the thread ended.
    own.front() = own.back() = 1;
}
