// Meshes drawn headless through the sample effects on the GL device: a textured static mesh, and the sample
// walking figure posed by its walk and skinned on the CPU and on the device. Pixels are checked where a
// projection worked on paper puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/WideString.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/mesh/SkinnedMesh.h"
#include "support/GLVideoFixture.h"
#include "support/ScreenProjection.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

constexpr int kMeshSize = 128;
constexpr int kMeshTolerance = 2;
constexpr std::uint32_t kBackground = 0xFF000000u;
// Stands for any colour but the background where the texture's filtering blends texels.
constexpr std::uint32_t kCovered = 0;
// The pass the sample model effects draw in.
constexpr std::int32_t kModelPass = 3;

IntPoint Project(const Vec3& p)
{
    return ProjectToPixel(p, kMeshSize);
}

void AppendPixel(std::vector<std::uint8_t>& bgra, std::uint32_t argb)
{
    bgra.insert(bgra.end(), {static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                             static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 24)});
}

class MeshGLTest : public GLVideoFixture
{
protected:
    MeshGLTest() : GLVideoFixture(kMeshSize, kMeshSize) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        view.Identity();
        projection = ScaledProjection(100.0f);
        camera.SetMatrix(camera.AddParameter(u"View", 3, false), &view);
        camera.SetMatrix(camera.AddParameter(u"Proj", 3, false), &projection);
        // Half ambient, half from a light shining along +z: faces turned to the camera get all of it.
        camera.SetValue(camera.AddParameter(u"LightDir", 2, false), lightDir, sizeof lightDir);
        camera.SetValue(camera.AddParameter(u"LightDiffuse", 2, false), half, sizeof half);
        camera.SetValue(camera.AddParameter(u"LightAmbient", 2, false), half, sizeof half);
        video->BeginScene();
    }

    void TearDown() override
    {
        video->EndScene();
        CloseVideo();
    }

    void AddFile(const std::u16string& name, const std::vector<std::uint8_t>& bytes)
    {
        files->files[MemoryFileSource::Upper(name)] = bytes;
    }

    void Clear() { video->Clear(7, Colour{0, 0, 0, 1}, 1.0f, 0); }

    std::vector<std::uint32_t> Frame()
    {
        gfx::Device& device = *video->Device();
        return ReadPixels(device, device.GetBackBuffer(0));
    }

    static std::uint32_t At(const std::vector<std::uint32_t>& frame, IntPoint p)
    {
        if (p.x < 0 || p.y < 0 || p.x >= kMeshSize || p.y >= kMeshSize)
        {
            ADD_FAILURE() << "pixel " << p.x << "," << p.y << " is off the target";
            return 0;
        }
        return frame[static_cast<std::size_t>(p.y) * kMeshSize + static_cast<std::size_t>(p.x)];
    }

    kxParameterSet camera;
    Matrix4 view;
    Matrix4 projection;
    const float lightDir[4] = {0, 0, 1, 0};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
};

} // namespace

// The sample unit box with a texture of four coloured quadrants, turned a quarter about z and moved 3 along
// z: its -z face, 0.5 from its centre, faces the camera at depth 2.5 and spans x and y -0.5..0.5. On that
// face u runs with the box's x and v against its y; the quarter turn takes the box's x to +y and its y to
// -x, so u runs up the screen and v to the right.
TEST_F(MeshGLTest, ATexturedStaticMeshLandsWhereTheProjectionPutsIt)
{
    constexpr std::uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    std::vector<std::uint8_t> quadrants;
    for (int row = 0; row < 8; ++row)
    {
        for (int column = 0; column < 8; ++column)
        {
            AppendPixel(quadrants, row < 4 ? (column < 4 ? red : green) : (column < 4 ? blue : white));
        }
    }
    AddFile(u"Textures\\Quads.KXT", EncodeKxt(MakeKxt(8, 8, quadrants, false, false)));
    AddFile(u"Models\\UnitBox.KXM", EncodeKxm(UnitBoxMesh(u"Quads.KXT")));
    Clear();
    {
        kxMeshInstance box(u"Models\\UnitBox.KXM", u"");
        ASSERT_FALSE(box.mesh->Empty());
        box.SetParent(&camera);
        box.Render(Matrix4::FromAxisAngle(ZAxis, kPi / 2, {0, 0, 3}), kModelPass, 0);
    }
    const std::vector<std::uint32_t> frame = Frame();
    const struct
    {
        const char* what;
        Vec3 point;
        std::uint32_t colour;
    } cases[] = {
        {"upper left: u and v low", {-0.25f, 0.25f, 2.5f}, green},
        {"upper right: u high, v high", {0.25f, 0.25f, 2.5f}, white},
        {"lower left: u and v low", {-0.25f, -0.25f, 2.5f}, red},
        {"lower right: u low, v high", {0.25f, -0.25f, 2.5f}, blue},
        // The face's edges at x = +-0.5 land at 38.4 and 89.6: pixels 39 and 88 are the outermost
        // covered, 37 and 90 lie outside.
        {"inside the left edge", {-0.47f, 0.0f, 2.5f}, kCovered},
        {"inside the right edge", {0.47f, 0.0f, 2.5f}, kCovered},
        {"left of the face", {-0.52f, 0.0f, 2.5f}, kBackground},
        {"right of the face", {0.52f, 0.0f, 2.5f}, kBackground},
        {"above the face", {0.0f, 0.52f, 2.5f}, kBackground},
    };
    for (const auto& c : cases)
    {
        const std::uint32_t pixel = At(frame, Project(c.point));
        if (c.colour == kCovered)
        {
            EXPECT_NE(pixel, kBackground) << c.what;
        }
        else
        {
            EXPECT_TRUE(Near(pixel, c.colour, kMeshTolerance)) << c.what;
        }
    }
}

namespace
{

// The colour of bone i's band of the figure's texture.
std::uint32_t BoneColour(int bone)
{
    const auto channel = [](int v) { return static_cast<std::uint32_t>(v); };
    return 0xFF000000u | channel(20 + 12 * bone) << 16 | channel(248 - 12 * bone) << 8 |
           channel(bone % 2 != 0 ? 0xC0 : 0x40);
}

// A limb hanging straight down from `joint`, turned by `angle` about x, reaches joint + length (0, -cos,
// -sin) (a positive turn about x takes +y toward +z): a positive turn swings it toward -z, the figure's
// front.
Vec3 Hanging(const Vec3& joint, float length, float angle)
{
    return joint + Vec3{0, -std::cos(angle), -std::sin(angle)} * length;
}

// The figure turned a quarter about y (its +x, its left side, toward the camera at -z; its front, -z, to
// the left of the screen) and moved to (0, 1, 20).
constexpr float kFigureDistance = 20.0f;
Matrix4 FigurePlacement()
{
    return Matrix4::FromAxisAngle(UpAxis, kPi / 2, {0, 1, kFigureDistance});
}

Vec3 Placed(const Vec3& p)
{
    return {p.z, p.y + 1, kFigureDistance - p.x};
}

} // namespace

// The sample figure ("Pedestrians\HOOKER1") half a second into its one-second walk, which is its third
// key: thighs turned -0.5 (left, back) and +0.5 (right, forward), the left calf bent a further -0.6 behind
// its knee, the left upper arm forward by 0.35. Each bone's box takes its own band of the texture, so a
// pixel tells which bone covers it. Drawn through both skinning paths.
TEST_F(MeshGLTest, TheWalkingFigureCoversThePixelsItsPoseProjectsTo)
{
    std::vector<std::uint8_t> bands;
    for (int bone = 0; bone < 20; ++bone)
    {
        for (int texel = 0; texel < 4 * 4; ++texel)
        {
            AppendPixel(bands, BoneColour(bone));
        }
    }
    AddFile(u"Pedestrians\\HOOKER1\\Body.KXT", EncodeKxt(MakeKxt(4, 80, bands, false, false)));
    AddFile(u"Pedestrians\\HOOKER1\\Body.KXM", EncodeKxm(FigureBody(u"Pedestrians\\HOOKER1\\Body.KXT")));
    AddFile(u"Pedestrians\\HOOKER1\\Body.KXSK", EncodeKxsk(FigureSkeleton()));
    AddFile(u"Pedestrians\\HOOKER1\\Walk.KXA", EncodeKxa(FigureWalk(1.0f)));

    // Points on the posed bones' centre lines, moved out to the box face turned to the camera.
    const Vec3 leftHip{0.8f, -1, 0}, rightHip{-0.8f, -1, 0}, leftShoulder{1.9f, 5.2f, 0};
    const Vec3 leftKnee = Hanging(leftHip, 4, -0.5f);
    const struct
    {
        const char* what;
        Vec3 point;
        int bone;
    } covered[] = {
        {"left calf, behind its knee", Hanging(leftKnee, 2.15f, -0.5f - 0.6f) + Vec3{0.5f, 0, 0}, 16},
        {"left thigh", Hanging(leftHip, 2, -0.5f) + Vec3{0.6f, 0, 0}, 14},
        {"right calf, straight under its thigh", Hanging(rightHip, 4 + 2.15f, 0.5f) + Vec3{0.5f, 0, 0}, 17},
        {"left forearm, in front of the chest", Hanging(leftShoulder, 2.7f + 1.15f, 0.35f) + Vec3{0.4f, 0, 0},
         10},
    };
    const struct
    {
        const char* what;
        Vec3 point;
    } uncovered[] = {
        {"where the left calf hangs at rest", {1.3f, -7.15f, 0}},
        {"in front of the right calf", Hanging(rightHip, 4 + 2.15f, 0.5f) + Vec3{0.5f, 0, -1.2f}},
        {"below the left calf", Hanging(leftKnee, 2.15f, -1.1f) + Vec3{0.5f, -1.2f, 0}},
    };

    kxAnimation walk(u"Pedestrians\\HOOKER1\\Walk.KXA", true);
    ASSERT_FALSE(walk.keys.empty());
    const struct
    {
        const char* path;
        const char16_t* effect;
        std::function<std::unique_ptr<kxMeshInstance>()> make;
    } paths[] = {
        {"CPU", u"SHADERS\\KXSOFTSKIN.KXS",
         [] { return std::make_unique<kxSkinnedMeshInstance>(u"Pedestrians\\HOOKER1\\Body.KXM", u""); }},
        {"device", u"SHADERS\\KXSKIN.KXS",
         [] { return std::make_unique<kxMeshInstance>(u"Pedestrians\\HOOKER1\\Body.KXM", u""); }},
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.path);
        Clear();
        {
            std::unique_ptr<kxMeshInstance> body = path.make();
            ASSERT_FALSE(body->mesh->Empty());
            EXPECT_EQ(ToUpperCopy(body->mesh->materials[0].shader->GetName()), path.effect);
            body->SetParent(&camera);
            kxSkeleton skeleton;
            skeleton.Load(u"Pedestrians\\HOOKER1\\Body.KXSK", body.get());
            ASSERT_EQ(skeleton.matrices.size(), 20u);
            skeleton.BindAnimation(&walk);
            skeleton.PlayAnimation(&walk, 0.5f, -1, 0, 1);
            skeleton.Update(0);
            skeleton.Render(FigurePlacement(), kModelPass, 0);
        }
        const std::vector<std::uint32_t> frame = Frame();
        for (const auto& c : covered)
        {
            EXPECT_TRUE(Near(At(frame, Project(Placed(c.point))), BoneColour(c.bone), kMeshTolerance)) << c.what;
        }
        for (const auto& c : uncovered)
        {
            EXPECT_EQ(At(frame, Project(Placed(c.point))), kBackground) << c.what;
        }
    }
}
