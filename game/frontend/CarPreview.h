#pragma once
// kxCarPreview: the car the player is choosing, turning slowly in a picture of its own, which the setup
// screens draw into a rectangle and which the player spins by dragging it with the mouse. It offers the cars
// the career owns (every car type when it owns none that exists) and can be forced to show the car a mission
// fixes.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/maths/Camera.h"
#include "engine/maths/Maths.h"

class kxCarType;
class kxDepthStencil;
class kxMeshInstance;
class kxTexture;

class kxCarPreview
{
public:
    // The spin follows the square of the mouse speed.
    static constexpr float kSpinFactor = 0.001f;
    // A press this close to the picture's top starts no drag.
    static constexpr float kDragMargin = 30.0f;
    static constexpr float kFieldOfViewDegrees = 20.0f;

    // Makes the render target and depth surface of the size, lists the cars and renders the reflection once.
    kxCarPreview(float width, float height);
    ~kxCarPreview();
    kxCarPreview(const kxCarPreview&) = delete;
    kxCarPreview& operator=(const kxCarPreview&) = delete;

    kxTexture* GetTexture() const { return target; }
    // Where the picture is drawn this frame (its top-left corner, in the 800 x 600 space).
    void SetScreenPosition(const Vec2& position) { screenPosition = position; }
    // Ignored while a car is forced, or when nothing changes; an index out of the list is ignored.
    void SelectCar(std::int32_t car, std::int32_t colour);
    // False when that car is forced already; a hash no type has shows a random type.
    bool ForceCar(std::int32_t nameHash, std::int32_t colour);
    // False when no car is forced; else the chosen car and colour show again.
    bool ReleaseCar();
    bool IsForced() const { return forcedCar != -1; }
    // Spins and renders.
    void Update(float dt);

    bool dragging = false;
    kxCamera camera;
    Vec2 size;
    Vec2 screenPosition;
    kxTexture* target = nullptr;
    kxDepthStencil* depth = nullptr;
    std::unique_ptr<kxMeshInstance> mesh;
    // Radians about the vertical axis.
    float angle = 0.0f;
    // Not owned: entries of the car-type table.
    std::vector<kxCarType*> cars;
    // Name hash of the car a mission fixes; -1 for none.
    std::int32_t forcedCar = -1;
    kxCarType* shown = nullptr;
    std::int32_t carIndex = -1;
    std::int32_t colourIndex = -1;

private:
    void Show(kxCarType* type, std::int32_t colour);
    void Render();
};

// The cars a career may choose from: those of its owned-car list that exist, in that order, or every car
// type when none does.
std::vector<kxCarType*> CareerCars();
