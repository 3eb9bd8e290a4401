/*
 * Gives the widgets their common ground: where they stand, how they draw, how they notice the
 * mouse and how they report to their owner. A placement asks its parent panel for origin, scroll
 * offset and clip, and the resulting hit rectangle feeds kxHotSpot::Update, whose flags the
 * widgets then poll. Key bindings and state changes leave through kxWidget::Send, which calls the
 * owner panel directly, so a handler runs in the middle of the sender's input pass. Engine
 * services are reached through gEngine, which must exist before a text or a widget that uses it is
 * made.
 */
#include "game/frontend/widgets/Widget.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/widgets/Panel.h"
#include "game/session/GameState.h"

const kxTypeName kxItemClicked("kxItemClicked");
const kxTypeName kxItemStateChanged("kxItemStateChanged");
const kxTypeName kxItemDoubleClicked("kxItemDoubleClicked");
const kxTypeName kxKeyUpMessage("kxKeyUpMessage");
const kxTypeName kxKeyDownMessage("kxKeyDownMessage");
const kxTypeName kxKeyPressedMessage("kxKeyPressedMessage");


namespace
{

constexpr int kWidgetLeftButton = 255;
constexpr int kRightButton = 256;
const Colour kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Ids are never reused during a run.
std::int32_t nextWidgetId = 0;

void RecordGuiMessageNames()
{
    // A new GUI message has to join this list as well, or its name is not recorded with its id
    // here.
    for (const kxTypeName* message : {&kxItemClicked, &kxItemStateChanged, &kxItemDoubleClicked, &kxKeyUpMessage,
                                      &kxKeyDownMessage, &kxKeyPressedMessage})
    {
        RecordIdName(message->Id(), message->name);
    }
}

} // namespace

void kxWidgetContext::Push(kxWidget* widget)
{
    // The stack holds plain pointers and does not check for duplicates: a widget pushed twice
    // needs two pops.
    if (focus != nullptr)
    {
        focus->push_back(widget);
    }
}

void kxWidgetContext::Pop()
{
    // The root stays at the bottom.
    if (focus != nullptr && focus->size() > 1)
    {
        focus->pop_back();
    }
}

void PlayWidgetSound(const std::u16string& name)
{
    if (!name.empty() && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound(name, WidgetSoundGroup.GetEffectiveGain(), nullptr);
    }
}

kxInputSystem* WidgetInput()
{
    return gEngine->input;
}

Vec2 WidgetMouse()
{
    kxInputSystem* input = WidgetInput();
    if (input == nullptr)
    {
        // This point lies outside any rectangle that starts at zero or beyond, so nothing there
        // counts as hovered without an input system.
        return Vec2{-1.0f, -1.0f};
    }
    const IntPoint at = input->GetMousePosition();
    return Vec2{static_cast<float>(at.x), static_cast<float>(at.y)};
}

float WidgetClock()
{
    return gEngine->time;
}

std::u16string LanguageText(std::int32_t id)
{
    const std::u16string* text = gEngine->language.GetText(id);
    return text != nullptr ? *text : std::u16string();
}

kxFont* HudFont(std::int32_t size)
{
    // The game state makes the HUD faces last, smallest first.
    constexpr std::int32_t kSizes[] = {8, 10, 12, 15, 20};
    // The sizes pair with the last five fonts in order: size 12 is entry 2, which is the third
    // font from the end.
    constexpr int kFirstHudFont = kGameFontCount - 5;
    for (int i = 0; i < 5; ++i)
    {
        if (kSizes[i] == size)
        {
            return GameFonts[kFirstHudFont + i];
        }
    }
    return nullptr;
}

Vec2 kxWidgetRect::GetAbsolutePosition() const
{
    if (parent == nullptr)
    {
        return Vec2{x, y};
    }
    // The call climbs parent by parent up to the root. A child at 5, 5 in a root at 100, 50 with
    // content offset 10, 20 stands at 115, 75.
    const Vec2 origin = parent->placement.GetAbsolutePosition();
    return Vec2{origin.x + parent->contentOffset.x + x, origin.y + parent->contentOffset.y + y};
}

Vec2 kxWidgetRect::GetDrawPosition() const
{
    return ToDrawPosition(Vec2{x, y});
}

Vec2 kxWidgetRect::ToDrawPosition(const Vec2& point) const
{
    if (parent == nullptr)
    {
        return point;
    }
    // One level is enough here because the viewport already starts at the parent's clip, and what
    // was cut off is subtracted. A point at y 30 with content offset -20 and a cut of 4 is drawn
    // at 6.
    return Vec2{point.x + parent->contentOffset.x - parent->clipCut.x,
                point.y + parent->contentOffset.y - parent->clipCut.y};
}

void kxWidgetRect::ClipToParent(Vec2& position, Vec2& size) const
{
    const Vec2 at = GetAbsolutePosition();
    position.x += at.x;
    position.y += at.y;
    const Rect clip = parent != nullptr ? parent->clip : Rect{};
    // With a clip from 100 to 200, a widget at 90 of height 30 becomes 20 high at 100. The height
    // has to shrink before the position moves, since the cut is the distance between the two.
    if (position.y < clip.top)
    {
        size.y -= clip.top - position.y;
        position.y = clip.top;
    }
    if (position.y + size.y > clip.bottom)
    {
        // A widget at 190 of height 30 keeps 10 in the same clip. One wholly outside ends with a
        // height of zero or less, and its hit rectangle then contains no point.
        size.y = clip.bottom - position.y;
    }
}

Rect kxWidgetRect::HitRect() const
{
    Vec2 position;
    Vec2 size{width, height};
    ClipToParent(position, size);
    return Rect{position.x, position.y, position.x + size.x, position.y + size.y};
}

bool kxWidgetRect::IsParentDragging() const
{
    return parent != nullptr && parent->IsDraggingThumb();
}

float kxGuiLook::PulseAlpha() const
{
    // The sine is clamped, not scaled, so the alpha rests at the minimum for part of each swing.
    // All looks share one clock, so those with equal speeds pulse in step.
    return Clamp(std::fabs(std::sin(pulseSpeed * WidgetClock())), pulseMinimum, pulseMaximum);
}

kxGuiQuad::~kxGuiQuad()
{
    ReleaseTexture();
}

// The member defaults have already set the texture to null, so the release inside the assignment
// has nothing to delete.
kxGuiQuad::kxGuiQuad(kxGuiQuad&& other) noexcept
{
    *this = std::move(other);
}

kxGuiQuad& kxGuiQuad::operator=(kxGuiQuad&& other) noexcept
{
    // Without this check a quad moved onto itself would release its own texture.
    if (this != &other)
    {
        ReleaseTexture();
        // The cast copies only the shared look; the texture and its ownership are handed over by
        // hand below.
        static_cast<kxGuiLook&>(*this) = other;
        texture = other.texture;
        ownsTexture = other.ownsTexture;
        // Clearing the source leaves a single owner, so the texture is not deleted twice.
        other.texture = nullptr;
    }
    return *this;
}

// The ownership byte describes the texture held now, so callers release first and only then set
// the byte for the next one. This method leaves it unchanged.
void kxGuiQuad::ReleaseTexture()
{
    if (ownsTexture != 0)
    {
        delete texture;
    }
    texture = nullptr;
}

void kxGuiQuad::SetDefaults()
{
    ReleaseTexture();
    static_cast<kxGuiLook&>(*this) = kxGuiLook{};
    ownsTexture = 1;
}

void kxGuiQuad::SetTexture(const std::u16string& name)
{
    ReleaseTexture();
    ownsTexture = 1;
    texture = gEngine->video != nullptr ? gEngine->video->GetTexture(name) : nullptr;
}

// The old texture goes first, so the one passed in must not be a texture this quad already owns.
void kxGuiQuad::ShowTexture(kxTexture* shown)
{
    ReleaseTexture();
    ownsTexture = 0;
    texture = shown;
}

void kxGuiQuad::Draw(const Vec2& position, const Vec2& size) const
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (visible == 0 || overlay == nullptr)
    {
        return;
    }
    const Rect rect{position.x, position.y, position.x + size.x, position.y + size.y};
    if (texture != nullptr)
    {
        overlay->DrawImageScaled(texture, texture->GetFullRect(), rect, kOpaqueWhite,
                                 kxSpriteRenderer::AlphaShader());
        return;
    }
    Colour shown = colour;
    if (pulse != 0)
    {
        // The pulse replaces the colour's own alpha rather than scaling it. A textured quad has
        // returned above and does not pulse.
        shown.a = PulseAlpha();
    }
    overlay->FillRect(rect, shown, kxSpriteRenderer::AlphaShader());
}

kxGuiText::kxGuiText() : font(gEngine->font.get()) {}

void kxGuiText::SetColour(float r, float g, float b, float a)
{
    colour = Colour{r, g, b, a};
    // Setting both colours skips the fade. Raising only the alpha of `colour` makes Draw climb
    // towards it.
    current = colour;
}

void kxGuiText::SetPositionInLine(const Vec2& point, float lineHeight)
{
    const float fontHeight = font != nullptr ? font->GetHeight() : 0.0f;
    offset.x = point.x;
    offset.y = point.y + std::trunc((lineHeight - fontHeight) * 0.25f);
}

float kxGuiText::Width() const
{
    return font != nullptr ? font->MeasureString(text) : 0.0f;
}

void kxGuiText::Draw(const Vec2& position)
{
    if (visible == 0)
    {
        return;
    }
    if (pulse != 0)
    {
        current = colour;
        current.a = PulseAlpha();
    }
    else if (current.a < colour.a)
    {
        // Half a unit per second takes a text from clear to opaque in two seconds, and the minimum
        // stops it from overshooting. Each Draw adds a step, so a text drawn twice in a frame
        // fades twice as fast. A lowered alpha is not followed here; SetColour applies it at once.
        current.a = std::min(current.a + gEngine->frameTime * 0.5f, colour.a);
    }
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (font == nullptr || overlay == nullptr)
    {
        return;
    }
    overlay->DrawStringAnchored(text, font, Vec2{position.x + offset.x, position.y + offset.y}, kAnchorTopLeft,
                                current, kxSpriteRenderer::AlphaShader(), shadow != 0);
}

// Every field goes back to its default, autoRepeat included, so an owner that wants repeats has to
// set it again.
void kxHotSpot::Clear()
{
    *this = kxHotSpot{};
}

bool kxHotSpot::IsMouseDown()
{
    kxInputSystem* input = WidgetInput();
    return input != nullptr && input->IsDown(kWidgetLeftButton);
}

void kxHotSpot::Update(const Rect& rectangle, float dt)
{
    kxInputSystem* input = WidgetInput();
    const Vec2 mouse = WidgetMouse();
    const bool down = input != nullptr && input->IsDown(kWidgetLeftButton);
    const bool pressed = input != nullptr && input->WasPressed(kWidgetLeftButton);
    const bool rightPressed = input != nullptr && input->WasPressed(kRightButton);
    // Right and bottom are exclusive, so two rectangles that touch never both claim the mouse.
    const bool inside = rectangle.left <= mouse.x && mouse.x < rectangle.right && rectangle.top <= mouse.y &&
                        mouse.y < rectangle.bottom;
    if (inside)
    {
        over = 1;
        pressedOutside = 0;
        // The flag is written anew on each update, so a click nobody consumed lasts only until the
        // next one.
        clicked = pressed ? 1 : 0;
        held = down ? 1 : 0;
        rightClick = rightPressed ? 1 : 0;
        if (autoRepeat != 0 && down)
        {
            // Read before the time is added, so the pass that crosses the delay gives the first
            // repeat and later passes count the interval.
            const bool repeating = holdTime > kRepeatDelay;
            holdTime += dt;
            if (!repeating)
            {
                if (holdTime > kRepeatDelay)
                {
                    clicked = 1;
                    repeatTime = 0.0f;
                }
            }
            else
            {
                repeatTime += dt;
                if (repeatTime > kRepeatInterval)
                {
                    clicked = 1;
                    // The rest is not carried over, so repeats fall on whole passes: with 0.1
                    // seconds a pass, 0.1 is too short and 0.2 fires, which makes a click every
                    // second pass.
                    repeatTime = 0.0f;
                }
            }
        }
    }
    else
    {
        pressedOutside = pressed ? 1 : 0;
        over = 0;
        held = 0;
        clicked = 0;
        rightClick = 0;
    }
    // Only letting go resets the times. Leaving the rectangle with the button down pauses them,
    // and coming back goes on from there.
    if (!down)
    {
        holdTime = 0.0f;
        repeatTime = 0.0f;
    }
    rect = rectangle;
}

// Ids start at 0 and follow the order of construction.
kxWidget::kxWidget() : widgetId(nextWidgetId++) {}

void kxWidget::AddKey(std::int32_t kind, std::int32_t code, const std::u16string& sound)
{
    keys.push_back(kxWidgetKey{kind, code, sound});
}

// An override replaces this, so a widget with its own input handling has to call RunKeyList itself
// if its bindings are to work, as kxEditBox does.
void kxWidget::HandleInput(kxWidgetContext& context)
{
    RunKeyList(context);
}

void kxWidget::Send(const kxTypeName& message, void* payload, std::int32_t size) const
{
    if (ownerPanel == nullptr)
    {
        return;
    }
    // A local static is initialised once, so the names are recorded on the first message sent to
    // an owner. The comma expression gives the void call a value to initialise it with.
    static const bool recorded = (RecordGuiMessageNames(), true);
    (void)recorded;
    // The handler has finished when this returns, so a payload on the sender's stack lives long
    // enough.
    static_cast<kxMessageHandler*>(ownerPanel)->Handle(message.Id(), payload, size, 0);
}

void kxWidget::RunKeyList(const kxWidgetContext& context)
{
    kxInputSystem* input = WidgetInput();
    // The focus is checked once, before the loop: if a handler pushes a widget, the remaining
    // entries of this pass still run.
    if (ownerPanel == nullptr || !context.RootOnly() || input == nullptr)
    {
        return;
    }
    // The list may be rebuilt by the owner while a message is handled.
    const std::vector<kxWidgetKey> entries = keys;
    for (const kxWidgetKey& entry : entries)
    {
        kxKeyPayload payload{widgetId, entry.code};
        switch (entry.kind)
        {
        case 0:
            if (input->WasReleased(entry.code))
            {
                PlayWidgetSound(entry.sound);
                Send(kxKeyUpMessage, payload);
            }
            break;
        case 1:
            if (input->WasPressed(entry.code))
            {
                PlayWidgetSound(entry.sound);
                Send(kxKeyDownMessage, payload);
            }
            break;
        case 2:
            if (input->IsDown(entry.code))
            {
                Send(kxKeyPressedMessage, payload);
                PlayWidgetSound(entry.sound);
            }
            break;
        default:
            break;
        }
    }
}
