// Each effect drawn headless on the GL device through the sample effect files and the effects' generated
// textures and models, 100 to 300 units in front of a camera: its pixels differ from the background where
// the projection puts it and nowhere near the corners.
#include <gtest/gtest.h>

#include <functional>

#include "EffectsTestSupport.h"
#include "game/common/GameEntities.h"
#include "platform/core/CodePage.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "support/TempDir.h"
#include "support/TestEntityManager.h"
#include "tools/effects/EffectsData.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Side of the square back buffer. The viewport and the row arithmetic in Probe use it too, so all
// three must stay the same size.
constexpr int kSize = 128;

// Building from the iterator range keeps zero bytes inside the data, which a C string would cut
// off.
std::string Bytes(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// How bright a pixel is: the sum of its three channels.
int Brightness(std::uint32_t argb)
{
    // Alpha is left out, so the result runs from 0 to 765; 0xFF808080 gives 3 x 128 = 384. The
    // margins in the tests below are on this scale, where 150 means 50 per channel.
    return static_cast<int>(((argb >> 16) & 255) + ((argb >> 8) & 255) + (argb & 255));
}

class EffectsGLTest : public GLVideoFixture
{
protected:
    EffectsGLTest() : GLVideoFixture(kSize, kSize) {}

    // The sample files are written before any test asks for a texture or model. If OpenVideo
    // fails, SetUp returns there and the test body is skipped, but TearDown still runs.
    void SetUp() override
    {
        for (const EffectPicture& picture : EffectPictures(27))
        {
            folder.Write(picture.path,
                         Bytes(EncodeKxt(MakeKxt(picture.width, picture.height, picture.bgra, false, true))));
        }
        // Both colours are white and differ only in alpha, 255 against 0, so the picture fades out
        // without changing its hue.
        folder.Write(
            "Textures/Halo01.KXT",
            Bytes(EncodeKxt(MakeKxt(32, 32, RadialPicture(32, 32, 0xFFFFFFFFu, 0x00FFFFFFu), false, true))));
        for (int frame = 0; frame < 4; ++frame)
        {
            // The fixed "0" in front gives two-digit names, 00 to 03; it fits only while there are
            // at most ten frames.
            folder.Write("Textures/FX/Explosion1/0" + std::to_string(frame) + ".KXT",
                         Bytes(EncodeKxt(MakeKxt(32, 32, FireballFrame(5, frame, 4, 32), false, true))));
        }
        folder.Write("Models/Debris1.KXM", Bytes(EncodeKxm(DebrisMesh(1))));
        folder.Write("Models/Shockwave.KXM", Bytes(EncodeKxm(ShockwaveMesh())));
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        video->deviceFlags = kVideoHardwareTransform;
        camera.SetViewport(IntRect{0, 0, kSize, kSize});
        // In a square viewport 90 degrees show 100 units to each side at a distance of 100, so
        // there 20 units cover about 13 of the 128 pixels.
        camera.SetFov(kPi / 2.0f);
        camera.SetFarDistance(10000.0f);
        camera.Update();
        // Taken once, after camera.Update(). A test that moves the camera must compute and set
        // both matrices again. They are members, so the addresses handed to the set stay valid for
        // the whole test.
        view = camera.view.Transpose();
        projection = camera.projection.Transpose();
        world.SetMatrix(world.AddParameter(u"View", 3, false), &view);
        world.SetMatrix(world.AddParameter(u"Proj", 3, false), &projection);
        GameEntities = &entities;
        GameWorldParameters = &world;
        // Both globals point to the one set here, so a lookup through either finds View and Proj.
        GameParameters = &world;
    }

    // Entities go first, then the pools, and the video last, because the effects hold its buffers
    // and textures.
    void TearDown() override
    {
        // The loop walks a copy of the map, so an entity that leaves the registry while it is
        // deleted cannot invalidate the iteration.
        for (const auto& [id, entity] : std::map<std::int32_t, kxMessageHandler*>(entities.entities))
        {
            entity->Delete();
        }
        ForgetEffectPools();
        GameEntities = nullptr;
        GameWorldParameters = nullptr;
        GameParameters = nullptr;
        CloseVideo();
    }

    // Returns the pointer with its own type, so a test can create, register and keep an effect in
    // one line. TearDown deletes what is registered, so the tests must not.
    template <class Entity> Entity* Add(Entity* entity)
    {
        entities.Add(entity);
        return entity;
    }

    // One frame over the background: every pass of the normal view to every registered entity.
    std::vector<std::uint32_t> Frame(const Colour& background)
    {
        video->BeginScene();
        video->Clear(7, background, 1.0f, 0);
        // Pass masks are 32-bit with one bit per pass, so 32 rounds cover each possible pass in
        // ascending order.
        for (std::int32_t pass = 0; pass < 32; ++pass)
        {
            kxRenderPayload payload = Pass(camera, pass);
            entities.Broadcast(kxRender, payload);
        }
        video->EndScene();
        gfx::Device& device = *video->Device();
        // Read after EndScene with nothing presented in between, so the back buffer still holds
        // the finished frame.
        return ReadPixels(device, device.GetBackBuffer(0));
    }

    // The brightest pixel within a few pixels of where the point lands, and the top-left corner's.
    std::pair<int, int> Probe(const std::vector<std::uint32_t>& frame, const Vec3& point,
                              bool darkest = false)
    {
        const Vec2 at = camera.ProjectToScreen(point);
        // Both start values lie outside 0 to 765, so the first pixel looked at replaces them.
        int best = darkest ? 1000 : -1;
        // A window of 7 by 7 pixels allows for rounding between the projected point and the pixels
        // really covered.
        for (int dy = -3; dy <= 3; ++dy)
        {
            for (int dx = -3; dx <= 3; ++dx)
            {
                // Keeps the index inside the frame: at x = 126 the columns end at 127 instead of
                // 129. A point off the screen therefore reads edge pixels.
                const int x = std::clamp(static_cast<int>(at.x) + dx, 0, kSize - 1);
                const int y = std::clamp(static_cast<int>(at.y) + dy, 0, kSize - 1);
                const int b = Brightness(frame[static_cast<std::size_t>(y * kSize + x)]);
                best = darkest ? std::min(best, b) : std::max(best, b);
            }
        }
        // The corner stands for the untouched background, so a test must keep its effect away from
        // it.
        return {best, Brightness(frame[0])};
    }

    TempDir folder;
    TestEntityManager entities;
    kxParameterSet world;
    kxCamera camera;
    Matrix4 view;
    Matrix4 projection;
};

const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};
// Half grey leaves room in both directions, about 380 up and 380 down, so glowing and darkening
// effects can be measured in one frame.
const Colour kGrey{0.5f, 0.5f, 0.5f, 1.0f};
const Vec3 kAhead{0.0f, 0.0f, -100.0f};

} // namespace

TEST_F(EffectsGLTest, AHaloGlowsAndSmokeDarkensThroughTheParticleRenderer)
{
    kxParticleRenderer renderer;
    renderer.SetParent(&world);
    // The test owns the texture and the group gets a bare pointer, so the texture has to live
    // until the frame is drawn.
    std::unique_ptr<kxTexture> halo(video->GetTexture(u"Halo01.KXT"));
    auto* halos = Add(new kxParticleGroupImpl(halo.get(), kxParticle::kAdditive));
    kxParticle* glow = halos->Acquire(kxParticleGroup::kAlways);
    // Glow and puff stand 20 units to either side of the centre, about 26 pixels apart, so their
    // probe windows do not overlap.
    glow->position = kAhead + Vec3{20.0f, 0.0f, 0.0f};
    // Corner and size: the quad runs from -5 to 5 both ways and is centred on the particle, about
    // 6 pixels wide.
    glow->AddQuad(-5.0f, -5.0f, 10.0f, 10.0f);
    auto* smoke = Add(new SmokeMaker(u"Smoke.KXT"));
    kxParticle* puff = smoke->Acquire(kxParticleGroup::kAlways);
    puff->position = kAhead - Vec3{20.0f, 0.0f, 0.0f};
    const std::vector<std::uint32_t> frame = Frame(kGrey);
    const auto [bright, corner] = Probe(frame, glow->position);
    EXPECT_GT(bright, corner + 150) << "the halo adds light";
    // Asks for the darkest pixel, as the brightest in the window could be bare background beside
    // the puff.
    const auto [dark, corner2] = Probe(frame, puff->position, true);
    EXPECT_LT(dark, corner2 - 20) << "grey smoke over a lighter grey";
}

TEST_F(EffectsGLTest, ABloodSplatDecalDarkensWhatItLiesOn)
{
    auto* decals = Add(new kxDecalRenderer());
    decals->SetParent(&world);
    kxDecalType splats;
    std::unique_ptr<kxTexture> texture(video->GetTexture(u"BloodSplat.KXT"));
    std::unique_ptr<kxShader> shader(decals->CreateShader(u"kxDecal_Mod.KXS"));
    splats.texture = texture.get();
    splats.shader = shader.get();
    decals->AddType(&splats);
    kxDecal decal;
    decal.type = &splats;
    const float s = 20.0f;
    // Left bottom, left top, right bottom, right top: a square of 40 units facing the camera,
    // about 26 pixels wide. The texture coordinates follow the same order, with v = 0 at the top.
    const Vec3 corners[4] = {{-s, -s, 0.0f}, {-s, s, 0.0f}, {s, -s, 0.0f}, {s, s, 0.0f}};
    const Vec2 uv[4] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int c = 0; c < 4; ++c)
    {
        decal.corners[c] = kAhead + corners[c];
        decal.texCoords[c] = uv[c];
    }
    decal.Queue();
    const std::vector<std::uint32_t> frame = Frame(kGrey);
    const auto [dark, corner] = Probe(frame, kAhead, true);
    EXPECT_LT(dark, corner - 100);
    // The type, its texture and its shader end with this test, but the renderer lives until
    // TearDown; clearing the list leaves it no dangling pointers.
    decals->types.clear();
}

TEST_F(EffectsGLTest, ASparkIsABrightStreak)
{
    auto* sparks = Add(new kxSparks(&world));
    // The plane is a million units away, so the spark cannot meet it during the test.
    sparks->AddSpark(kAhead, 1.0f, 1.0f, Vec3{300.0f, 0.0f, 0.0f}, Plane{UpAxis, -1e6f});
    // At 300 units a second each step covers about 4 units, so four steps leave a trail long
    // enough to see.
    for (int i = 0; i < 4; ++i)
    {
        float dt = 1.0f / 75.0f;
        sparks->OnUpdate(&dt);
    }
    // Read after the updates, since the spark has moved away from where it was added.
    const Vec3 head = sparks->sparks[0].trail.back().position;
    const std::vector<std::uint32_t> frame = Frame(kBlack);
    const auto [bright, corner] = Probe(frame, head);
    EXPECT_GT(bright, corner + 150);
}

TEST_F(EffectsGLTest, SkidMarksDarkenTheRoadAndATrailGlows)
{
    // Neither the marks nor the trail go through Add, so Create has to register them for the
    // broadcasts in Frame to reach them.
    kxSkidMarks* marks = kxSkidMarks::Create();
    // A strip across the view, its surface facing the camera.
    marks->AddPoint(kAhead - Vec3{15.0f, 10.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, ZAxis, 0.0f);
    marks->AddPoint(kAhead + Vec3{15.0f, -10.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, ZAxis, 0.0f);
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    trail->AddRing(kAhead + Vec3{-15.0f, 10.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, 2.0f, 1.0f);
    trail->AddRing(kAhead + Vec3{15.0f, 10.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, 2.0f, 1.0f);
    const std::vector<std::uint32_t> frame = Frame(kGrey);
    // Halfway between the two points, about 10 pixels from either end, so a dark pixel here shows
    // that the strip is filled between them.
    const auto [dark, corner] = Probe(frame, kAhead - Vec3{0.0f, 10.0f, 0.0f}, true);
    EXPECT_LT(dark, corner - 60) << "the tyre strip";
    const auto [bright, corner2] = Probe(frame, kAhead + Vec3{0.0f, 11.0f, 0.0f});
    EXPECT_GT(bright, corner2 + 100) << "the trail's tube";
}

TEST_F(EffectsGLTest, AnExplosionShowsItsFireballAndIsGoneAfterItsLife)
{
    kxParticleRenderer renderer;
    renderer.SetParent(&world);
    // The explosion sends up smoke of its own, so a smoke maker is set up beside the explosion
    // maker.
    Add(new SmokeMaker(u"Smoke.KXT"));
    auto* maker = Add(new kxExplosionMaker());
    kxExplosionMaker::LoadKinds();
    ASSERT_FALSE(ExplosionKinds[0].animations.empty());
    // At 600 units one unit is about a tenth of a pixel. The 15 units of rise are under 2 pixels,
    // and a wave of radius 200 stays clear of the corner.
    const Vec3 at{0.0f, 0.0f, -600.0f};
    SpawnExplosion(nullptr, at, UpAxis, 0, 0, 0);
    ASSERT_EQ(maker->active.size(), 1u);
    const std::vector<std::uint32_t> frame = Frame(kBlack);
    // The fireball swells around its particle, 15 above the point.
    const auto [bright, corner] = Probe(frame, at + Vec3{0.0f, 15.0f, 0.0f});
    EXPECT_GT(bright, corner + 150);
    // Seven seconds later the debris has gone too.
    for (int i = 0; i < 7 * 75 + 5; ++i)
    {
        float dt = 1.0f / 75.0f;
        // 530 steps in all: 525 make up the seven seconds and five more cover the rounding of
        // 1/75.
        entities.Broadcast(kxUpdate, dt);
    }
    EXPECT_TRUE(maker->active.empty());
    EXPECT_TRUE(ActiveExplosions.empty());
    const std::vector<std::uint32_t> after = Frame(kBlack);
    // If the brightest pixel is black, the whole frame is. The mask drops alpha, which Brightness
    // ignores as well.
    EXPECT_EQ(*std::max_element(after.begin(), after.end(),
                                [](std::uint32_t a, std::uint32_t b)
                                { return Brightness(a) < Brightness(b); }) &
                  0xFFFFFFu,
              0u);
}
