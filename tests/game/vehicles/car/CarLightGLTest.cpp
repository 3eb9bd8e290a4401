// A far car's headlight drawn headless on the GL device through the sample world effect: a street with a
// row of thin posts standing in the beam, the beam small on screen. The light drawn as the game draws it
// (its shadow map shared by every light, the lit pass bounded to the beam's rectangle) gives the picture
// that the light drawn step by step over the whole view, with a 512 by 512 shadow map of its own, gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ShaderFile.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/CarLight.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr std::int32_t kLitPass = kxCarLight::kPass;

struct Vertex
{
    Vec3 position;
    Vec3 normal;
    float u, v;
};

// The street and the posts, drawn with the world's solid effect from whatever view asks.
class Street final : public kxLitWorld
{
public:
    kxRenderSet* CreateSet() override { return reinterpret_cast<kxRenderSet*>(new int(0)); }
    void DestroySet(kxRenderSet* set) override { delete reinterpret_cast<int*>(set); }
    bool Cull(kxCamera&, kxRenderSet&) override { return true; }
    void Draw(kxCamera& view, kxRenderSet&, std::int32_t pass, std::int32_t technique) override
    {
        DrawFrom(view, pass, technique);
    }
    kxCamera* MainCamera() override { return &main; }

    void DrawFrom(const kxCamera& view, std::int32_t pass, std::int32_t technique)
    {
        viewMatrix = view.view.Transpose();
        projMatrix = view.projection.Transpose();
        parameters.SetMatrix(parameters.AddParameter(u"View", 3, false), &viewMatrix);
        parameters.SetMatrix(parameters.AddParameter(u"Proj", 3, false), &projMatrix);
        parameters.SetMatrix(parameters.AddParameter(u"World", 3, false), &IdentityMatrix);
        video->SetVertexBuffer(0, vertices->vertices.get());
        video->SetVertexFormat(format);
        video->SetShader(shader.get(), pass, technique);
        video->Draw(kxRange{0, vertexCount}, gfx::TriangleList);
    }

    kxVideo* video = nullptr;
    kxParameterSet parameters;
    std::unique_ptr<kxShader> shader;
    kxVertexFormat* format = nullptr;
    std::unique_ptr<kxDynamicBuffer> vertices;
    std::int32_t vertexCount = 0;
    kxCamera main;
    Matrix4 viewMatrix = IdentityMatrix;
    Matrix4 projMatrix = IdentityMatrix;
};

// Two triangles from the corners in order around the quad, facing where the normal points.
void AddQuad(std::vector<Vertex>& out, const Vec3 (&c)[4], const Vec3& normal)
{
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i : {0, 1, 2, 0, 2, 3})
    {
        out.push_back(Vertex{c[i], normal, uv[i][0], uv[i][1]});
    }
}

class CarLightGLTest : public GLVideoFixture
{
protected:
    CarLightGLTest() : GLVideoFixture(kWidth, kHeight) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        // The beam's shape and fade as the sample game makes them; the street is white.
        AddTexture(u"CarLight.KXT", 64, 64, RadialPicture(64, 64, 0xFFFFF8E0u, 0x00000000u));
        std::vector<std::uint8_t> fade;
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 64; ++x)
            {
                const auto v = static_cast<std::uint8_t>(255 - x * 255 / 63);
                fade.insert(fade.end(), {v, v, v, 255});
            }
        }
        AddTexture(u"CarLightFade.KXT", 64, 4, fade);
        AddTexture(u"White.KXT", 4, 4, std::vector<std::uint8_t>(64, 255));
        gTextureFactory->folders = {u"Textures"};
        white.reset(video->GetTexture(u"White.KXT"));
        ASSERT_NE(white, nullptr);

        street.video = video.get();
        street.shader.reset(video->CreateShader(u"kxWorld_Opaque.KXS"));
        ASSERT_NE(street.shader, nullptr);
        street.shader->SetParent(&street.parameters);
        street.parameters.SetTexture(street.parameters.AddParameter(u"Tex0", 4, false), white.get());
        street.format = video->GetVertexFormat({{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                                                {0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
                                                {0, 24, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}});
        std::vector<Vertex> mesh;
        // The street, and a row of posts across it in front of the light: many thin shadows, whose edges
        // move with the shadow map's texels.
        AddQuad(mesh, {{-3000, 0, 0}, {3000, 0, 0}, {3000, 0, -9000}, {-3000, 0, -9000}}, UpAxis);
        for (int i = -4; i <= 4; ++i)
        {
            const float x = 6.0f * static_cast<float>(i);
            AddQuad(mesh, {{x - 1, 0, kPost}, {x + 1, 0, kPost}, {x + 1, 60, kPost}, {x - 1, 60, kPost}}, Vec3{0, 0, 1});
        }
        street.vertexCount = static_cast<std::int32_t>(mesh.size());
        street.vertices = video->CreateDynamicVertexBuffer(sizeof(Vertex), street.vertexCount, true);
        auto* written = static_cast<Vertex*>(street.vertices->Lock(street.vertexCount));
        ASSERT_NE(written, nullptr);
        std::copy(mesh.begin(), mesh.end(), written);
        street.vertices->Unlock(street.vertexCount);

        kxCamera& main = street.main;
        main.SetViewport(IntRect{0, 0, kWidth, kHeight});
        main.SetFov(0.9f);
        main.SetNearDistance(1.0f);
        main.SetFarDistance(20000.0f);
        main.SetPosition(Vec3{-150.0f, 500.0f, -4200.0f});
        main.orientation = Quaternion::FromAxisAngle(Vec3{1, 0, 0}, 0.3f);
        main.Update();

        GameWorldParameters = &street.parameters;
        LitWorld = &street;
        CarLightsOption.value = 3;
        light = std::make_unique<kxCarLight>();
        light->on = 1;
        // Well down the street, dipped toward the road behind the posts.
        light->position = Vec3{0.0f, 40.0f, kPost + 120.0f};
        light->rotation = Quaternion::FromAxisAngle(Vec3{1, 0, 0}, 0.2f);
        video->BeginScene();
    }

    void TearDown() override
    {
        video->EndScene();
        light.reset();
        kxCarLight::FreeShadowMap();
        ownMap.reset();
        ownDepth.reset();
        LitWorld = nullptr;
        GameWorldParameters = nullptr;
        street.shader.reset();
        street.vertices.reset();
        delete street.format;
        white.reset();
        gTextureFactory->folders.clear();
        CloseVideo();
    }

    void AddTexture(const std::u16string& name, int width, int height, const std::vector<std::uint8_t>& bgra)
    {
        files->files[MemoryFileSource::Upper(u"Textures\\" + name)] =
            EncodeKxt(MakeKxt(width, height, bgra, false, false));
    }

    // The street from the main camera, then what `light` adds; the picture read back.
    template <class Light> std::vector<std::uint32_t> Picture(const Light& light)
    {
        video->Clear(7, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        street.DrawFrom(street.main, 0, 0);
        light();
        gfx::Device& device = *video->Device();
        return ReadPixels(device, device.GetBackBuffer(0));
    }

    void LightAsTheGameDoes()
    {
        kxRenderPayload payload;
        payload.camera = &street.main;
        payload.passIndex = kLitPass;
        payload.passMask = 1 << kLitPass;
        light->OnRender(&payload);
    }

    // The light's steps over the whole view, with a shadow map of its own.
    void LightStepByStep(bool shadows)
    {
        kxCamera projector;
        light->SetUpProjector(projector);
        const Matrix4 bias{{{0.5f, 0.0f, 0.0f, 0.0f},
                            {0.0f, -0.5f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 0.0f, 0.0f},
                            {0.5f + 0.5f / 512.0f, 0.5f + 0.5f / 512.0f, 1.0f, 1.0f}}};
        const Matrix4 viewProjection = projector.view.Multiply(projector.projection);
        shadowMatrix = viewProjection.Transpose();
        shadowAdjustment = viewProjection.Multiply(bias).Transpose();
        rangeScale = 1.0f / kxCarLight::kFar;
        kxParameterSet& p = street.parameters;
        p.SetMatrix(p.AddParameter(u"ShadowMatrix", 3, false), &shadowMatrix);
        p.SetMatrix(p.AddParameter(u"ShadowAdjustment", 3, false), &shadowAdjustment);
        p.SetFloat(p.AddParameter(u"RangeScale", 0, false), rangeScale);
        if (shadows)
        {
            if (ownMap == nullptr)
            {
                kxTextureDesc desc;
                desc.kind = kxTexture2D;
                desc.renderTarget = true;
                desc.imageWidth = desc.width = desc.imageHeight = desc.height = 512;
                desc.levels = 1;
                ownMap.reset(video->CreateTexture(desc));
                ownDepth.reset(video->CreateDepthStencil(kxVideoMode{512, 512}, kxFormatD24S8, true, nullptr));
                ASSERT_NE(ownMap, nullptr);
                ASSERT_NE(ownDepth, nullptr);
            }
            video->PushRenderTarget(ownMap.get());
            video->PushDepthStencil(ownDepth.get());
            video->Clear(3, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
            street.DrawFrom(projector, kLitPass, StyleKey(u"GenShadow"));
            video->PopRenderTarget();
            video->PopDepthStencil();
        }
        p.SetTexture(p.AddParameter(u"CarLight", 3, false), light->beamTexture.get());
        p.SetTexture(p.AddParameter(u"CarLightFade", 3, false), light->fadeTexture.get());
        p.SetTexture(p.AddParameter(u"LightMap", 3, false), ownMap.get());
        street.DrawFrom(street.main, kLitPass, StyleKey(shadows ? u"CarLight" : u"CarLightSimple"));
    }

    static constexpr float kPost = -6000.0f;
    Street street;
    std::unique_ptr<kxTexture> white;
    std::unique_ptr<kxCarLight> light;
    std::unique_ptr<kxTexture> ownMap;
    std::unique_ptr<kxDepthStencil> ownDepth;
    Matrix4 shadowMatrix = IdentityMatrix;
    Matrix4 shadowAdjustment = IdentityMatrix;
    float rangeScale = 0.0f;
};

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

TEST_F(CarLightGLTest, AFarBeamDrawnWithinItsRectangleGivesThePictureOfTheWholeViewPassWithTheFullShadowMap)
{
    kxCamera projector;
    light->SetUpProjector(projector);
    IntRect rect;
    ASSERT_TRUE(kxCarLight::BeamRect(projector, street.main, rect));
    // A quarter of the shadow map's side or less across, and away from the view's top-left corner.
    EXPECT_LE(rect.right - rect.left, 128);
    EXPECT_LE(rect.bottom - rect.top, 128);
    EXPECT_GT(rect.left, 100);
    EXPECT_GT(rect.top, 100);

    const std::vector<std::uint32_t> unlit = Picture([] {});
    const std::vector<std::uint32_t> game = Picture([&] { LightAsTheGameDoes(); });
    const std::vector<std::uint32_t> stepwise = Picture([&] { LightStepByStep(true); });
    const std::vector<std::uint32_t> noShadows = Picture([&] { LightStepByStep(false); });

    EXPECT_GT(Differing(stepwise, unlit), 1000) << "the beam lights the street";
    EXPECT_GT(Differing(stepwise, noShadows), 200) << "the posts shadow the street";
    EXPECT_EQ(Differing(game, stepwise), 0);
}

} // namespace
