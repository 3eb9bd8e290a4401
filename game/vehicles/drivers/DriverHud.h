#pragma once
// The driving HUD of the local player: the red hit flash, then (while the HUD is switched on) the main
// panel with speed, fuel, gear and the tachometer needle, the health and nitro bars, the mini-map that
// turns with the view and the sliding objective panel, on the 800 by 600 virtual screen of the overlay.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/SpriteRenderer.h"

class kxCar;
class kxHumanDriver;
class kxSpriteRenderer;

// The speedometer's text: km/h without decimals, "0" for a sinking or dead car.
std::u16string HudSpeedText(const kxCar& car);
// The tachometer needle's angle (radians) for the engine speed.
float TachoNeedleAngle(float rpm);
// Splits the text at spaces into lines no wider than the limit; a first word wider than the limit takes
// the whole rest of the text as one line.
std::vector<std::u16string> WrapObjective(std::u16string text, float limit,
                                          const std::function<float(const std::u16string&)>& width);
// The gear readout: the reverse or neutral text or the gear's number.
std::u16string GearText(std::int32_t gear);

// Where the mini-map's image goes: its centre and its turn, such that the eye's own point falls on the
// map's centre and the view's heading points up. `origin` and `scale` as in kxMiniMap.
struct kxMiniMapPlacement
{
    Vec2 centre;
    kxRotation turn;
};
kxMiniMapPlacement PlaceMiniMap(const Vec2& mapCentre, const Vec2& imageSize, const Vec3& eye,
                                const Quaternion& view, const Vec3& origin, const Vec3& scale);

// The objective arrow's turn in the HUD's own view (an eye at the origin looking along -z): the arrow's
// -z axis, like every model's front, points where the target lies from the eye seen from `view`, level.
Quaternion ObjectiveArrowTurn(const Vec3& eye, const Quaternion& view, const Vec3& target);
// Where the arrow stands in that view: right of and above the centre, a little ahead.
constexpr Vec3 kObjectiveArrowAt{4.0f, 1.5f, -6.0f};

// Draws in the HUD pass; `styleKey` is the pass's, for the arrow's effect. Empties the game's arrow targets
// for the next frame whatever it draws.
void DrawDriverHud(kxHumanDriver& driver, kxSpriteRenderer& overlay, std::int32_t styleKey = 0);
