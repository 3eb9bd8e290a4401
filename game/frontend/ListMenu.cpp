/*
 * Runs an animated column of text items from activation to release. Activate makes each item's
 * image, places it to the left and starts the first picture; Update then flies the items in, eases
 * their size and glow and blends the pictures in the trail. Keys and mouse both go through
 * Highlight, which changes the selection and the trail together. During the fade-in Update draws
 * into the target that Render then shows, so Update has to run first in a frame. Deactivate drops
 * the images, whereas the target is held until Release.
 */
#include "game/frontend/ListMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/WideString.h"
#include "engine/files/ResourceFactory.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "platform/core/Rand.h"

// Only the current menu moves it, so the sprite carries on from one list menu to the next;
// constructing any list menu throws it back to a new random start.
float kxListMenu::effectX = 0.0f;

namespace
{

constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;
constexpr float kItemSpacing = 45.0f;
constexpr float kItemsLeft = 60.0f;
constexpr float kItemIndent = 10.0f;
// An item has arrived once it is this far from its place; it then slows down and may be highlighted.
constexpr float kArrived = -30.0f;
constexpr float kFlySpeed = 400.0f;
constexpr float kHighlightScale = 1.15f;
constexpr std::size_t kTrailLength = 5;
const Vec2 kPicturePlace{486.0f, 175.0f};
const Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Limits a rate times the frame time to one whole step, so that easing cannot overshoot: at 3 per
// second a frame of 0.5 s gives 1.5, clamped to 1, and the value lands on its target.
float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

std::u16string Text(std::int32_t id)
{
    return *gEngine->language.GetText(id);
}

Rect Screen()
{
    kxVideo* video = gEngine->video.get();
    return video != nullptr
               ? Rect{0.0f, 0.0f, static_cast<float>(video->viewportWidth), static_cast<float>(video->viewportHeight)}
               : Rect{0.0f, 0.0f, 800.0f, 600.0f};
}

kxTexture* TextImageTexture(const kxListMenuItem& item)
{
    return item.textImage != nullptr && !item.textImage->textures.empty() ? item.textImage->textures.front() : nullptr;
}

Vec2 ImageSize(const kxListMenuItem& item)
{
    kxTexture* texture = TextImageTexture(item);
    return texture != nullptr ? texture->GetImageSize() : Vec2{};
}

template <class T> void Free(T*& resource)
{
    delete resource;
    resource = nullptr;
}

} // namespace

kxListMenu::kxListMenu(const std::u16string& menuName, std::int32_t index, std::int32_t itemCount, float listTop)
    : items(static_cast<std::size_t>(itemCount)), menuIndex(index), top(listTop)
{
    name = menuName;
    if (gEngine->video != nullptr)
    {
        cursor = gEngine->video->GetTexture(u"Mouse.KXT");
    }
    effectX = -static_cast<float>(platform::Rand() % 1000) - 800.0f;
}

kxListMenu::~kxListMenu()
{
    ReleaseImages();
    if (targetUsers > 0)
    {
        gEngine->menuTargets.Give(renderTarget, depthSurface);
    }
    delete cursor;
}

// With top at 100, item 2 at rest starts at x = 20 + 0 + 60 = 80 and y = 100 + 90 = 190. The
// offset is included, so the mouse hits a flying item where it is, but the highlight's scale is
// not. The index is not checked.
Rect kxListMenu::ItemRect(std::int32_t index) const
{
    const kxListMenuItem& item = items[static_cast<std::size_t>(index)];
    const Vec2 size = ImageSize(item);
    const float x = kItemIndent * static_cast<float>(index) + item.xOffset + kItemsLeft;
    const float y = top + kItemSpacing * static_cast<float>(index);
    return Rect{x, y, x + size.x, y + size.y};
}

void kxListMenu::Activate()
{
    kxVideo* video = gEngine->video.get();
    if (video != nullptr && effect == nullptr)
    {
        effect = video->GetTexture(u"MenuEffect.KXT");
    }
    gEngine->menuTargets.Acquire(video, targetUsers, renderTarget, depthSurface);
    const std::u16string face = Text(555662);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        kxListMenuItem& item = items[i];
        const auto number = static_cast<std::int32_t>(i);
        // Text numbers run ten to a menu: menu 2, item 3 takes 700 + 20 + 3 = 723, and an eleventh
        // item would take the next menu's first text.
        item.textImage = kxTrueTypeFont::CreateForText(video, Text(700 + 10 * menuIndex + number), face, 32, true,
                                                       5.0f, kWhite, kBlack);
        const std::u16string picture = FormatWide("menuimage_%d_%d.KXT", menuIndex + 1, number + 1);
        delete item.picture;
        item.picture = video != nullptr && !gTextureFactory->Find(picture, false).empty() ? video->GetTexture(picture)
                                                                                           : nullptr;
        item.scale = 1.0f;
        item.glow = 0.0f;
        // Later items start further left, at about -200, -280 and -349 for the first three, and so
        // arrive one after another.
        item.xOffset = -200.0f - 80.0f * std::pow(static_cast<float>(i), 0.9f);
    }
    selected = 0;
    trail.push_back(TrailEntry{0, 0.0f});
    if (video != nullptr && background == nullptr)
    {
        background = video->GetTexture(backgroundName);
    }
}

void kxListMenu::Deactivate()
{
    PlayMenuSound(u"Menu.WAV");
    ReleaseImages();
}

void kxListMenu::ReleaseImages()
{
    Free(effect);
    Free(background);
    for (kxListMenuItem& item : items)
    {
        item.textImage.reset();
        Free(item.picture);
    }
}

void kxListMenu::Release()
{
    gEngine->menuTargets.Release(targetUsers, renderTarget, depthSurface);
}

// The new entry starts at weight 0 on top of the older pictures, which stay beneath it until it
// has faded in. The index must be that of an existing item.
void kxListMenu::Highlight(std::int32_t index, bool silent)
{
    selected = index;
    trail.push_back(TrailEntry{index, 0.0f});
    if (!silent)
    {
        PlayMenuSound(u"MenuOver.WAV");
    }
}

void kxListMenu::HandleInput()
{
    HandleListInput();
}

void kxListMenu::HandleListInput()
{
    kxInputSystem* input = gEngine->input;
    const auto count = static_cast<std::int32_t>(items.size());
    if (input == nullptr || count == 0)
    {
        return;
    }
    // Activate selects item 0 whatever its state, so an unselectable one is passed over here. The
    // bound on tries ends the loop when nothing is selectable.
    for (std::int32_t tried = 0; tried < count && items[static_cast<std::size_t>(selected)].selectable == 0; ++tried)
    {
        selected = (selected + 1) % count;
    }
    // The next selectable item in the direction, wrapping; the current one when no other is.
    const auto step = [&](std::int32_t direction) {
        std::int32_t index = selected;
        for (std::int32_t tried = 0; tried < count; ++tried)
        {
            // Adding count keeps the remainder from going negative: up from item 0 of 5 gives (0 -
            // 1 + 5) % 5 = 4.
            index = (index + direction + count) % count;
            if (items[static_cast<std::size_t>(index)].selectable != 0)
            {
                break;
            }
        }
        Highlight(index, false);
    };
    // Every press counts: a slow frame (the fly-in's first ones build the item images) may bring two taps of
    // a key and the Enter after them at once, and the Enter then activates the item the taps chose.
    const auto presses = [input](int key) {
        const int count = input->PressCount(key);
        return count > 0 ? count : (input->WasPressedOrRepeated(key, kRepeatDelay, kRepeatInterval) ? 1 : 0);
    };
    for (int n = presses(kxKey::Up); n > 0; --n)
    {
        step(-1);
    }
    for (int n = presses(kxKey::Down); n > 0; --n)
    {
        step(1);
    }
    if (input->WasPressed(kxKey::Enter) || input->WasPressed(kxKey::PadEnter))
    {
        OnItemActivated();
        return;
    }
    const Vec3 motion = input->GetMouseMotion();
    // A mouse at rest must not take the highlight back from the keys; a held button still passes,
    // so a click without movement counts.
    if (motion.x == 0.0f && motion.y == 0.0f && !input->IsDown(kFirstMouseButton))
    {
        return;
    }
    const IntPoint mouse = input->GetCursorPosition();
    const Vec2 at{static_cast<float>(mouse.x), static_cast<float>(mouse.y)};
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (items[static_cast<std::size_t>(i)].selectable == 0 || !ItemRect(i).ContainsPoint(at))
        {
            continue;
        }
        // Without this test a mouse moving within one item would add a trail entry and play the
        // sound every frame.
        if (i != selected)
        {
            Highlight(i, false);
        }
        if (input->WasPressed(kFirstMouseButton))
        {
            OnItemActivated();
        }
        return;
    }
}

void kxListMenu::Update()
{
    const float dt = gEngine->frameTime;
    alpha = std::min(alpha + dt, 1.0f);
    if (gEngine->current == this)
    {
        effectX += 25.0f * dt;
        if (effectX > 1000.0f)
        {
            effectX = -800.0f - static_cast<float>(platform::Rand() % 1000);
        }
    }
    if (!trail.empty())
    {
        // Only the newest picture fades in; the older ones keep the weight they had when
        // overtaken. At 0.02 s a frame it covers 6 % of the rest each time and passes 0.99 after
        // about 1.5 s, when the others are dropped.
        float& weight = trail.back().weight;
        weight += (1.0f - weight) * Clamp01(3.0f * dt);
        if (weight <= 0.99f && trail.size() > kTrailLength)
        {
            trail.erase(trail.begin());
        }
        else if (weight > 0.99f)
        {
            trail.erase(trail.begin(), trail.end() - 1);
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        kxListMenuItem& item = items[i];
        if (item.xOffset >= kArrived)
        {
            // An item can land to the right of its place: from -200 a frame of 0.6 s carries it to
            // 40. The easing then pulls it back, as its step has the opposite sign to the offset.
            item.xOffset += std::min(-item.xOffset * Clamp01(5.0f * dt), kFlySpeed * dt);
        }
        else
        {
            item.xOffset += kFlySpeed * dt;
            if (item.xOffset >= kArrived)
            {
                PlayMenuSound(u"MenuBar.WAV");
            }
        }
        if (static_cast<std::int32_t>(i) == selected && item.xOffset > kArrived)
        {
            item.scale += (kHighlightScale - item.scale) * Clamp01(10.0f * dt);
            // Heading for 2 makes one flash: above 1 the drawn strength is 2 - glow, so it peaks
            // after about 0.14 s and dies away while the item stays highlighted.
            item.glow += (2.0f - item.glow) * Clamp01(5.0f * dt);
        }
        else if (static_cast<std::int32_t>(i) != selected)
        {
            item.scale += (1.0f - item.scale) * Clamp01(10.0f * dt);
            // Folded below 1 at the same brightness, 1.7 to 0.3, so that losing the highlight does
            // not pass the peak again.
            if (item.glow > 1.0f)
            {
                item.glow = 2.0f - item.glow;
            }
            item.glow -= item.glow * Clamp01(5.0f * dt);
        }
    }
    // The target only carries the menu while it fades in; once opaque it is drawn straight to the screen,
    // which spares a full-screen pass every frame.
    kxVideo* video = gEngine->video.get();
    if (alpha >= 1.0f || video == nullptr || renderTarget == nullptr || !renderTarget->IsValid())
    {
        return;
    }
    video->PushRenderTarget(renderTarget);
    video->PushDepthStencil(depthSurface);
    video->BeginScene();
    // Cleared, so that the pictures behind the background's window fade over nothing.
    video->Clear(3, Colour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    DrawItems();
    video->EndScene();
    video->PopDepthStencil();
    video->PopRenderTarget();
}

// The order makes the layers: pictures from oldest to newest, the background over them with its
// window, the effect added on top, then the texts.
void kxListMenu::DrawItems()
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr)
    {
        return;
    }
    for (const TrailEntry& entry : trail)
    {
        kxTexture* picture = items[static_cast<std::size_t>(entry.item)].picture;
        if (picture != nullptr)
        {
            overlay->DrawImage(picture, picture->GetFullRect(), kPicturePlace, Colour{1.0f, 1.0f, 1.0f, entry.weight},
                               kxSpriteRenderer::AlphaShader());
        }
    }
    if (background != nullptr)
    {
        overlay->DrawImageScaled(background, background->GetFullRect(), Screen(), kWhite,
                                 kxSpriteRenderer::AlphaShader());
    }
    if (effect != nullptr)
    {
        overlay->DrawImage(effect, effect->GetFullRect(), Vec2{effectX, 0.0f}, kWhite, kxSpriteRenderer::AddShader());
    }
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const kxListMenuItem& item = items[i];
        kxTexture* image = TextImageTexture(item);
        // An item left out here still keeps its row, because ItemRect counts by index.
        if (item.selectable == 0 || image == nullptr)
        {
            continue;
        }
        const Rect at = ItemRect(static_cast<std::int32_t>(i));
        const float w = at.right - at.left;
        const float h = at.bottom - at.top;
        const float s = item.scale;
        const Rect drawn{at.left - (s - 1.0f) * w / 2.0f, at.top - (s - 1.0f) * h / 2.0f, at.left + s * w,
                         at.top + s * h};
        overlay->DrawImageScaled(image, image->GetFullRect(), drawn, kWhite, kxSpriteRenderer::AlphaShader());
        // Without glow the second, additive pass adds nothing.
        const float glow = item.glow > 1.0f ? 2.0f - item.glow : item.glow;
        // At most half strength: a glow of 1.6 counts as 0.4 and is drawn at 0.2.
        if (glow > 0.0f)
        {
            overlay->DrawImageScaled(image, image->GetFullRect(), drawn, Colour{1.0f, 1.0f, 1.0f, 0.5f * glow},
                                     kxSpriteRenderer::AddShader());
        }
    }
}

void kxListMenu::Render()
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr)
    {
        return;
    }
    // The same test as in Update: the target is shown only when Update has filled it, so the two
    // must change together. Without a usable target the menu appears at once, unfaded.
    if (alpha >= 1.0f || renderTarget == nullptr || !renderTarget->IsValid())
    {
        DrawItems();
    }
    else
    {
        overlay->DrawImageScaled(renderTarget, renderTarget->GetFullRect(), Screen(), Colour{1.0f, 1.0f, 1.0f, alpha},
                                 kxSpriteRenderer::AlphaShader());
    }
    if (cursor != nullptr && gEngine->input != nullptr)
    {
        const IntPoint at = gEngine->input->GetCursorPosition();
        overlay->DrawImage(cursor, cursor->GetFullRect(), Vec2{static_cast<float>(at.x), static_cast<float>(at.y)},
                           kWhite, kxSpriteRenderer::AlphaShader());
    }
}
