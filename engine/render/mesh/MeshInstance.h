#pragma once
// kxMeshInstance: what a user of a ".KXM" model holds and draws. The instance shares the loaded mesh
// (one per resolved path and texture suffix) and keeps its own copies of the mesh's nodes and markers, so
// it can move, hide or query them without touching other instances. It carries the "World" parameter that
// the mesh's effects read, and draws its nodes only in the render passes its materials' effects list.
//
// An instance also serves as a skeleton's owner (kxSkeleton): the skeleton hands it the bone matrices
// through Draw after setting them as "WorldArray[i]", which effects that skin on the device read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/mesh/Marker.h"

class kxMeshNode;
class kxMeshResource;

class kxMeshInstance : public kxParameterSet
{
public:
    // Loads the mesh: `textureSuffix` (empty for most users) selects texture variants, and a mesh loaded
    // with another suffix is another shared mesh.
    kxMeshInstance(const std::u16string& fileName, const std::u16string& textureSuffix);
    // Gives the mesh's use back; the last instance of a mesh destroys it.
    ~kxMeshInstance() override;

    // Draws with bone matrices, the first of which places a static mesh (see Render).
    virtual void Draw(const Matrix4* matrices, std::int32_t matrixCount, std::int32_t pass, std::int32_t styleKey);
    // Draws the visible nodes whose parts list the pass; a node that follows the instance is placed by its
    // own matrix and then by `matrix`.
    virtual void Render(const Matrix4& matrix, std::int32_t pass, std::int32_t styleKey);
    // The OR of the passes the nodes' batches draw in for the style key, remembered with the key.
    virtual std::int32_t UpdatePassMask(std::int32_t styleKey);

    kxMeshResource* mesh = nullptr;
    std::int32_t worldId = -1;
    std::vector<std::unique_ptr<kxMeshNode>> nodes;
    std::vector<kxMarker> markers;
    std::int32_t passMask = 0;
    std::int32_t maskStyleKey = 0;
    // The union of the nodes' world boxes.
    Box box;

protected:
    // For derived instances that load their own kind of mesh.
    kxMeshInstance() = default;
    // Adds "World", counts a use, copies the nodes and markers, computes the box and the pass mask for
    // style key 0.
    void Bind(kxMeshResource* resource);
    // Draws the batches of the node's part that list the pass, the shaders parented to `parameters`.
    void DrawNode(const kxMeshNode& node, kxParameterSet& parameters, std::int32_t pass, std::int32_t styleKey);

    // "World" as the effects receive it.
    Matrix4 world;
};
