// The ".KXM" readers, static and skinned, on arbitrary bytes over the recording null device: they must
// refuse what does not hold together, and a skinned mesh they accept must skin without reading outside
// its vertices or the bone matrices.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "NullVideo.h"
#include "engine/core/Stream.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/SkinnedMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NullVideo();
    {
        kxMemoryStream stream(u"fuzz.kxm", data, size);
        kxMesh mesh;
        mesh.Read(stream, u"");
        for (const auto& node : mesh.nodes)
        {
            if (node->part < 0 || node->part >= static_cast<std::int32_t>(mesh.parts.size()))
            {
                std::abort();
            }
        }
    }
    kxMemoryStream stream(u"fuzz.kxm", data, size);
    kxSkinnedMesh skinned;
    skinned.Read(stream, u"");
    // Fewer matrices than bones: vertices of the others follow the first.
    std::vector<Matrix4> matrices(3, IdentityMatrix);
    skinned.Skin(matrices.data(), static_cast<std::int32_t>(matrices.size()));
    return 0;
}
