#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "log/core/KXRThreads.h"

using namespace vantrel;
using namespace std::chrono_literals;

class ThreadBufferSize : public testing::TestWithParam<int> {};

TEST_P(ThreadBufferSize, SmallSizesGiveTwoSlotsHoldingOneItem) {
    TKXRThreadBuffer b;
    b.SetSize(GetParam());
    EXPECT_EQ(b.Size(), 2);
    int x = 1;
    ASSERT_TRUE(b.PutItem(&x));
    std::int32_t free = -1, used = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    ASSERT_TRUE(b.GetUsedSlots(used));
    EXPECT_EQ(free, 0);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(b.GetItem(), &x);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThreadBufferSize, testing::Values(0, 1, 2, -5));

TEST(ThreadBuffer, IsFirstInFirstOutAcrossTheWrap) {
    TKXRThreadBuffer b;
    b.SetSize(4);
    int items[10];
    for (int round = 0; round < 10; round += 2) {
        ASSERT_TRUE(b.PutItem(&items[round]));
        ASSERT_TRUE(b.PutItem(&items[round + 1]));
        EXPECT_EQ(b.GetItem(), &items[round]);
        EXPECT_EQ(b.GetItem(), &items[round + 1]);
    }
}

TEST(ThreadBuffer, TheItemBeyondSizeMinusOneWaitsForAFreeSlot) {
    TKXRThreadBuffer b;
    b.SetSize(200);
    int items[200];
    for (int i = 0; i < 199; ++i) ASSERT_TRUE(b.PutItem(&items[i]));
    std::int32_t free = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    EXPECT_EQ(free, 0);
    auto producer = std::async(std::launch::async, [&] { return b.PutItem(&items[199]); });
    EXPECT_EQ(producer.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(b.GetItem(), &items[0]);
    EXPECT_TRUE(producer.get());
}

TEST(ThreadBuffer, TearDownWakesAWaitingProducerAndRefusesEverything) {
    TKXRThreadBuffer b;
    b.SetSize(2);
    int x = 0, y = 0;
    ASSERT_TRUE(b.PutItem(&x));
    auto producer = std::async(std::launch::async, [&] { return b.PutItem(&y); });
    EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout);
    b.ResetState();
    EXPECT_FALSE(producer.get());
    std::int32_t n = 77;
    EXPECT_FALSE(b.GetFreeSlots(n));
    EXPECT_FALSE(b.GetUsedSlots(n));
    EXPECT_EQ(n, 77);
    EXPECT_EQ(b.GetItem(), nullptr);
}

TEST(ThreadBuffer, TearDownWakesAWaitingConsumer) {
    TKXRThreadBuffer b;
    b.SetSize(8);
    auto consumer = std::async(std::launch::async, [&] { return b.GetItem(); });
    EXPECT_EQ(consumer.wait_for(50ms), std::future_status::timeout);
    b.ResetState();
    EXPECT_EQ(consumer.get(), nullptr);
}

TEST(ThreadBuffer, ManyProducersOneConsumerLoseNothing) {
    TKXRThreadBuffer b;
    b.SetSize(16);
    constexpr int Producers = 4, Each = 5000;
    std::vector<int> items(Producers * Each);
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < Each; ++i) ASSERT_TRUE(b.PutItem(&items[p * Each + i]));
        });
    std::vector<int> last(Producers, -1);
    for (int n = 0; n < Producers * Each; ++n) {
        auto* item = static_cast<int*>(b.GetItem());
        ASSERT_NE(item, nullptr);
        const auto index = static_cast<int>(item - items.data());
        EXPECT_GT(index % Each, last[index / Each]) << "a producer's order changed";
        last[index / Each] = index % Each;
    }
    for (auto& t : threads) t.join();
}

TEST(ThreadBuffer, ATakenItemHoldsItsSlotUntilReleasedAndWhatItLeavesIsReused) {
    TKXRThreadBuffer b;
    b.SetSize(4);
    int items[3], kept = 0, next = 0;
    for (int& i : items) ASSERT_TRUE(b.PutItem(&i));
    void* taken = nullptr;
    ASSERT_TRUE(b.Peek(taken));
    EXPECT_EQ(taken, &items[0]);
    std::int32_t free = -1, used = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    ASSERT_TRUE(b.GetUsedSlots(used));
    EXPECT_EQ(free, 0) << "an item being dealt with still counts against the bound";
    EXPECT_EQ(used, 3);
    b.Release(&kept);
    ASSERT_TRUE(b.GetFreeSlots(free));
    EXPECT_EQ(free, 1);
    std::uint64_t ticket = 0;
    ASSERT_TRUE(b.Reserve(ticket));
    EXPECT_EQ(b.Reserved(ticket), &kept) << "the next producer of the slot finds what was left";
    b.Commit(ticket, &next);
    EXPECT_EQ(b.GetItem(), &items[1]);
    EXPECT_EQ(b.GetItem(), &items[2]);
    EXPECT_EQ(b.GetItem(), &next);
}

TEST(ThreadBuffer, AGivenUpSlotIsPassedOver) {
    TKXRThreadBuffer b;
    b.SetSize(3);
    int x = 0;
    std::uint64_t ticket = 0;
    ASSERT_TRUE(b.Reserve(ticket));
    ASSERT_TRUE(b.PutItem(&x));
    void* item = nullptr;
    EXPECT_FALSE(b.Peek(item)) << "the older place is still being filled";
    b.Cancel(ticket, nullptr);
    EXPECT_EQ(b.GetItem(), &x);
}

TEST(ThreadBuffer, WaitingProducersAreServedInTheOrderTheyCame) {
    TKXRThreadBuffer b;
    b.SetSize(2);
    int first = 0;
    ASSERT_TRUE(b.PutItem(&first));
    constexpr int Waiters = 5;
    int items[Waiters];
    std::vector<std::future<bool>> producers;
    for (int& i : items) {
        producers.push_back(std::async(std::launch::async, [&b, &i] { return b.PutItem(&i); }));
        // The next one comes clearly later.
        ASSERT_EQ(producers.back().wait_for(30ms), std::future_status::timeout);
    }
    EXPECT_EQ(b.GetItem(), &first);
    for (int& i : items) EXPECT_EQ(b.GetItem(), &i);
    for (auto& p : producers) EXPECT_TRUE(p.get());
}

TEST(ThreadBuffer, TearDownFreesEveryItemStillHeld) {
    static int disposed;
    disposed = 0;
    TKXRThreadBuffer b;
    b.SetDispose([](void*) { ++disposed; });
    b.SetSize(4);
    int items[3], kept = 0;
    for (int& i : items) ASSERT_TRUE(b.PutItem(&i));
    void* taken = nullptr;
    ASSERT_TRUE(b.Peek(taken));
    b.Release(&kept);
    b.ResetState();
    EXPECT_EQ(disposed, 3) << "two items never taken and one left for reuse";
    std::uint64_t ticket = 0;
    EXPECT_FALSE(b.Reserve(ticket));
    EXPECT_FALSE(b.PutItem(&kept));
}

TEST(ThreadBuffer, ASleepingConsumerIsWokenByTheFirstItem) {
    TKXRThreadBuffer b;
    b.SetSize(8);
    auto consumer = std::async(std::launch::async, [&] { return b.WaitForItem(60000); });
    EXPECT_EQ(consumer.wait_for(100ms), std::future_status::timeout) << "nothing to wait for yet";
    int x = 0;
    ASSERT_TRUE(b.PutItem(&x));
    ASSERT_EQ(consumer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(consumer.get());
    EXPECT_EQ(b.GetItem(), &x);
}
