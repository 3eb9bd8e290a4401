#pragma once
// The messages of the race nodes: the host's reports to the peers of checkpoints taken on and passed and
// of cars reaching the finish line, and the request that opens the high-score screen.
#include <cstdint>

#include "engine/core/TypeName.h"

// int32 car handle; host to peers, addressed to the checkpoint node.
extern const kxTypeName kxTriggerAddCheckpoint;
extern const kxTypeName kxTriggerDelCheckpoint;
// kxTriggerFinishPayload; the race manager to itself and, on the host, to the same node on every peer.
extern const kxTypeName kxTriggerFinish;
// No payload.
extern const kxTypeName kxEnterHighScores;

struct kxTriggerFinishPayload
{
    // The car that reached the line.
    std::int32_t car = 0;
    // Usually the finish checkpoint.
    std::int32_t subject = 0;
};
