/*
 * Collects the targets of each trigger's subject, then fires the node's links.
 */
#include "game/mission/logic/EntityCache.h"

void kxEntityCache::GetTargets(kxTriggerTargets* targets)
{
    targets->insert(targets->end(), cache.begin(), cache.end());
}

void kxEntityCache::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // A separate list: were the subject this node, GetTargets would insert the cache into itself,
    // which std::vector does not allow.
    kxTriggerTargets answer;
    SendGetTriggerTarget(owner, *subject, answer);
    cache.insert(cache.end(), answer.begin(), answer.end());
    FireOwnLinks(false);
}
