/*
 * Turns each frame's input into edits of stored values and draws the result, handing changes to
 * value->Store whether the value belongs to the front end or to the item. A kxMenuScreen updates
 * and draws all its items but passes HandleInput only to the selected one. Two things are shared
 * between items: the binding column, and the sliders' bar, sound and sound level, which are
 * counted in and out by constructor and destructor. While a binding captures, the screen's own
 * input is off, and a second Activate has to turn it on again.
 */
#include "engine/runtime/menu/MenuItems.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/VolumeGroup.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuScreen.h"

namespace
{

constexpr float kKeyRepeatDelay = 0.25f;
constexpr float kKeyRepeatInterval = 0.05f;
// Every code a binding can take by a press: the keyboard, the mouse and nine controllers.
constexpr std::int32_t kLastPressCode = 1510;
// Movement must exceed this, so a slight nudge of the mouse while the player reaches for a key is
// not bound.
constexpr float kMouseThreshold = 5.0f;
// Reaching this is enough, unlike the mouse limit: a stick held at exactly 0.9 counts.
constexpr float kAxisThreshold = 0.9f;
// A column's name is shortened until it is narrower than this.
constexpr float kNameWidth = 151.0f;
const Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// What the sliders share: made by the first slider, gone with the last.
struct SliderShared
{
    int sliders = 0;
    kxTexture* bar = nullptr;
    kxAudioChannel* sound = nullptr;
    // The device that made the channel, kept because the channel must be destroyed by the same
    // one. It has to outlive the last slider.
    kxAudio* soundDevice = nullptr;
};

// The static is built on first use, so it is ready however early the first slider is constructed.
SliderShared& Sliders()
{
    static SliderShared shared;
    return shared;
}

kxInputSystem* Input()
{
    return gEngine->input;
}

} // namespace

// ---- key binding ----

std::int32_t kxKeyBindingItem::column = 0;

// Without a bound value the item points at its own member, so a copied or moved item would still
// point into the old one. Only the address of ownValue is taken here, as that member is
// constructed after value.
kxKeyBindingItem::kxKeyBindingItem(const std::u16string& itemText, kxMenuValue<kxKeyBinding>* bound)
    : kxMenuItem(itemText, nullptr), value(bound != nullptr ? bound : &ownValue)
{
    value->item = this;
}

// Besides testing the point, this chooses the column: pointing at a name makes its column the one
// that Delete and capturing act on. A hit on the item's own text leaves the column as it was.
bool kxKeyBindingItem::MouseOver(const IntPoint& point)
{
    if (kxMenuItem::MouseOver(point))
    {
        return true;
    }
    if (!Enabled())
    {
        return false;
    }
    const auto height = static_cast<std::int32_t>(TextHeight(Font()));
    // Column offsets are relative to the item's corner: with rect.left at 100 and an offset of
    // 250, the name starts at 350.
    auto columnRect = [&](const IntPoint& at, const std::u16string& name)
    {
        const std::int32_t left = rect.left + at.x;
        const std::int32_t top = rect.top + at.y;
        return IntRect{left, top, left + static_cast<std::int32_t>(TextWidth(Font(), name)), top + height};
    };
    if (RectContains(columnRect(primaryColumn, value->value.primaryName), point))
    {
        column = 0;
        return true;
    }
    if (twoColumns && RectContains(columnRect(secondaryColumn, value->value.secondaryName), point))
    {
        column = 1;
        return true;
    }
    return false;
}

// Called once to start capturing and once more, by Capture, to end it. The second call's Store is
// what hands on the newly captured binding, so Capture must fill in the binding first.
void kxKeyBindingItem::Activate(std::int32_t)
{
    capturing = !capturing;
    value->Store(value->value);
    PlayMenuSound(u"Click.WAV");
    // An item that has not been added to a screen has none. The three switches move together, so
    // keys pressed for the binding do not also move the highlight or fire a shortcut.
    if (screen != nullptr)
    {
        screen->EnableKeyboard(!capturing);
        screen->EnableMouse(!capturing);
        screen->ShowCursor(!capturing);
    }
}

// Presses win over mouse movement, and mouse movement over controller axes. Within each group the
// first match wins, so of two keys pressed in the same frame the lower code is taken.
std::int32_t kxKeyBindingItem::CaptureCode()
{
    kxInputSystem* input = Input();
    for (std::int32_t code = 0; code <= kLastPressCode; ++code)
    {
        if (input->WasPressed(code))
        {
            return code;
        }
    }
    const Vec3 motion = input->GetMouseMotion();
    // Each axis has two codes, negative direction first. A y movement of 8 gives k = 1 and the
    // code kFirstMouseAxis + 3; one of -8 gives kFirstMouseAxis + 2.
    const float axes[3] = {motion.x, motion.y, motion.z};
    for (std::int32_t k = 0; k < 3; ++k)
    {
        if (axes[k] < -kMouseThreshold)
        {
            return kFirstMouseAxis + 2 * k;
        }
        if (axes[k] > kMouseThreshold)
        {
            return kFirstMouseAxis + 1 + 2 * k;
        }
    }
    const std::int32_t controllers = input->GetJoystickCount();
    for (std::int32_t c = 0; c < controllers; ++c)
    {
        const std::int32_t base = kFirstJoystickCode + kJoystickCodes * c;
        const Vec3 axis = input->GetJoystickAxes(c);
        // Sliders follow the three axes as entries 3 and 4, so the first slider pushed to 1.0
        // gives base + 129 + 6, which is base + 135.
        const float values[5] = {axis.x, axis.y, axis.z, input->GetJoystickSlider(c, 0), input->GetJoystickSlider(c, 1)};
        // Axes give codes 128 to 133 of the controller, sliders 134 to 137: two directions each.
        for (std::int32_t m = 0; m < 5; ++m)
        {
            if (values[m] <= -kAxisThreshold)
            {
                return base + 128 + 2 * m;
            }
            if (values[m] >= kAxisThreshold)
            {
                return base + 129 + 2 * m;
            }
        }
    }
    return -1;
}

// Expects a code of 0 or more and a non-null input system; HandleInput checks both before calling.
void kxKeyBindingItem::Capture(std::int32_t code)
{
    kxKeyBinding& binding = value->value;
    (column == 0 ? binding.primaryCode : binding.secondaryCode) = code;
    // One control cannot fill both columns, and the primary wins. With primary 30 and secondary
    // 31, capturing 31 as primary empties the secondary, while capturing 30 as secondary leaves
    // the secondary empty.
    if (binding.primaryCode == binding.secondaryCode)
    {
        binding.secondaryCode = -1;
    }
    // Both names are fetched after the duplicate check, so a cleared secondary also gets the name
    // for -1.
    binding.primaryName = Input()->GetControlName(binding.primaryCode);
    binding.secondaryName = Input()->GetControlName(binding.secondaryCode);
    Activate(0);
}

void kxKeyBindingItem::HandleInput(const IntPoint& cursor)
{
    kxInputSystem* input = Input();
    if (input == nullptr)
    {
        return;
    }
    // While capturing, neither the base input nor the arrows and Delete are handled, so those keys
    // can be bound themselves. A capture started by the base call further down is first served in
    // the next call, as this test has already passed.
    if (capturing)
    {
        const std::int32_t code = CaptureCode();
        if (code >= 0)
        {
            Capture(code);
        }
        return;
    }
    kxMenuItem::HandleInput(cursor);
    if (twoColumns)
    {
        // With two columns, left and right do the same thing: either one switches to the other
        // column.
        if (input->WasPressedOrRepeated(kxKey::Left, kKeyRepeatDelay, kKeyRepeatInterval) ||
            input->WasPressedOrRepeated(kxKey::Right, kKeyRepeatDelay, kKeyRepeatInterval))
        {
            column = column == 0 ? 1 : 0;
            PlayMenuSound(u"Click.WAV");
        }
    }
    else
    {
        // The column is shared, so an item with two columns may have left it at 1. Without this
        // reset, a one-column item would edit its undrawn secondary binding.
        column = 0;
    }
    // Only the chosen column is emptied; the code and its name change together so that the drawn
    // text matches the binding.
    if (input->WasPressed(kxKey::Delete))
    {
        kxKeyBinding& binding = value->value;
        (column == 0 ? binding.primaryCode : binding.secondaryCode) = -1;
        (column == 0 ? binding.primaryName : binding.secondaryName) = input->GetControlName(-1);
        PlayMenuSound(u"Click.WAV");
        value->Store(binding);
    }
}

std::u16string kxKeyBindingItem::FitName(const std::u16string& name)
{
    std::u16string fitted = name;
    bool shortened = false;
    // Drops one character at a time from the end. At 10 pixels a character, a 20-character name
    // shrinks to 15, since 150 is the first width below 151. The limit applies to the name alone,
    // with the dots added after measuring. The empty test ends the loop if nothing fits.
    while (!fitted.empty() && std::lround(TextWidth(Font(), fitted)) >= static_cast<long>(kNameWidth))
    {
        fitted.pop_back();
        shortened = true;
    }
    return shortened ? fitted + u"..." : fitted;
}

void kxKeyBindingItem::Draw()
{
    kxMenuItem::Draw();
    const kxKeyBinding& binding = value->value;
    // The capture colour is opaque and ignores the fade, which shows the player that the item is
    // waiting for a key.
    const Colour chosenColour =
        capturing ? Colour{64.0f / 255.0f, 128.0f / 255.0f, 160.0f / 255.0f, 1.0f} : Colour{1.0f, 1.0f, 1.0f, fade};
    auto drawColumn = [&](std::int32_t index, const IntPoint& at, const std::u16string& name)
    {
        IntPoint where{rect.left + at.x, rect.top + at.y};
        // The column is shared, so every binding item marks the same one; only the highlighted
        // item also shifts the name by two pixels.
        const bool chosen = column == index;
        if (chosen && Highlighted())
        {
            where.x -= 2;
            where.y += 2;
        }
        DrawText(FitName(name), Font(), where, chosen ? chosenColour : kWhite);
    };
    drawColumn(0, primaryColumn, binding.primaryName);
    if (twoColumns)
    {
        drawColumn(1, secondaryColumn, binding.secondaryName);
    }
}

// ---- slider ----

float kxSliderItem::soundLevel = 0.0f;

// Each new slider retries whatever is still missing, so a bar or sound that the first slider could
// not get, for want of a video or audio device, is picked up by a later one.
kxSliderItem::kxSliderItem(const std::u16string& itemText, kxMenuValue<float>* bound)
    : kxMenuItem(itemText, nullptr), value(bound != nullptr ? bound : &ownValue)
{
    value->item = this;
    SliderShared& shared = Sliders();
    ++shared.sliders;
    if (shared.bar == nullptr && gEngine->video != nullptr)
    {
        shared.bar = gEngine->video->GetTexture(u"Slider.KXT");
    }
    if (shared.sound == nullptr && gEngine->audio != nullptr)
    {
        shared.soundDevice = gEngine->audio.get();
        shared.sound = shared.soundDevice->CreateChannel(u"Slider.WAV", false, false);
        if (shared.sound != nullptr && GetMenuVolumeGroup() != nullptr)
        {
            GetMenuVolumeGroup()->AddChild(shared.sound);
        }
    }
    // Stores the starting value directly instead of through SetValue, so building a screen makes
    // no slider sound.
    value->Store(value->value);
}

// The last slider frees the shared bar and hands the channel back to its device. The level returns
// to 0 because SetValue starts the sound only from 0; a leftover level would keep the next channel
// silent.
kxSliderItem::~kxSliderItem()
{
    SliderShared& shared = Sliders();
    if (--shared.sliders > 0)
    {
        return;
    }
    delete shared.bar;
    shared.bar = nullptr;
    if (shared.sound != nullptr)
    {
        shared.soundDevice->DestroyChannel(shared.sound);
        shared.sound = nullptr;
    }
    soundLevel = 0.0f;
}

kxTexture* kxSliderItem::BarTexture()
{
    return Sliders().bar;
}

kxAudioChannel* kxSliderItem::SoundChannel()
{
    return Sliders().sound;
}

// Stores on every call, even for an unchanged value. For 0.25 the pitch becomes 1.25 and the pan
// -0.5; the middle, 0.5, has pan 0.
void kxSliderItem::SetValue(float v)
{
    const float clamped = std::clamp(v, 0.0f, 1.0f);
    value->Store(clamped);
    kxAudioChannel* sound = SoundChannel();
    if (sound == nullptr)
    {
        return;
    }
    sound->SetPitch(clamped + 1.0f);
    sound->SetPan(2.0f * clamped - 1.0f);
    // The sound is started only from silence, so dragging bends the running sound instead of
    // restarting it each frame. Setting the level back to 1 postpones the fade in Update.
    if (soundLevel == 0.0f)
    {
        sound->Play(true);
    }
    soundLevel = 1.0f;
}

IntRect kxSliderItem::BarRect() const
{
    const std::int32_t left = rect.left + barOffset.x;
    const std::int32_t top = rect.top + barOffset.y;
    kxTexture* bar = BarTexture();
    const Vec2 size = bar != nullptr ? bar->GetImageSize() : Vec2{};
    return IntRect{left, top, left + static_cast<std::int32_t>(size.x), top + static_cast<std::int32_t>(size.y)};
}

// Bypasses kxMenuItem's own test and adds the bar, so pointing at either the control or the bar
// selects the slider.
bool kxSliderItem::MouseOver(const IntPoint& point)
{
    return Enabled() && (kxGUIControl::MouseOver(point) || RectContains(BarRect(), point));
}

// Refusing while disabled is what makes the screen's SelectNext and SelectPrevious pass over this
// item. Losing the highlight cuts the sound at once rather than letting it fade.
bool kxSliderItem::SetHighlight(bool on)
{
    if (on && !Enabled())
    {
        return false;
    }
    if (!on && SoundChannel() != nullptr)
    {
        SoundChannel()->Stop();
    }
    return kxMenuItem::SetHighlight(on);
}

void kxSliderItem::HandleInput(const IntPoint& cursor)
{
    kxInputSystem* input = Input();
    if (input == nullptr)
    {
        return;
    }
    // A held arrow moves the value by elapsed time, so the speed does not depend on the frame
    // rate. Both arrows together cancel out, except at the ends, where SetValue clamps.
    const float step = gEngine->frameTime;
    if (input->IsDown(kxKey::Left))
    {
        SetValue(value->value - step);
    }
    if (input->IsDown(kxKey::Right))
    {
        SetValue(value->value + step);
    }
    const IntRect bar = BarRect();
    const std::int32_t width = bar.right - bar.left;
    // A click a little beside the bar still reaches its end.
    const IntRect reach{bar.left - 10, bar.top - 5, bar.right + 10, bar.bottom + 5};
    // The width test keeps the division below from dividing by zero when there is no bar. IsDown
    // rather than WasPressed lets the player drag.
    if (width > 0 && input->IsDown(kFirstMouseButton) && RectContains(reach, cursor))
    {
        // For a bar from 350 to 550, a cursor at 400 gives 0.25, and one at 345 gives -0.025,
        // which SetValue turns into 0.
        SetValue(static_cast<float>(cursor.x - bar.left) / static_cast<float>(width));
    }
}

void kxSliderItem::Update(float dt)
{
    kxMenuItem::Update(dt);
    kxAudioChannel* sound = SoundChannel();
    if (soundLevel > 0.0f)
    {
        if (sound != nullptr)
        {
            sound->SetVolume(soundLevel);
        }
        // Falls from 1 to 0 in about a tenth of a second. Clamping gives exactly 0, which the
        // equality tests here and in SetValue rely on. The level is shared, so each slider updated
        // in a frame lowers it.
        soundLevel = std::max(0.0f, soundLevel - 10.0f * dt);
        if (soundLevel == 0.0f && sound != nullptr)
        {
            sound->Stop();
        }
    }
}

void kxSliderItem::Draw()
{
    kxMenuItem::Draw();
    kxTexture* bar = BarTexture();
    const IntRect area = BarRect();
    if (bar != nullptr && gEngine->overlay != nullptr)
    {
        // The whole track, dark inside a light frame, so that the bar shows how far it could go.
        kxSpriteRenderer& overlay = *gEngine->overlay;
        const Rect track{static_cast<float>(area.left), static_cast<float>(area.top), static_cast<float>(area.right),
                         static_cast<float>(area.bottom)};
        const float frameAlpha = Enabled() ? 0.8f : 0.4f;
        // Painted one pixel larger on every side and before the track, which then covers all but
        // the border.
        overlay.FillRect(Rect{track.left - 1.0f, track.top - 1.0f, track.right + 1.0f, track.bottom + 1.0f},
                         Colour{1.0f, 1.0f, 1.0f, frameAlpha}, kxSpriteRenderer::AlphaShader());
        overlay.FillRect(track, Colour{0.0f, 0.0f, 0.0f, 1.0f}, kxSpriteRenderer::AlphaShader());
        const Vec2 size = bar->GetImageSize();
        // Cut to whole pixels: a 200-pixel bar at 0.333 shows its leftmost 66.
        const auto shown = static_cast<float>(static_cast<std::int32_t>(size.x * value->value));
        gEngine->overlay->DrawImage(bar, Rect{0.0f, 0.0f, shown, size.y},
                                    Vec2{static_cast<float>(area.left), static_cast<float>(area.top)},
                                    Colour{1.0f, 1.0f, 1.0f, Enabled() ? 1.0f : 0.5f}, kxSpriteRenderer::AlphaShader());
    }
    if (labelFont != nullptr)
    {
        // Labels sit one and a half text heights above the bar's top, the left one starting at its
        // left edge and the right one ending at its right edge.
        const auto y = static_cast<std::int32_t>(static_cast<float>(area.top) - 1.5f * TextHeight(labelFont));
        DrawText(leftLabel, labelFont, IntPoint{area.left, y}, kWhite);
        DrawText(rightLabel, labelFont,
                 IntPoint{area.right - static_cast<std::int32_t>(TextWidth(labelFont, rightLabel)), y}, kWhite);
    }
}

// ---- back ----

kxBackItem::kxBackItem(const std::u16string& itemText, kxMenuValue<bool>* bound)
    : kxMenuItem(itemText, nullptr), value(bound != nullptr ? bound : &ownValue)
{
    value->item = this;
    value->Store(value->value);
}

// With a previous state, listeners see false and then true; without one, only true. The state is
// pushed only when the engine manages the stack, but the values and sound come either way. The
// item must survive the push, because value is used afterwards.
void kxBackItem::Activate(std::int32_t)
{
    if (gEngine->previous != nullptr)
    {
        value->Store(false);
        if ((gEngine->engineFlags & kEngineManageStack) != 0)
        {
            gEngine->PushMLP(gEngine->previous, true);
        }
        PlayMenuSound(u"Back.WAV");
    }
    value->Store(true);
}

// ---- text ----

kxTextItem::kxTextItem(const std::u16string& itemText, bool greyed, kxFont* itemFont) : kxMenuItem(itemText, itemFont)
{
    // A disabled item gets no input from the screen; kBright then keeps the line from being drawn
    // as greyed.
    SetEnabled(false);
    if (!greyed)
    {
        controlFlags |= kBright;
    }
}

// ---- choice ----

kxChoiceItem::kxChoiceItem(const std::u16string& itemText, const std::vector<std::u16string>& choiceTexts,
                           kxMenuValue<std::int32_t>* bound, kxFont* itemFont)
    : kxMenuItem(itemText, itemFont), choices(choiceTexts), value(bound != nullptr ? bound : &ownValue),
      enabledChoices(choiceTexts.size(), true)
{
    value->item = this;
    value->Store(value->value);
}

// Needs a start of 0 or more. With four choices and number 2 disabled, starting at 2 in steps of 1
// gives 3. Choices beyond the end of enabledChoices count as disabled, and start comes back when
// none is enabled.
std::int32_t kxChoiceItem::FindEnabled(std::int32_t start, std::int32_t step) const
{
    const auto count = static_cast<std::int32_t>(choices.size());
    std::int32_t index = start;
    for (std::int32_t tried = 0; tried < count; ++tried)
    {
        if (index < static_cast<std::int32_t>(enabledChoices.size()) && enabledChoices[static_cast<std::size_t>(index)])
        {
            return index;
        }
        index = ((index + step) % count + count) % count;
    }
    return start;
}

void kxChoiceItem::Choose(std::int32_t index)
{
    // Set even when the search came back to the same index; Store runs only for a real change.
    changed = true;
    if (index != value->value)
    {
        value->Store(index);
    }
    PlayMenuSound(u"Click.WAV");
}

void kxChoiceItem::Next()
{
    const auto count = static_cast<std::int32_t>(choices.size());
    if (count == 0 || (!wrap && value->value >= count - 1))
    {
        return;
    }
    // A stored index outside the choices (an old settings file) counts from the nearest end.
    const std::int32_t start = ((value->value + 1) % count + count) % count;
    Choose(FindEnabled(start, 1));
}

void kxChoiceItem::Previous()
{
    const auto count = static_cast<std::int32_t>(choices.size());
    if (count == 0 || (!wrap && value->value <= 0))
    {
        return;
    }
    // The remainder of a negative number is negative in C++, so count is added: from 0 of three
    // choices, -1 becomes 2.
    const std::int32_t start = ((value->value - 1) % count + count) % count;
    Choose(FindEnabled(start, -1));
}

// A shortcut arrives from the screen as 0 and so steps forward. Negative values and those above 2
// do nothing.
void kxChoiceItem::Activate(std::int32_t how)
{
    if (choices.empty() || how < 0)
    {
        return;
    }
    if (how == 0 || how == 1)
    {
        Next();
    }
    else if (how == 2)
    {
        Previous();
    }
}

void kxChoiceItem::HandleInput(const IntPoint& cursor)
{
    kxMenuItem::HandleInput(cursor);
    kxInputSystem* input = Input();
    if (input == nullptr || choices.empty())
    {
        return;
    }
    if (input->WasPressedOrRepeated(kxKey::Left, repeatDelay, repeatInterval))
    {
        Previous();
    }
    if (input->WasPressedOrRepeated(kxKey::Right, repeatDelay, repeatInterval))
    {
        Next();
    }
}

std::int32_t kxChoiceItem::ShownIndex() const
{
    // A preview of -1 means none, so a disabled item then still shows its stored choice. The range
    // check lets Draw index the texts directly.
    const std::int32_t index = !Enabled() && previewIndex != -1 ? previewIndex : value->value;
    return index >= 0 && index < static_cast<std::int32_t>(choices.size()) ? index : -1;
}

bool kxChoiceItem::MouseOver(const IntPoint& point)
{
    if (kxGUIControl::MouseOver(point))
    {
        return true;
    }
    const std::int32_t index = value->value;
    if (index < 0 || index >= static_cast<std::int32_t>(choices.size()))
    {
        return false;
    }
    const std::int32_t left = rect.left + choiceOffset.x;
    const std::int32_t top = rect.top + choiceOffset.y;
    const IntRect area{left, top,
                       left + static_cast<std::int32_t>(TextWidth(Font(), choices[static_cast<std::size_t>(index)])),
                       top + static_cast<std::int32_t>(TextHeight(Font()))};
    return Hit(area, point);
}

void kxChoiceItem::Draw()
{
    kxMenuItem::Draw();
    const std::int32_t index = ShownIndex();
    if (index < 0)
    {
        return;
    }
    // A disabled choice marked kBright keeps the full colour.
    const Colour shown =
        Enabled() || (controlFlags & kBright) != 0 ? Colour{1.0f, 1.0f, 1.0f, fade} : Colour::FromBytes(127, 127, 152, fade);
    DrawText(choices[static_cast<std::size_t>(index)], Font(),
             IntPoint{rect.left + choiceOffset.x, rect.top + choiceOffset.y}, shown);
}
