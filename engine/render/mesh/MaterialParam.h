#pragma once
// A material parameter as world and mesh files store it: the name an effect declares, and either a
// texture name (type 1) or a block of value bytes handed to the effect unchanged.
#include <cstdint>
#include <string>
#include <vector>

class kxParameterSet;
class kxStream;
class kxTexture;

constexpr std::int32_t kMaterialParamTexture = 1;
// Parameter kinds the material registers on its shader.
constexpr std::int32_t kMaterialTextureKind = 4;
constexpr std::int32_t kMaterialValueKind = 5;

struct kxMaterialParam
{
    std::u16string name;
    std::int32_t type = 0;
    // Empty for a texture parameter.
    std::vector<std::uint8_t> value;
};

// Reads one stored parameter; a texture parameter leaves its texture name in `textureName`. False when the
// bytes run short or a size is beyond them (nothing is allocated for such a size).
bool ReadMaterialParam(kxStream& stream, kxMaterialParam& param, std::u16string& textureName);

// Registers the parameter on the shader (inherited) and sets it: a texture parameter to `texture`, a
// value parameter to the record's bytes (null when there are none). The shader keeps a pointer to those
// bytes, so the record must stay where it is while the shader lives. Returns the parameter's id.
std::int32_t AddMaterialParam(kxParameterSet& shader, const kxMaterialParam& param, kxTexture* texture);
