#pragma once
// The animated list menus: a column of large item texts that fly in from the left when the menu is
// activated, grow and glow while highlighted, and show the highlighted item's picture. Each item's text is
// drawn as the glyph page of a font made for exactly that text. While the menu fades in it draws itself
// into a pooled render target each frame and puts that on the screen at its fade; once opaque it draws
// straight to the screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MLP.h"
#include "engine/maths/Maths.h"

class kxDepthStencil;
class kxFont;
class kxTexture;

struct kxListMenuItem
{
    // The text's font, whose glyph page is the item's image.
    std::unique_ptr<kxFont> textImage;
    // "menuimage_<menu + 1>_<item + 1>.KXT"; null when there is none.
    kxTexture* picture = nullptr;
    // 1 at rest, up to 1.15 while highlighted.
    float scale = 1.0f;
    // 0 to 2; above 1 it is drawn as 2 - glow.
    float glow = 0.0f;
    // Negative while flying in, 0 at rest.
    float xOffset = 0.0f;
    std::uint8_t selectable = 1;
};

class kxListMenu : public MLP
{
public:
    // One highlighted item and how far its picture has faded in.
    struct TrailEntry
    {
        std::int32_t item = 0;
        float weight = 0.0f;
    };

    // `menuIndex` picks the item texts (700 + 10 menuIndex + item) and pictures.
    kxListMenu(const std::u16string& menuName, std::int32_t menuIndex, std::int32_t itemCount, float listTop);
    ~kxListMenu() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Deactivate() override;
    void Release() override;
    // Draws the pictures, the background, the effect and the items into the render target.
    virtual void DrawItems();
    virtual void OnItemActivated() = 0;

    // Up and down with repeat, Enter, the mouse over the items.
    void HandleListInput();
    // Makes the item the selected one and starts its picture; plays "MenuOver.WAV" unless silent.
    void Highlight(std::int32_t index, bool silent);
    // The item's text image's rectangle at rest: x = 10 i + x offset + 60, y = top + 45 i.
    Rect ItemRect(std::int32_t index) const;

    // The effect, the background and the items' text images and pictures.
    void ReleaseImages();

    // The x of the effect sprite, common to every list menu.
    static float effectX;

    std::vector<kxListMenuItem> items;
    std::vector<TrailEntry> trail;
    std::int32_t selected = 0;
    std::int32_t menuIndex = 0;
    kxTexture* background = nullptr;
    kxTexture* effect = nullptr;
    kxTexture* cursor = nullptr;
    float top = 0.0f;
    std::int32_t targetUsers = 0;
    kxTexture* renderTarget = nullptr;
    kxDepthStencil* depthSurface = nullptr;
    std::u16string backgroundName = u"Menu.KXT";
};
