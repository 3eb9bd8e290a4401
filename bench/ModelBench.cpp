// Models: reading and uploading a 100,000-triangle mesh beside reading the same bytes through the file
// system, and a frame of 50 skinned figures (40 bones, 2,000 vertices, two blended playbacks each) beside
// a plain copy of the same vertex bytes. Both run over the recording null device, so the figures are the
// engine's own cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "FileBytes.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/SkinnedMesh.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/NullDevice.h"
#include "tools/model/MeshWriter.h"

namespace
{

// Null when the video does not open: without a device no buffer is made, so nothing would be uploaded or
// skinned.
std::unique_ptr<D3D9Video> NullVideo()
{
    // The hook is replaced before Open because the window handle passed below is the video
    // object's own address cast to a window pointer. Nothing may look inside it as if it were a
    // window, so the replacement ignores its argument and returns empty window information.
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    // The null device needs no real window, only a handle.
    if (!video->Open(reinterpret_cast<kxWindow*>(video.get()), kxVideoMode{64, 64}, none))
    {
        // The half-opened video is destroyed here, so each caller has to test for null before
        // loading a mesh.
        return nullptr;
    }
    return video;
}

// A 225 by 225 grid: 50,625 vertices of position, normal and texture coordinate, 100,352 triangles.
std::vector<std::uint8_t> GridMesh()
{
    constexpr int n = 225;
    GeometryChunkData chunk;
    // The byte offsets must agree with the stride set below: 12 for position, 12 for the normal
    // and 8 for the texture coordinate make 32.
    chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                      {0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
                      {0, 24, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
    chunk.vertexCount = n * n;
    GeometryStreamData stream;
    stream.stride = 32;
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            // Eight floats in the declared order. The height waves between -1 and 1, but the
            // normal stays straight up.
            AppendFloats(stream.bytes, {float(x), std::sin(x * 0.1f) * std::cos(y * 0.1f), float(y), 0, 1, 0,
                                        x / float(n), y / float(n)});
        }
    }
    chunk.streams.push_back(std::move(stream));
    for (int y = 0; y + 1 < n; ++y)
    {
        for (int x = 0; x + 1 < n; ++x)
        {
            const int a = y * n + x;
            // Two triangles for each grid cell, sharing the edge from a + 1 to a + n. The first
            // cell gives 0, 225, 1 and 1, 225, 226. Both loops stop one short of n, since a cell
            // needs a neighbour to the right and one below.
            chunk.indices.insert(chunk.indices.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
        }
    }
    MeshData mesh;
    // Counted before the chunk is moved into the mesh, after which its index list can't be relied
    // on.
    const auto indexCount = static_cast<std::int32_t>(chunk.indices.size());
    mesh.chunks.push_back(std::move(chunk));
    mesh.materials = {{u"kxModel.KXS", {}}};
    mesh.parts = {{Box{{112, 0, 112}, {112, 1, 112}}, u"GRID", {{0, 0, 0, n * n, 0, indexCount}}}};
    mesh.nodes = {{u"Grid", {}, {0, 0, 0, 1}, {}, u"", 0}};
    return EncodeKxm(mesh);
}

// Puts the encoded grid on disk and makes its folder the sole file source while the object lives.
// Sources left by earlier code are dropped and not restored. The process id in the folder name
// keeps simultaneous runs apart.
struct MeshFolder
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-mesh-" + std::to_string(::getpid()));
    MeshFolder()
    {
        std::filesystem::create_directories(folder);
        SaveBytes(GridMesh(), platform::Utf16FromUtf8((folder / "Grid.KXM").string()));
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    }
    ~MeshFolder()
    {
        // The source goes before the folder it reads from.
        kxFileSystem::RemoveAllSources();
        std::filesystem::remove_all(folder);
    }
};

void BM_LoadMesh100k(benchmark::State& state)
{
    MeshFolder files;
    auto video = NullVideo();
    bool loads = false;
    if (video)
    {
        // One untimed read settles whether the file loads, so the timed loop needs no check. The
        // probe is gone before timing starts.
        kxMesh probe;
        probe.Read(u"Grid.KXM", u"");
        loads = !probe.Empty();
    }
    if (!loads)
    {
        state.SkipWithError("the mesh does not load");
        return;
    }
    for (auto _ : state)
    {
        // Built and destroyed within the iteration, so the time includes releasing the mesh as
        // well as reading it.
        kxMesh mesh;
        mesh.Read(u"Grid.KXM", u"");
        benchmark::DoNotOptimize(mesh.geometry.data());
    }
}
BENCHMARK(BM_LoadMesh100k)->Unit(benchmark::kMillisecond);

void BM_ReadMesh100kBytes(benchmark::State& state)
{
    MeshFolder files;
    ReadFileBytes(state, u"Grid.KXM");
}
BENCHMARK(BM_ReadMesh100kBytes)->Unit(benchmark::kMillisecond);

constexpr int kFigures = 50;
constexpr int kBones = 40;
constexpr int kVertices = 2000;

// A spine of 40 bones up the y axis, two animations turning every bone a little about x and z.
std::vector<std::uint8_t> Figure40()
{
    // The bones form a single chain, each the only child of the one before. Their names, B0 to
    // B39, must match those Sway writes.
    SkeletonData skeleton{4, 4, {}};
    SkeletonBoneData* parent = nullptr;
    for (int i = 0; i < kBones; ++i)
    {
        SkeletonBoneData bone{u"B" + platform::Utf16FromUtf8(std::to_string(i)), {0, float(i), 0},
                              {0, float(i + 1), 0}, {}, i, {}, {}, {}};
        if (parent == nullptr)
        {
            skeleton.roots.push_back(bone);
            parent = &skeleton.roots.back();
        }
        else
        {
            // The bone is copied in first and parent then points at the stored copy. That pointer
            // stays valid because no list here receives a second element.
            parent->children.push_back(bone);
            parent = &parent->children.back();
        }
    }
    return EncodeKxsk(skeleton);
}

AnimationData Sway(const Vec3& axis)
{
    AnimationData animation;
    for (int i = 0; i < kBones; ++i)
    {
        animation.bones.push_back(u"B" + platform::Utf16FromUtf8(std::to_string(i)));
    }
    for (int k = 0; k < 5; ++k)
    {
        // Four keys of 0.25 and a last one of 0 add up to 1. The phase moves about a quarter turn
        // per key, so the fifth pose nearly equals the first.
        AnimationKeyData key{k < 4 ? 0.25f : 0.0f, {}};
        for (int i = 0; i < kBones; ++i)
        {
            const Quaternion q = Quaternion::FromAxisAngle(axis, 0.1f * std::sin(k * 1.57f + i));
            const Vec3 joint{0, float(i), 0};
            // The translation cancels what rotating about the origin does to the joint, so the
            // joint stays where it is. For bone 0, at the origin, it is zero.
            key.samples.push_back({joint - joint.TransformNormal(q.ToMatrix()), q});
        }
        animation.keys.push_back(key);
    }
    return animation;
}

MeshData SkinnedFigure()
{
    std::vector<SkinnedVertexData> vertices(kVertices);
    std::vector<std::int32_t> indices;
    for (int i = 0; i < kVertices; ++i)
    {
        const float angle = i * 0.37f;
        // A spiral of radius 1 up the spine. The integer division gives 50 vertices to each bone:
        // vertex 1000 is at height 20 on bone 20, and vertex 1999 is on bone 39.
        vertices[static_cast<std::size_t>(i)] = {{std::cos(angle), i * float(kBones) / kVertices, std::sin(angle)},
                                                 float(i * kBones / kVertices), {std::cos(angle), 0, std::sin(angle)},
                                                 0.5f, 0.5f};
        if (i + 2 < kVertices)
        {
            indices.insert(indices.end(), {i, i + 1, i + 2});
        }
    }
    MeshData mesh;
    mesh.skinned = true;
    mesh.chunks = {SkinnedChunk(vertices, indices)};
    mesh.materials = {{u"KXSKIN.KXS", {}}};
    mesh.parts = {{Box{}, u"BODY", {{0, 0, 0, kVertices, 0, static_cast<std::int32_t>(indices.size())}}}};
    mesh.nodes = {{u"Body", {}, {0, 0, 0, 1}, {}, u"", 0}};
    return mesh;
}

void BM_Skin50x40(benchmark::State& state)
{
    auto video = NullVideo();
    kxMemoryStream meshBytes(u"Figure.KXM", EncodeKxm(SkinnedFigure()));
    kxSkinnedMesh mesh;
    if (video)
    {
        mesh.Read(meshBytes, u"");
    }
    if (mesh.Empty())
    {
        state.SkipWithError("the figure does not load");
        return;
    }
    // Declared before the figures so that they outlive the skeletons they are bound to.
    kxAnimation walk, turn;
    kxMemoryStream walkBytes(u"Walk.KXA", EncodeKxa(Sway({1, 0, 0})));
    kxMemoryStream turnBytes(u"Turn.KXA", EncodeKxa(Sway({0, 0, 1})));
    walk.Load(walkBytes, u"Walk.KXA", true);
    turn.Load(turnBytes, u"Turn.KXA", true);
    const std::vector<std::uint8_t> skeletonBytes = Figure40();
    std::vector<std::unique_ptr<kxSkeleton>> figures;
    for (int f = 0; f < kFigures; ++f)
    {
        auto skeleton = std::make_unique<kxSkeleton>();
        kxMemoryStream stream(u"Figure.KXSK", skeletonBytes);
        skeleton->Load(stream, nullptr);
        skeleton->BindAnimation(&walk);
        skeleton->BindAnimation(&turn);
        // The second argument runs from 0 to 0.49 across the figures, so they don't all start the
        // walk alike.
        skeleton->PlayAnimation(&walk, f * 0.01f, -1, 0, 1);
        // A long fade-in keeps both playbacks blending.
        skeleton->PlayAnimation(&turn, 0, -1, 1e6f, 1);
        figures.push_back(std::move(skeleton));
    }
    std::vector<Matrix4> world(kBones);
    for (auto _ : state)
    {
        for (auto& skeleton : figures)
        {
            skeleton->Update(1.0f / 60.0f);
            for (int b = 0; b < kBones; ++b)
            {
                // One array serves all the figures, so all 40 matrices are overwritten before each
                // Skin call.
                world[static_cast<std::size_t>(b)] = skeleton->matrices[static_cast<std::size_t>(b)];
            }
            mesh.Skin(world.data(), kBones);
        }
    }
}
BENCHMARK(BM_Skin50x40)->Unit(benchmark::kMicrosecond);

void BM_CopySkinnedBytes50x2000(benchmark::State& state)
{
    // 2,000 vertices of 32 bytes are 64,000 bytes a figure, or 3.2 million per iteration.
    std::vector<std::uint8_t> from(kVertices * 32), to(kVertices * 32);
    for (auto _ : state)
    {
        for (int f = 0; f < kFigures; ++f)
        {
            std::memcpy(to.data(), from.data(), to.size());
            // Keeps the compiler from dropping copies whose result is never read.
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_CopySkinnedBytes50x2000)->Unit(benchmark::kMicrosecond);

} // namespace
