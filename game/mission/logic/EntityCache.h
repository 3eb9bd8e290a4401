#pragma once
// kxEntityCache gathers entity handles over a mission: each trigger appends all its subject's targets
// (duplicates kept), it answers with the whole collection, dead handles included, and a reset empties it.
// Only the base fields are saved.
#include <cstdint>
#include <vector>

#include "game/mission/core/Trigger.h"

class kxEntityCache : public kxTrigger
{
    KX_DECLARE_TYPE(kxEntityCache)
    KX_DECLARE_HANDLERS(kxEntityCache, kxTrigger, kxOn<kxGetTriggerTarget, &kxEntityCache::GetTargets>,
                        kxOn<kxTriggerReset, &kxEntityCache::OnReset>,
                        kxOn<kxTriggerMessage, &kxEntityCache::OnTrigger>)

public:
    // Adds the cache to what the asker already holds (several nodes may answer into one list).
    void GetTargets(kxTriggerTargets* targets);
    void OnReset() { cache.clear(); }
    void OnTrigger(const std::int32_t* subject);

    std::vector<std::int32_t> cache;
};
