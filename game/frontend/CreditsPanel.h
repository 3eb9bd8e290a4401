#pragma once
// Two full-screen pictures on the engine's menu screens, without items. The credits panel shows
// "Credits.KXT" and takes the player to the main menu on Enter, Space or Escape, also at the end of the
// game. The demo panel shows its closing picture and, once it has been up for five seconds, ends the
// program on the same keys; from then on a line at the bottom says which keys.
#include <cstdint>
#include <string>

#include "engine/runtime/menu/MenuScreen.h"

class kxCreditsPanel final : public kxMenuScreen
{
public:
    kxCreditsPanel();

    void HandleInput() override;
};

class kxDemoPanel final : public kxMenuScreen
{
public:
    // Keys are ignored until the panel has been up this long.
    static constexpr float kWaitSeconds = 5.0f;
    // The line that names the keys once they count.
    static constexpr std::int32_t kHintText = 730;

    explicit kxDemoPanel(const std::u16string& backgroundTexture);

    void HandleInput() override;
    void Update() override;
    void Activate() override;
    void DrawContents() override;

    // Seconds since activation.
    float shownFor = 0.0f;
};

// Keypad Enter, Enter or Space pressed this frame, or Escape.
bool LeaveKeyPressed();
