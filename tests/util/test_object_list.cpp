/*
 * Tests TKXRObjectList, an ordered list of pointers: indexes follow insertion and shift down on
 * Delete, and IndexOf matches by address. Auto-clear is off by default, and then the list only
 * forgets items. With it on, Delete, Clear and destruction delete items, the last two from last to
 * first. Tracked logs destruction order to show this.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <vantrel/util/KXRObjectList.h>

using namespace vantrel;

namespace {

// Records its id in a shared log when destroyed.
struct Tracked {
    // Log is a reference, so the vector must outlive every Tracked made with it.
    Tracked(int id, std::vector<int>& log) : Id(id), Log(log) {}
    ~Tracked() { Log.push_back(Id); }
    int Id;
    std::vector<int>& Log;
};

TEST(ObjectList, KeepsOrderAndFindsByIdentity) {
    std::vector<int> destroyed;
    // These are stack objects; with auto-clear on, the list would delete them.
    Tracked a(1, destroyed), b(2, destroyed), c(3, destroyed);
    TKXRObjectList<Tracked> list;
    EXPECT_FALSE(list.AutoClearObjects());
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), &b);
    EXPECT_EQ(list.Last(), &c);
    EXPECT_EQ(list.IndexOf(&c), 2);
    Tracked other(4, destroyed);
    EXPECT_EQ(list.IndexOf(&other), -1);
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(&b), 0);
    EXPECT_EQ(list.Count(), 2);
}

TEST(ObjectList, WithoutAutoClearItemsAreOnlyForgotten) {
    std::vector<int> destroyed;
    auto a = std::make_unique<Tracked>(1, destroyed);
    auto b = std::make_unique<Tracked>(2, destroyed);
    {
        TKXRObjectList<Tracked> list;
        list.Add(a.get());
        list.Add(b.get());
        list.Delete(0);
        list.Clear();
        list.Add(a.get());
    }
    // The unique_ptrs still own both objects and destroy them after this check.
    EXPECT_TRUE(destroyed.empty());
}

TEST(ObjectList, WithAutoClearDeleteDestroysTheItem) {
    std::vector<int> destroyed;
    TKXRObjectList<Tracked> list;
    list.SetAutoClearObjects(true);
    // From here the list owns these objects and deletes them.
    list.Add(new Tracked(1, destroyed));
    list.Add(new Tracked(2, destroyed));
    list.Delete(0);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Id, 2);
}

TEST(ObjectList, WithAutoClearClearAndDestructionGoLastToFirst) {
    std::vector<int> destroyed;
    {
        TKXRObjectList<Tracked> list;
        list.SetAutoClearObjects(true);
        for (int id = 1; id <= 3; ++id) list.Add(new Tracked(id, destroyed));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
        destroyed.clear();
        for (int id = 4; id <= 6; ++id) list.Add(new Tracked(id, destroyed));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{6, 5, 4}));
}

} // namespace
