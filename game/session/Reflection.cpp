/*
 * Draws the sky into the six faces of a cube texture on request, not on every frame. OnRender
 * waits for the redraw pass with the sky's deviceReset flag set, clears the flag, calls Render and
 * then gives the world back the pass's camera. Render turns the world's view to one face at a time
 * and sends kxRender to the sky alone, so this handler is not entered again from there.
 */
#include "game/session/Reflection.h"

#include "engine/core/MessageHandler.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/RenderUtils.h"
#include "game/session/Sky.h"

kxReflection* CurrentReflection = nullptr;

namespace
{

constexpr std::int32_t kLayerCount = 32;
constexpr std::int32_t kRedrawPass = 1;

// Forward and up of each face, in the cube's face order; each face then looks along its own axis once the
// view's half turn is added.
const Vec3 kFaces[6][2] = {
    {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},  {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
};

// The rows are right, up and forward, right being up cross forward: for the first face (0, 1, 0) x
// (-1, 0, 0) gives (0, 0, 1). Both arguments must be perpendicular unit vectors, as in kFaces, or
// the matrix is no rotation.
Quaternion FaceOrientation(const Vec3& forward, const Vec3& up)
{
    Matrix4 rows = IdentityMatrix;
    const Vec3 axes[3] = {up.Cross(forward), up, forward};
    for (int r = 0; r < 3; ++r)
    {
        rows.m[r][0] = axes[r].x;
        rows.m[r][1] = axes[r].y;
        rows.m[r][2] = axes[r].z;
    }
    const Matrix4 halfTurn = Quaternion{0.0f, -1.0f, 0.0f, 0.0f}.ToMatrix();
    Quaternion q;
    q.SetFromMatrix(rows.Multiply(halfTurn));
    return q;
}

} // namespace

kxReflection::kxReflection(kxParameterSet* parameters)
{
    const kxSquareTarget target = CreateSquareTarget(kxTextureCube, kxFormatR8G8B8, kEdge);
    cube = target.texture;
    depth = target.depth;
    AddLocalTexture(parameters, u"ReflectionTex", cube);
    CurrentReflection = this;
}

kxReflection::~kxReflection()
{
    delete depth;
    delete cube;
    // Deleting an older reflection after a newer one was made must leave the newer one current.
    if (CurrentReflection == this)
    {
        CurrentReflection = nullptr;
    }
}

void kxReflection::OnRender(const kxRenderPayload* payload)
{
    if (payload->passIndex != kRedrawPass || Sky == nullptr || !Sky->deviceReset)
    {
        return;
    }
    Sky->deviceReset = false;
    Render();
    // The rest of the pass is drawn from its own camera, not from the last face's.
    if (GameWorld != nullptr && payload->camera != nullptr)
    {
        GameWorld->SetViewParameters(*payload->camera);
    }
}

void kxReflection::Render()
{
    // The kind test guards the cast below; the cube is null when the target could not be created.
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || cube == nullptr || cube->kind != kxTextureCube)
    {
        return;
    }
    auto* faces = static_cast<kxCubeTextureObject*>(cube);
    for (std::int32_t i = 0; i < 6; ++i)
    {
        kxCamera camera;
        // Six square views of 90 degrees meet edge to edge and cover every direction once.
        camera.SetFov(kPi * 0.5f);
        camera.SetViewport(IntRect{0, 0, kEdge, kEdge});
        camera.SetNearDistance(1.0f);
        camera.SetFarDistance(1e18f);
        camera.orientation = FaceOrientation(kFaces[i][0], kFaces[i][1]);
        camera.Update();
        if (GameWorld != nullptr)
        {
            GameWorld->SetViewParameters(camera);
        }
        video->PushRenderTarget(faces->GetFace(i));
        video->PushDepthStencil(depth);
        video->Clear(6, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
        // Only the sky draws itself into the face.
        for (std::int32_t layer = 0; layer < kLayerCount && Sky != nullptr; ++layer)
        {
            kxRenderPayload payload;
            payload.camera = &camera;
            payload.passIndex = layer;
            // One bit per layer, so layer 5 gives 32; the unsigned shift keeps layer 31 clear of
            // signed overflow.
            payload.passMask = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(layer));
            kxSend(Sky, kxRender, payload);
        }
        video->PopRenderTarget();
        video->PopDepthStencil();
    }
}
