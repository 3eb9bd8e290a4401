// Feeds the same bytes to the effect-file reader (with a program source that has no programs, as when every
// named program is missing) and to the two fixed-function description readers: any bytes must give a clean
// result, and what was read must hold together.
#include <cstdint>
#include <cstdlib>

#include "engine/render/formats/FixedFunctionFile.h"
#include "engine/render/formats/ShaderFile.h"

namespace
{

struct NoStages : kxShaderStageSource
{
    kxVertexStage* VertexStage(const std::u16string&, const std::vector<kxShaderDefine>&) override
    {
        return nullptr;
    }
    kxPixelStage* PixelStage(const std::u16string&, const std::vector<kxShaderDefine>&) override
    {
        return nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NoStages stages;
    std::vector<kxShaderStyle> styles;
    ReadShaderFile(data, size, styles, stages);
    for (const kxShaderStyle& style : styles)
    {
        for (const kxShaderTechnique& technique : style.techniques)
        {
            for (const kxShaderPass& pass : technique.passes)
            {
                for (const kxShaderFragment& fragment : pass.fragments)
                {
                    if (fragment.vertexStage != nullptr || fragment.pixelStage != nullptr)
                    {
                        std::abort();
                    }
                }
            }
        }
    }
    kxLightingData lighting;
    ReadLightingFile(data, size, lighting);
    std::vector<kxStageRecord> stageRecords;
    ReadTextureStageFile(data, size, stageRecords);
    return 0;
}
