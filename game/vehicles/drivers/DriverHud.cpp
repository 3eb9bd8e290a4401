/*
 * Draws the human driver's screen overlay in layers: damage flash, objective arrow, gauges,
 * mini-map and objective panel. DrawDriverHud runs DrawHud and then empties the arrow targets, so
 * targets have to be added again before the next call. Gauges, map and panel are laid out on an
 * 800 by 600 virtual screen, while the flash covers the real one and the arrow is a mesh drawn
 * with a camera of its own. The angle, text, wrapping and map placement functions only compute
 * values, and the drawing code passes their results to the overlay.
 */
#include "game/vehicles/drivers/DriverHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/D3D9Video.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/people/Pedestrian.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// Factor from world speed to the number shown: 250 units read as 90.
constexpr float kKmhPerUnit = 0.36f;
// Fonts and colours of the readouts.
constexpr std::int32_t kSpeedFont = 27;
constexpr std::int32_t kFuelFont = 14;
constexpr std::int32_t kObjectiveFont = 14;
constexpr std::int32_t kGearFont = 22;
constexpr Colour kHudColour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Colour kFuelColour{0.8f, 0.8f, 0.8f, 1.0f};
// The player's own point on the mini-map: amber, unlike the other marks.
constexpr Colour kMapDotColour{1.0f, 0.75f, 0.1f, 1.0f};
// The gear readout's reverse and neutral.
constexpr std::int32_t kReverseText = 60040;
constexpr std::int32_t kNeutralText = 60041;
// Right of the tachometer, on the main panel's baseline.
constexpr Vec2 kGearAt{160.0f, -28.0f};
// The HUD's own view: close clip planes round an eye at the origin, the game camera's picture and angle.
constexpr float kArrowNear = 0.01f;
constexpr float kArrowFar = 50.0f;
// Direct3D 9's depth bit (2) plus its stencil bit (4); the colour bit (1) is left out so the
// picture stays.
constexpr std::int32_t kClearDepthStencil = 6;
// Half the side of the largest mark the radar shows.
constexpr float kMarkHalfSize = 64.0f;
// Above this the objective panel has slid out of sight.
constexpr float kPanelShown = -175.0f;
constexpr float kLineHeight = 32.0f;

// Each byte becomes one UTF-16 unit, so this suits plain ASCII such as formatted numbers, not
// UTF-8 text. Going through unsigned char keeps bytes above 127 from being sign-extended to
// 0xFFxx.
std::u16string Widen(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
    {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
    return out;
}

void DrawText(kxSpriteRenderer& overlay, kxFont* font, const std::u16string& text, float centreX, float baseY,
              const Colour& colour)
{
    if (font == nullptr)
    {
        return;
    }
    // Offsets count from the bottom left corner, with negative y going up. A text 60 wide centred
    // on 94 starts at 64, and taking off the font's height puts it above baseY.
    const Vec2 at{centreX - font->MeasureString(text) * 0.5f, baseY - font->GetHeight()};
    overlay.DrawStringAnchored(text, font, at, kAnchorBottomLeft, colour, kxSpriteRenderer::AlphaShader(),
                               false);
}

void DrawObjectivePanel(kxHumanDriver& driver, kxSpriteRenderer& overlay, kxTexture* top, kxTexture* middle,
                        kxTexture* bottom, kxFont* font)
{
    const float x = driver.panelX + 110.0f;
    const float y = driver.panelY;
    // Has to match the 11 added to y for the top image, so that the first row meets that image's
    // lower edge. With a top image 20 high and two lines, the rows start at 31 and 63 and the
    // bottom image at 95.
    float cursor = 11.0f;
    if (top != nullptr)
    {
        overlay.DrawImageAnchored(top, top->GetFullRect(), kAnchorTopLeft, Vec2{x, y + 11.0f}, kAnchorTopLeft,
                                  kWhite, kxSpriteRenderer::AlphaShader());
        cursor += (top->GetFullRect().bottom - top->GetFullRect().top);
    }
    for (const std::u16string& line : driver.objectiveLines)
    {
        // Without the middle image only the row's backing is lost: the text is still drawn and the
        // cursor still moves on.
        if (middle != nullptr)
        {
            const float width = (middle->GetFullRect().right - middle->GetFullRect().left);
            overlay.DrawImageScaled(middle, middle->GetFullRect(),
                                    Rect{x, y + cursor, x + width, y + cursor + kLineHeight}, kWhite,
                                    kxSpriteRenderer::AlphaShader());
        }
        if (font != nullptr)
        {
            overlay.DrawStringAnchored(line, font, Vec2{driver.panelX + 115.0f, y + cursor + 10.0f},
                                       kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader(), false);
        }
        cursor += kLineHeight;
    }
    if (bottom != nullptr)
    {
        overlay.DrawImageAnchored(bottom, bottom->GetFullRect(), kAnchorTopLeft, Vec2{x, y + cursor},
                                  kAnchorTopLeft, kWhite, kxSpriteRenderer::AlphaShader());
    }
}

std::u16string Text(std::int32_t key)
{
    // A key without text gives an empty string, so the readout stays blank.
    const std::u16string* text = gEngine->language.GetText(key);
    return text != nullptr ? *text : std::u16string{};
}

// The gear alone ("R", "N", "2"): with its ordinal beside the rev counter it read as a place, which a match
// without places does not have.
void DrawGear(kxSpriteRenderer& overlay, const kxCar& car)
{
    kxFont* font = CarGame != nullptr ? CarGame->HudFont(kGearFont) : nullptr;
    if (font == nullptr)
    {
        return;
    }
    const std::u16string gear = GearText(car.gear);
    const Vec2 at{kGearAt.x, kGearAt.y - font->GetHeight()};
    overlay.DrawStringAnchored(gear, font, at, kAnchorBottomLeft, kHudColour, kxSpriteRenderer::AlphaShader(),
                               false);
}

// An overlay rectangle in the render target's pixels, out to whole pixels.
IntRect TargetPixels(const kxSpriteRenderer& overlay, const Rect& r)
{
    const Rect& port = overlay.video->viewport;
    float sx = 1.0f;
    float sy = 1.0f;
    if (overlay.virtualResolution && overlay.virtualWidth > 0 && overlay.virtualHeight > 0)
    {
        sx = (port.right - port.left) / static_cast<float>(overlay.virtualWidth);
        sy = (port.bottom - port.top) / static_cast<float>(overlay.virtualHeight);
    }
    // Left and top round down, right and bottom round up, so a partly covered pixel is kept. With
    // 800 virtual units on a 1600-pixel viewport at 0, a span from 10.3 to 20.3 scales to 20.6 to
    // 40.6 and becomes 20 to 41.
    return IntRect{static_cast<std::int32_t>(std::floor(port.left + r.left * sx)),
                   static_cast<std::int32_t>(std::floor(port.top + r.top * sy)),
                   static_cast<std::int32_t>(std::ceil(port.left + r.right * sx)),
                   static_cast<std::int32_t>(std::ceil(port.top + r.bottom * sy))};
}

// The background marks where the image may show (around it the screen first loses its mark, as far as the
// image or a radar mark can fall, so a turned image never shows beyond the background), the image turns
// under it, then the frame and the player's dot.
void DrawMiniMap(kxSpriteRenderer& overlay, const kxMiniMap& map, const kxEntityCamera& camera)
{
    // The background gives the map its size and place, so without it the frame and the dot are
    // left out too.
    if (map.background == nullptr)
    {
        return;
    }
    const Vec2 size = map.background->GetSize();
    // Puts the background into the bottom right corner of the 800 by 600 screen: a 200 by 200 one
    // is centred on (700, 500).
    const Vec2 centre{800.0f - size.x * 0.5f, 600.0f - size.y * 0.5f};
    if (map.backgroundShader != nullptr)
    {
        // Only where the image or a mark drawn through its effect can fall: the background's square, widened
        // to the marks' reach and a mark's own size.
        const float reach = std::max(std::max(size.x, size.y) * 0.5f, map.markReach + kMarkHalfSize);
        // With a 200-pixel background and a markReach of 60, reach is max(100, 60 + 64) = 124.
        // Around (700, 500) that gives 576 to 824 by 376 to 624, which is cut at the screen's
        // edges to 800 and 600.
        overlay.FillRect(Rect{std::max(centre.x - reach, 0.0f), std::max(centre.y - reach, 0.0f),
                              std::min(centre.x + reach, 800.0f), std::min(centre.y + reach, 600.0f)},
                         Colour{0.0f, 0.0f, 0.0f, 0.0f}, map.backgroundShader);
    }
    overlay.DrawImageAnchored(
        map.background, map.background->GetFullRect(), kAnchorCentre, centre, kAnchorTopLeft, kWhite,
        map.backgroundShader != nullptr ? map.backgroundShader : kxSpriteRenderer::AlphaShader());
    // The image relies on the mark the background's effect leaves. When that effect is missing the
    // background was drawn with the plain alpha shader, so the image is not drawn at all.
    if (map.image != nullptr && map.backgroundShader != nullptr && map.imageShader != nullptr)
    {
        const kxMiniMapPlacement place = PlaceMiniMap(centre, map.image->GetImageSize(), camera.Position(),
                                                      camera.orientation, map.origin, map.scale);
        // Only the background's square can show the image: the rest of a turned 512-pixel map would be
        // shaded for nothing.
        const Rect shown{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.x + size.x * 0.5f,
                         centre.y + size.y * 0.5f};
        // Held until this block closes, so the frame and the dot below are drawn outside its
        // scope.
        const kxScopedScissor scissor(overlay.video, TargetPixels(overlay, shown));
        overlay.DrawImageRotated(map.image, map.image->GetFullRect(), kAnchorTopLeft, place.centre,
                                 place.turn, kAnchorTopLeft, kWhite, map.imageShader);
    }
    if (map.frame != nullptr)
    {
        overlay.DrawImageAnchored(map.frame, map.frame->GetFullRect(), kAnchorBottomRight, Vec2{0.0f, 0.0f},
                                  kAnchorBottomRight, kWhite, kxSpriteRenderer::AlphaShader());
    }
    // Three units on a side, from one before the centre to two after it. It comes last so that
    // neither image nor frame covers it.
    overlay.FillRect(Rect{centre.x - 1.0f, centre.y - 1.0f, centre.x + 2.0f, centre.y + 2.0f}, kMapDotColour,
                     kxSpriteRenderer::AlphaShader());
}

// The arrow is drawn over the picture, not in it: the depth left by the world goes first.
void DrawObjectiveArrow(kxHumanDriver& driver, kxVideo* video, const kxEntityCamera& camera,
                        std::int32_t styleKey)
{
    // An empty viewport has no usable aspect ratio for the arrow's own camera.
    if (driver.arrow == nullptr || video == nullptr || camera.viewport.right <= camera.viewport.left ||
        camera.viewport.bottom <= camera.viewport.top)
    {
        return;
    }
    kxCamera view;
    view.SetNearDistance(kArrowNear);
    view.SetFarDistance(kArrowFar);
    view.SetViewport(camera.viewport);
    view.SetFov(camera.fov);
    view.Update();
    // The clear and the change of shader view happen before a target is asked for, so they take
    // effect even when no arrow follows. Later drawing cannot count on the world's depth.
    video->Clear(kClearDepthStencil, Colour{}, 1.0f, 0);
    // CarGame is not tested here because the caller takes its camera from CarGame and skips this
    // function when there is none.
    CarGame->SetShaderView(view);
    Vec3 target;
    if (!CarGame->ArrowTarget(target, driver.arrowColour))
    {
        return;
    }
    Matrix4 place = IdentityMatrix;
    place.SetRotationTranslation(ObjectiveArrowTurn(camera.Position(), camera.orientation, target),
                                 kObjectiveArrowAt);
    // Set before Render, so the arrow is drawn in the colour that belongs to the current target.
    driver.arrow->SetValue(driver.arrowColourId, &driver.arrowColour, sizeof(Colour));
    driver.arrow->Render(place, kxHumanDriver::kHudPass, styleKey);
}

} // namespace

// Combines the direction from the target to the eye with the view's heading, so the arrow turns
// both when the target moves round the player and when the camera turns. Both directions are
// flattened first, so height never tilts the arrow: an eye at (0, 50, 0) and a target at (0, 0,
// -100) give (0, 50, 100), then (0, 0, 1) once flat and normalized.
Quaternion ObjectiveArrowTurn(const Vec3& eye, const Quaternion& view, const Vec3& target)
{
    Vec3 away = eye - target;
    away.y = 0.0f;
    away.Normalize();
    // The view's own z axis in the world, flat.
    const float x = view.x, y = view.y, z = view.z, w = view.w;
    Vec3 back{2.0f * (x * z + w * y), 0.0f, 1.0f - 2.0f * x * x - 2.0f * y * y};
    back.Normalize();
    return FacingRotation(away).Multiply(FacingRotation(back));
}

// Any negative gear reads as reverse and 0 as neutral, both from the language table; a forward
// gear is its plain number, so 2 gives "2".
std::u16string GearText(std::int32_t gear)
{
    if (gear < 0)
    {
        return Text(kReverseText);
    }
    if (gear == 0)
    {
        return Text(kNeutralText);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(gear));
    return Widen(number);
}

// Finds the turn and centre that keep the eye's spot on the image under mapCentre while the image
// rotates with the view. The offset from the eye's spot to the image's centre is worked out in
// unturned image pixels, then turned by the same rotation as the image. Changing one without the
// other would make the map swing away from the player's dot.
kxMiniMapPlacement PlaceMiniMap(const Vec2& mapCentre, const Vec2& imageSize, const Vec3& eye,
                                const Quaternion& view, const Vec3& origin, const Vec3& scale)
{
    // The view's own z axis in the world, flat.
    const float x = view.x, y = view.y, z = view.z, w = view.w;
    Vec3 h{2.0f * (x * z - w * y), 0.0f, 1.0f - 2.0f * x * x - 2.0f * y * y};
    const float length = h.Length();
    // Looking straight up or down leaves no flat direction, so +z is used rather than dividing by
    // zero. Unit length matters because h becomes the rotation below, and any other length would
    // also resize the image.
    h = length > 0.0f ? h * (1.0f / length) : Vec3{0.0f, 0.0f, 1.0f};
    kxMiniMapPlacement place;
    // Same layout as the needle's turn (cos, -sin, sin, cos), with cos = -h.z and sin = -h.x. An
    // unrotated view has h = (0, 0, 1), which gives a half turn.
    place.turn = kxRotation{-h.z, h.x, -h.x, -h.z};
    // The scale is half the world span the image covers, so an eye at origin + scale lies half an
    // image from its centre. With a 512-pixel image, a scale of 1000 and an eye 500 past the
    // origin in x, u is -128; the half turn of an unrotated view then moves the image's centre 128
    // to the right. An axis whose scale is not positive gets no offset.
    const float u = scale.x > 0.0f ? -(eye.x - origin.x) / scale.x * imageSize.x * 0.5f : 0.0f;
    const float v = scale.z > 0.0f ? (eye.z - origin.z) / scale.z * imageSize.y * 0.5f : 0.0f;
    place.centre = Vec2{mapCentre.x + place.turn.a * u + place.turn.c * v,
                        mapCentre.y + place.turn.b * u + place.turn.d * v};
    return place;
}

// A car in water or without health reads 0 even while it still moves. Otherwise the length of the
// velocity is shown, so reversing reads as a positive speed, rounded to a whole number.
std::u16string HudSpeedText(const kxCar& car)
{
    if (car.inWater != 0 || car.health == 0.0f)
    {
        return u"0";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(car.GetLinearVelocity().Length() * kKmhPerUnit));
    return Widen(text);
}

// Falls in a straight line from 10/7 of a quarter turn (about 129 degrees) at 0 rpm, losing 2/7 of
// a quarter (about 26 degrees) for each 1000 rpm. It reaches 0 at 5000 rpm, and 7000 rpm make a
// sweep of half a turn. The rpm is not clamped, so higher values carry the needle further.
float TachoNeedleAngle(float rpm)
{
    constexpr float kQuarter = 1.5707964f;
    return kQuarter * 1.4285715f - rpm * 0.001f * kQuarter * 0.2857143f;
}

// Fills each line with as many words as fit, measuring the whole run each time rather than adding
// up word widths. With a limit of 10 and one unit per character, "go to the bank" tries "go to"
// (5), "go to the" (9) and the full text (14), so the lines are "go to the" and "bank". Empty text
// gives no lines.
std::vector<std::u16string> WrapObjective(std::u16string text, float limit,
                                          const std::function<float(const std::u16string&)>& width)
{
    std::vector<std::u16string> lines;
    while (!text.empty())
    {
        // The longest run of leading words that fits; at least the first word.
        std::size_t end = text.find(u' ');
        // A single remaining word has no space after it and is taken whatever its width, which
        // ends the loop.
        if (end == std::u16string::npos || width(text.substr(0, end)) > limit)
        {
            lines.push_back(text);
            break;
        }
        for (;;)
        {
            const std::size_t next = text.find(u' ', end + 1);
            const std::size_t candidate = next == std::u16string::npos ? text.size() : next;
            if (width(text.substr(0, candidate)) > limit)
            {
                break;
            }
            // Here end is either the space after the last word that fits or the end of the text.
            end = candidate;
            if (end == text.size())
            {
                break;
            }
        }
        lines.push_back(text.substr(0, end));
        // The extra one drops the space at the break, so the next line starts with a word. It also
        // means every pass shortens the text, so the loop ends.
        text.erase(0, std::min(end + 1, text.size()));
    }
    return lines;
}

namespace
{

void DrawHud(kxHumanDriver& driver, kxSpriteRenderer& overlay, std::int32_t styleKey)
{
    kxCar* car = driver.GetCar();
    // A character on foot is enough: without a car the gauges are skipped, but the map and the
    // objective are still drawn.
    if (driver.player == nullptr || (car == nullptr && driver.GetCharacter() == nullptr))
    {
        return;
    }
    if (driver.flash != 0.0f)
    {
        // Drawn in real pixels with a rectangle far larger than a screen, so it covers everything
        // at any resolution. It comes before the visibility test and so shows with the HUD hidden
        // too.
        overlay.ResetVirtualResolution();
        // The root makes a fading flash linger: 1 gives an opacity of 0.5, and 0.25 still gives
        // 0.25. The flash must not be negative.
        overlay.FillRect(Rect{0.0f, 0.0f, 100000.0f, 100000.0f},
                         Colour{1.0f, 0.0f, 0.0f, std::sqrt(driver.flash) * 0.5f}, kxSpriteRenderer::AlphaShader());
    }
    if (CarGame != nullptr && !CarGame->HudVisible())
    {
        return;
    }
    kxEntityCamera* camera = CarGame != nullptr ? CarGame->MainCamera() : nullptr;
    if (camera != nullptr)
    {
        // Goes before the panels, so they are drawn over the arrow where they overlap.
        DrawObjectiveArrow(driver, overlay.video, *camera, styleKey);
    }
    overlay.SetVirtualResolution(800, 600);
    if (car != nullptr)
    {
        if (kxTexture* panel = driver.hud.main)
        {
            overlay.DrawImageAnchored(panel, panel->GetFullRect(), kAnchorBottomLeft, Vec2{0.0f, 0.0f},
                                      kAnchorBottomLeft, kWhite, kxSpriteRenderer::AlphaShader());
        }
        kxFont* speedFont = CarGame != nullptr ? CarGame->HudFont(kSpeedFont) : nullptr;
        kxFont* fuelFont = CarGame != nullptr ? CarGame->HudFont(kFuelFont) : nullptr;
        // The needle sweeps over the fuel reading, so it goes first and the reading stays readable on it.
        if (kxTexture* needle = driver.hud.needle)
        {
            const float a = TachoNeedleAngle(car->rpm);
            // At 5000 rpm the angle is 0 and the needle image is drawn unturned.
            const kxRotation turn{std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
            overlay.DrawImageRotated(needle, needle->GetFullRect(), kAnchorTopLeft, Vec2{97.0f, -95.0f}, turn,
                                     kAnchorBottomLeft, kWhite, kxSpriteRenderer::AlphaShader());
        }
        DrawText(overlay, speedFont, HudSpeedText(*car), 94.0f, -120.0f, kHudColour);
        char fuel[32];
        std::snprintf(fuel, sizeof fuel, "%.1fl", static_cast<double>(car->fuel));
        DrawText(overlay, fuelFont, Widen(fuel), 94.0f, -73.0f, kFuelColour);
        DrawGear(overlay, *car);
        if (kxTexture* health = driver.hud.health)
        {
            // A maximum of zero gives an empty bar instead of a division by zero, and the clamp
            // keeps the source rectangle inside the texture.
            const float h = car->maxHealth > 0.0f ? std::clamp(car->health / car->maxHealth, 0.0f, 1.0f) : 0.0f;
            Rect source = health->GetFullRect();
            // Cuts the image from the top while it stays anchored at the bottom, so the bar drains
            // downwards. At a quarter of full health, a 100-pixel image loses its upper 75 rows.
            source.top += (1.0f - h) * (source.bottom - source.top);
            overlay.DrawImageAnchored(health, source, kAnchorBottomLeft, Vec2{0.0f, 0.0f}, kAnchorBottomLeft,
                                      kWhite, kxSpriteRenderer::AlphaShader());
        }
        if (kxTexture* nitro = driver.hud.nitro; nitro != nullptr && car->boost != nullptr)
        {
            Rect source = nitro->GetFullRect();
            // Cut from the right, so the bar shrinks towards its left end: an amount of 0.4 shows
            // 80 pixels of a 200-pixel image.
            source.right = source.left + (source.right - source.left) * std::clamp(car->boost->amount, 0.0f, 1.0f);
            overlay.DrawImageAnchored(nitro, source, kAnchorBottomLeft, Vec2{210.0f, 0.0f}, kAnchorBottomLeft,
                                      kWhite, kxSpriteRenderer::AlphaShader());
        }
    }
    kxMiniMap map;
    // A camera can only have come from CarGame, so testing the camera covers both.
    if (camera != nullptr && CarGame->MiniMap(map))
    {
        DrawMiniMap(overlay, map, *camera);
    }
    kxFont* objectiveFont = CarGame != nullptr ? CarGame->HudFont(kObjectiveFont) : nullptr;
    std::u16string objective;
    // When there is no objective the earlier lines are left as they are, so a panel still in view
    // goes on showing them.
    if (CarGame != nullptr && CarGame->FirstObjective(objective) && objectiveFont != nullptr)
    {
        // The text starts 5 units inside the middle image (115 against 110 from panelX), so taking
        // off 10 leaves the same margin on the right: 256 wide gives 246 for text.
        const float limit = (driver.hud.objectiveMiddle != nullptr ? (driver.hud.objectiveMiddle->GetFullRect().right - driver.hud.objectiveMiddle->GetFullRect().left)
                                                                   : 256.0f) -
                            10.0f;
        driver.objectiveLines = WrapObjective(objective, limit, [objectiveFont](const std::u16string& t)
                                              { return objectiveFont->MeasureString(t); });
    }
    // A smaller panelY is higher on the screen: at -100 the panel is drawn, at -175 or less it is
    // skipped.
    if (driver.panelY > kPanelShown)
    {
        DrawObjectivePanel(driver, overlay, driver.hud.objectiveTop, driver.hud.objectiveMiddle,
                           driver.hud.objectiveBottom, objectiveFont);
    }
    // Whatever uses the overlay next gets real pixels again. The early returns above come before
    // the virtual resolution is set, so they have nothing to undo.
    overlay.ResetVirtualResolution();
}

} // namespace

void DrawDriverHud(kxHumanDriver& driver, kxSpriteRenderer& overlay, std::int32_t styleKey)
{
    // Has to run before the targets are cleared, because the arrow reads them. As a separate
    // function, its early returns cannot skip the clearing.
    DrawHud(driver, overlay, styleKey);
    // Every frame, the HUD shown or not: the nodes that want the arrow add their targets again.
    if (CarGame != nullptr)
    {
        CarGame->ClearArrowTargets();
    }
}
