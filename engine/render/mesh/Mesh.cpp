#include "engine/render/mesh/Mesh.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/maths/StreamValues.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

std::vector<kxMesh*> LoadedMeshes;

namespace
{
constexpr std::int32_t kMeshKind = 3;
// The smallest stored size of each record, for checking counts before anything is made.
constexpr std::int64_t kMinChunkBytes = 16;
constexpr std::int64_t kMinMaterialBytes = 8;
constexpr std::int64_t kMinParameterBytes = 8;
constexpr std::int64_t kBatchBytes = 24;
constexpr std::int64_t kMarkerBytes = 28;

bool RangeFits(const kxRange& range, std::int32_t size)
{
    return range.first >= 0 && range.count >= 0 && static_cast<std::int64_t>(range.first) + range.count <= size;
}

// The name without its last four characters (the extension).
std::u16string Stem(const std::u16string& name)
{
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::u16string();
}
} // namespace

kxMeshMaterial::kxMeshMaterial() = default;
kxMeshMaterial::~kxMeshMaterial() = default;
kxMeshMaterial::kxMeshMaterial(kxMeshMaterial&&) noexcept = default;
kxMeshMaterial& kxMeshMaterial::operator=(kxMeshMaterial&&) noexcept = default;

void kxMeshNode::CopyFrom(const kxMeshNode& other)
{
    name = other.name;
    position = other.position;
    rotation = other.rotation;
    thirdVector = other.thirdVector;
    parentName = other.parentName;
    worldBox = other.worldBox;
    part = other.part;
    hidden = other.hidden;
    followsInstance = other.followsInstance;
    extra = other.extra;
}

Matrix4 kxMeshNode::Matrix() const
{
    Matrix4 m;
    m.Identity();
    m.SetRotationTranslation(rotation, position);
    return m;
}

kxMeshResource::~kxMeshResource()
{
    // The derived class has freed its chunks already.
    ClearMaterials();
}

void kxMeshResource::Clear()
{
    ClearChunks();
    ClearMaterials();
}

void kxMeshResource::ClearMaterials()
{
    for (kxMeshMaterial& material : materials)
    {
        material.textures.clear();
    }
    markers.clear();
    nodes.clear();
    parts.clear();
    materials.clear();
}

void kxMeshResource::Read(const std::u16string& path, const std::u16string& suffix)
{
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    Read(*stream, suffix);
}

void kxMeshResource::Read(kxStream& stream, const std::u16string& suffix)
{
    const std::u16string& path = stream.Path();
    name = path + suffix;
    video = gVideo;
    useCount = 0;
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || magic[0] != 'K' || magic[1] != 'X' ||
        magic[2] != '2')
    {
        LogWarning(gLog, "%s is not a valid mesh", path.c_str());
        return;
    }
    stream.ReadInt32();
    const std::int32_t kind = stream.ReadInt32();
    const std::int32_t version = stream.ReadInt32();
    if (kind != kMeshKind)
    {
        LogWarning(gLog, "%s is not a mesh", path.c_str());
        return;
    }
    stream.ReadInt32();
    stream.ReadString();
    if (video == nullptr)
    {
        LogWarning(gLog, "%s: no video device to load the mesh into", path.c_str());
        return;
    }
    if (!ReadChunks(stream) || !ReadBody(stream, version, suffix))
    {
        LogWarning(gLog, "%s is not a valid mesh", path.c_str());
        Clear();
    }
}

bool kxMeshResource::ReadBody(kxStream& stream, std::int32_t version, const std::u16string& suffix)
{
    const std::u16string& path = stream.Path();
    const std::int32_t materialCount = stream.ReadInt32();
    if (!stream.CountFits(materialCount, kMinMaterialBytes))
    {
        return false;
    }
    materials.resize(static_cast<std::size_t>(materialCount));
    for (kxMeshMaterial& material : materials)
    {
        if (!ReadMaterial(stream, material, suffix))
        {
            return false;
        }
    }

    const bool noPartTable = SkinnedLayout() && version == 0;
    if (noPartTable)
    {
        LogMessage(gLog, "Please re-export %s", path.c_str());
    }
    else
    {
        const std::int32_t partCount = stream.ReadInt32();
        const std::int64_t partBytes = (version >= 4 ? 24 : 0) + (version >= 3 ? 4 : 0) + 4;
        if (!stream.CountFits(partCount, partBytes))
        {
            return false;
        }
        parts.resize(static_cast<std::size_t>(partCount));
        for (kxMeshPart& part : parts)
        {
            if (version >= 4)
            {
                part.box.centre = ReadVec3(stream);
                part.box.halfExtents = ReadVec3(stream);
            }
            if (version < 3)
            {
                LogMessage(gLog, "Please re-export %s", path.c_str());
            }
            else
            {
                stream.ReadString();
            }
            if (!ReadBatches(stream, part))
            {
                return false;
            }
        }
    }

    const std::int32_t nodeCount = stream.ReadInt32();
    // Name, parent name, position, rotation, third vector and the ignored value at least.
    if (!stream.CountFits(nodeCount, 4 + 4 + 40 + 4))
    {
        return false;
    }
    if (noPartTable)
    {
        parts.resize(static_cast<std::size_t>(nodeCount));
    }
    nodes.reserve(static_cast<std::size_t>(nodeCount));
    for (std::int32_t i = 0; i < nodeCount; ++i)
    {
        auto node = std::make_unique<kxMeshNode>();
        if (!ReadNode(stream, *node, version))
        {
            return false;
        }
        if (noPartTable)
        {
            node->part = i;
            if (!ReadBatches(stream, parts[static_cast<std::size_t>(i)]))
            {
                return false;
            }
        }
        else if (node->part < 0 || node->part >= static_cast<std::int32_t>(parts.size()))
        {
            return false;
        }
        else
        {
            node->worldBox = TransformBox(parts[static_cast<std::size_t>(node->part)].box, node->Matrix());
        }
        nodes.push_back(std::move(node));
    }

    const std::int32_t markerCount = stream.ReadInt32();
    if (!stream.CountFits(markerCount, kMarkerBytes))
    {
        return false;
    }
    markers.resize(static_cast<std::size_t>(markerCount));
    for (kxMarker& marker : markers)
    {
        if (!ReadMarker(stream, marker))
        {
            return false;
        }
    }
    return !stream.Failed();
}

bool kxMeshResource::ReadMaterial(kxStream& stream, kxMeshMaterial& material, const std::u16string& suffix)
{
    const std::u16string effect = stream.ReadString();
    const std::int32_t parameterCount = stream.ReadInt32();
    if (!stream.CountFits(parameterCount, kMinParameterBytes))
    {
        return false;
    }
    material.name = ToUpperCopy(effect);
    material.shader.reset(video->CreateShader(ShaderFile(effect)));
    // The shader keeps pointers to the value bytes: the parameters never move once read.
    material.parameters.reserve(static_cast<std::size_t>(parameterCount));
    for (std::int32_t i = 0; i < parameterCount; ++i)
    {
        kxMaterialParam& param = material.parameters.emplace_back();
        std::u16string textureName;
        if (!ReadMaterialParam(stream, param, textureName))
        {
            return false;
        }
        if (param.type != kMaterialParamTexture)
        {
            AddMaterialParam(*material.shader, param, nullptr);
            continue;
        }
        // A texture suffix picks a variant of the texture when one exists ("Car.KXT" -> "Car_Red.KXT").
        const std::u16string variant = Stem(textureName) + suffix + u".KXT";
        const std::u16string chosen = gTextureFactory->Find(variant, false).empty() ? textureName : variant;
        kxTexture* texture = video->GetTexture(chosen);
        material.textures.emplace_back(texture);
        AddMaterialParam(*material.shader, param, texture);
        const std::u16string shininess = gTextureFactory->Find(Stem(chosen) + u"_S.KXT", false);
        if (!shininess.empty())
        {
            const std::int32_t id = material.shader->AddParameter(u"ShininessTex", kMaterialTextureKind, false);
            kxTexture* shine = video->GetTexture(shininess);
            material.textures.emplace_back(shine);
            material.shader->SetTexture(id, shine);
        }
    }
    return true;
}

bool kxMeshResource::ReadBatches(kxStream& stream, kxMeshPart& part)
{
    const std::int32_t batchCount = stream.ReadInt32();
    if (!stream.CountFits(batchCount, kBatchBytes))
    {
        return false;
    }
    part.passMask = -1;
    part.batches.resize(static_cast<std::size_t>(batchCount));
    for (kxMeshBatch& batch : part.batches)
    {
        batch.chunk = stream.ReadInt32();
        const std::int32_t material = stream.ReadInt32();
        batch.vertices.first = stream.ReadInt32();
        batch.vertices.count = stream.ReadInt32();
        batch.indices.first = stream.ReadInt32();
        batch.indices.count = stream.ReadInt32();
        batch.passMask = -1;
        if (stream.Failed() || batch.chunk < 0 || batch.chunk >= ChunkCount() || material < -1 ||
            material >= static_cast<std::int32_t>(materials.size()))
        {
            return false;
        }
        std::int32_t vertexCount = 0, indexCount = 0;
        ChunkSize(batch.chunk, vertexCount, indexCount);
        if (!RangeFits(batch.vertices, vertexCount) || !RangeFits(batch.indices, indexCount))
        {
            return false;
        }
        batch.shader = material < 0 ? nullptr : materials[static_cast<std::size_t>(material)].shader.get();
    }
    return true;
}

bool kxMeshResource::ReadNode(kxStream& stream, kxMeshNode& node, std::int32_t version)
{
    node.name = stream.ReadString();
    node.position = ReadVec3(stream);
    node.rotation = ReadQuaternion(stream);
    node.thirdVector = ReadVec3(stream);
    stream.ReadInt32();
    node.parentName = stream.ReadString();
    if (!(SkinnedLayout() && version == 0))
    {
        node.part = stream.ReadInt32();
        if (!SkinnedLayout() || version >= 2)
        {
            stream.ReadInt32();
        }
        else
        {
            LogMessage(gLog, "Please re-export %s", stream.Path().c_str());
        }
    }
    node.hidden = false;
    node.followsInstance = true;
    node.extra = 0;
    return !stream.Failed();
}

kxMesh::~kxMesh()
{
    Clear();
}

bool kxMesh::ReadChunks(kxStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    if (!stream.CountFits(count, kMinChunkBytes))
    {
        return false;
    }
    geometry.resize(static_cast<std::size_t>(count));
    for (kxGeometryChunk& chunk : geometry)
    {
        if (!ReadGeometryChunk(stream, *video, chunk))
        {
            return false;
        }
    }
    return true;
}

void kxMesh::ChunkSize(std::int32_t chunk, std::int32_t& vertexCount, std::int32_t& indexCount) const
{
    const kxGeometryChunk& c = geometry[static_cast<std::size_t>(chunk)];
    vertexCount = c.vertexCount;
    indexCount = c.indexCount;
}

void kxMesh::SetGeometry(std::int32_t chunk)
{
    SetGeometryChunk(*video, geometry[static_cast<std::size_t>(chunk)]);
}

void kxMesh::Unlist()
{
    LoadedMeshes.erase(std::remove(LoadedMeshes.begin(), LoadedMeshes.end(), this), LoadedMeshes.end());
}
