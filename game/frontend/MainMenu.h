#pragma once
// The game's two top-level list menus. The main menu resumes the game the player left, opens the select
// menu, starts a new career (asking first when one is running), reaches multiplayer (through the prologue
// while no career has started), the options, the credits and the demo. The options menu opens the three
// option panels.
#include <cstdint>

#include "game/frontend/ListMenu.h"

// The main menu: resume, the select menu, a new career, multiplayer, the options, the credits and the
// demo; with a dialog that asks before a running career is replaced.
class kxMainMenu final : public kxListMenu
{
public:
    static constexpr std::int32_t kResumeItem = 0;
    static constexpr std::int32_t kCareerItem = 1;
    static constexpr std::int32_t kNewCareerItem = 2;
    static constexpr std::int32_t kMultiplayerItem = 3;
    static constexpr std::int32_t kOptionsItem = 4;
    static constexpr std::int32_t kCreditsItem = 5;
    static constexpr std::int32_t kDemoItem = 6;

    kxMainMenu();
    ~kxMainMenu() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Release() override;
    void OnItemActivated() override;

    // The rectangles of the dialog's texts 720, 721 and 722 (grown by 10 left, right and top, 15 below).
    Rect DialogTextRect(std::int32_t index) const;
    void ConfirmNewCareer();

    std::uint8_t dialogShown = 0;
    float dialogVisibility = 0.0f;
    kxTexture* dialog = nullptr;
};

// The options menu: the Video, Audio and Controls panels and the way back.
class kxOptionsMenu final : public kxListMenu
{
public:
    static constexpr std::int32_t kBackItem = 3;

    kxOptionsMenu();

    void HandleInput() override;
    void OnItemActivated() override;
};
