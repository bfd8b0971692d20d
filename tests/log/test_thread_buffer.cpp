/*
 * Tests TKXRThreadBuffer, a bounded queue of item pointers with one queue per producing thread and
 * one consumer that takes items across threads in stamp order. A producer either hands an item
 * over with PutItem, or reserves a place with Reserve and then publishes it with Commit or
 * CommitInline, or gives it up with Cancel. The consumer takes with GetItem or with Peek then
 * Release, and WaitForItem only waits. A lent item stays in its slot for that slot's next producer
 * and goes to the dispose callback at teardown. ResetState wakes blocked callers and refuses later
 * calls, and EndedQueues bounds how many ended threads' queues may wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "log/core/KXRThreads.h"
#include "platform/system/Identity.h"
#include "platform/system/Stamp.h"
#include "support/StartLine.h"

using namespace vantrel;
using namespace std::chrono_literals;

// Runs the same test for sizes at or below 2, zero and negative included.
class ThreadBufferSize : public testing::TestWithParam<int> {};

// Any such size becomes 2, and one item already leaves no free slot, so a thread can hold Size
// minus one items.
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

// With size 4 a thread holds three items. Five rounds of two puts and two gets carry the positions
// past the last slot several times, and order must survive each wrap.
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

// With size 200 the filler can have 199 items pending, and its 200th PutItem blocks until the
// consumer frees places.
TEST(ThreadBuffer, EachThreadHoldsSizeMinusOneItemsAndItsNextWaitsForAPlaceOfItsOwn) {
    TKXRThreadBuffer b;
    b.SetSize(200);
    int items[400];
    std::atomic<int> put{0};
    auto filler = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i) {
            if (!b.PutItem(&items[i])) return false;
            ++put;
        }
        return true;
    });
    // Waits up to about ten seconds for the filler to reach 199 puts.
    for (int i = 0; i < 1000 && put.load() < 199; ++i) std::this_thread::sleep_for(10ms);
    // After 100 ms more the filler is still blocked in its 200th put.
    EXPECT_EQ(filler.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(put.load(), 199);
    // Another thread's queue is its own.
    for (int i = 200; i < 399; ++i) ASSERT_TRUE(b.PutItem(&items[i]));
    std::int32_t free = -1, used = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    ASSERT_TRUE(b.GetUsedSlots(used));
    EXPECT_EQ(free, 0);
    // 199 pending from each of the two threads gives at least 398 used.
    EXPECT_GE(used, 398);
    // Across threads the oldest item goes first, and the filler queued before the main thread.
    EXPECT_EQ(b.GetItem(), &items[0]) << "the oldest call first";
    // Waiting producers are woken a batch of freed places at a time.
    for (int i = 1; i < 16; ++i) ASSERT_NE(b.GetItem(), nullptr);
    // get blocks until the 200th put returns, which the sixteen takes above allow.
    EXPECT_TRUE(filler.get());
}

// Size 2 lets a thread hold one item, so the first put succeeds and the second blocks.
TEST(ThreadBuffer, TearDownWakesAWaitingProducerAndRefusesEverything) {
    TKXRThreadBuffer b;
    b.SetSize(2);
    int x = 0, y = 0;
    std::atomic<bool> first{false};
    auto producer = std::async(std::launch::async, [&] {
        first = b.PutItem(&x);
        return b.PutItem(&y);
    });
    EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout);
    EXPECT_TRUE(first.load());
    // ResetState wakes the blocked put, which returns false. After it the slot queries return
    // false and leave their output at 77, and GetItem gives nullptr.
    b.ResetState();
    EXPECT_FALSE(producer.get());
    std::int32_t n = 77;
    EXPECT_FALSE(b.GetFreeSlots(n));
    EXPECT_FALSE(b.GetUsedSlots(n));
    EXPECT_EQ(n, 77);
    EXPECT_EQ(b.GetItem(), nullptr);
}

// GetItem on an empty buffer blocks until ResetState makes it return nullptr.
TEST(ThreadBuffer, TearDownWakesAWaitingConsumer) {
    TKXRThreadBuffer b;
    b.SetSize(8);
    auto consumer = std::async(std::launch::async, [&] { return b.GetItem(); });
    EXPECT_EQ(consumer.wait_for(50ms), std::future_status::timeout);
    b.ResetState();
    EXPECT_EQ(consumer.get(), nullptr);
}

// Four producers push 5000 items each through 16 slots while one consumer takes all 20000.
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
        // The index says which producer and which item: index / Each gives the producer and index
        // % Each its position, e.g. 12345 is producer 2's item 2345.
        const auto index = static_cast<int>(item - items.data());
        EXPECT_GT(index % Each, last[index / Each]) << "a producer's order changed";
        last[index / Each] = index % Each;
    }
    for (auto& t : threads) t.join();
}

namespace {

// Global count of dispose callbacks; each test that checks it first sets it to zero.
int Disposed = 0;

void CountDisposed(void*) { ++Disposed; }

// Reserves, then publishes AItem in place with the given stamp (or gives the place up).
void CommitWithStamp(TKXRThreadBuffer& AB, void* AItem, std::uint64_t AStamp) {
    TKXRSendPlace place;
    ASSERT_TRUE(AB.Reserve(place));
    // The stamp set here, not the calling order, decides where the item falls among other threads'
    // items.
    place.Stamp = AStamp;
    AB.Commit(place, AItem);
}

} // namespace

// Size 3 gives two slots per thread, so the lent and handed items fill both.
TEST(ThreadBuffer, ALentItemStaysInItsPlaceForTheNextProducerAndAHandedOneIsTheConsumers) {
    Disposed = 0;
    TKXRThreadBuffer b;
    b.SetDispose(CountDisposed);
    b.SetSize(3);
    int lent = 0, handed = 0;
    TKXRSendPlace place;
    ASSERT_TRUE(b.Reserve(place));
    // A fresh place holds nothing lent.
    EXPECT_EQ(b.Reserved(place), nullptr);
    b.Commit(place, &lent);
    ASSERT_TRUE(b.PutItem(&handed));
    void* item = nullptr;
    TKXRSendKind kind{};
    ASSERT_TRUE(b.Peek(item, kind));
    EXPECT_EQ(item, &lent);
    EXPECT_EQ(kind, TKXRSendKind::Lent);
    std::int32_t free = -1;
    ASSERT_TRUE(b.GetFreeSlots(free));
    // The peeked lent item is still counted until Release, so both slots are in use.
    EXPECT_EQ(free, 0) << "an item being dealt with still counts against the bound";
    b.Release();
    ASSERT_TRUE(b.GetFreeSlots(free));
    EXPECT_EQ(free, 1);
    ASSERT_TRUE(b.Peek(item, kind));
    EXPECT_EQ(item, &handed);
    EXPECT_EQ(kind, TKXRSendKind::Handed);
    b.Release();
    ASSERT_TRUE(b.Reserve(place));
    // Reserve reaches the slot the lent item was taken from, and the item is still there.
    EXPECT_EQ(b.Reserved(place), &lent) << "the place's next producer finds what it lent";
    // Cancel with the item leaves it in the place, which is why teardown still disposes it.
    b.Cancel(place, &lent);
    ASSERT_TRUE(b.Reserve(place));
    EXPECT_EQ(b.Reserved(place), nullptr) << "a handed item went to the consumer";
    b.Cancel(place, nullptr);
    EXPECT_FALSE(b.Peek(item, kind)) << "given-up places are passed over";
    b.ResetState();
    // The handed item went to the consumer and is not disposed, so only the lent one counts.
    EXPECT_EQ(Disposed, 1) << "only the lent item is the buffer's to free";
}

TEST(ThreadBuffer, ARecordWrittenInPlaceIsReadThereAndItsAnchorLivesUntilTheSlotMovesOn) {
    Disposed = 0;
    TKXRThreadBuffer b;
    b.SetDispose(CountDisposed);
    b.SetSize(3); // two places, two slots
    int lent = 0;
    auto first = std::make_shared<int>(1), second = std::make_shared<int>(2);
    const auto writeRecord = [&](const std::shared_ptr<int>& AAnchor, const char* AText) {
        TKXRSendPlace place;
        ASSERT_TRUE(b.Reserve(place));
        // InlineOf is the place's own storage. The terminator is copied too, so the consumer can
        // read the record as a C string.
        std::memcpy(b.InlineOf(place), AText, std::strlen(AText) + 1);
        place.Stamp = TakeStamp();
        // The slot keeps its own copy of the anchor, which raises first's use_count from 1 to 2.
        b.CommitInline(place, AAnchor);
    };
    CommitWithStamp(b, &lent, TakeStamp()); // slot 0
    EXPECT_EQ(b.GetItem(), &lent);
    writeRecord(first, "record one"); // slot 1
    void* item = nullptr;
    TKXRSendKind kind{};
    ASSERT_TRUE(b.Peek(item, kind));
    EXPECT_EQ(kind, TKXRSendKind::Inline);
    EXPECT_STREQ(static_cast<const char*>(item), "record one");
    // PeekedLane names the thread and process that wrote the peeked item.
    EXPECT_EQ(b.PeekedLane().ThreadId, GetCurrentThreadId());
    EXPECT_EQ(b.PeekedLane().ProcessId, GetCurrentProcessId());
    EXPECT_EQ(first.use_count(), 2) << "the slot keeps the record's anchor";
    b.Release();
    writeRecord(first, "record two"); // slot 0: what was lent there stays
    ASSERT_TRUE(b.Peek(item, kind));
    EXPECT_STREQ(static_cast<const char*>(item), "record two");
    b.Release();
    // The caller holds first, and so do slots 0 and 1: three owners.
    EXPECT_EQ(first.use_count(), 3);
    writeRecord(second, "record three"); // slot 1
    // Slot 1 now holds second, leaving first with the caller and slot 0.
    EXPECT_EQ(first.use_count(), 2) << "a slot lets go of its anchor for another";
    TKXRSendPlace place;
    ASSERT_TRUE(b.Reserve(place)); // slot 0 again
    EXPECT_EQ(b.Reserved(place), &lent) << "a record leaves the item lent in its slot alone";
    b.Cancel(place, &lent);
    b.ResetState();
    // Only the lent item reaches the dispose callback, not the inline records.
    EXPECT_EQ(Disposed, 1);
}

// While the filler holds a reserved place, the main thread's item is still put and taken. Only
// after the filler cancels and puts y does GetItem return y.
TEST(ThreadBuffer, APlaceBeingFilledHoldsBackOnlyItsOwnThread) {
    TKXRThreadBuffer b;
    b.SetSize(4);
    int x = 0, y = 0;
    std::promise<void> reserved, go;
    std::thread filler([&] {
        TKXRSendPlace place;
        ASSERT_TRUE(b.Reserve(place));
        reserved.set_value();
        go.get_future().wait();
        b.Cancel(place, nullptr);
        ASSERT_TRUE(b.PutItem(&y));
    });
    reserved.get_future().wait();
    ASSERT_TRUE(b.PutItem(&x));
    EXPECT_EQ(b.GetItem(), &x);
    go.set_value();
    EXPECT_EQ(b.GetItem(), &y);
    filler.join();
}

// Each item is committed from its own thread before any is taken. They come out by ascending
// stamp: 100 is item 1, 200 item 2, 300 item 0 and 400 item 3.
TEST(ThreadBuffer, ItemsOfDifferentThreadsComeInTheOrderOfTheirStamps) {
    TKXRThreadBuffer b;
    b.SetSize(8);
    struct TCase {
        int Item;
        std::uint64_t Stamp;
    };
    TCase cases[] = {{0, 300}, {1, 100}, {2, 200}, {3, 400}};
    for (TCase& c : cases) std::thread([&] { CommitWithStamp(b, &c.Item, c.Stamp); }).join();
    for (int expected : {1, 2, 0, 3}) EXPECT_EQ(b.GetItem(), &cases[expected].Item);
}

// The item committed earlier by another thread comes before the one handed over now.
TEST(ThreadBuffer, AnItemHandedOverComesAfterWhatOtherThreadsQueuedBefore) {
    TKXRThreadBuffer b;
    b.SetSize(8);
    int before = 0, handed = 0;
    std::thread([&] { CommitWithStamp(b, &before, TakeStamp()); }).join();
    ASSERT_TRUE(b.PutItem(&handed));
    EXPECT_EQ(b.GetItem(), &before);
    EXPECT_EQ(b.GetItem(), &handed);
}

// The first thread commits kept and ends. The second commits lent and takes both items itself.
TEST(ThreadBuffer, TheQueueOfAThreadThatEndedIsFreedOnceDrained) {
    Disposed = 0;
    TKXRThreadBuffer b;
    b.SetDispose(CountDisposed);
    b.SetSize(4);
    int lent = 0;
    int kept = 0;
    std::thread([&] { CommitWithStamp(b, &kept, 1); }).join();
    std::thread([&] {
        CommitWithStamp(b, &lent, 2);
        // Delivered before its thread ends: let go of once the consumer looks again.
        EXPECT_EQ(b.GetItem(), &kept);
        EXPECT_EQ(b.GetItem(), &lent);
    }).join();
    // Once the first thread's queue is drained and freed, kept, which was lent there, is disposed.
    EXPECT_EQ(Disposed, 1) << "the queue whose thread had ended is freed with its last item";
    EXPECT_EQ(b.Queues(), 1u);
    EXPECT_TRUE(b.WaitForItem(1)); // the consumer goes idle: drained queues are let go of
    EXPECT_EQ(Disposed, 2) << "the ended thread's queue and the item it lent are freed";
    // The second thread's queue goes too, and its lent item is disposed as the second.
    EXPECT_EQ(b.Queues(), 0u);
}

TEST(ThreadBuffer, ThreadsThatEndTogetherEachLeaveTheirQueueToBeFreed) {
    // A thread's end marks its queue ended, also while other threads end and allocate at the
    // same time (under MinGW a thread's own storage is gone by then and may be reused).
    TKXRThreadBuffer b;
    // Each round, eight threads start together, put one item and end.
    b.SetSize(4);
    constexpr int Rounds = 50, Threads = 8;
    int x = 0;
    for (int r = 0; r < Rounds; ++r) {
        test::TStartLine start(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&] {
                start.ArriveAndWait();
                EXPECT_TRUE(b.PutItem(&x));
            });
        for (auto& t : threads) t.join();
        for (int t = 0; t < Threads; ++t) ASSERT_EQ(b.GetItem(), &x);
        // Taking every item of a round must leave no queue behind.
        ASSERT_EQ(b.Queues(), 0u) << "a queue of an ended thread stays, round " << r;
    }
}

TEST(ThreadBuffer, TearDownFreesEveryItemStillHeld) {
    Disposed = 0;
    TKXRThreadBuffer b;
    b.SetDispose(CountDisposed);
    // Size 5 gives each thread four slots: one lent item and two handed items fit.
    b.SetSize(5);
    int lent = 0, handed[2];
    CommitWithStamp(b, &lent, 1);
    for (int& h : handed) ASSERT_TRUE(b.PutItem(&h));
    EXPECT_EQ(b.GetItem(), &lent);
    // At teardown the two handed items were never taken, and the lent one was taken but stays in
    // its slot, so three are disposed. Reserve and PutItem refuse from then on.
    b.ResetState();
    EXPECT_EQ(Disposed, 3) << "two items never taken and one left for reuse";
    TKXRSendPlace place;
    EXPECT_FALSE(b.Reserve(place));
    EXPECT_FALSE(b.PutItem(&lent));
}

// WaitForItem blocks on an empty buffer for up to 60 s, returns true at the first put, and leaves
// the item for GetItem.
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

TEST(ThreadBuffer, ThreadsThatQueueALittleAndEndWaitOnceTheQueuesOfEndedThreadsReachTheBound) {
    // Without a process-wide bound every ended thread's queue waits: a program whose short-lived
    // threads log faster than the receiver takes grows without limit.
    TKXRThreadBuffer b;
    b.SetSize(200);
    // Each of 3*Bound threads queues 10 items and ends. Once Bound ended queues are waiting, the
    // next thread blocks before any of its items is queued, so used is exactly Bound*Each.
    constexpr int Bound = static_cast<int>(TKXRThreadBuffer::EndedQueues);
    constexpr int Threads = 3 * Bound, Each = 10;
    std::vector<int> items(Threads * Each);
    std::atomic<int> ended{0};
    auto churn = std::async(std::launch::async, [&] {
        for (int t = 0; t < Threads; ++t) {
            std::thread([&, t] {
                for (int i = 0; i < Each; ++i) ASSERT_TRUE(b.PutItem(&items[t * Each + i]));
            }).join();
            ++ended;
        }
    });
    EXPECT_EQ(churn.wait_for(300ms), std::future_status::timeout)
        << "every thread ended with its items still waiting";
    EXPECT_EQ(ended.load(), Bound);
    std::int32_t used = 0;
    ASSERT_TRUE(b.GetUsedSlots(used));
    EXPECT_EQ(used, Bound * Each);

    // Draining frees the ended threads' queues and lets the waiting threads go on; every item
    // arrives, each thread's in its order.
    for (int n = 0; n < Threads * Each; ++n) {
        auto* item = static_cast<int*>(b.GetItem());
        ASSERT_NE(item, nullptr);
        // Threads ran one after another and each queued in order, so items come out in exact index
        // order.
        EXPECT_EQ(item, &items[n]);
    }
    ASSERT_EQ(churn.wait_for(10s), std::future_status::ready);
    churn.get();
    EXPECT_LE(b.Queues(), 1u) << "drained queues of ended threads are kept";
}

// EndedQueues ended threads each leave one item never taken, so the next thread's put waits.
// Teardown releases that put with false.
TEST(ThreadBuffer, AThreadWaitingForTheQueuesOfEndedThreadsIsReleasedByTearDown) {
    TKXRThreadBuffer b;
    b.SetSize(4);
    int x = 0;
    for (std::size_t t = 0; t < TKXRThreadBuffer::EndedQueues; ++t)
        std::thread([&] { ASSERT_TRUE(b.PutItem(&x)); }).join();
    auto late = std::async(std::launch::async, [&] { return b.PutItem(&x); });
    EXPECT_EQ(late.wait_for(100ms), std::future_status::timeout);
    b.ResetState();
    ASSERT_EQ(late.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(late.get());
}
