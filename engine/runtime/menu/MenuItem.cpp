/*
 * Places, hit-tests, animates and draws the text items of a menu. SetPosition moves two
 * rectangles: textRect, which the mouse is tested against, and rect, whose corner is where the
 * text is drawn. Update measures the text again and moves fade, which TextColour turns into the
 * alpha that Draw uses. HandleInput turns mouse buttons and Enter into Activate calls, asking
 * MouseOver first for the left and right buttons. Sounds go through one menu-wide volume group,
 * shared by all items and borrowed as a plain pointer.
 */
#include "engine/runtime/menu/MenuItem.h"

#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/VolumeGroup.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"

namespace
{

// Not owned here: the group must outlive its use or be replaced through SetMenuVolumeGroup, since
// PlayMenuSound dereferences it.
kxVolumeGroup* menuGroup = nullptr;

// Both anchoring arguments of the menus' text: no flag that moves anything.
constexpr std::int32_t kTextAnchor = 9;
constexpr int kLeftButton = kFirstMouseButton;
constexpr int kRightButton = kFirstMouseButton + 1;

// Disabled text: the item colour times (127, 127, 152) out of 255.
const Colour kGreyed = Colour::FromBytes(127, 127, 152, 1.0f);
// Highlighted text: the item colour times a warm gold.
const Colour kHighlightTint = Colour::FromBytes(255, 200, 64, 1.0f);

// The rectangle's corner (the middle of its top edge, when centre) to the point, keeping its size.
void MoveRect(IntRect& rect, const IntPoint& point, bool centre)
{
    // The size must be read before left and top are overwritten. With width 101 and x 200,
    // centring gives left 150 and right 251, as the half is rounded down.
    const std::int32_t width = rect.right - rect.left;
    const std::int32_t height = rect.bottom - rect.top;
    rect.left = centre ? point.x - width / 2 : point.x;
    rect.top = point.y;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
}

} // namespace

void SetMenuVolumeGroup(kxVolumeGroup* group)
{
    menuGroup = group;
}

kxVolumeGroup* GetMenuVolumeGroup()
{
    return menuGroup;
}

void PlayMenuSound(const std::u16string& name)
{
    if (gEngine->audio != nullptr)
    {
        const float gain = menuGroup != nullptr ? menuGroup->GetEffectiveGain() : gEngine->volume.GetEffectiveGain();
        gEngine->audio->PlaySound(name, gain, nullptr);
    }
}

bool RectContains(const IntRect& rect, const IntPoint& point)
{
    // Because the far edges are outside, a rectangle of zero width or height contains no point,
    // and neighbours that share an edge never both match.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

void kxGUIElement::SetPosition(const IntPoint& point, bool centre)
{
    MoveRect(rect, point, centre);
}

// Asking has a side effect: a left or right press over a disabled control plays the refusal sound,
// so every extra call in the same frame can play it again.
bool kxGUIControl::Hit(const IntRect& area, const IntPoint& point)
{
    if (!RectContains(area, point))
    {
        return false;
    }
    if (Enabled())
    {
        return true;
    }
    kxInputSystem* input = gEngine->input;
    if (input != nullptr && (input->WasPressed(kLeftButton) || input->WasPressed(kRightButton)))
    {
        PlayMenuSound(u"False.WAV");
    }
    return false;
}

bool kxGUIControl::MouseOver(const IntPoint& point)
{
    IntRect area = textRect;
    if (Highlighted())
    {
        // The same shift as the default highlightOffset, so the tested area follows the text to
        // where it is drawn.
        area = IntRect{area.left - 2, area.top + 2, area.right - 2, area.bottom + 2};
    }
    return Hit(area, point);
}

bool kxGUIControl::SetHighlight(bool on)
{
    // A control without kNavigable can still be highlighted if kShortcutPick was set beforehand; a
    // disabled one cannot in either case.
    if (on && (!Enabled() || ((controlFlags & kNavigable) == 0 && (elementFlags & kShortcutPick) == 0)))
    {
        return false;
    }
    controlFlags = on ? controlFlags | kHighlighted : controlFlags & ~kHighlighted;
    return true;
}

// Disabling also drops the highlight, so a disabled control does not go on pulsing. Enabling again
// does not bring it back.
void kxGUIControl::SetEnabled(bool on)
{
    if (!on)
    {
        SetHighlight(false);
    }
    controlFlags = on ? controlFlags | kEnabled : controlFlags & ~kEnabled;
}

kxMenuItem::kxMenuItem(const std::u16string& itemText, kxFont* itemFont) : font(itemFont), text(itemText)
{
    // Width and height are written straight into right and bottom, which is correct only while the
    // corner is at zero; SetPosition moves the rectangle later. The element's height of 24 does
    // not depend on the font.
    textRect.right = static_cast<std::int32_t>(TextWidth(Font(), text));
    textRect.bottom = static_cast<std::int32_t>(TextHeight(Font()));
    rect.bottom = 24;
}

// The engine's font is remembered at the first successful lookup, so a later change of the default
// does not reach this item. While the engine has none, each call tries again and may return null.
kxFont* kxMenuItem::Font()
{
    if (font == nullptr)
    {
        font = gEngine->font.get();
    }
    return font;
}

// Without a font the width is 0, which leaves the item an empty rectangle that the mouse cannot
// hit.
float kxMenuItem::TextWidth(kxFont* textFont, const std::u16string& line)
{
    return textFont != nullptr ? textFont->MeasureString(line) : 0.0f;
}

float kxMenuItem::TextHeight(kxFont* textFont)
{
    return textFont != nullptr ? textFont->GetHeight() : 0.0f;
}

void kxMenuItem::DrawText(const std::u16string& line, kxFont* textFont, const IntPoint& at, const Colour& textColour)
{
    if (gEngine->overlay != nullptr && textFont != nullptr)
    {
        gEngine->overlay->DrawStringAnchored(line, textFont,
                                             Vec2{static_cast<float>(at.x), static_cast<float>(at.y)}, kTextAnchor,
                                             textColour, kxSpriteRenderer::AlphaShader(), true);
    }
}

void kxMenuItem::SetPosition(const IntPoint& point, bool centre)
{
    MoveRect(textRect, point, centre);
    // The element is placed from the text's new corner, not from the point. A text 100 wide
    // centred on 400 gets left 350, and an element of zero width lands on 350 too.
    kxGUIElement::SetPosition(IntPoint{textRect.left, textRect.top}, centre);
}

bool kxMenuItem::MouseOver(const IntPoint& point)
{
    if (kxGUIControl::MouseOver(point))
    {
        return true;
    }
    // Extra lines lie outside textRect and are tested one by one. With the corner at (100, 50), a
    // line at offset (0, 20) measuring 80 by 16 covers x 100 to 179 and y 70 to 85.
    const IntPoint corner = TextCorner();
    for (const ExtraLine& line : extraLines)
    {
        kxFont* lineFont = line.font != nullptr ? line.font : Font();
        const IntRect area{corner.x + line.x, corner.y + line.y,
                           corner.x + line.x + static_cast<std::int32_t>(TextWidth(lineFont, line.text)),
                           corner.y + line.y + static_cast<std::int32_t>(TextHeight(lineFont))};
        if (Hit(area, point))
        {
            return true;
        }
    }
    return false;
}

void kxMenuItem::HandleInput(const IntPoint& cursor)
{
    kxInputSystem* input = gEngine->input;
    if (input == nullptr)
    {
        return;
    }
    const bool left = input->WasPressedOrRepeated(kLeftButton, repeatDelay, repeatInterval);
    const bool right = input->WasPressedOrRepeated(kRightButton, repeatDelay, repeatInterval);
    const bool other = input->WasPressed(kFirstMouseButton + 2) || input->WasPressed(kFirstMouseButton + 3);
    // When both buttons count as pressed, the left one wins. The tests below are separate, so one
    // call can activate the item more than once, for example by a click and Enter in the same
    // frame.
    if ((left || right) && MouseOver(cursor))
    {
        Activate(left ? 1 : 2);
    }
    if (other)
    {
        Activate(3);
    }
    if (input->WasPressed(kxKey::Enter) || input->WasPressed(kxKey::PadEnter))
    {
        Activate(0);
    }
}

void kxMenuItem::Update(float dt)
{
    // The left edge stays put, so changed text grows to the right and centred text is not centred
    // again until SetPosition is called.
    textRect.right = textRect.left + static_cast<std::int32_t>(TextWidth(Font(), text));
    textRect.bottom = textRect.top + static_cast<std::int32_t>(TextHeight(Font()));
    const bool rising = (pulseFlags & kRising) != 0;
    if (Highlighted() && !rising)
    {
        // Each way between 1 and 0.25 takes 0.375 seconds. From 0.3, a step of 0.1 seconds would
        // reach 0.1, so fade is held at 0.25 and turns to rising.
        fade -= 2.0f * dt;
        if (fade <= 0.25f)
        {
            fade = 0.25f;
            pulseFlags |= kRising;
        }
    }
    else if (Highlighted())
    {
        fade += 2.0f * dt;
        if (fade >= 1.0f)
        {
            fade = 1.0f;
            pulseFlags &= ~kRising;
        }
    }
    else if (fade < 1.0f)
    {
        // After the highlight is lost, fade returns to 1 at twice the pulse speed. Marking it as
        // rising lets an item highlighted again midway go on brightening instead of reversing.
        pulseFlags |= kRising;
        fade += 4.0f * dt;
        if (fade >= 1.0f)
        {
            fade = 1.0f;
            pulseFlags &= ~kRising;
        }
    }
}

Colour kxMenuItem::TextColour() const
{
    // The highlighted item pulses in a warm tint of its colour: at the dim end of its pulse it must not read
    // as a greyed, disabled item.
    if (Highlighted())
    {
        return Colour{colour.r * kHighlightTint.r, colour.g * kHighlightTint.g, colour.b * kHighlightTint.b,
                      colour.a * fade};
    }
    if (Enabled() || (controlFlags & kBright) != 0)
    {
        return Colour{colour.r, colour.g, colour.b, colour.a * fade};
    }
    return Colour{colour.r * kGreyed.r, colour.g * kGreyed.g, colour.b * kGreyed.b, colour.a * fade};
}

IntPoint kxMenuItem::TextCorner() const
{
    // Drawing starts from rect, not textRect, so both must be moved together, as SetPosition does.
    IntPoint corner{rect.left, rect.top};
    if (Highlighted())
    {
        corner.x += highlightOffset.x;
        corner.y += highlightOffset.y;
    }
    return corner;
}

void kxMenuItem::Draw()
{
    const Colour textColour = TextColour();
    const IntPoint corner = TextCorner();
    kxFont* itemFont = Font();
    DrawText(text, itemFont, corner, textColour);
    // Extra lines share the item's corner and colour, so they shift and pulse with it; one without
    // its own font takes the item's.
    for (const ExtraLine& line : extraLines)
    {
        DrawText(line.text, line.font != nullptr ? line.font : itemFont, IntPoint{corner.x + line.x, corner.y + line.y},
                 textColour);
    }
}
