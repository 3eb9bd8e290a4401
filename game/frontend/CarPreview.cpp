/*
 * Draws one car into an off-screen texture and turns it a little with each Update. SelectCar,
 * ForceCar and ReleaseCar decide which car it is and all end in Show, which replaces the mesh that
 * Render draws. The player's own choice stays in carIndex and colourIndex while a car is forced,
 * which is what lets ReleaseCar bring it back.
 */
#include "game/frontend/CarPreview.h"

#include <cmath>

#include "engine/input/InputSystem.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/formats/PixelFormat.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/frontend/widgets/Widget.h"
#include "game/session/Reflection.h"
#include "game/session/world/World.h"
#include "game/session/GameState.h"
#include "game/vehicles/cartypes/CarType.h"

namespace
{

constexpr int kLeftButton = 255;
// The car stands this far below the eye.
constexpr float kCarDrop = -8.0f;
// And this many times the length of its half sizes ahead of it, so every car fills the picture alike.
constexpr float kCarDistance = 3.5f;

} // namespace

std::vector<kxCarType*> CareerCars()
{
    std::vector<kxCarType*> cars;
    for (const kxOwnedCar& owned : GameConfig.ownedCars)
    {
        // A negative index means that no type has the name; such an owned car is passed over.
        const std::int32_t index = FindCarType(owned.name, false);
        if (index >= 0)
        {
            cars.push_back(CarTypes[static_cast<std::size_t>(index)].get());
        }
    }
    // A new career, or one whose cars name no type there is, may choose from every type.
    if (cars.empty())
    {
        for (const auto& type : CarTypes)
        {
            cars.push_back(type.get());
        }
    }
    return cars;
}

kxCarPreview::kxCarPreview(float width, float height) : size{width, height}, cars(CareerCars())
{
    // Without a video device the target and depth surface stay null and Render returns at once,
    // but the car list is filled and selecting still works.
    kxVideo* video = gEngine->video.get();
    if (video == nullptr)
    {
        return;
    }
    kxTextureDesc desc;
    desc.kind = kxTexture2D;
    desc.imageWidth = static_cast<std::int32_t>(width);
    desc.imageHeight = static_cast<std::int32_t>(height);
    desc.width = desc.imageWidth;
    desc.height = desc.imageHeight;
    desc.renderTarget = true;
    target = video->CreateTexture(desc);
    depth = video->CreateDepthStencil(kxVideoMode{desc.width, desc.height}, kxFormatD24S8, false, target);
    // Car paint reflects the city.
    if (CurrentReflection != nullptr)
    {
        video->BeginScene();
        CurrentReflection->Render();
        video->EndScene();
    }
}

kxCarPreview::~kxCarPreview()
{
    // Members are destroyed after the destructor's body, so without this reset the mesh would
    // outlive the two surfaces deleted below.
    mesh.reset();
    delete depth;
    delete target;
}

void kxCarPreview::Show(kxCarType* type, std::int32_t colour)
{
    std::unique_ptr<kxMeshInstance> made;
    if (type != nullptr && !type->chassisModels.empty() && gEngine->video != nullptr)
    {
        const auto skins = static_cast<std::int32_t>(type->skins.size());
        // A colour outside the skin list falls back to the first skin: with 3 skins, 0 to 2 are
        // taken as they are, while 3 and -1 both give 0.
        const std::int32_t skin = colour >= 0 && colour < skins ? colour : 0;
        made = std::make_unique<kxMeshInstance>(type->chassisModels.front(),
                                                skins > 0 ? type->skins[static_cast<std::size_t>(skin)].suffix : u"");
        made->SetParent(GameParameters);
        // No boost glow in the preview.
        made->SetFloat(made->AddParameter(u"BoostFader", 0, false), 0.0f);
    }
    // The old mesh goes even when no new one could be made; Render then leaves just the cleared
    // picture.
    mesh = std::move(made);
    shown = type;
}

void kxCarPreview::SelectCar(std::int32_t car, std::int32_t colour)
{
    // A selection made while a car is forced is dropped, not kept for later: ReleaseCar returns to
    // the choice made before. As carIndex starts at -1, the first valid selection gets through.
    if (forcedCar != -1 || (car == carIndex && colour == colourIndex) || car < 0 ||
        static_cast<std::size_t>(car) >= cars.size())
    {
        return;
    }
    carIndex = car;
    colourIndex = colour;
    Show(cars[static_cast<std::size_t>(car)], colour);
}

bool kxCarPreview::ForceCar(std::int32_t nameHash, std::int32_t colour)
{
    // Only the hash is compared, so another colour for the car already forced changes nothing.
    if (nameHash == forcedCar)
    {
        return false;
    }
    forcedCar = nameHash;
    const std::int32_t index = FindCarTypeByHash(nameHash, true);
    Show(index >= 0 ? CarTypes[static_cast<std::size_t>(index)].get() : nullptr, colour);
    return true;
}

bool kxCarPreview::ReleaseCar()
{
    if (forcedCar == -1)
    {
        return false;
    }
    forcedCar = -1;
    // When no car was ever selected, carIndex is still -1 and the picture becomes empty.
    Show(carIndex >= 0 && static_cast<std::size_t>(carIndex) < cars.size() ? cars[static_cast<std::size_t>(carIndex)]
                                                                          : nullptr,
         colourIndex);
    return true;
}

void kxCarPreview::Update(float dt)
{
    kxInputSystem* input = WidgetInput();
    if (input != nullptr)
    {
        const Vec2 mouse = WidgetMouse();
        // Only the press has to fall inside the picture; the drag then goes on wherever the mouse
        // moves until the button is up. A picture 200 high at y = 100 takes presses from 130 up
        // to, but not including, 300.
        if (input->WasPressed(kLeftButton) && mouse.x >= screenPosition.x && mouse.x < screenPosition.x + size.x &&
            mouse.y >= screenPosition.y + kDragMargin && mouse.y < screenPosition.y + size.y)
        {
            dragging = true;
        }
        if (!input->IsDown(kLeftButton))
        {
            dragging = false;
        }
    }
    if (dragging && input != nullptr)
    {
        const float dx = input->GetMouseMotion().x;
        // Multiplying by the absolute value squares the motion but keeps its direction: a motion
        // of 10 turns the car by -0.1 radians, one of -20 by +0.4.
        angle -= dx * std::fabs(dx) * kSpinFactor;
    }
    else
    {
        // One radian per unit of dt, so a full turn takes about 6.28 of them.
        angle += dt;
    }
    Render();
}

void kxCarPreview::Render()
{
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || target == nullptr)
    {
        return;
    }
    video->PushRenderTarget(target);
    video->PushDepthStencil(depth);
    video->BeginScene();
    // Cleared with zero alpha, so whatever the car doesn't cover stays transparent when the
    // picture is blended onto a screen.
    video->Clear(7, Colour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    camera.SetFov(kPi / 180.0f * kFieldOfViewDegrees);
    camera.SetViewport(IntRect{0, 0, static_cast<std::int32_t>(size.x), static_cast<std::int32_t>(size.y)});
    camera.Update();
    if (GameWorld != nullptr)
    {
        GameWorld->SetViewParameters(camera);
    }
    // The previous camera is put back after drawing. The one set here is a member of the preview,
    // and the video must not keep a pointer to it once the preview is gone.
    kxCamera* before = video->camera;
    video->camera = &camera;
    if (shown != nullptr && mesh != nullptr)
    {
        const Vec3& half = shown->chassisBox.halfExtents;
        // Half the diagonal of the chassis box. Half sizes of 2, 1 and 2 give 3, which puts the
        // car 10.5 ahead of the camera.
        const float length = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
        // The camera as constructed looks along -z: the car stands ahead of it.
        const Matrix4 world = Matrix4::FromAxisAngle(UpAxis, angle, Vec3{0.0f, kCarDrop, -kCarDistance * length});
        shown->DrawModelAllPasses(GameParameters, world, mesh.get());
    }
    video->camera = before;
    video->EndScene();
    video->PopRenderTarget();
    video->PopDepthStencil();
}
