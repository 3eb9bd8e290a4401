#pragma once
// The loader's own helpers, shared by its two source files: the steps that read a list do it in calls of a
// bounded number of records, resuming at the cursor (1 is the first record).
#include <cstddef>

#include "engine/core/Stream.h"
#include "game/session/world/World.h"

template <class List>
float kxWorld::StartList(std::int32_t& cursor, List& list, std::int64_t recordBytes, const char* what)
{
    const std::int32_t count = stream->ReadInt32();
    if (!CheckCount(count, recordBytes, what))
    {
        return 1.0f;
    }
    list.clear();
    list.resize(static_cast<std::size_t>(count));
    cursor = 1;
    return 0.0f;
}

// Up to `perCall` records from the cursor on, each read by `readOne`(its index), which returns false once it
// has rejected the file. The number read in this call, or -1 after a rejection.
template <class ReadOne>
std::int32_t ReadRecords(std::int32_t& cursor, std::size_t count, std::int32_t perCall, ReadOne readOne)
{
    std::int32_t handled = 0;
    while (handled < perCall && static_cast<std::size_t>(cursor - 1) < count)
    {
        if (!readOne(static_cast<std::size_t>(cursor - 1)))
        {
            return -1;
        }
        ++cursor;
        ++handled;
    }
    return handled;
}

// A call that read its full share may have left records: the share of the list done so far.
inline float ListProgress(std::int32_t done, std::size_t count)
{
    return 0.9f * static_cast<float>(done) / static_cast<float>(count);
}
