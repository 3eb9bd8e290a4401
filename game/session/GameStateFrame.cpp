// The game state's frame: input (with the test-mode camera and editing keys), update, the render passes,
// the motion blur and the loading stepper.
#include <algorithm>
#include <cmath>

#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/LensFlare.h"
#include "game/effects/ViewRay.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/Sky.h"
#include "game/session/VisManager.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// Key codes.

constexpr float kMotionBlurLimit = 0.99f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
// A positive turn about this axis equals a negative one about kXAxis, so the look code can give
// both mouse axes the same sign.
const Vec3 kNegativeXAxis{-1.0f, 0.0f, 0.0f};
const Vec3 kXAxis{1.0f, 0.0f, 0.0f};

kxInputSystem* Input()
{
    return gEngine->input;
}

// Reports the key as up while the engine has no input system, so callers need no test of their
// own.
bool Held(int code)
{
    return Input() != nullptr && Input()->IsDown(code);
}

bool Pressed(int code)
{
    // Toggles such as the pause use this rather than Held, which would flip them again in each
    // call while the key stays down.
    return Input() != nullptr && Input()->WasPressed(code);
}

Vec3 MouseMotion()
{
    return Input() != nullptr ? Input()->GetMouseMotion() : Vec3{};
}

// -1, 0 or +1 from a pair of held keys.
float Axis(int negative, int positive)
{
    // Holding both keys cancels out: 1 - 1 = 0.
    return (Held(positive) ? 1.0f : 0.0f) - (Held(negative) ? 1.0f : 0.0f);
}

Vec3 Rotated(const Vec3& v, const Quaternion& q)
{
    return v.TransformNormal(q.ToMatrix());
}

// Column `c` of the rotation's matrix.
Vec3 Column(const Quaternion& q, int c)
{
    // The columns of a rotation matrix are the rows of the inverse rotation. MoveByKeys therefore
    // moves along the axes of the inverse of the rotation it is given.
    const Matrix4 m = q.ToMatrix();
    return Vec3{m.m[0][c], m.m[1][c], m.m[2][c]};
}

Rect ScreenRect(const kxVideo* video)
{
    return Rect{0.0f, 0.0f, static_cast<float>(video->width), static_cast<float>(video->height)};
}

// The keypad's turn keys on a vector (the flare) or a rotation (a light): 4 and 6 about the vertical axis,
// 8 and 2 about the x axis, a third of a radian per second.
void TurnByKeypad(Quaternion& rotation, float dt)
{
    const float yaw = Axis(kxKey::Pad4, kxKey::Pad6) * dt / 3.0f;
    const float pitch = Axis(kxKey::Pad2, kxKey::Pad8) * dt / 3.0f;
    // A zero angle is skipped, which leaves the rotation exactly as it was while no key is held.
    if (yaw != 0.0f)
    {
        rotation.Rotate(UpAxis, yaw);
    }
    if (pitch != 0.0f)
    {
        rotation.Rotate(kXAxis, pitch);
    }
}

// Free-flight style movement of a position along the columns of a rotation.
void MoveByKeys(Vec3& position, const Quaternion& rotation, float dt)
{
    // Shift is 25 times faster: with dt = 0.02 a held key moves 1.5 units, with Shift 37.5.
    const float speed = Held(kxKey::LeftShift) ? 1875.0f : 75.0f;
    const Vec3 c0 = Column(rotation, 0);
    const Vec3 c2 = Column(rotation, 2);
    const float step = speed * dt;
    // Axis gives -1 for its first key, so W moves against column 2 and S along it; likewise D
    // moves against column 0.
    position += c2 * (Axis(kxKey::W, kxKey::S) * step);
    position += c0 * (Axis(kxKey::D, kxKey::A) * step);
    // Height changes along the world's y axis, however the view is tilted.
    position.y += Axis(kxKey::Pad0, kxKey::Pad1) * step;
}

} // namespace

void kxGameState::HandleInput()
{
    const float dt = gEngine->frameTime;
    float lastStep = world.physics.LastStep();
    // Sent before the start-screen and pause returns below, so the group gets it in those states
    // too. It carries the length of the last physics step, not the frame time.
    inputGroup.Broadcast(kxUserInput, lastStep);
    kxAmbientPed::StepLength = lastStep;

    if (startScreen)
    {
        // A copy, because an entity may change startScreenEntities while it handles the update,
        // which would invalidate the iteration.
        const std::vector<std::int32_t> screens = startScreenEntities;
        for (const std::int32_t id : screens)
        {
            float frameTime = dt;
            entities->HandleById(id, kxUpdate, frameTime);
        }
        for (int code = 0; code < 256; ++code)
        {
            if (Pressed(code))
            {
                startScreen = false;
                startScreenEntities.clear();
                break;
            }
        }
        // The key that closes the start screen goes no further, so Escape or Pause does not also
        // open the menu or pause the game in this call.
        return;
    }
    if (netClient == nullptr && Pressed(kxKey::Pause))
    {
        paused = !paused;
    }
    // Must stay below the toggle, or the Pause key could not end the pause. Escape and the camera
    // keys are ignored until then.
    if (paused)
    {
        return;
    }
    if (Pressed(kxKey::Escape))
    {
        // Without a front end (a game state on its own) there is no menu to go to.
        MLP* menu = FrontEndHooks.getMainMenu != nullptr ? FrontEndHooks.getMainMenu() : nullptr;
        if (menu != nullptr)
        {
            if (FrontEndHooks.setResumeItemEnabled != nullptr)
            {
                FrontEndHooks.setResumeItemEnabled(true);
            }
            gEngine->PushMLPFade(menu, false);
        }
        return;
    }
    // Runs before the camera-mode checks further down: when F1 ends free flight here,
    // HandleFreeFlight is not called any more in the same call.
    if (TestMode != 0)
    {
        HandleTestKeys(dt);
    }
    // Outside the test-mode block because the camera's own modes follow the mouse in normal play
    // as well.
    HandleMouseLook();
    if (TestMode == 0)
    {
        return;
    }
    if (kxCamMode* record = CurrentCamMode())
    {
        EditCamMode(*record, dt);
    }
    if (camera != nullptr && camera->mode == kxEntityCamera::kFreeFlight)
    {
        HandleFreeFlight(dt);
    }
    if (camera != nullptr && camera->mode == kxEntityCamera::kMapView)
    {
        HandleMapView(dt);
    }
}

void kxGameState::HandleTestKeys(float dt)
{
    if (Pressed(kxKey::I) && gameMode != nullptr && gameMode->player != nullptr && gameMode->player->inCar != 0)
    {
        kxCar* car = gameMode->player->GetCar();
        if (car != nullptr && !car->checkpoints.empty())
        {
            kxOrientationPayload orientation;
            SendOrientation(entities, car->checkpoints.front(), orientation, 0);
            car->Place(orientation.position, orientation.rotation, ZeroVector);
        }
    }
    if (Pressed(kxKey::T))
    {
        VisBlockDebug = !VisBlockDebug;
    }
    if (FlareEditMode && world.sky != nullptr)
    {
        // The flare is stored as a direction, not a rotation, so only this call's small turn is
        // built from identity and then applied to the vector.
        Quaternion turn = IdentityQuaternion;
        TurnByKeypad(turn, dt);
        world.sky->flareDirection = Rotated(world.sky->flareDirection, turn);
    }
    if (LightEditMode && world.sky != nullptr && SelectedLight >= 0 && SelectedLight < 6)
    {
        TurnByKeypad(world.sky->lightTable[SelectedLight]->rotation, dt);
    }
    // HandleEditorKeys uses the registry and the camera without testing them, so these checks are
    // its preconditions.
    if (ShowNodeMarkers && EditorRegistry() != nullptr && camera != nullptr)
    {
        HandleEditorKeys();
    }
    if (camera != nullptr && camera->mode == kxEntityCamera::kFreeFlight && Held(kxKey::F1))
    {
        camera->mode = 0;
    }
}

// Moves the editor's selected nodes to the free-flight camera, or the camera to them.
void kxGameState::HandleEditorKeys()
{
    kxEntityManager* registry = EditorRegistry();
    // Static so that the reference below stays valid; with no selection list the loops simply run
    // zero times.
    static const std::vector<std::int32_t> none;
    const std::vector<std::int32_t>& selected =
        EditorHooks.selectedNodes != nullptr ? *EditorHooks.selectedNodes : none;
    const bool drop = Held(kxKey::Backspace);
    if (drop || Held(kxKey::Equals))
    {
        kxTriggerSendOrientationPayload payload;
        payload.position = camera->freePosition;
        // The free camera keeps the inverse of the rotation a node uses, hence the conjugate. Home
        // converts back the same way, so placing a node with Equals and then jumping to it
        // restores the camera's view.
        payload.rotation = camera->freeRotation.Conjugate();
        if (drop && GameViewRay != nullptr)
        {
            // Backspace casts a ray straight down from the camera, up to 50000 units. On a hit the
            // node stands on the surface, its up axis along the surface normal; on a miss it keeps
            // the camera's own position and rotation.
            GameViewRay->Set(camera->freePosition, Vec3{0.0f, -1.0f, 0.0f});
            if (GameViewRay->Collide(false, 50000.0f))
            {
                Matrix4 orient = IdentityMatrix;
                // The negated column 2 is the direction in which W flies, so the dropped node
                // faces the way the camera looks.
                OrientToUp(-Column(camera->freeRotation, 2), GameViewRay->nearestNormal, orient);
                payload.position = GameViewRay->nearestPosition;
                payload.rotation.SetFromMatrix(orient);
            }
        }
        payload.flag = Held(kxKey::Insert) ? 1 : 0;
        for (const std::int32_t id : selected)
        {
            registry->HandleById(id, kxTriggerSendOrientation, payload);
        }
    }
    if (Held(kxKey::Home))
    {
        // With several nodes selected, each one that answers moves the camera, so it ends at the
        // last of them.
        for (const std::int32_t id : selected)
        {
            kxOrientationPayload orientation;
            if (SendOrientation(registry, id, orientation, 0) != 0)
            {
                camera->freePosition = orientation.position;
                camera->freeRotation = orientation.rotation.Conjugate();
            }
        }
    }
}

kxCamMode* kxGameState::CurrentCamMode() const
{
    // Tested before the mode, so even the camera's own modes give null while there is no player.
    if (gameMode == nullptr || gameMode->player == nullptr || camera == nullptr)
    {
        return nullptr;
    }
    const std::int32_t mode = camera->mode;
    if (mode == kxEntityCamera::kOwnModeA || mode == kxEntityCamera::kOwnModeB)
    {
        return &camera->camMode;
    }
    if (gameMode->player->inCar != 0)
    {
        kxCar* car = gameMode->player->GetCar();
        // A car type has records for modes 0 to 7 only.
        if (car == nullptr || car->carType == nullptr || mode < 0 || mode >= 8)
        {
            return nullptr;
        }
        // The record belongs to the car type: an edit through this pointer affects every car that
        // shares the type, not just the player's.
        return &car->carType->camModes[mode];
    }
    kxCharacter* character = gameMode->player->GetCharacter();
    return character != nullptr ? &character->camMode : nullptr;
}

void kxGameState::HandleMouseLook()
{
    if (camera == nullptr)
    {
        return;
    }
    const std::int32_t mode = camera->mode;
    const bool ownMode = mode == kxEntityCamera::kOwnModeA || mode == kxEntityCamera::kOwnModeB;
    // Modes below 10 follow the mouse only while CamEditMode is set; from 10 upwards only the two
    // own modes do.
    if (!(CamEditMode && mode < 10) && !ownMode)
    {
        return;
    }
    kxCamMode* record = CurrentCamMode();
    if (record == nullptr)
    {
        return;
    }
    // Radians per unit of mouse motion: 0.0175 is about one degree, and camera editing is ten
    // times finer.
    const float s = CamEditMode ? 0.00175f : 0.0175f;
    const Vec3 mouse = MouseMotion();
    const Quaternion before = record->rotation;
    record->rotation.Rotate(UpAxis, mouse.x * s);
    record->rotation.Rotate(kNegativeXAxis, mouse.y * s);
    if (ownMode)
    {
        const Vec3 up = Rotated(UpAxis, record->rotation);
        const Vec3 forward = Rotated(ZAxis, record->rotation);
        // In the own modes the view may not tip upside down or look down by more than about 6
        // degrees (sine 0.1). A motion that would pass the limit is undone as a whole, its
        // sideways part included.
        if (up.y < 0.0f || forward.y < -0.1f)
        {
            record->rotation = before;
        }
    }
}

void kxGameState::ChangeFov(float radians, kxCamMode* record)
{
    // Needs a camera. The angle is read back after SetFov, so the log and the record hold what the
    // camera really uses; 1 radian gives 57.30 degrees.
    camera->SetFov(camera->fov + radians);
    const float degrees = camera->fov * kDegreesPerRadian;
    LogMessage(gLog, "FOV = %.2f", static_cast<double>(degrees));
    // Free flight passes null, because there only the camera changes and no record is kept.
    if (record != nullptr)
    {
        (Held(kxKey::Insert) ? record->fovHigh : record->fovLow) = degrees;
    }
}

void kxGameState::EditCamMode(kxCamMode& record, float dt)
{
    // A reference, so the same six keys move either the point looked at (Shift held) or the eye,
    // at 10 units per second.
    Vec3& offset = Held(kxKey::LeftShift) || Held(kxKey::RightShift) ? record.lookAtOffset : record.eyeOffset;
    const float step = 10.0f * dt;
    offset.x += Axis(kxKey::Pad4, kxKey::Pad6) * step;
    offset.y += Axis(kxKey::PageDown, kxKey::PageUp) * step;
    offset.z += Axis(kxKey::Pad2, kxKey::Pad8) * step;
    if (Held(kxKey::PadPlus))
    {
        ChangeFov(-0.5f * dt, &record);
    }
    if (Held(kxKey::PadMinus))
    {
        ChangeFov(0.5f * dt, &record);
    }
}

void kxGameState::HandleFreeFlight(float dt)
{
    const Vec3 mouse = MouseMotion();
    camera->freeRotation.Rotate(UpAxis, -0.0175f * mouse.x);
    camera->freeRotation.Rotate(kNegativeXAxis, -0.0175f * mouse.y);
    // Comes after the turn, so the step already follows this call's rotation.
    MoveByKeys(camera->freePosition, camera->freeRotation, dt);
    if (Held(kxKey::PadPlus))
    {
        ChangeFov(-0.5f * dt, nullptr);
    }
    if (Held(kxKey::PadMinus))
    {
        ChangeFov(0.5f * dt, nullptr);
    }
    if (Held(kxKey::Equals))
    {
        // The change is relative, which keeps the keys usable at any distance: with dt = 0.02 a
        // distance of 1000 becomes 1020, and one step of Minus then gives 999.6.
        camera->SetFarDistance(camera->far * (1.0f + dt));
        LogMessage(gLog, "FarClipDist = %.2f", static_cast<double>(camera->far));
    }
    if (Held(kxKey::Minus))
    {
        camera->SetFarDistance(camera->far * (1.0f - dt));
        LogMessage(gLog, "FarClipDist = %.2f", static_cast<double>(camera->far));
    }
}

void kxGameState::HandleMapView(float dt)
{
    Quaternion& rotation = mapView.rotation;
    Vec3& position = mapView.position;
    float& zoom = mapView.zoom;
    if (!mapView.initialised)
    {
        mapView.initialised = true;
        rotation = Quaternion::FromAxisAngle(kXAxis, kPi * 0.5f);
        position = world.worldBox.centre - world.worldBox.halfExtents;
        // The longer horizontal side of the world box. Half extents of 3000 and 2000 give a zoom
        // of 6000, and the view set below is then 12000 units wide and high.
        zoom = 2.0f * std::max(world.worldBox.halfExtents.x, world.worldBox.halfExtents.z);
    }
    const Vec3 mouse = MouseMotion();
    rotation.Rotate(UpAxis, -0.0029166667f * mouse.x * zoom);
    rotation.Rotate(kNegativeXAxis, -0.0029166667f * mouse.y * zoom);
    // Multiplying makes each motion change the zoom by the same proportion: mouse.z = 100 gives a
    // factor of 1.01, or 1.1 with Shift.
    zoom *= 1.0f + mouse.z * (Held(kxKey::LeftShift) ? 0.001f : 0.0001f);
    MoveByKeys(position, rotation, dt);
    if (Held(kxKey::Equals))
    {
        camera->SetFarDistance(camera->far * (1.0f + dt));
    }
    if (Held(kxKey::Minus))
    {
        camera->SetFarDistance(camera->far * (1.0f - dt));
    }
    // The view lives in mapView and is copied to the camera in each call, so it survives a change
    // to another camera mode and back.
    camera->SetPosition(position);
    camera->orientation = rotation;
    camera->orthoWidth = 2.0f * zoom;
    camera->orthoHeight = 2.0f * zoom;
}

void kxGameState::Update()
{
    entities->FlushDeletes();
    if (gEngine->smoothFrames < 10)
    {
        gEngine->smoothFrames += 1;
    }
    const float dt = gEngine->frameTime;
    // The network end points are pumped outside the pause test below, so a connection is still
    // served while the start screen is up.
    if (netServer != nullptr)
    {
        netServer->Update(dt);
    }
    if (netClient != nullptr)
    {
        netClient->Update(dt, true);
    }
    // Both fades take one second of frame time, unaffected by timeScale. The clamp at exactly 0
    // matters: DrawOverlay skips the pause overlay only when pauseFade equals 0.
    pauseFade = paused ? std::min(pauseFade + dt, 1.0f) : std::max(pauseFade - dt, 0.0f);
    startScreenFade =
        startScreen ? std::min(startScreenFade + dt, 1.0f) : std::max(startScreenFade - dt, 0.0f);
    if (paused || startScreen)
    {
        // Input normally arrives through the world's fixed steps, which do not run here. Without
        // this direct call no key could end the pause or close the start screen.
        gEngine->HandleInput(dt * timeScale);
    }
    else
    {
        world.Update(camera, dt * timeScale);
    }
    if (camera != nullptr)
    {
        // After the world has moved, so the camera works from this frame's positions.
        camera->Update();
    }
    entities->FlushDeletes();

    kxVideo* video = gEngine->video.get();
    if (MotionBlurActive() && video != nullptr)
    {
        // The current view goes to blurSource and is then blended over blurAccum, which is not
        // cleared and so keeps the earlier frames. With blurFactor 0.25 the new frame counts for a
        // quarter and the older picture for three quarters.
        video->SetRenderTarget(blurSource);
        video->BeginScene();
        RenderWorldView();
        DrawLayers(0, 16);
        video->EndScene();
        video->SetRenderTarget(blurAccum);
        video->BeginScene();
        if (gEngine->overlay != nullptr)
        {
            gEngine->overlay->DrawImage(blurSource, blurSource->GetFullRect(), Vec2{},
                                        Colour{1.0f, 1.0f, 1.0f, blurFactor},
                                        kxSpriteRenderer::AlphaShader());
        }
        video->EndScene();
        // Must be undone before Render, which sets no target itself.
        video->SetRenderTarget(nullptr);
    }
}

bool kxGameState::MotionBlurActive() const
{
    // Above the limit the older frames would count for less than one percent, so the extra passes
    // are left out.
    return blurFactor <= kMotionBlurLimit && blurSource != nullptr && blurAccum != nullptr;
}

void kxGameState::Render()
{
    // With blur on, Update has already culled the view and drawn the first layers. Calling
    // RenderWorldView here again would clear away the blurred picture.
    if (MotionBlurActive())
    {
        if (gEngine->overlay != nullptr)
        {
            gEngine->overlay->DrawImage(blurAccum, blurAccum->GetFullRect(), Vec2{}, kWhite,
                                        kxSpriteRenderer::AlphaShader());
        }
        DrawLayers(17, 15);
    }
    else
    {
        RenderWorldView();
        DrawLayers(0, kLayerCount);
    }
    DrawOverlay();
}

void kxGameState::RenderWorldView()
{
    kxVideo* video = gEngine->video.get();
    if (camera == nullptr || video == nullptr)
    {
        return;
    }
    camera->Update();
    // Fills the render set that DrawLayers draws from, so this function must run before it. All
    // layers are culled at once, which lets the blur path draw them in two parts without culling
    // again.
    world.CullView(camera, 0, kLayerCount, world.mainRenderSet);
    video->SetViewport(&world, ScreenRect(video), 0.0f, 1.0f);
    camera->Update();
    const bool wireframe = (video->deviceFlags & kVideoWireframe) != 0;
    video->Clear(7, wireframe ? Colour{0.0f, 0.0f, 1.0f, 1.0f} : Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    world.SetViewParameters(*camera);
    world.PreRender();
}

void kxGameState::DrawLayers(std::int32_t first, std::int32_t count)
{
    if (camera == nullptr)
    {
        return;
    }
    world.DrawPasses(camera, first, count, world.mainRenderSet);
    if (!LightEditMode || world.sky == nullptr || SelectedLight < 0 || SelectedLight >= 6 ||
        gEngine->overlay == nullptr)
    {
        return;
    }
    const Vec3 direction = world.sky->lightTable[SelectedLight]->rotation.ToMatrix().Row(2);
    // The marker shows the light's direction, not a place: it lies 100 units from the camera along
    // the light's axis.
    const Vec3 point = camera->Position() + direction * 100.0f;
    for (const kxFrustum::FrustumPlane& plane : camera->frustum.planes)
    {
        // A point on or outside one frustum plane gets no marker; one behind the camera could
        // otherwise project to a misleading place on the screen.
        if (plane.normal.Dot(point) - plane.d <= 0.0f)
        {
            return;
        }
    }
    const Vec2 screen = camera->ProjectToScreen(point);
    gEngine->overlay->FillRect(Rect{screen.x, screen.y, screen.x + 4.0f, screen.y + 4.0f},
                               Colour{1.0f, 0.0f, 1.0f, 1.0f}, kxSpriteRenderer::SolidShader());
}

void kxGameState::DrawOverlay()
{
    if (camera != nullptr)
    {
        world.SetViewParameters(*camera);
        world.DrawPathGraphs();
    }
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    // Tests the fade rather than paused, so the overlay fades out after the pause has ended.
    if (pauseFade != 0.0f && overlay != nullptr && gEngine->video != nullptr)
    {
        overlay->FillRect(ScreenRect(gEngine->video.get()), Colour{0.0f, 0.0f, 0.0f, 0.5f * pauseFade},
                          kxSpriteRenderer::AlphaShader());
        const std::u16string& text = *gEngine->language.GetText(kPauseTextKey);
        kxFont* font = GameFonts[kPauseFont];
        const float width = font != nullptr ? font->MeasureString(text) : 0.0f;
        // Centred on the screen (screen flags 0x10 and 2), 64 pixels above the middle.
        overlay->DrawStringAnchored(text, font, Vec2{-0.5f * width, -64.0f}, 18,
                                    Colour{1.0f, 1.0f, 1.0f, pauseFade}, kxSpriteRenderer::AlphaShader(), false);
    }
    if (VisBlockDebug && camera != nullptr)
    {
        world.visManager->DrawBlocks(camera);
    }
    if (kxEntityManager* registry = EditorRegistry(); ShowNodeMarkers && registry != nullptr)
    {
        KX_RECORD_ID_NAME(kxTriggerRender);
        for (std::int32_t i = 0; i < kLayerCount; ++i)
        {
            kxTriggerRenderPayload payload;
            payload.camera = camera;
            payload.layer = i;
            // Shifted as unsigned because layer 31 uses the sign bit; layer 5 gives 32.
            payload.layerBit = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(i));
            registry->Broadcast(kxTriggerRender, payload);
        }
    }
}

void kxGameState::SetMotionBlur(float factor)
{
    kxVideo* video = gEngine->video.get();
    // A refused request leaves blurFactor as it was.
    if (MotionBlurOption.value == 0 || blurSource == nullptr || blurAccum == nullptr ||
        !blurSource->IsValid() || !blurAccum->IsValid() || video == nullptr)
    {
        return;
    }
    // Only the change from no blur to blur fills the accumulation target, which would otherwise
    // mix in an outdated picture. Going from 0.5 to 0.3 keeps the frames gathered so far.
    if (blurFactor > kMotionBlurLimit && factor <= kMotionBlurLimit)
    {
        video->SetRenderTarget(blurAccum);
        video->BeginScene();
        RenderWorldView();
        DrawLayers(0, 16);
        video->EndScene();
        video->SetRenderTarget(nullptr);
    }
    blurFactor = factor;
}

float kxGameState::LoadStep()
{
    if (stepIndex >= steps.size())
    {
        loaded = true;
        return 1.0f;
    }
    // The first step may need many calls with stepIndex still 0, so the null test keeps the flare
    // from being made twice.
    if (stepIndex == 0 && GameLensFlare == nullptr)
    {
        GameLensFlare = new kxLensFlare();
        GameLensFlare->queryBox = UnitBox;
        // Sky is looked up at each call, so the flare may exist before the sky is loaded, and it
        // follows later changes to flareDirection.
        GameLensFlare->sunDirection = [](Vec3& direction) {
            if (Sky == nullptr)
            {
                return false;
            }
            direction = Sky->flareDirection;
            return true;
        };
        entities->Add(GameLensFlare);
    }
    const std::size_t current = stepIndex;
    const float progress = steps[current](world, loaderCursor);
    // The exact comparison relies on the loader-step contract: a step that ends on 0.9999 would be
    // called again. The cursor goes back to 0 because the next step expects that on its first
    // call.
    if (progress == 1.0f)
    {
        stepIndex += 1;
        loaderCursor = 0;
    }
    // Each step counts equally: with 4 steps and the third half done, (2 + 0.5) / 4 = 0.625. When
    // the last step finishes this gives 1.0, while loaded is set by the call after it.
    return (static_cast<float>(current) + progress) / static_cast<float>(steps.size());
}

void kxGameState::ClearDecals()
{
    // Moves the counter on by a whole ring instead of touching the decals themselves.
    DecalCounter += kDecalRingSize;
}

bool IsConfirmKeyPressed()
{
    return Pressed(kxKey::PadEnter) || Pressed(kxKey::Enter) || Pressed(kxKey::Space);
}

Vec2 WorldToRadar(const Vec3& point)
{
    if (GameState == nullptr || GameState->camera == nullptr)
    {
        return Vec2{};
    }
    kxGame* game = GameState->gameMode;
    const Vec2 maskSize = game != nullptr && game->mapMask != nullptr ? game->mapMask->GetSize() : Vec2{};
    const Vec2 mapSize = game != nullptr && game->map != nullptr ? game->map->GetSize() : Vec2{};
    // The radar mask sits in the lower right corner of the 800 by 600 screen: a mask of 150 by 150
    // has its centre at (725, 525).
    const float cx = 800.0f - maskSize.x * 0.5f;
    const float cy = 600.0f - maskSize.y * 0.5f;
    const Box& box = GameState->world.worldBox;
    const Vec3 minimum = box.centre - box.halfExtents;
    const float sizeX = 2.0f * box.halfExtents.x;
    const float sizeZ = 2.0f * box.halfExtents.z;
    const Vec3& eye = GameState->camera->Position();
    // Positions become fractions of the world box: with x from -1000 to 1000, a point at 500 gives
    // 0.75.
    const float u = (point.x - minimum.x) / sizeX;
    const float v = (point.z - minimum.z) / sizeZ;
    const float cu = (eye.x - minimum.x) / sizeX;
    const float cv = (eye.z - minimum.z) / sizeZ;

    Matrix4 rotation = IdentityMatrix;
    rotation.SetRotation(GameState->camera->orientation);
    Vec3 heading = rotation.Transpose().Row(2);
    // Flattened and made unit length again, so tilting the camera up or down does not change the
    // radar's scale.
    heading.y = 0.0f;
    heading.Normalize();
    Matrix4 axes = IdentityMatrix;
    OrientToForwardY(heading, axes);
    const Vec3 right = axes.Row(0);
    const Vec3 forward = axes.Row(2);
    const float a = -right.x;
    const float b = -right.z;
    const float c = -forward.x;
    const float d = -forward.z;

    const float x = mapSize.x * 0.5f * (u - cu);
    // Negated because v grows with world z while screen y grows downwards.
    const float y = mapSize.y * 0.5f * -(v - cv);
    // Turns the offset from the camera by its heading, so the radar rotates with the view.
    Vec2 r{c * y + a * x, d * y + b * x};
    const float length = std::sqrt(r.x * r.x + r.y * r.y);
    // Distant points are pulled back to the rim in their true direction: (88, 66) has length 110,
    // is scaled by 0.6 and becomes (52.8, 39.6). A zero offset never reaches the division.
    if (length > kRadarReach)
    {
        r.x *= kRadarReach / length;
        r.y *= kRadarReach / length;
    }
    return Vec2{cx + r.x, cy + r.y};
}
