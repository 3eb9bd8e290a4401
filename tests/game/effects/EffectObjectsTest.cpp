// The pools of the game's short-lived objects: an object given back twice is pooled once, and emptying the
// game's pools deletes the idle objects of every pool given back to (what they hold is the game's and its
// devices') and leaves the pools empty for the next game.
#include <gtest/gtest.h>

#include <vector>

#include "game/effects/EffectObjects.h"

namespace
{

struct Counted
{
    Counted() { ++alive; }
    ~Counted() { --alive; }
    static inline int alive = 0;
};

// The pools are listed by address for the whole run, as the game's own are.
std::vector<Counted*> firstPool;
std::vector<Counted*> secondPool;

TEST(GamePools, EmptyingDeletesTheIdleObjectsOfEveryPoolGivenBackTo)
{
    Counted* a = TakeLastOrNew(firstPool);
    Counted* b = TakeLastOrNew(secondPool);
    Counted* c = TakeLastOrNew(secondPool);
    GiveBack(firstPool, a);
    GiveBack(firstPool, a);
    GiveBack(secondPool, b);
    ASSERT_EQ(firstPool.size(), 1u);
    ASSERT_EQ(Counted::alive, 3);

    EmptyGamePools();
    EXPECT_TRUE(firstPool.empty());
    EXPECT_TRUE(secondPool.empty());
    EXPECT_EQ(Counted::alive, 1) << "the object in use stays";
    delete c;
}

} // namespace
