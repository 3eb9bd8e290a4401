/*
 * Turns meshes, skeletons and animations held in memory into the bytes of their files, and saves
 * such bytes to disk. Each encoder fills a memory stream from front to back, beginning with the
 * "KX2" tag, and returns its bytes; SaveBytes or SaveBytesBelow then takes them. The version in
 * the data decides which fields are written, so a field added or moved under one version test
 * shifts everything behind it. The geometry records themselves come from the GeometryWriter
 * functions.
 */
#include "tools/model/MeshWriter.h"

#include <filesystem>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"

namespace
{
// The tag goes out as three plain bytes, so the integers behind it start at offset 3 and are not
// aligned.
void WriteHeader(kxOutputStream& out, std::int32_t kind, std::int32_t version)
{
    out.Write("KX2", 3);
    out.WriteInt32(0);
    out.WriteInt32(kind);
    out.WriteInt32(version);
}

void WriteBatches(kxOutputStream& out, const MeshPartData& part)
{
    out.WriteInt32(static_cast<std::int32_t>(part.batches.size()));
    for (const MeshBatchData& batch : part.batches)
    {
        out.WriteInt32(batch.chunk);
        out.WriteInt32(batch.material);
        out.WriteInt32(batch.firstVertex);
        out.WriteInt32(batch.vertexCount);
        out.WriteInt32(batch.firstIndex);
        out.WriteInt32(batch.indexCount);
    }
}

// Writes the bone and then its whole subtree, depth first, each bone followed by its child count.
// The fields grow with the version: below 2 only the name, from 2 head, tail and index, from 3
// also the third point, which sits before the index, and from 4 the two segment vectors after it.
void WriteBone(kxOutputStream& out, const SkeletonBoneData& bone, std::int32_t version)
{
    out.WriteString(bone.name);
    if (version >= 2)
    {
        WriteVec3(out, bone.head);
        WriteVec3(out, bone.tail);
        if (version >= 3)
        {
            WriteVec3(out, bone.thirdPoint);
        }
        out.WriteInt32(bone.index);
        if (version >= 4)
        {
            WriteVec3(out, bone.segmentPoint);
            WriteVec3(out, bone.segmentSwitch);
        }
    }
    out.WriteInt32(static_cast<std::int32_t>(bone.children.size()));
    for (const SkeletonBoneData& child : bone.children)
    {
        WriteBone(out, child, version);
    }
}
} // namespace

std::vector<std::uint8_t> EncodeKxm(const MeshData& mesh)
{
    kxMemoryOutputStream out;
    WriteHeader(out, mesh.kind, mesh.version);
    out.WriteInt32(0);
    out.WriteString(u"");
    out.WriteInt32(static_cast<std::int32_t>(mesh.chunks.size()));
    for (const GeometryChunkData& chunk : mesh.chunks)
    {
        WriteGeometryChunk(out, chunk);
    }
    out.WriteInt32(static_cast<std::int32_t>(mesh.materials.size()));
    for (const MeshMaterialData& material : mesh.materials)
    {
        out.WriteString(material.effect);
        out.WriteInt32(static_cast<std::int32_t>(material.parameters.size()));
        for (const MaterialParamData& param : material.parameters)
        {
            WriteMaterialParam(out, param);
        }
    }
    // In this one case the batches move out of a shared table and into the nodes, so the node loop
    // below has to test the same flag.
    const bool noPartTable = mesh.skinned && mesh.version == 0;
    if (!noPartTable)
    {
        out.WriteInt32(static_cast<std::int32_t>(mesh.parts.size()));
        for (const MeshPartData& part : mesh.parts)
        {
            // Box and name are separate additions: version 3 has the name alone, version 4 the box
            // and then the name.
            if (mesh.version >= 4)
            {
                WriteVec3(out, part.box.centre);
                WriteVec3(out, part.box.halfExtents);
            }
            if (mesh.version >= 3)
            {
                out.WriteString(part.name);
            }
            WriteBatches(out, part);
        }
    }
    out.WriteInt32(static_cast<std::int32_t>(mesh.nodes.size()));
    for (std::size_t i = 0; i < mesh.nodes.size(); ++i)
    {
        const MeshNodeData& node = mesh.nodes[i];
        out.WriteString(node.name);
        WriteVec3(out, node.position);
        WriteQuaternion(out, node.rotation);
        WriteVec3(out, node.thirdVector);
        out.WriteInt32(0);
        out.WriteString(node.parentName);
        if (noPartTable)
        {
            // Node i takes the batches of part i, whatever its part field says. A node past the
            // last part gets an empty part, which writes a batch count of 0.
            WriteBatches(out, i < mesh.parts.size() ? mesh.parts[i] : MeshPartData{});
            continue;
        }
        out.WriteInt32(node.part);
        // Only skinned files of version 1 reach this point and go without the extra integer.
        if (!mesh.skinned || mesh.version >= 2)
        {
            out.WriteInt32(0);
        }
    }
    out.WriteInt32(static_cast<std::int32_t>(mesh.markers.size()));
    for (const kxMarker& marker : mesh.markers)
    {
        WriteMarker(out, marker);
    }
    return out.Bytes();
}

GeometryChunkData SkinnedChunk(const std::vector<SkinnedVertexData>& vertices, const std::vector<std::int32_t>& indices)
{
    GeometryChunkData chunk;
    // The offsets add up the sizes before them: position 12 bytes, bone 4, normal 12, texture
    // coordinates 8, which makes the stride of 36. The nine floats appended per vertex must keep
    // this order.
    chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                      {0, 12, gfx::DeclFloat1, 0, gfx::UsageBlendIndices, 0},
                      {0, 16, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
                      {0, 28, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
    chunk.vertexCount = static_cast<std::int32_t>(vertices.size());
    GeometryStreamData stream;
    stream.stride = 36;
    for (const SkinnedVertexData& v : vertices)
    {
        AppendFloats(stream.bytes,
                     {v.position.x, v.position.y, v.position.z, v.bone, v.normal.x, v.normal.y, v.normal.z, v.u, v.v});
    }
    chunk.streams.push_back(std::move(stream));
    chunk.indices = indices;
    return chunk;
}

std::vector<std::uint8_t> EncodeKxsk(const SkeletonData& skeleton)
{
    kxMemoryOutputStream out;
    WriteHeader(out, skeleton.kind, skeleton.version);
    if (skeleton.version > 1)
    {
        out.WriteInt32(0);
    }
    out.WriteInt32(static_cast<std::int32_t>(skeleton.roots.size()));
    for (const SkeletonBoneData& root : skeleton.roots)
    {
        WriteBone(out, root, skeleton.version);
    }
    return out.Bytes();
}

std::vector<std::uint8_t> EncodeKxa(const AnimationData& animation)
{
    kxMemoryOutputStream out;
    out.Write("KX2", 3);
    // The first integer after the tag differs between the layouts: 0 in the versioned one,
    // 0x100000 in the other, where the bone count follows at once.
    if (animation.versioned)
    {
        out.WriteInt32(0);
        out.WriteInt32(animation.version);
        out.WriteInt32(0);
        out.WriteFloat(animation.length);
        out.WriteFloat(0.0f);
    }
    else
    {
        out.WriteInt32(0x100000);
    }
    out.WriteInt32(static_cast<std::int32_t>(animation.bones.size()));
    for (const std::u16string& bone : animation.bones)
    {
        out.WriteString(bone);
        if (animation.versioned)
        {
            for (int i = 0; i < 28; ++i)
            {
                out.WriteByte(0);
            }
        }
    }
    out.WriteInt32(static_cast<std::int32_t>(animation.keys.size()));
    for (const AnimationKeyData& key : animation.keys)
    {
        // The number of samples is not stored, so a key needs exactly one sample per bone, in the
        // order of the bone names.
        out.WriteFloat(key.duration);
        for (const auto& [position, rotation] : key.samples)
        {
            if (animation.versioned)
            {
                WriteVec3(out, position);
                WriteQuaternion(out, rotation);
                continue;
            }
            Matrix4 m = rotation.ToMatrix();
            // The rotation matrix carries no position yet; the translation is set afterwards so
            // that one matrix holds both.
            m.SetTranslation(position);
            for (const auto& row : m.m)
            {
                for (float value : row)
                {
                    out.WriteFloat(value);
                }
            }
        }
    }
    return out.Bytes();
}

bool SaveBytes(const std::vector<std::uint8_t>& bytes, const std::u16string& path)
{
    kxOutputStream out(path);
    // A file that does not open stops the test before any write; a write that comes up short also
    // gives false.
    return out.IsOpen() && out.Write(bytes.data(), bytes.size()) == bytes.size();
}

bool SaveBytesBelow(const std::string& root, const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The path must be relative: joined with an absolute one, the root would be dropped.
    const std::filesystem::path full = std::filesystem::path(root) / path;
    std::error_code error;
    // With an error code the call reports failure without throwing a filesystem error. The code is
    // not looked at, since a folder that is missing shows up when SaveBytes cannot open the file.
    std::filesystem::create_directories(full.parent_path(), error);
    return SaveBytes(bytes, platform::Utf16FromUtf8(full.string()));
}
