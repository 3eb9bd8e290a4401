/*
 * Turns a WorldData into one forward-only stream. WriteWorld walks the struct in a fixed order,
 * and the helpers write the shapes that recur: index lists, car nodes and the common start of an
 * object. The counts written here stand directly before their elements, with no offsets or section
 * tags, so a section can be found only by reading all that precedes it. Indices from one section
 * into another go out unchecked.
 */
#include "tools/city-gen/WorldWriter.h"

#include "engine/core/Stream.h"

namespace
{

// The count comes first, so an empty list is a single 0 and {3, 7} becomes 2, 3, 7.
void WriteIndices(kxOutputStream& out, const std::vector<std::int32_t>& indices)
{
    out.WriteInt32(static_cast<std::int32_t>(indices.size()));
    for (const std::int32_t index : indices)
    {
        out.WriteInt32(index);
    }
}

void WriteCarGraph(kxOutputStream& out, const std::vector<WorldCarNode>& nodes)
{
    out.WriteInt32(static_cast<std::int32_t>(nodes.size()));
    for (const WorldCarNode& node : nodes)
    {
        out.WriteInt32(node.id);
        WriteVec3(out, node.position);
        out.WriteFloat(node.value);
        WriteIndices(out, node.neighbours);
        // A constant zero closes each car node. Pedestrian and decoration nodes have no such word,
        // so the three layouts can't share one writer.
        out.WriteInt32(0);
    }
}

// Name, properties, position, rotation, the unused third vector and the model index.
void WriteObjectStart(kxOutputStream& out, const WorldObjectData& object)
{
    out.WriteString(object.name);
    out.WriteString(object.properties);
    WriteVec3(out, object.position);
    WriteQuaternion(out, object.rotation);
    // The same for each object, since WorldObjectData has no field for it; it must still be
    // written to keep the model index in its place.
    WriteVec3(out, Vec3{1.0f, 1.0f, 1.0f});
    out.WriteInt32(object.model);
}

} // namespace

// The offsets follow from the sizes: three floats end at 12, three more at 24, two more at 32.
// They must match the order in which WriteWorld writes a shared vertex.
std::vector<gfx::VertexElement> WorldVertexElements()
{
    return {gfx::VertexElement{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
            gfx::VertexElement{0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
            gfx::VertexElement{0, 24, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
}

void WriteWorld(kxOutputStream& out, const WorldData& world)
{
    // The length 3 leaves out the literal's terminating zero, so the next integer starts three
    // bytes after the mark.
    out.Write("KX2", 3);
    out.WriteInt32(0);
    out.WriteInt32(world.kind);
    out.WriteInt32(0);

    out.WriteInt32(static_cast<std::int32_t>(world.collisionVertices.size()));
    for (const Vec3& vertex : world.collisionVertices)
    {
        WriteVec3(out, vertex);
    }
    out.WriteInt32(static_cast<std::int32_t>(world.collisionTriangles.size()));
    for (const auto& triangle : world.collisionTriangles)
    {
        for (const std::int32_t word : triangle)
        {
            out.WriteInt32(word);
        }
    }
    // Boxes are stored as centre and half size, not as corners: -10 to 30 on an axis is written as
    // 10 and 20.
    WriteVec3(out, world.worldBox.centre);
    WriteVec3(out, world.worldBox.halfExtents);

    WriteCarGraph(out, world.carGraphA);
    WriteCarGraph(out, world.carGraphB);
    out.WriteInt32(static_cast<std::int32_t>(world.pedGraph.size()));
    for (const WorldPedNode& node : world.pedGraph)
    {
        WriteVec3(out, node.position);
        WriteIndices(out, node.neighbours);
    }
    out.WriteInt32(static_cast<std::int32_t>(world.decoGraph.size()));
    for (const WorldDecoNode& node : world.decoGraph)
    {
        WriteVec3(out, node.position);
        out.WriteFloat(node.speed);
        WriteIndices(out, node.neighbours);
    }
    out.WriteInt32(static_cast<std::int32_t>(world.routes.size()));
    for (const WorldRoute& route : world.routes)
    {
        out.WriteInt32(route.letter);
        WriteIndices(out, route.nodes);
    }

    // The loop below writes eight floats a vertex whatever this layout says, so the caller must
    // fill it to match, as WorldVertexElements does.
    WriteVertexElements(out, world.sharedElements);
    out.WriteInt32(static_cast<std::int32_t>(world.sharedVertices.size()));
    for (const WorldSharedVertex& vertex : world.sharedVertices)
    {
        WriteVec3(out, vertex.position);
        WriteVec3(out, vertex.normal);
        out.WriteFloat(vertex.u);
        out.WriteFloat(vertex.v);
    }
    WriteIndices(out, world.sharedIndices);
    out.WriteInt32(static_cast<std::int32_t>(world.chunks.size()));
    for (const GeometryChunkData& chunk : world.chunks)
    {
        WriteGeometryChunk(out, chunk);
    }

    out.WriteInt32(static_cast<std::int32_t>(world.materials.size()));
    for (const WorldMaterialData& material : world.materials)
    {
        out.WriteString(material.effect);
        out.WriteInt32(static_cast<std::int32_t>(material.parameters.size()));
        for (const MaterialParamData& parameter : material.parameters)
        {
            WriteMaterialParam(out, parameter);
        }
    }

    out.WriteInt32(static_cast<std::int32_t>(world.models.size()));
    for (const WorldModelData& model : world.models)
    {
        WriteVec3(out, model.box.centre);
        WriteVec3(out, model.box.halfExtents);
        out.WriteInt32(model.worldSpace);
        out.WriteInt32(static_cast<std::int32_t>(model.subsets.size()));
        for (const WorldSubsetData& subset : model.subsets)
        {
            // This list, not the struct's declaration, sets the order in the file.
            for (const std::int32_t word : {subset.chunk, subset.material, subset.firstVertex,
                                            subset.vertexCount, subset.firstIndex, subset.indexCount})
            {
                out.WriteInt32(word);
            }
        }
    }

    out.WriteInt32(static_cast<std::int32_t>(world.staticObjects.size()));
    for (const WorldObjectData& object : world.staticObjects)
    {
        WriteObjectStart(out, object);
        out.WriteInt32(object.words[0]);
        out.WriteInt32(object.words[1]);
    }
    out.WriteInt32(static_cast<std::int32_t>(world.dynamicObjects.size()));
    for (const WorldObjectData& object : world.dynamicObjects)
    {
        WriteObjectStart(out, object);
        out.WriteInt32(object.collisionKind);
        // The record's length depends on the kind: for 0 it ends here, so a reader has to test the
        // kind before going on.
        if (object.collisionKind != 0)
        {
            // The box's centre, zero for each object; only the half extents come from the data.
            WriteVec3(out, Vec3{});
            WriteVec3(out, object.halfExtents);
            out.WriteInt32(object.bodyKind);
        }
    }

    out.WriteInt32(static_cast<std::int32_t>(world.markers.size()));
    for (const kxMarker& marker : world.markers)
    {
        WriteMarker(out, marker);
    }
}
