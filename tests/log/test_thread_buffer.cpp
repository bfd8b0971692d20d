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

TEST(ThreadBuffer, ARoundTakesTheOldestItemsAtOnceAndTheirSlotsComeBackWhenDealtWith) {
    TKXRThreadBuffer b;
    b.SetSize(4);
    int items[3];
    for (int& i : items) ASSERT_TRUE(b.PutItem(&i));
    void* round[2] = {};
    EXPECT_EQ(b.GetItems(round, 2), 2);
    EXPECT_EQ(round[0], &items[0]);
    EXPECT_EQ(round[1], &items[1]);
    std::int32_t free = -1, used = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    ASSERT_TRUE(b.GetUsedSlots(used));
    EXPECT_EQ(free, 0) << "taken items still count against the bound";
    EXPECT_EQ(used, 1);
    b.FreeSlots(2);
    ASSERT_TRUE(b.GetFreeSlots(free));
    EXPECT_EQ(free, 2);
    int more[2];
    for (int& i : more) ASSERT_TRUE(b.PutItem(&i)); // the freed slots take new items at once
    EXPECT_EQ(b.GetItem(), &items[2]);
    b.ResetState();
    EXPECT_EQ(b.GetItems(round, 2), 0);
}
