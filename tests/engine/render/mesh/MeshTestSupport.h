#pragma once
// The fixture of the mesh tests: a video over the recording null device whose shaders are stand-ins that
// draw in the passes their effect names list ("P3_5.KXS" draws in passes 3 and 5), and which records every
// indexed draw with the shader, its parent parameter set and the "World" that set shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/WideString.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/SkinnedMesh.h"
#include "tools/model/MeshWriter.h"

class PassShader : public TestShader
{
public:
    explicit PassShader(std::u16string file) : name(std::move(file))
    {
        // "P3_5.KXS": passes 3 and 5; any other name draws in no pass, as an effect without description.
        const std::u16string upper = ToUpperCopy(name);
        if (upper.size() > 1 && upper[0] == u'P')
        {
            std::int32_t pass = -1;
            for (std::size_t i = 1; i < upper.size() && upper[i] != u'.'; ++i)
            {
                if (upper[i] == u'_')
                {
                    mask |= pass >= 0 ? 1 << pass : 0;
                    pass = -1;
                }
                else
                {
                    pass = (pass < 0 ? 0 : pass * 10) + (upper[i] - u'0');
                }
            }
            mask |= pass >= 0 ? 1 << pass : 0;
        }
    }
    std::u16string GetName() override { return name; }
    std::int32_t GetPassMask(std::int32_t) override { return mask; }

    std::u16string name;
    std::int32_t mask = 0;
};

struct RecordedDraw
{
    PassShader* shader = nullptr;
    kxParameterSet* parent = nullptr;
    Matrix4 world;
    kxRange indices;
    kxRange vertices;
};

class RecordingVideo : public D3D9Video
{
public:
    RecordingVideo() : D3D9Video(gfx::CreateNullSystem()) {}
    kxShader* CreateShader(const std::u16string& fileName) override
    {
        created.push_back(fileName);
        return new PassShader(fileName);
    }
    void SetShader(kxShader* shader, std::int32_t pass, std::int32_t style) override
    {
        current = static_cast<PassShader*>(shader);
        D3D9Video::SetShader(shader, pass, style);
    }
    void DrawIndexed(const kxRange& indices, const kxRange& vertices, std::int32_t type) override
    {
        RecordedDraw draw{current, current->parent, IdentityMatrix, indices, vertices};
        if (const kxParameterSlot* slot = current->FindSlot(ParameterId(u"World")); slot && slot->Data())
        {
            draw.world = *static_cast<const Matrix4*>(slot->Data());
        }
        draws.push_back(draw);
        D3D9Video::DrawIndexed(indices, vertices, type);
    }

    std::vector<std::u16string> created;
    std::vector<RecordedDraw> draws;
    PassShader* current = nullptr;
};

class MeshFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        files = InstallMemorySource();
        gModelFactory->folders = {u"Models"};
        video = std::make_unique<RecordingVideo>();
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{64, 64}, none));
    }
    void TearDown() override
    {
        video.reset();
        gModelFactory->folders.clear();
        kxFileSystem::RemoveAllSources();
    }
    void AddFile(const std::u16string& name, const std::vector<std::uint8_t>& bytes)
    {
        files->files[MemoryFileSource::Upper(name)] = bytes;
    }

    MemoryFileSource* files = nullptr;
    std::unique_ptr<RecordingVideo> video;
};

// One triangle of position and texture coordinate per chunk.
inline GeometryChunkData TriangleChunk()
{
    GeometryChunkData chunk;
    chunk.elements = {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                      {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}};
    chunk.vertexCount = 3;
    GeometryStreamData stream;
    stream.stride = 20;
    AppendFloats(stream.bytes, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    chunk.streams.push_back(stream);
    chunk.indices = {0, 1, 2};
    return chunk;
}
