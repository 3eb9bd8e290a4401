#pragma once
// The two fixed-function description files (names ending in "KXLS"): as a vertex program, the lighting
// description (lights, fog, specular, texture-coordinate sources); as a pixel program, the texture-stage
// cascade. Both are XML; only element starts matter and nesting plays no part. An element is recognised
// when its name begins with a keyword, an attribute when a keyword begins with its name (so attributes
// may be abbreviated); the first keyword that matches, in the listed order, wins. Comparisons ignore case.
// Values use the numbering of the original device's light types, texture operations and arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::int32_t kUnknownFixedValue = 0x7FFFFFFF;

// One light of a lighting description. Named apart from the game's light records: both live in one program.
struct kxFixedLightRecord
{
    // 3 directional, 1 positional, 2 spot; kUnknownFixedValue when absent or not recognised.
    std::int32_t type = kUnknownFixedValue;
    // Parameter ids, -1 when absent.
    std::int32_t ambient = -1;
    std::int32_t diffuse = -1;
    std::int32_t specular = -1;
    std::int32_t direction = -1;
};

struct kxLightingData
{
    std::vector<kxFixedLightRecord> lights;
    bool lighting = false;
    bool fogging = false;
    bool specular = false;
    // The texture-coordinate index state of each stage: a coordinate set, with a generation mode in the
    // high bits.
    std::vector<std::int32_t> texCoordSources;
};

struct kxStageRecord
{
    // Parameter id of the texture; -1 for none.
    std::int32_t texture = -1;
    std::int32_t resultArg = 1;
    std::int32_t colorOp = 4;
    std::int32_t colorArg0 = 1;
    std::int32_t colorArg1 = 2;
    std::int32_t colorArg2 = 0;
    std::int32_t alphaOp = 4;
    std::int32_t alphaArg0 = 1;
    std::int32_t alphaArg1 = 2;
    std::int32_t alphaArg2 = 0;
};

// Both append what the document holds; false when it is not well-formed (what came before stays).
bool ReadLightingFile(const void* bytes, std::size_t size, kxLightingData& data);
bool ReadTextureStageFile(const void* bytes, std::size_t size, std::vector<kxStageRecord>& stages);

// The value tables, exposed for tests.
std::int32_t TextureOperationKeyword(const std::u16string& value);
std::int32_t TextureArgumentKeyword(const std::u16string& value);
std::int32_t TexCoordSourceValue(const std::u16string& value);
