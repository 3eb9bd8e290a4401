/*
 * Runs a menu screen: picks one item from the list by mouse, wheel, arrows or shortcut, and hands
 * that item the remaining input. All selection changes during input go through Select, which asks
 * the item first, so a refusal leaves the old choice standing. Update advances the items and draws
 * them into a render target, which Render then blends onto the screen; without a valid target,
 * Render draws the items directly. Activate takes the background and target; Deactivate gives up
 * only the background, and the target waits for Release.
 */
#include "engine/runtime/menu/MenuScreen.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "engine/runtime/menu/MenuTargetPool.h"

namespace
{

constexpr float kMenuRepeatDelay = 0.25f;
constexpr float kMenuRepeatInterval = 0.05f;

// The cursor picture and how many screens share it.
struct SharedCursor
{
    int screens = 0;
    kxTexture* texture = nullptr;
};

SharedCursor& Cursor()
{
    static SharedCursor cursor;
    return cursor;
}

// Reads the viewport straight from the device, so callers must have checked it for null.
Rect ScreenRect(kxVideo* video)
{
    return Rect{0.0f, 0.0f, static_cast<float>(video->viewportWidth), static_cast<float>(video->viewportHeight)};
}

} // namespace

kxMenuScreen::kxMenuScreen(const std::u16string& screenName, const std::u16string& backgroundTexture)
    : backgroundName(backgroundTexture)
{
    name = screenName;
    SharedCursor& cursor = Cursor();
    ++cursor.screens;
    // Tried again by each new screen until a video device exists and the picture has loaded.
    if (cursor.texture == nullptr && gEngine->video != nullptr)
    {
        cursor.texture = gEngine->video->GetTexture(u"Mouse.KXT");
    }
}

kxMenuScreen::~kxMenuScreen()
{
    // Items hold a pointer back to the screen, so they are destroyed while its other members still
    // exist.
    items.clear();
    SharedCursor& cursor = Cursor();
    if (--cursor.screens == 0)
    {
        delete cursor.texture;
        cursor.texture = nullptr;
    }
}

kxTexture* kxMenuScreen::CursorTexture()
{
    return Cursor().texture;
}

// Takes ownership, so the item must come from new and belong to no one else. A null item is
// ignored.
void kxMenuScreen::AddItem(kxMenuItem* item)
{
    if (item != nullptr)
    {
        item->screen = this;
        items.emplace_back(item);
    }
}

void kxMenuScreen::AddShortcut(std::int32_t code, std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(items.size()))
    {
        LogWarning(gLog, "kxMenuScreen: %s has no item %d for a shortcut", name.c_str(), index);
        return;
    }
    // Keeps the item itself rather than its index, so later insertions do not redirect the key.
    // The item must therefore be added before its shortcut.
    shortcuts.push_back(Shortcut{code, items[static_cast<std::size_t>(index)].get()});
}

kxMenuItem* kxMenuScreen::SelectedItem() const
{
    return selected >= 0 && selected < static_cast<std::int32_t>(items.size())
               ? items[static_cast<std::size_t>(selected)].get()
               : nullptr;
}

bool kxMenuScreen::Select(std::int32_t index)
{
    if (items.empty())
    {
        selected = -1;
        return true;
    }
    const auto count = static_cast<std::int32_t>(items.size());
    // Wraps in both directions: with five items, -1 becomes 4 and 5 becomes 0.
    index = (index % count + count) % count;
    // The new item is asked before anything changes. If it refuses, the old one keeps both
    // selection and highlight.
    if (!items[static_cast<std::size_t>(index)]->SetHighlight(true))
    {
        return false;
    }
    // Selecting the current item again renews its highlight but plays no sound.
    if (index == selected)
    {
        return true;
    }
    // Read before selected changes, as SelectedItem would otherwise return the new item and its
    // highlight would be taken away.
    kxMenuItem* previous = SelectedItem();
    selected = index;
    PlayMenuSound(u"MenuMove.WAV");
    if (previous != nullptr)
    {
        previous->SetHighlight(false);
    }
    return true;
}

void kxMenuScreen::SelectNext()
{
    const auto count = static_cast<std::int32_t>(items.size());
    // Tries each item once, ending with the current one. From 1 of four the order is 2, 3, 0, 1;
    // with nothing selected (-1) it starts at 0.
    for (std::int32_t step = 1; step <= count; ++step)
    {
        if (Select(selected + step))
        {
            return;
        }
    }
}

void kxMenuScreen::SelectPrevious()
{
    const auto count = static_cast<std::int32_t>(items.size());
    for (std::int32_t step = 1; step <= count; ++step)
    {
        if (Select(selected - step))
        {
            return;
        }
    }
}

void kxMenuScreen::HandleInput()
{
    kxInputSystem* input = gEngine->input;
    if (input == nullptr)
    {
        return;
    }
    const IntPoint cursor = input->GetCursorPosition();
    if (mouse)
    {
        const Vec3 motion = input->GetMouseMotion();
        // The pointer selects only when it moves or a button is pressed. Otherwise a mouse lying
        // still over an item would undo each move made with the arrows.
        if (motion.x != 0.0f || motion.y != 0.0f || input->WasPressed(kFirstMouseButton) ||
            input->WasPressed(kFirstMouseButton + 1) || input->WasPressed(kFirstMouseButton + 2))
        {
            for (std::size_t i = 0; i < items.size(); ++i)
            {
                if (items[i]->MouseOver(cursor))
                {
                    Select(static_cast<std::int32_t>(i));
                    // The first item under the cursor ends the search, even if it refuses the
                    // highlight.
                    break;
                }
            }
        }
        if (motion.z < 0.0f)
        {
            SelectPrevious();
        }
        else if (motion.z > 0.0f)
        {
            SelectNext();
        }
    }
    // Turning the keyboard off stops shortcuts and arrows but not the selected item's own input
    // below, which is how a key binding can still capture keys.
    if (keyboard)
    {
        for (const Shortcut& shortcut : shortcuts)
        {
            if (!input->WasPressed(shortcut.code))
            {
                continue;
            }
            // Looked up by address without touching the stored pointer, so a shortcut whose item
            // has left the list is skipped.
            const auto found = std::find_if(items.begin(), items.end(),
                                             [&](const auto& item) { return item.get() == shortcut.item; });
            if (found == items.end())
            {
                continue;
            }
            kxMenuItem* item = found->get();
            // The flag is up only during Select, so that the item can tell a shortcut from the
            // arrows and accept a highlight it would otherwise refuse.
            item->elementFlags |= kxGUIElement::kShortcutPick;
            const bool picked = Select(static_cast<std::int32_t>(found - items.begin()));
            item->elementFlags &= ~kxGUIElement::kShortcutPick;
            if (picked)
            {
                item->Activate(0);
                // Stops here so that the same key press does not also reach the item's HandleInput
                // after it has been activated.
                return;
            }
        }
        if (!items.empty())
        {
            if (input->WasPressedOrRepeated(kxKey::Up, kMenuRepeatDelay, kMenuRepeatInterval))
            {
                SelectPrevious();
            }
            if (input->WasPressedOrRepeated(kxKey::Down, kMenuRepeatDelay, kMenuRepeatInterval))
            {
                SelectNext();
            }
        }
    }
    // An item that was disabled while selected (or never took the highlight) takes no input: Enter must
    // not activate what the player sees greyed.
    kxMenuItem* item = SelectedItem();
    if (item != nullptr && (item->elementFlags & kxGUIElement::kTakesInput) != 0 && item->Enabled())
    {
        item->HandleInput(cursor);
    }
}

void kxMenuScreen::Update()
{
    const float dt = gEngine->frameTime;
    // Adds elapsed time and stops at 1, so the fade lasts equally long at any frame rate.
    alpha = std::min(alpha + dt, 1.0f);
    for (auto& item : items)
    {
        item->Update(dt);
    }
    kxVideo* video = gEngine->video.get();
    // Without a usable target the items have still been updated, and Render draws the contents
    // itself.
    if (video == nullptr || renderTarget == nullptr || !renderTarget->IsValid())
    {
        return;
    }
    video->SetRenderTarget(renderTarget);
    video->SetDepthStencil(depthSurface);
    video->BeginScene();
    // Cleared, so that what moved since the last frame leaves nothing behind where no background covers it.
    video->Clear(3, Colour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    DrawContents();
    video->EndScene();
    // Drawing goes back to the default target; otherwise Render would draw the target's picture
    // into itself.
    video->SetRenderTarget(nullptr);
    video->SetDepthStencil(nullptr);
}

void kxMenuScreen::Render()
{
    kxVideo* video = gEngine->video.get();
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (video != nullptr && overlay != nullptr && renderTarget != nullptr && renderTarget->IsValid())
    {
        overlay->DrawImageScaled(renderTarget, renderTarget->GetFullRect(), ScreenRect(video),
                                 Colour{1.0f, 1.0f, 1.0f, alpha}, kxSpriteRenderer::AlphaShader());
    }
    else
    {
        DrawContents();
    }
    // Drawn straight to the screen after the contents, so the cursor lies on top and is not dimmed
    // by the fade.
    DrawCursor();
}

void kxMenuScreen::DrawContents()
{
    DrawBackground();
    DrawItems();
}

void kxMenuScreen::DrawBackground()
{
    kxVideo* video = gEngine->video.get();
    if (background != nullptr && video != nullptr && gEngine->overlay != nullptr)
    {
        gEngine->overlay->DrawImageScaled(background, background->GetFullRect(), ScreenRect(video), kWhite,
                                          kxSpriteRenderer::AlphaShader());
    }
}

void kxMenuScreen::DrawItems()
{
    for (auto& item : items)
    {
        item->Draw();
    }
}

void kxMenuScreen::DrawCursor()
{
    kxTexture* cursor = CursorTexture();
    if (!showCursor || cursor == nullptr || gEngine->overlay == nullptr || gEngine->input == nullptr)
    {
        return;
    }
    const IntPoint at = gEngine->input->GetCursorPosition();
    gEngine->overlay->DrawImage(cursor, cursor->GetFullRect(), Vec2{static_cast<float>(at.x), static_cast<float>(at.y)},
                                kWhite, kxSpriteRenderer::AlphaShader());
}

void kxMenuScreen::Activate()
{
    kxVideo* video = gEngine->video.get();
    // Loaded only when absent, so a second Activate without a Deactivate between does not lose the
    // first texture.
    if (background == nullptr && !backgroundName.empty() && video != nullptr)
    {
        background = video->GetTexture(backgroundName);
    }
    if (!items.empty())
    {
        const auto count = static_cast<std::int32_t>(items.size());
        // A default outside the list selects nothing, and the arrows or mouse then make the first
        // choice.
        selected = defaultItem >= 0 && defaultItem < count ? defaultItem : -1;
        if (kxMenuItem* item = SelectedItem())
        {
            // Highlights directly instead of through Select, so opening a screen plays no move
            // sound. A refusal is not noticed here; HandleInput checks Enabled before passing
            // input on.
            item->SetHighlight(true);
        }
    }
    // Every Activate needs its own Release, as users counts the activations still open.
    gEngine->menuTargets.Acquire(video, users, renderTarget, depthSurface);
}

void kxMenuScreen::Deactivate()
{
    delete background;
    // Cleared so that DrawBackground skips it and the next Activate loads it again.
    background = nullptr;
    PlayMenuSound(u"Menu.WAV");
    // Only the highlight goes; selected keeps its index until Activate sets the default again. The
    // render target is also kept, so the screen can still be drawn until Release.
    if (kxMenuItem* item = SelectedItem())
    {
        item->SetHighlight(false);
    }
}

void kxMenuScreen::Release()
{
    gEngine->menuTargets.Release(users, renderTarget, depthSurface);
}
