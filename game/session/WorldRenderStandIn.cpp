// Render sets and the stand-in world render, which holds no city.
#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "game/session/WorldRender.h"

kxBatchList* CurrentBatchList = nullptr;
kxBatchList DefaultBatchList;
std::int32_t TransformedObjectCount = 0;

// Only the entries go: the batches, their shaders and their streamed ranges stay, so the list need
// not be bound to the materials again. Without a current list just the counter is reset.
void kxRenderSet::ClearBatches()
{
    if (CurrentBatchList != nullptr)
    {
        for (kxRenderBatch& batch : *CurrentBatchList)
        {
            batch.entries.clear();
        }
    }
    TransformedObjectCount = 0;
}

kxWorldRender::kxWorldRender()
{
    LogMessage(gLog, "kxWorldRender: stand-in world render, no city is drawn");
}

void kxWorldRender::StreamBatches() {}

void kxWorldRender::DrawBatches(kxRenderPayload&, kxRenderSet&) {}

void kxWorldRender::SetShaderConstants(kxCamera*) {}
