// Static meshes over the recording null device: every file version read back from the tools writer,
// sharing by path and suffix, the texture variant rules, refusals of bad files, and what Render draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/Texture.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/mesh/MeshTestSupport.h"
#include "support/LogCapture.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Two chunks, materials drawing in pass 3, in passes 3 and 5, and none (-1); part 0 draws chunk 0 with the
// first material, part 1 the second chunk with the second material and a batch without material; nodes
// "Body" (part 0) and "Wheel" (part 1, turned and moved).
MeshData TwoPartMesh(std::int32_t version)
{
    MeshData mesh;
    mesh.version = version;
    mesh.chunks = {TriangleChunk(), TriangleChunk()};
    mesh.materials = {{u"P3.KXS", {MaterialParamData::Texture(u"Tex0", u"Car.KXT")}},
                      {u"p3_5.kxs", {MaterialParamData::Value(u"Tint", 3, std::vector<std::uint8_t>(16, 0))}}};
    MeshPartData body{Box{{0, 1, 0}, {2, 1, 1}}, u"BODY", {{0, 0, 0, 3, 0, 3}}};
    MeshPartData wheel{Box{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, u"WHEEL", {{1, 1, 0, 3, 0, 3}, {1, -1, 0, 3, 0, 3}}};
    mesh.parts = {body, wheel};
    mesh.nodes = {{u"Body", {0, 0, 0}, {0, 0, 0, 1}, {}, u"", 0},
                  {u"Wheel", {4, 0, 0}, Quaternion::FromAxisAngle(UpAxis, kPi / 2), {1, 2, 3}, u"Body", 1}};
    mesh.markers = {{u"EXHAUST", {0, 0, -2}, {0, 0, -3}}};
    return mesh;
}

class MeshTest : public MeshFixture
{
protected:
    void AddMesh(const std::u16string& name, const MeshData& mesh) { AddFile(u"Models\\" + name, EncodeKxm(mesh)); }
    void AddTexture(const std::u16string& name)
    {
        AddFile(u"Textures\\" + name, EncodeKxt(MakeKxt(4, 4, std::vector<std::uint8_t>(64, 0x80), false, false)));
    }
};

TEST_F(MeshTest, EveryVersionReadsBackWhatTheWriterWrote)
{
    for (std::int32_t version : {2, 3, 4})
    {
        SCOPED_TRACE(version);
        AddMesh(u"Car.KXM", TwoPartMesh(version));
        LogCapture log;
        kxMeshInstance car(u"Car.KXM", u"");
        const kxMesh& mesh = *static_cast<kxMesh*>(car.mesh);
        EXPECT_EQ(mesh.name, u"MODELS\\CAR.KXM");
        ASSERT_EQ(mesh.geometry.size(), 2u);
        ASSERT_EQ(mesh.materials.size(), 2u);
        EXPECT_EQ(mesh.materials[1].name, u"P3_5.KXS");
        ASSERT_EQ(mesh.parts.size(), 2u);
        EXPECT_EQ(mesh.parts[1].batches[1].shader, nullptr);
        EXPECT_EQ(mesh.parts[1].batches[0].shader, mesh.materials[1].shader.get());
        ASSERT_EQ(car.nodes.size(), 2u);
        EXPECT_EQ(car.nodes[1]->name, u"Wheel");
        EXPECT_EQ(car.nodes[1]->parentName, u"Body");
        EXPECT_EQ(car.nodes[1]->thirdVector, (Vec3{1, 2, 3}));
        EXPECT_EQ(car.nodes[1]->parent, &car);
        EXPECT_TRUE(car.nodes[1]->followsInstance);
        ASSERT_EQ(car.markers.size(), 1u);
        EXPECT_EQ(car.markers[0].second, (Vec3{0, 0, -3}));
        const std::size_t reexports = static_cast<std::size_t>(
            std::count(log.Lines().begin(), log.Lines().end(), u"Please re-export MODELS\\CAR.KXM"));
        EXPECT_EQ(reexports, version < 3 ? 2u : 0u);
        if (version >= 4)
        {
            // Body box x -2..2, y 0..2; the wheel's box turned a quarter about y and moved to x 4.
            EXPECT_NEAR(car.box.centre.x, 1.25f, 1e-5f);
            EXPECT_NEAR(car.box.halfExtents.x, 3.25f, 1e-5f);
            EXPECT_NEAR(car.box.halfExtents.y, 1.25f, 1e-5f);
        }
        else
        {
            // No part boxes: the instance box collapses to the node positions.
            EXPECT_EQ(car.box.centre, (Vec3{2, 0, 0}));
            EXPECT_EQ(car.box.halfExtents, (Vec3{2, 0, 0}));
        }
    }
}

TEST_F(MeshTest, InstancesShareAMeshByPathAndSuffixAndTheLastOneDestroysIt)
{
    AddMesh(u"Car.KXM", TwoPartMesh(4));
    auto a = std::make_unique<kxMeshInstance>(u"Car.KXM", u"");
    auto b = std::make_unique<kxMeshInstance>(u"Car.KXM", u"");
    auto red = std::make_unique<kxMeshInstance>(u"Car.KXM", u"_Red");
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_NE(a->mesh, red->mesh);
    EXPECT_EQ(a->mesh->useCount, 2);
    EXPECT_EQ(LoadedMeshes.size(), 2u);
    b->nodes[0]->hidden = true;
    EXPECT_FALSE(a->nodes[0]->hidden);
    a.reset();
    EXPECT_EQ(b->mesh->useCount, 1);
    b.reset();
    red.reset();
    EXPECT_TRUE(LoadedMeshes.empty());

    // A file no folder has gives an empty mesh of its own, never shared, which draws nothing.
    LogCapture log;
    kxMeshInstance missing(u"Nowhere.KXM", u"");
    kxMeshInstance again(u"Nowhere.KXM", u"");
    EXPECT_NE(missing.mesh, again.mesh);
    EXPECT_TRUE(LoadedMeshes.empty());
    EXPECT_TRUE(missing.nodes.empty());
    missing.Render(IdentityMatrix, 3, 0);
    EXPECT_TRUE(video->draws.empty());
}

TEST_F(MeshTest, SuffixPicksTextureVariantsAndTheirShininess)
{
    AddMesh(u"Car.KXM", TwoPartMesh(4));
    AddTexture(u"Car.KXT");
    AddTexture(u"Car_Red.KXT");
    AddTexture(u"Car_Red_S.KXT");
    struct Case
    {
        std::u16string suffix;
        std::u16string texture;
        bool shininess;
    };
    const Case cases[] = {
        {u"", u"TEXTURES\\CAR.KXT", false},
        {u"_Red", u"TEXTURES\\CAR_RED.KXT", true},
        {u"_Blue", u"TEXTURES\\CAR.KXT", false},
    };
    for (const Case& c : cases)
    {
        kxMeshInstance car(u"Car.KXM", c.suffix);
        const kxMeshMaterial& material = static_cast<kxMesh*>(car.mesh)->materials[0];
        ASSERT_EQ(material.textures.size(), c.shininess ? 2u : 1u);
        EXPECT_EQ(material.textures[0]->name, c.texture);
        const kxParameterSlot* tex0 = material.shader->FindSlot(ParameterId(u"Tex0"));
        EXPECT_EQ(tex0->Texture(), material.textures[0].get());
        const kxParameterSlot* shine = material.shader->FindSlot(ParameterId(u"ShininessTex"));
        EXPECT_EQ(shine != nullptr, c.shininess);
        if (c.shininess)
        {
            EXPECT_EQ(shine->Texture()->name, u"TEXTURES\\CAR_RED_S.KXT");
        }
    }
}

TEST_F(MeshTest, RenderDrawsVisibleNodesInThePassesTheirBatchesList)
{
    AddMesh(u"Car.KXM", TwoPartMesh(4));
    kxMeshInstance car(u"Car.KXM", u"");
    EXPECT_EQ(car.passMask, (1 << 3) | (1 << 5));
    const Matrix4 placed = Matrix4::Translation({0, 0, 10});

    car.Render(placed, 3, 0);
    ASSERT_EQ(video->draws.size(), 2u);
    EXPECT_EQ(video->draws[0].shader->name, u"P3.KXS");
    EXPECT_EQ(video->draws[0].parent, car.nodes[0].get());
    EXPECT_EQ(video->draws[0].world, placed.Transpose());
    // Node then instance: the wheel turned, moved to x 4, then moved by the instance.
    EXPECT_EQ(video->draws[1].world, car.nodes[1]->Matrix().Multiply(placed).Transpose());

    // Pass 5: only the batch whose effect lists it; pass 4: nothing at all.
    video->draws.clear();
    car.Render(placed, 5, 0);
    ASSERT_EQ(video->draws.size(), 1u);
    EXPECT_EQ(video->draws[0].shader->name, u"p3_5.kxs");
    car.Render(placed, 4, 0);
    EXPECT_EQ(video->draws.size(), 1u);

    // A hidden node is skipped; a node that does not follow the instance stays at its own place.
    video->draws.clear();
    car.nodes[0]->hidden = true;
    car.nodes[1]->followsInstance = false;
    car.Render(placed, 3, 0);
    ASSERT_EQ(video->draws.size(), 1u);
    EXPECT_EQ(video->draws[0].world, car.nodes[1]->Matrix().Transpose());
}

TEST_F(MeshTest, BadFilesLeaveAnEmptyMeshAndSayWhy)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> (*bytes)();
        const char16_t* line;
    };
    const Case cases[] = {
        {"short", [] { return std::vector<std::uint8_t>{'K', 'X', '2', 0}; }, u"is not a valid mesh"},
        {"tag", [] { auto b = EncodeKxm(TwoPartMesh(4)); b[2] = '3'; return b; }, u"is not a valid mesh"},
        {"kind", [] { auto m = TwoPartMesh(4); m.kind = 4; return EncodeKxm(m); }, u"is not a mesh"},
        {"chunk index", [] { auto m = TwoPartMesh(4); m.parts[0].batches[0].chunk = 2; return EncodeKxm(m); },
         u"is not a valid mesh"},
        {"material index", [] { auto m = TwoPartMesh(4); m.parts[0].batches[0].material = 2; return EncodeKxm(m); },
         u"is not a valid mesh"},
        {"index range", [] { auto m = TwoPartMesh(4); m.parts[0].batches[0].indexCount = 4; return EncodeKxm(m); },
         u"is not a valid mesh"},
        {"part index", [] { auto m = TwoPartMesh(4); m.nodes[1].part = 2; return EncodeKxm(m); },
         u"is not a valid mesh"},
        {"node count", [] { auto m = TwoPartMesh(4); auto b = EncodeKxm(m); b.resize(b.size() - 40); return b; },
         u"is not a valid mesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AddFile(u"Models\\Bad.KXM", c.bytes());
        LogCapture log;
        kxMeshInstance bad(u"Bad.KXM", u"");
        EXPECT_TRUE(log.Has(std::u16string(u"MODELS\\BAD.KXM ") + c.line));
        EXPECT_TRUE(bad.mesh->Empty());
        EXPECT_TRUE(bad.nodes.empty());
        EXPECT_EQ(bad.passMask, 0);
    }
}

} // namespace
