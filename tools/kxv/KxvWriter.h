#pragma once
// Writes ".KXV" visibility files of any version (0 to 3) for tests and fuzz seeds: the fields a version has,
// in its order, with counts taken from the data as given so that damaged files can be built too.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"

struct KxvBlockData
{
    Box box;
    std::vector<std::int32_t> entities;
    // Written by version 3 only.
    std::vector<std::int32_t> nodes;
};

struct KxvData
{
    std::int32_t version = 3;
    // Version 1 on.
    std::int32_t splitCount = 0;
    Box worldBox;
    // Version 2 on.
    std::uint32_t smallestId = 0;
    std::vector<KxvBlockData> blocks;
};

std::vector<std::uint8_t> EncodeKxv(const KxvData& data);
