/*
 * Keeps placed decals in a fixed ring and lists the ones queued for the current frame. A decal is
 * known by its sequence number, which gives its slot and shows whether a newer decal has replaced
 * it.
 */
#include <array>
#include <memory>

#include "engine/runtime/Engine.h"
#include "game/effects/DecalRenderer.h"

std::int32_t DecalCounter = 0;

namespace
{

std::array<kxRingDecal, kDecalRingSize>& Ring()
{
    // Allocated on the heap at first use and kept until the program ends.
    static auto ring = std::make_unique<std::array<kxRingDecal, kDecalRingSize>>();
    return *ring;
}

struct FrameQueue
{
    std::int32_t frame = -1;
    std::vector<std::int32_t> numbers;
};

FrameQueue& Queue()
{
    static FrameQueue queue;
    // A new frame starts with an empty queue.
    if (queue.frame != gEngine->frameNumber)
    {
        queue.frame = gEngine->frameNumber;
        queue.numbers.clear();
    }
    return queue;
}

std::size_t Slot(std::int32_t number)
{
    return static_cast<std::size_t>(static_cast<std::uint32_t>(number) % kDecalRingSize);
}

} // namespace

kxRingDecal* PlaceRingDecal()
{
    const std::int32_t number = DecalCounter++;
    kxRingDecal& decal = Ring()[Slot(number)];
    // Resets the slot so that nothing of the decal it held before remains.
    decal = kxRingDecal{};
    decal.number = number;
    return &decal;
}

kxRingDecal* GetDecal(std::int32_t number)
{
    // With the counter at 5000, numbers 904 to 4999 pass; 904 shares its slot with 5000, the next
    // to be placed.
    if (number < 0 || number >= DecalCounter || number < DecalCounter - kDecalRingSize)
    {
        return nullptr;
    }
    kxRingDecal& decal = Ring()[Slot(number)];
    return decal.number == number ? &decal : nullptr;
}

bool QueueDecal(std::int32_t number)
{
    if (GetDecal(number) == nullptr)
    {
        return false;
    }
    // Duplicates are kept: a decal queued twice is listed twice.
    Queue().numbers.push_back(number);
    return true;
}

const std::vector<std::int32_t>& QueuedRingDecals()
{
    return Queue().numbers;
}
