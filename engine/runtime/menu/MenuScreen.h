#pragma once
// The engine's full-screen menus: an engine state holding a vertical list of menu items, one of them
// highlighted. The keyboard (up and down, shortcut keys), the mouse (pointing, the wheel) move the
// highlight; the highlighted item takes the rest of the input. A screen draws itself each frame into a
// render target from the engine's pool and puts that on the screen, fading in over the state below it,
// with the mouse cursor on top. The front end's screens derive from it, add their items and may draw
// differently.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MLP.h"

class kxDepthStencil;
class kxMenuItem;
class kxTexture;

class kxMenuScreen : public MLP
{
public:
    struct Shortcut
    {
        std::int32_t code = 0;
        kxMenuItem* item = nullptr;
    };

    // The background is loaded by name while the screen is active; an empty name draws none.
    kxMenuScreen(const std::u16string& screenName, const std::u16string& backgroundTexture);
    ~kxMenuScreen() override;

    void HandleInput() override;
    // Fades in over a second, updates the items and draws the screen into its target.
    void Update() override;
    // The target over the screen at the fade's alpha (the contents themselves without a target), then
    // the cursor, never faded.
    void Render() override;
    // Loads the background, highlights the default item and takes a target.
    void Activate() override;
    // Releases the background, plays "Menu.WAV" and takes the highlight away.
    void Deactivate() override;
    // The target goes back to the pool once every activation is released.
    void Release() override;

    virtual void DrawContents();
    // The background stretched over the screen.
    virtual void DrawBackground();
    virtual void DrawItems();
    virtual void DrawCursor();

    // The screen owns the item from now on.
    void AddItem(kxMenuItem* item);
    // A key that jumps to the item now at the index (even one the arrows skip) and activates it.
    void AddShortcut(std::int32_t code, std::int32_t index);
    void ShowCursor(bool on) { showCursor = on; }
    void EnableKeyboard(bool on) { keyboard = on; }
    void EnableMouse(bool on) { mouse = on; }

    // Highlights the item at the index (wrapped into the list), with "MenuMove.WAV" when the selection
    // changes; false when the item refuses.
    bool Select(std::int32_t index);
    // The next (previous) item that takes the highlight; the selection stays when none does.
    void SelectNext();
    void SelectPrevious();

    // The cursor picture "Mouse.KXT", shared by every screen: loaded with the first, gone with the last.
    static kxTexture* CursorTexture();

    std::int32_t selected = -1;
    std::vector<Shortcut> shortcuts;
    bool showCursor = true;
    bool keyboard = true;
    bool mouse = true;
    std::vector<std::unique_ptr<kxMenuItem>> items;
    std::int32_t defaultItem = 0;
    // Activations not yet released; the target is held while it is above 0.
    std::int32_t users = 0;
    kxTexture* renderTarget = nullptr;
    kxDepthStencil* depthSurface = nullptr;
    std::u16string backgroundName;
    kxTexture* background = nullptr;

private:
    kxMenuItem* SelectedItem() const;
};
