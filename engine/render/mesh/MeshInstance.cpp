/*
 * Ties an instance to a shared mesh and draws its own copies of the mesh's nodes pass by pass.
 * Bind comes first, since the mask and drawing code reads the mesh pointer it sets. UpdatePassMask
 * gathers shader masks upwards into batches, parts and the instance, and Render tests them
 * downwards to skip work early. For each node drawn, Render sets "World" and DrawNode then points
 * the shared shaders at the parameter set to search.
 */
#include "engine/render/mesh/MeshInstance.h"

#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/Mesh.h"

namespace
{
// "World" is added as a matrix the shader finds on the way up (kind 3, inherited).
constexpr std::int32_t kWorldKind = 3;
} // namespace

kxMeshInstance::kxMeshInstance(const std::u16string& fileName, const std::u16string& textureSuffix)
{
    Bind(AcquireMesh(*gModelFactory, LoadedMeshes, fileName, textureSuffix));
}

kxMeshInstance::~kxMeshInstance()
{
    if (mesh != nullptr)
    {
        --mesh->useCount;
        for (const auto& node : nodes)
        {
            for (kxMeshBatch& batch : mesh->parts[static_cast<std::size_t>(node->part)].batches)
            {
                if (batch.shader != nullptr)
                {
                    // DrawNode leaves shared shaders pointing at this instance or its nodes, and
                    // they outlive it while other instances use the mesh. Clearing another
                    // instance's pointer costs nothing, as DrawNode sets the parent before each
                    // draw.
                    batch.shader->SetParent(nullptr);
                }
            }
        }
        if (mesh->useCount <= 0)
        {
            // Unlisted before deletion, or AcquireMesh could later compare against and return a
            // freed mesh.
            mesh->Unlist();
            delete mesh;
        }
    }
    markers.clear();
    nodes.clear();
}

void kxMeshInstance::Bind(kxMeshResource* resource)
{
    mesh = resource;
    worldId = AddParameter(u"World", kWorldKind, false);
    // AcquireMesh does not count the use, so this increment is what the destructor's decrement
    // balances.
    ++mesh->useCount;
    nodes.clear();
    for (const auto& master : mesh->nodes)
    {
        auto node = std::make_unique<kxMeshNode>();
        node->CopyFrom(*master);
        node->SetParent(this);
        nodes.push_back(std::move(node));
    }
    markers = mesh->markers;
    // Starts inside out so that the first node's box replaces both corners. Boxes spanning -1 to 1
    // and 3 to 5 on x give centre 2 and half extent 3.
    Vec3 low{1e8f, 1e8f, 1e8f}, high{-1e8f, -1e8f, -1e8f};
    for (const auto& node : nodes)
    {
        const Vec3 a = node->worldBox.centre - node->worldBox.halfExtents;
        const Vec3 b = node->worldBox.centre + node->worldBox.halfExtents;
        low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
    }
    box.centre = (low + high) * 0.5f;
    box.halfExtents = high - box.centre;
    UpdatePassMask(0);
}

std::int32_t kxMeshInstance::UpdatePassMask(std::int32_t styleKey)
{
    passMask = 0;
    for (const auto& node : nodes)
    {
        kxMeshPart& part = mesh->parts[static_cast<std::size_t>(node->part)];
        part.passMask = 0;
        for (kxMeshBatch& batch : part.batches)
        {
            batch.passMask = batch.shader != nullptr ? batch.shader->GetPassMask(styleKey) : 0;
            part.passMask |= batch.passMask;
        }
        passMask |= part.passMask;
    }
    maskStyleKey = styleKey;
    return passMask;
}

void kxMeshInstance::Draw(const Matrix4* matrices, std::int32_t matrixCount, std::int32_t pass, std::int32_t styleKey)
{
    Render(matrixCount > 0 ? matrices[0] : IdentityMatrix, pass, styleKey);
}

void kxMeshInstance::Render(const Matrix4& matrix, std::int32_t pass, std::int32_t styleKey)
{
    if (styleKey != maskStyleKey)
    {
        UpdatePassMask(styleKey);
    }
    // Checked before the shift, which is undefined for a negative count or one above 31.
    if (pass < 0 || pass > 31)
    {
        return;
    }
    const std::int32_t bit = static_cast<std::int32_t>(1u << pass);
    if ((passMask & bit) == 0)
    {
        return;
    }
    for (const auto& node : nodes)
    {
        if (node->hidden || (mesh->parts[static_cast<std::size_t>(node->part)].passMask & bit) == 0)
        {
            continue;
        }
        Matrix4 placed = node->Matrix();
        if (node->followsInstance)
        {
            // The node's matrix is applied first, then the instance's; swapping them would turn
            // the node's offset wrongly.
            placed = placed.Multiply(matrix);
        }
        world = placed.Transpose();
        SetMatrix(worldId, &world);
        DrawNode(*node, *node, pass, styleKey);
    }
}

void kxMeshInstance::DrawNode(const kxMeshNode& node, kxParameterSet& parameters, std::int32_t pass,
                              std::int32_t styleKey)
{
    const std::int32_t bit = static_cast<std::int32_t>(1u << pass);
    kxVideo* video = mesh->video;
    for (const kxMeshBatch& batch : mesh->parts[static_cast<std::size_t>(node.part)].batches)
    {
        // Asks the shader again for this style key instead of reading the batch's stored mask.
        if (batch.shader == nullptr || (batch.shader->GetPassMask(styleKey) & bit) == 0)
        {
            continue;
        }
        mesh->SetGeometry(batch.chunk);
        batch.shader->SetParent(&parameters);
        video->SetShader(batch.shader, pass, styleKey);
        video->DrawIndexed(batch.indices, batch.vertices, 4);
    }
}
