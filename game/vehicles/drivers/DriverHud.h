#pragma once
// The driving HUD of the local player: the red hit flash, then (while the HUD is switched on) the main
// panel with speed, fuel and the tachometer needle, the health and nitro bars and the sliding objective
// panel, on the 800 by 600 virtual screen of the overlay.
#include <functional>
#include <string>
#include <vector>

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
void DrawDriverHud(kxHumanDriver& driver, kxSpriteRenderer& overlay);
