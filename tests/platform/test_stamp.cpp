// Stamps taken on one thread and turned into local time later on another.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <vantrel/platform/system/Clock.h>
#include "platform/system/Stamp.h"

using namespace vantrel;

namespace {

constexpr double Ms = 1.0 / 86400000.0;

} // namespace

TEST(Stamp, GivesTheTimeItWasTakenAtWhenReadLaterOnAnotherThread) {
    const TDateTime before = Now();
    const std::uint64_t stamp = TakeStamp();
    const TDateTime after = Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const TDateTime read = std::async(std::launch::async, [&] { return StampTime(stamp); }).get();
    // Now() and the stamp round to whole milliseconds each; the rate is measured, not known.
    EXPECT_GE(read, before - 2 * Ms);
    EXPECT_LE(read, after + 2 * Ms);
    EXPECT_GE(Now() - read, 240 * Ms);
}

// Read back at once, in order, each stamp's time is that of the one before or later.
TEST(Stamp, StampsOfOneThreadKeepTheirOrderAndAreNeverZero) {
    // The rate measured first (a tenth of a second): a young rate places a stamp at the moment
    // it is read (tested below), which lies past afterLast when the thread is held up there.
    TakeStamp(); // the rate is measured from the first stamp on
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    std::uint64_t stamps[1000];
    for (auto& s : stamps) {
        s = TakeStamp();
        ASSERT_NE(s, 0u);
    }
    // The last stamp lies between these two (the thread may be held up around it under load);
    // reading them back may take milliseconds under a sanitizer.
    const TDateTime beforeLast = Now();
    stamps[999] = TakeStamp();
    const TDateTime afterLast = Now();
    TDateTime last = 0;
    for (const auto s : stamps) {
        const TDateTime t = StampTime(s);
        EXPECT_GE(t, last);
        last = t;
    }
    EXPECT_GE(last, beforeLast - 2 * Ms);
    EXPECT_LE(last, afterLast + 2 * Ms);
}

#ifndef _WIN32
// For its first millisecond a process has no rate yet and places a stamp at the moment it is
// read; once the rate is known, an older stamp is placed where it was taken. Read in the order
// taken, the two must still come out in that order.
TEST(Stamp, StampsReadInOrderKeepTheirOrderWhileTheRateIsYoung) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: its rate is young
    EXPECT_EXIT(
        {
            using namespace std::chrono;
            const auto spinUntil = [](auto t) { while (steady_clock::now() < t) {} };
            // Start just after a millisecond of the clock, so that the first read lands in the
            // next one and the second stamp's own time in the first.
            const auto ms = duration_cast<microseconds>(system_clock::now().time_since_epoch());
            spinUntil(steady_clock::now() + microseconds(1000 - ms.count() % 1000 + 20));
            const auto start = steady_clock::now();
            const std::uint64_t first = TakeStamp();
            const std::uint64_t second = TakeStamp();
            spinUntil(start + microseconds(990));
            const TDateTime firstTime = StampTime(first);
            spinUntil(start + microseconds(1500));
            const TDateTime secondTime = StampTime(second);
            std::exit(secondTime >= firstTime ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif
