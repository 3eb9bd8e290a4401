/*
 * Keeps one list of pools with the function that empties each, keyed by the pool's address;
 * emptying leaves the entries listed, so a pool is entered only once.
 */
#include "game/effects/EffectObjects.h"

#include <utility>

namespace
{

std::vector<std::pair<void*, void (*)(void*)>>& GamePools()
{
    static std::vector<std::pair<void*, void (*)(void*)>> pools;
    return pools;
}

} // namespace

void ListGamePool(void* pool, void (*empty)(void* pool))
{
    auto& pools = GamePools();
    if (std::none_of(pools.begin(), pools.end(), [pool](const auto& listed) { return listed.first == pool; }))
    {
        pools.emplace_back(pool, empty);
    }
}

void EmptyGamePools()
{
    for (const auto& [pool, empty] : GamePools())
    {
        empty(pool);
    }
}
