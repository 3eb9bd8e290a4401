#pragma once
// Writes ".KXM" meshes (static and skinned, every version), ".KXSK" skeletons and ".KXA" animations (both
// layouts). Counts and tags come from the data as given, so tests can build damaged files as well.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "tools/model/GeometryWriter.h"

struct MeshMaterialData
{
    std::u16string effect;
    std::vector<MaterialParamData> parameters;
};

struct MeshBatchData
{
    std::int32_t chunk = 0;
    std::int32_t material = 0;
    std::int32_t firstVertex = 0;
    std::int32_t vertexCount = 0;
    std::int32_t firstIndex = 0;
    std::int32_t indexCount = 0;
};

struct MeshPartData
{
    Box box;
    std::u16string name;
    std::vector<MeshBatchData> batches;
};

struct MeshNodeData
{
    std::u16string name;
    Vec3 position;
    Quaternion rotation{0, 0, 0, 1};
    Vec3 thirdVector;
    std::u16string parentName;
    std::int32_t part = 0;
};

struct MeshData
{
    std::int32_t kind = 3;
    std::int32_t version = 4;
    // Skinned files write nodes differently before version 2 (and have no part table in version 0, where
    // node i is followed by the batches of part i).
    bool skinned = false;
    std::vector<GeometryChunkData> chunks;
    std::vector<MeshMaterialData> materials;
    std::vector<MeshPartData> parts;
    std::vector<MeshNodeData> nodes;
    std::vector<kxMarker> markers;
};

// A skinned source vertex as stored: the bone index is written as a float.
struct SkinnedVertexData
{
    Vec3 position;
    float bone = 0.0f;
    Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

std::vector<std::uint8_t> EncodeKxm(const MeshData& mesh);
// One stream of stride 36 in the stored skinned layout.
GeometryChunkData SkinnedChunk(const std::vector<SkinnedVertexData>& vertices, const std::vector<std::int32_t>& indices);

struct SkeletonBoneData
{
    std::u16string name;
    Vec3 head;
    Vec3 tail;
    Vec3 thirdPoint;
    std::int32_t index = 0;
    Vec3 segmentPoint;
    Vec3 segmentSwitch;
    std::vector<SkeletonBoneData> children;
};

struct SkeletonData
{
    std::int32_t kind = 4;
    std::int32_t version = 4;
    std::vector<SkeletonBoneData> roots;
};

std::vector<std::uint8_t> EncodeKxsk(const SkeletonData& skeleton);

struct AnimationKeyData
{
    float duration = 0.0f;
    // Per bone: position and rotation.
    std::vector<std::pair<Vec3, Quaternion>> samples;
};

struct AnimationData
{
    // The versioned layout stores its length in the header and each sample as position and quaternion;
    // the unversioned one a matrix per sample.
    bool versioned = false;
    std::int32_t version = 0x100000;
    float length = 0.0f;
    std::vector<std::u16string> bones;
    std::vector<AnimationKeyData> keys;
};

std::vector<std::uint8_t> EncodeKxa(const AnimationData& animation);

// Writes bytes to a file; false when it cannot be created.
bool SaveBytes(const std::vector<std::uint8_t>& bytes, const std::u16string& path);
// The same for the file at `path` ("Models/A.KXM") below the folder `root`, making the folders between.
bool SaveBytesBelow(const std::string& root, const std::string& path, const std::vector<std::uint8_t>& bytes);
