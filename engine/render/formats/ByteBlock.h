#pragma once
// A block of stored bytes read whole: value blocks of material parameters, texture levels.
#include <cstdint>
#include <vector>

class kxStream;

// Reads n bytes into the block (empty for n 0). A negative n or one beyond the bytes left reads nothing,
// allocates nothing and returns false.
bool ReadByteBlock(kxStream& stream, std::vector<std::uint8_t>& block, std::int32_t n);
