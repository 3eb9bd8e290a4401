#pragma once
// The city's render records as the world render keeps them: materials (an effect and its parameters),
// models (a box and subsets) and subsets (an index and vertex range of a geometry chunk, or of the shared
// vertices and indices streamed by the world render, drawn with one material).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"

class kxShader;
class kxTexture;
struct kxMaterialParam;
class kxVertexBuffer;
class kxVertexFormat;

struct kxWorldMaterial
{
    kxWorldMaterial();
    ~kxWorldMaterial();
    kxWorldMaterial(kxWorldMaterial&&) noexcept;
    kxWorldMaterial& operator=(kxWorldMaterial&&) noexcept;

    // Left empty by the world loader.
    std::u16string name;
    std::vector<kxMaterialParam> parameters;
    // The names of the texture parameters' textures, in file order, and the textures looked up for them.
    std::vector<std::u16string> textureNames;
    std::vector<std::unique_ptr<kxTexture>> textures;
    // Its parent parameter set is the world.
    std::unique_ptr<kxShader> shader;
};

struct kxModelSubset
{
    std::int32_t firstIndex = 0;
    std::int32_t indexCount = 0;
    std::int32_t firstVertex = 0;
    std::int32_t vertexCount = 0;
    // -1: none.
    std::int32_t material = -1;
    // -1: the shared vertices and indices.
    std::int32_t chunk = -1;
    // The material's shader; not owned.
    kxShader* shader = nullptr;
    // Falling leaves only: every triangle's own three vertices with a random pair in texture coordinate 1.
    std::unique_ptr<kxVertexFormat> leafFormat;
    std::unique_ptr<kxVertexBuffer> leafBuffer;
};

struct kxWorldModel
{
    kxWorldModel();
    ~kxWorldModel();
    kxWorldModel(kxWorldModel&&) noexcept;
    kxWorldModel& operator=(kxWorldModel&&) noexcept;

    std::vector<kxModelSubset> subsets;
    Box box;
    float radiusSquared = 0.0f;
    // 1: the shared vertices of its streamed subsets are in world coordinates already.
    std::int32_t worldSpace = 0;
    // 0 to 3 from the largest half extent; picks the view distance.
    std::int32_t sizeClass = 3;
    // 1 when a falling-leaf subset lies in the shared vertices.
    std::int32_t sharedLeaf = 0;
};

// The size class of a model whose largest half extent is m: over 300 gives 0, over 200 1, over 100 2,
// else 3.
std::int32_t ModelSizeClass(const Vec3& halfExtents);
