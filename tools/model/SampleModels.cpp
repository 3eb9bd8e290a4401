/*
 * Builds the sample models, the figure's skeleton and animations, and a speckled texture from
 * plain numbers. AddBox, AddEllipsoid and AddPyramid append vertices and indices to shared lists,
 * so one mesh can be put together from several shapes; AddTriangle settles the winding from the
 * vertex normals. TexturedMesh wraps the lists as a mesh with one chunk, material, part and node,
 * to which AddNodePart can add more. The figure's body, bones and animations all read the table
 * kFigure, and a bone's place in it is its index everywhere.
 */
#include "tools/model/SampleModels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Each triangle's order made clockwise seen from outside (the front face under counter-clockwise culling).
void AddTriangle(std::vector<std::int32_t>& indices, const std::vector<ModelVertex>& vertices, std::int32_t a,
                 std::int32_t b, std::int32_t c)
{
    // The cross product of two edges gives the side the triangle faces, and the normal of corner a
    // says which side is outside. If they disagree, b and c change places. The vertices must
    // therefore be in the list, with their normals, before this is called; a product of zero keeps
    // the order as given.
    const Vec3& p0 = vertices[static_cast<std::size_t>(a)].position;
    const Vec3 face = (vertices[static_cast<std::size_t>(b)].position - p0)
                          .Cross(vertices[static_cast<std::size_t>(c)].position - p0);
    const Vec3 outward = vertices[static_cast<std::size_t>(a)].normal;
    if (face.Dot(outward) >= 0.0f)
    {
        indices.insert(indices.end(), {a, b, c});
    }
    else
    {
        indices.insert(indices.end(), {a, c, b});
    }
}

MeshData StaticMesh(const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices,
                    const std::u16string& texture, const std::u16string& name, const Box& box)
{
    return TexturedMesh(vertices, indices, u"kxModel.KXS", texture, name, box);
}

// One row of the figure's table, in model space with the figure at rest.
struct BoneShape
{
    const char16_t* name;
    // Row number of the parent in kFigure, or -1 for the root.
    std::int32_t parent;
    Vec3 head;
    Vec3 tail;
    // Half the box's width and depth around the segment.
    float thickness;
};

// Pelvis at the origin, feet at y -10, the top of the head at y 8; the figure faces -z. The right hand and
// calf carry the names pedestrians find their limb spheres by.
const BoneShape kFigure[20] = {
    {u"Root", -1, {0, 0, 0}, {0, 0, 0}, 0.0f},
    {u"Pelvis", 0, {0, -1, 0}, {0, 1, 0}, 1.6f},
    {u"Spine1", 1, {0, 1, 0}, {0, 3.5f, 0}, 1.4f},
    {u"Spine2", 2, {0, 3.5f, 0}, {0, 5.5f, 0}, 1.6f},
    {u"Neck", 3, {0, 5.5f, 0}, {0, 6.2f, 0}, 0.5f},
    {u"Head", 4, {0, 6.2f, 0}, {0, 8, 0}, 0.9f},
    {u"LClavicle", 3, {0, 5.2f, 0}, {1.6f, 5.2f, 0}, 0.5f},
    {u"RClavicle", 3, {0, 5.2f, 0}, {-1.6f, 5.2f, 0}, 0.5f},
    {u"LUpperArm", 6, {1.9f, 5.2f, 0}, {1.9f, 2.5f, 0}, 0.45f},
    {u"RUpperArm", 7, {-1.9f, 5.2f, 0}, {-1.9f, 2.5f, 0}, 0.45f},
    {u"LForearm", 8, {1.9f, 2.5f, 0}, {1.9f, 0.2f, 0}, 0.4f},
    {u"RForearm", 9, {-1.9f, 2.5f, 0}, {-1.9f, 0.2f, 0}, 0.4f},
    {u"LHand", 10, {1.9f, 0.2f, 0}, {1.9f, -0.8f, 0}, 0.35f},
    {u"Arm2_Hand", 11, {-1.9f, 0.2f, 0}, {-1.9f, -0.8f, 0}, 0.35f},
    {u"LThigh", 1, {0.8f, -1, 0}, {0.8f, -5, 0}, 0.6f},
    {u"RThigh", 1, {-0.8f, -1, 0}, {-0.8f, -5, 0}, 0.6f},
    {u"LCalf", 14, {0.8f, -5, 0}, {0.8f, -9.3f, 0}, 0.5f},
    {u"Leg2_Down", 15, {-0.8f, -5, 0}, {-0.8f, -9.3f, 0}, 0.5f},
    {u"LFoot", 16, {0.8f, -9.3f, 0}, {0.8f, -10, -1.2f}, 0.4f},
    {u"RFoot", 17, {-0.8f, -9.3f, 0}, {-0.8f, -10, -1.2f}, 0.4f},
};

// Builds the bone and everything below it by searching the table for rows that name it as parent.
// The recursion ends at bones without children, so the parents in the table must form a tree.
// LThigh, 4 long and 0.6 thick, gets the box {0.6, 0.6, 2}; the root has no thickness and gets a
// zero box.
SkeletonBoneData FigureBone(std::int32_t index)
{
    const BoneShape& shape = kFigure[index];
    // The limb's box, in the bone's frame (z along the bone): half its thickness across, half its length
    // along.
    const Vec3 box = shape.thickness > 0.0f
                         ? Vec3{shape.thickness, shape.thickness, 0.5f * (shape.tail - shape.head).Length()}
                         : Vec3{};
    SkeletonBoneData bone{shape.name, shape.head, shape.tail, box, index, {}, {}, {}};
    for (std::int32_t i = 0; i < 20; ++i)
    {
        if (kFigure[i].parent == index)
        {
            bone.children.push_back(FigureBone(i));
        }
    }
    return bone;
}

// The local sample that turns bone i by q about its joint (its rest head).
std::pair<Vec3, Quaternion> Turn(std::int32_t bone, const Quaternion& q)
{
    // A rotation alone would turn the limb about the model's origin. The translation puts the
    // joint back where it was: for the left thigh's joint (0.8, -1, 0), a half turn about x gives
    // (0.8, 1, 0), so the translation is (0, -2, 0).
    const Vec3 joint = kFigure[bone].head;
    return {joint - joint.TransformNormal(q.ToMatrix()), q};
}

// Makes one key per duration. swings[k][b] is the angle of bones[b] in key k, so there must be a
// row for each duration and a column for each listed bone. All the turns share one axis.
AnimationData Cycle(const std::vector<std::vector<float>>& swings, const std::vector<std::int32_t>& bones,
                    const Vec3& axis, const std::vector<float>& durations)
{
    AnimationData animation;
    // The names go in table order, so that sample i of a key belongs to row i of kFigure.
    for (const BoneShape& shape : kFigure)
    {
        animation.bones.push_back(shape.name);
    }
    for (std::size_t k = 0; k < durations.size(); ++k)
    {
        AnimationKeyData key;
        key.duration = durations[k];
        // Bones that are not listed keep this identity sample, which leaves them at rest relative
        // to their parent.
        key.samples.assign(20, {Vec3{}, Quaternion{0, 0, 0, 1}});
        for (std::size_t b = 0; b < bones.size(); ++b)
        {
            key.samples[static_cast<std::size_t>(bones[b])] =
                Turn(bones[b], Quaternion::FromAxisAngle(axis, swings[k][b]));
        }
        animation.keys.push_back(std::move(key));
        animation.length += durations[k];
    }
    return animation;
}
// The part's box is the cube around the sphere, with the radius as half its size on each axis.
MeshData SphereMesh(const std::u16string& texture, const std::u16string& name, float radius, std::int32_t rings,
                    std::int32_t segments)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    AddEllipsoid(vertices, indices, Vec3{}, Vec3{radius, radius, radius}, rings, segments);
    return StaticMesh(vertices, indices, texture, name, Box{{}, {radius, radius, radius}});
}

} // namespace

// The box is taken as given and not worked out from the vertices, so a caller that changes a shape
// has to change its box too.
MeshData TexturedMesh(const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices,
                      const std::u16string& effect, const std::u16string& texture, const std::u16string& name,
                      const Box& box)
{
    MeshData mesh;
    mesh.chunks.push_back(StaticChunk(vertices, indices));
    mesh.materials = {{effect, {MaterialParamData::Texture(u"Tex0", texture)}}};
    // A single batch draws the whole of chunk 0 with material 0: all vertices from 0, all indices
    // from 0.
    mesh.parts = {{box, name, {{0, 0, 0, static_cast<std::int32_t>(vertices.size()), 0,
                                static_cast<std::int32_t>(indices.size())}}}};
    mesh.nodes = {{name, {}, {0, 0, 0, 1}, {}, u"", 0}};
    return mesh;
}

// Appends the six faces, each split into cuts by cuts cells with four vertices of their own.
// Nothing is shared between faces, because each needs its own normal to keep the edges hard. cuts
// must be at least 1; with 1 the box adds 24 vertices and 36 indices.
void AddBox(std::vector<ModelVertex>& vertices, std::vector<std::int32_t>& indices, const Vec3& low, const Vec3& high,
            std::int32_t cuts)
{
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vec3 centre = (low + high) * 0.5f, half = (high - low) * 0.5f;
    // The face is laid out from -1 to 1 on both axes. With two cuts a cell is 1 wide, and the
    // cells start at -1 and 0.
    const float cell = 2.0f / static_cast<float>(cuts);
    for (const Vec3& n : normals)
    {
        // Two axes across the face.
        const Vec3 s = std::abs(n.x) > 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        // Made this way, s cross t is n again, so the corners below already run in the order
        // AddTriangle keeps when high is above low on every axis.
        const Vec3 t = n.Cross(s);
        for (std::int32_t i = 0; i < cuts; ++i)
        {
            for (std::int32_t j = 0; j < cuts; ++j)
            {
                // Taken before the corners are added, so the indices stay right when the list
                // already holds other shapes.
                const auto first = static_cast<std::int32_t>(vertices.size());
                const float s0 = -1.0f + cell * static_cast<float>(i), t0 = -1.0f + cell * static_cast<float>(j);
                const float corners[4][2] = {{s0, t0}, {s0 + cell, t0}, {s0 + cell, t0 + cell}, {s0, t0 + cell}};
                for (const auto& c : corners)
                {
                    // A point on the surface of the cube from -1 to 1, which the next step
                    // stretches by the half size and moves to the centre. The texture coordinates
                    // run from 0 to 1 across the whole face, not across each cell.
                    const Vec3 d = n + s * c[0] + t * c[1];
                    vertices.push_back({{centre.x + d.x * half.x, centre.y + d.y * half.y, centre.z + d.z * half.z},
                                        n, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
                }
                AddTriangle(indices, vertices, first, first + 1, first + 2);
                AddTriangle(indices, vertices, first, first + 2, first + 3);
            }
        }
    }
}

// Appends a grid of (rings + 1) by (segments + 1) vertices from the top pole to the bottom one.
// Both counts are divisors and must be above zero, and with fewer than two rings no triangle comes
// out. 8 rings and 12 segments give 117 vertices and 168 triangles.
void AddEllipsoid(std::vector<ModelVertex>& vertices, std::vector<std::int32_t>& indices, const Vec3& centre,
                  const Vec3& radii, std::int32_t rings, std::int32_t segments)
{
    const auto first = static_cast<std::int32_t>(vertices.size());
    for (std::int32_t r = 0; r <= rings; ++r)
    {
        const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
        // The last column lies on the first one again but has u = 1 instead of 0. Without it the
        // last strip would run the texture backwards from near 1 to 0.
        for (std::int32_t s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            vertices.push_back({centre + Vec3{n.x * radii.x, n.y * radii.y, n.z * radii.z}, n,
                                static_cast<float>(s) / static_cast<float>(segments),
                                static_cast<float>(r) / static_cast<float>(rings)});
        }
    }
    for (std::int32_t r = 0; r < rings; ++r)
    {
        for (std::int32_t s = 0; s < segments; ++s)
        {
            // a is the cell's corner in row r, and b lies straight below it in the next row, one
            // row being segments + 1 vertices long.
            const std::int32_t a = first + r * (segments + 1) + s, b = a + segments + 1;
            // In the top row a and a + 1 are both the pole, so this triangle would have no area.
            if (r > 0)
            {
                AddTriangle(indices, vertices, a, a + 1, b);
            }
            // In the bottom row b and b + 1 coincide at the other pole, so this half of the cell
            // is left out there.
            if (r + 1 < rings)
            {
                AddTriangle(indices, vertices, a + 1, b + 1, b);
            }
        }
    }
}

// Packs position and texture coordinates into 20 bytes a vertex. The normal is not stored: in
// static meshes it only serves while the shape is being built.
GeometryChunkData StaticChunk(const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices)
{
    GeometryChunkData chunk;
    chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                      {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
    chunk.vertexCount = static_cast<std::int32_t>(vertices.size());
    GeometryStreamData stream;
    stream.stride = 20;
    for (const ModelVertex& v : vertices)
    {
        AppendFloats(stream.bytes, {v.position.x, v.position.y, v.position.z, v.u, v.v});
    }
    chunk.streams.push_back(std::move(stream));
    chunk.indices = indices;
    return chunk;
}

MeshData UnitBoxMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    AddBox(vertices, indices, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    return StaticMesh(vertices, indices, texture, u"UnitBox", Box{{}, {0.5f, 0.5f, 0.5f}});
}

MeshData CheckpointGateMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // Two posts 40 high leave an opening 52 wide, and the beam fills only the space between them
    // from y 34 up, so the three boxes touch without overlapping.
    AddBox(vertices, indices, {-30.0f, 0.0f, -2.0f}, {-26.0f, 40.0f, 2.0f});
    AddBox(vertices, indices, {26.0f, 0.0f, -2.0f}, {30.0f, 40.0f, 2.0f});
    AddBox(vertices, indices, {-26.0f, 34.0f, -2.0f}, {26.0f, 40.0f, 2.0f});
    return StaticMesh(vertices, indices, texture, u"Checkpoint", Box{{0.0f, 20.0f, 0.0f}, {30.0f, 20.0f, 2.0f}});
}

MeshData UnitSphereMesh(const std::u16string& texture, std::int32_t rings, std::int32_t segments)
{
    return SphereMesh(texture, u"UnitSphere", 1.0f, rings, segments);
}

MeshData SkyDomeMesh(const std::u16string& texture, float radius, std::int32_t rings, std::int32_t segments)
{
    // Starts as an ordinary sphere mesh; only the effect of its one material is then replaced.
    MeshData dome = SphereMesh(texture, u"Sky", radius, rings, segments);
    dome.materials[0].effect = u"kxSky.KXS";
    return dome;
}

MeshData SkyBoxMesh(const std::u16string& texture, float halfSize)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    AddBox(vertices, indices, Vec3{-halfSize, -halfSize, -halfSize}, Vec3{halfSize, halfSize, halfSize});
    // Four vertices a face, in the faces' order.
    for (std::size_t v = 0; v < vertices.size(); ++v)
    {
        // Integer division gives the face, from 0 to 5, and each face reads a single point in the
        // middle of its sixth of the texture: u is 1/12 for the first face and 11/12 for the last.
        // This relies on AddBox making one cell a face.
        vertices[v].u = (static_cast<float>(v / 4) + 0.5f) / 6.0f;
        vertices[v].v = 0.5f;
    }
    MeshData box = StaticMesh(vertices, indices, texture, u"Sky", Box{{}, {halfSize, halfSize, halfSize}});
    box.materials[0].effect = u"kxSky.KXS";
    return box;
}

SkeletonData FigureSkeleton()
{
    return SkeletonData{4, 4, {FigureBone(0)}};
}

// Builds one box per bone in model space and binds each vertex wholly to that bone, so the limbs
// move as rigid blocks.
MeshData FigureBody(const std::u16string& texture)
{
    std::vector<SkinnedVertexData> skinned;
    std::vector<std::int32_t> indices;
    // Row 0, the root, has no length or thickness and gets no box.
    for (std::int32_t i = 1; i < 20; ++i)
    {
        const BoneShape& shape = kFigure[i];
        // Across x and z the box is widened by the thickness. In y it ends at the joints, so that
        // limbs in a chain meet there; only a bone whose ends are level, such as a clavicle, is
        // widened in y, as its box would otherwise be flat. The left clavicle spans y 4.7 to 5.7.
        const Vec3 low{std::min(shape.head.x, shape.tail.x) - shape.thickness,
                       std::min(shape.head.y, shape.tail.y) - (shape.head.y == shape.tail.y ? shape.thickness : 0),
                       std::min(shape.head.z, shape.tail.z) - shape.thickness};
        const Vec3 high{std::max(shape.head.x, shape.tail.x) + shape.thickness,
                        std::max(shape.head.y, shape.tail.y) + (shape.head.y == shape.tail.y ? shape.thickness : 0),
                        std::max(shape.head.z, shape.tail.z) + shape.thickness};
        std::vector<ModelVertex> box;
        std::vector<std::int32_t> boxIndices;
        AddBox(box, boxIndices, low, high);
        const auto first = static_cast<std::int32_t>(skinned.size());
        for (const ModelVertex& v : box)
        {
            // Each bone takes its own band of the texture.
            skinned.push_back({v.position, static_cast<float>(i), v.normal, v.u, (static_cast<float>(i) + v.v) / 20.0f});
        }
        // AddBox counted from zero in its own list, so the indices are moved up to where this box
        // starts in the body.
        for (std::int32_t index : boxIndices)
        {
            indices.push_back(first + index);
        }
    }
    MeshData mesh;
    mesh.skinned = true;
    mesh.chunks = {SkinnedChunk(skinned, indices)};
    mesh.materials = {{u"KXSKIN.KXS", {MaterialParamData::Texture(u"Tex0", texture)}}};
    const auto vertexCount = static_cast<std::int32_t>(skinned.size());
    // The box covers the figure at rest: y from -10 to 8, x out to the upper arms at 2.35, z to
    // the pelvis and toes at 1.6.
    mesh.parts = {{Box{{0, -1, 0}, {2.5f, 9, 1.6f}}, u"BODY",
                   {{0, 0, 0, vertexCount, 0, static_cast<std::int32_t>(indices.size())}}}};
    mesh.nodes = {{u"Body", {}, {0, 0, 0, 1}, {}, u"", 0}};
    return mesh;
}

AnimationData FigureWalk(float seconds)
{
    // Thighs swing against each other, calves bend behind, arms swing against the legs. A positive turn
    // about x swings a hanging limb forward (toward -z), so the knees bend by a negative one.
    const std::vector<std::int32_t> bones = {14, 15, 16, 17, 8, 9};
    const float a = 0.5f, c = -0.6f, s = 0.35f;
    // The columns follow the list of bones: left and right thigh, left and right calf, left and
    // right upper arm. The third key mirrors the first, and the keys between them pass through
    // upright thighs with both knees bent. The last key repeats the first, so the cycle closes
    // without a jump.
    const std::vector<std::vector<float>> swings = {
        {a, -a, 0, c, -s, s}, {0, 0, c, c, 0, 0}, {-a, a, c, 0, s, -s}, {0, 0, c, c, 0, 0}, {a, -a, 0, c, -s, s}};
    // Four quarters make up the whole time, and the closing key lasts 0: for one second the keys
    // last 0.25 each.
    const float q = seconds / 4.0f;
    return Cycle(swings, bones, {1, 0, 0}, {q, q, q, q, 0.0f});
}

AnimationData FigureWave()
{
    // The right arm up beside the head, the forearm swinging to and fro.
    const std::vector<std::vector<float>> swings = {{2.6f, 0.4f}, {2.6f, -0.4f}, {2.6f, 0.4f}};
    // The upper arm holds the same angle in each key, so only the forearm moves, from 0.4 to -0.4
    // and back in 0.8 altogether.
    return Cycle(swings, {9, 11}, {0, 0, 1}, {0.4f, 0.4f, 0.0f});
}

AnimationData FigureIdle()
{
    // The spine leans by 0.05 while the head turns back by as much, so the head stays level. The
    // last key equals the first, as in the walk.
    const std::vector<std::vector<float>> swings = {{0.0f, 0.0f}, {0.05f, -0.05f}, {0.0f, 0.0f}};
    return Cycle(swings, {2, 5}, {1, 0, 0}, {1.0f, 1.0f, 0.0f});
}

// Makes 64 by 64 opaque pixels in B, G, R, A order. The same seed and colours give the same
// picture, since the noise depends only on the running state, whose unsigned arithmetic wraps.
std::vector<std::uint8_t> SamplePicture(std::uint32_t seed, std::uint32_t colourA, std::uint32_t colourB)
{
    std::vector<std::uint8_t> bgra(64 * 64 * 4);
    std::uint32_t state = seed;
    for (std::size_t p = 0; p < 64 * 64; ++p)
    {
        state = state * 214013u + 2531011u;
        // Bands eight rows high alternate between the colours: pixel 512 is the first of row 8 and
        // the first to take colourB.
        const std::uint32_t colour = ((p / 64) / 8) % 2 == 0 ? colourA : colourB;
        // Five bits, 0 to 31, are shifted to -16 to 15. All three channels of a pixel get the same
        // amount, so the noise changes brightness and not hue.
        const int speckle = static_cast<int>((state >> 16) & 0x1F) - 16;
        for (int channel = 0; channel < 3; ++channel)
        {
            // Channel 0 is the lowest byte, blue. The sum is clamped because a value such as 250 +
            // 15 would wrap round to a dark one in a byte.
            const int value = static_cast<int>((colour >> (channel * 8)) & 0xFF) + speckle;
            bgra[p * 4 + static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
        bgra[p * 4 + 3] = 0xFF;
    }
    return bgra;
}

namespace
{

// One more node of its own part and chunk, drawn with the mesh's first material.
void AddNodePart(MeshData& mesh, const std::u16string& name, const Vec3& position,
                 const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices)
{
    // The number of the new chunk is its place in the list, so it is read before the chunk is
    // added; the part below does the same. The mesh must already have a material, as the batch
    // names material 0.
    const auto chunk = static_cast<std::int32_t>(mesh.chunks.size());
    mesh.chunks.push_back(StaticChunk(vertices, indices));
    // The limits start far out on the wrong side, so the first vertex replaces them all. The list
    // must not be empty, or they would stay as they are.
    Vec3 low{1e9f, 1e9f, 1e9f};
    Vec3 high{-1e9f, -1e9f, -1e9f};
    for (const ModelVertex& v : vertices)
    {
        low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
        high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
    }
    const auto part = static_cast<std::int32_t>(mesh.parts.size());
    mesh.parts.push_back({Box{(low + high) * 0.5f, (high - low) * 0.5f}, name,
                          {{chunk, 0, 0, static_cast<std::int32_t>(vertices.size()), 0,
                            static_cast<std::int32_t>(indices.size())}}});
    // The vertices, and so the part's box, are relative to the node; only the node carries the
    // position.
    mesh.nodes.push_back({name, position, {0, 0, 0, 1}, {}, u"", part});
}

// A pyramid from the tip to the square of corners (in order round it), the base facing `baseNormal`.
void AddPyramid(std::vector<ModelVertex>& vertices, std::vector<std::int32_t>& indices, const Vec3& tip,
                const std::array<Vec3, 4>& corners, const Vec3& baseNormal)
{
    for (std::size_t i = 0; i < corners.size(); ++i)
    {
        const Vec3& a = corners[i];
        const Vec3& b = corners[(i + 1) % corners.size()];
        // The order of the corners decides which way this normal points, and AddTriangle follows
        // the normal, so the winding depends on that order too. For the arrow's head the first
        // side gets a normal pointing down and forward.
        const Vec3 normal = (b - tip).Cross(a - tip).Normalize();
        const auto first = static_cast<std::int32_t>(vertices.size());
        vertices.push_back({tip, normal, 0.5f, 1.0f});
        vertices.push_back({a, normal, 0.0f, 0.0f});
        vertices.push_back({b, normal, 1.0f, 0.0f});
        AddTriangle(indices, vertices, first, first + 1, first + 2);
    }
    // The base has corners of its own, because its normal differs from those of the sides. They
    // all read the middle of the texture.
    const auto first = static_cast<std::int32_t>(vertices.size());
    for (const Vec3& corner : corners)
    {
        vertices.push_back({corner, baseNormal, 0.5f, 0.5f});
    }
    AddTriangle(indices, vertices, first, first + 1, first + 2);
    AddTriangle(indices, vertices, first, first + 2, first + 3);
}

} // namespace

MeshData ChopperMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> body;
    std::vector<std::int32_t> bodyIndices;
    // The cabin, the tail boom, the fin and the two skids share one part and move as one piece.
    AddEllipsoid(body, bodyIndices, Vec3{0, 0, 0}, Vec3{9, 8, 16}, 8, 12);
    AddBox(body, bodyIndices, Vec3{-1.5f, -1.0f, 12.0f}, Vec3{1.5f, 2.5f, 40.0f});
    AddBox(body, bodyIndices, Vec3{-0.5f, 0.0f, 36.0f}, Vec3{0.5f, 10.0f, 41.0f});
    AddBox(body, bodyIndices, Vec3{-8.0f, -10.0f, -10.0f}, Vec3{-7.0f, -9.0f, 10.0f});
    AddBox(body, bodyIndices, Vec3{7.0f, -10.0f, -10.0f}, Vec3{8.0f, -9.0f, 10.0f});
    MeshData mesh = TexturedMesh(body, bodyIndices, u"kxModel.KXS", texture, u"Heli body",
                                 Box{{0, 0, 12}, {9, 10, 29}});
    std::vector<ModelVertex> main;
    std::vector<std::int32_t> mainIndices;
    // Each rotor is two crossed blades built round its own origin and placed by its node, so
    // turning the node spins it about its hub. The main one reaches 34 from the hub at y 9, the
    // back one 7 from a hub beside the fin.
    AddBox(main, mainIndices, Vec3{-34.0f, -0.3f, -1.5f}, Vec3{34.0f, 0.3f, 1.5f});
    AddBox(main, mainIndices, Vec3{-1.5f, -0.3f, -34.0f}, Vec3{1.5f, 0.3f, 34.0f});
    AddNodePart(mesh, u"Heli blades [main]", Vec3{0, 9, 0}, main, mainIndices);
    std::vector<ModelVertex> back;
    std::vector<std::int32_t> backIndices;
    AddBox(back, backIndices, Vec3{-0.3f, -7.0f, -1.0f}, Vec3{0.3f, 7.0f, 1.0f});
    AddBox(back, backIndices, Vec3{-0.3f, -1.0f, -7.0f}, Vec3{0.3f, 1.0f, 7.0f});
    AddNodePart(mesh, u"Heli blades [back]", Vec3{1.5f, 5, 38}, back, backIndices);
    return mesh;
}

MeshData CoinMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // A sphere squashed along z makes a disc 6 across and 1.2 thick.
    AddEllipsoid(vertices, indices, Vec3{}, Vec3{3.0f, 3.0f, 0.6f}, 8, 16);
    return TexturedMesh(vertices, indices, u"kxModel.KXS", texture, u"Currency", Box{{}, {3.0f, 3.0f, 0.6f}});
}

MeshData DropPointMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // Four posts round a square 40 across and a flat frame on them, standing on the origin.
    for (const float x : {-20.0f, 18.0f})
    {
        for (const float z : {-20.0f, 18.0f})
        {
            AddBox(vertices, indices, Vec3{x, 0.0f, z}, Vec3{x + 2.0f, 12.0f, z + 2.0f});
        }
    }
    // Two beams run the full 40 and the other two fit between them, 36 long, so no corner is
    // covered twice. The frame lies on top of the posts, from y 12 to 13.
    AddBox(vertices, indices, Vec3{-20.0f, 12.0f, -20.0f}, Vec3{20.0f, 13.0f, -18.0f});
    AddBox(vertices, indices, Vec3{-20.0f, 12.0f, 18.0f}, Vec3{20.0f, 13.0f, 20.0f});
    AddBox(vertices, indices, Vec3{-20.0f, 12.0f, -18.0f}, Vec3{-18.0f, 13.0f, 18.0f});
    AddBox(vertices, indices, Vec3{18.0f, 12.0f, -18.0f}, Vec3{20.0f, 13.0f, 18.0f});
    return TexturedMesh(vertices, indices, u"kxModel.KXS", texture, u"Droppoint", Box{{0, 6.5f, 0}, {20, 6.5f, 20}});
}

MeshData MarkerMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // The shaft starts at y 8, the height of the head's base, and ends at 20, the top of the
    // part's box.
    AddBox(vertices, indices, Vec3{-1.5f, 8.0f, -1.5f}, Vec3{1.5f, 20.0f, 1.5f});
    // The head: a square pyramid pointing down at the origin.
    AddPyramid(vertices, indices, Vec3{0, 0, 0}, {{{-5, 8, -5}, {5, 8, -5}, {5, 8, 5}, {-5, 8, 5}}},
               Vec3{0, 1, 0});
    return TexturedMesh(vertices, indices, u"kxModel.KXS", texture, u"Marker", Box{{0, 10, 0}, {5, 10, 5}});
}

MeshData ArrowMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // A square shaft behind a square head, so that it reads as an arrow from above, below and the side.
    AddBox(vertices, indices, Vec3{-0.1f, -0.1f, -0.05f}, Vec3{0.1f, 0.1f, 0.5f});
    AddPyramid(vertices, indices, Vec3{0.0f, 0.0f, -0.5f},
               {{{-0.3f, -0.3f, -0.05f}, {0.3f, -0.3f, -0.05f}, {0.3f, 0.3f, -0.05f}, {-0.3f, 0.3f, -0.05f}}},
               Vec3{0, 0, 1});
    // The effect shades by v: 0 on faces turned up, 1 on those turned down.
    for (ModelVertex& vertex : vertices)
    {
        // This runs after both shapes are added, because it replaces the coordinates they set. The
        // normal does not reach the file, so v has to carry the shading: the top of the shaft gets
        // 0, its upright sides 0.5 and its underside 1.
        vertex.u = 0.5f;
        vertex.v = 0.5f - 0.5f * vertex.normal.y;
    }
    return TexturedMesh(vertices, indices, u"kxArrow.KXS", texture, u"Arrow", Box{{0, 0, 0}, {0.3f, 0.3f, 0.5f}});
}

MeshData DriverMesh(const std::u16string& texture)
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    AddBox(vertices, indices, Vec3{-2.0f, 0.0f, -1.2f}, Vec3{2.0f, 5.5f, 1.2f});
    // The head spans y 5.8 to 8.6, just clear of the body's top at 5.5, and its upper end gives
    // the box its height of twice 4.3.
    AddEllipsoid(vertices, indices, Vec3{0.0f, 7.2f, 0.0f}, Vec3{1.1f, 1.4f, 1.2f}, 6, 10);
    return TexturedMesh(vertices, indices, u"kxModel.KXS", texture, u"Driver", Box{{0, 4.3f, 0}, {2, 4.3f, 1.2f}});
}
