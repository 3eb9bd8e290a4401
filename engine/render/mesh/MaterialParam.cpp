#include "engine/render/mesh/MaterialParam.h"

#include "engine/core/Stream.h"
#include "engine/render/formats/ByteBlock.h"
#include "engine/render/formats/ParameterSet.h"

bool ReadMaterialParam(kxStream& stream, kxMaterialParam& param, std::u16string& textureName)
{
    param.name = stream.ReadString();
    param.type = stream.ReadInt32();
    param.value.clear();
    textureName.clear();
    if (param.type == kMaterialParamTexture)
    {
        textureName = stream.ReadString();
        return !stream.Failed();
    }
    const std::int32_t size = stream.ReadInt32();
    return !stream.Failed() && ReadByteBlock(stream, param.value, size);
}

std::int32_t AddMaterialParam(kxParameterSet& shader, const kxMaterialParam& param, kxTexture* texture)
{
    if (param.type == kMaterialParamTexture)
    {
        const std::int32_t id = shader.AddParameter(param.name, kMaterialTextureKind, false);
        shader.SetTexture(id, texture);
        return id;
    }
    const std::int32_t id = shader.AddParameter(param.name, kMaterialValueKind, false);
    shader.SetValue(id, param.value.empty() ? nullptr : param.value.data(),
                    static_cast<std::uint32_t>(param.value.size()));
    return id;
}
