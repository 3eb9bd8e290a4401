#pragma once
// kxNewHighScore: the screen on which the player names a new best time. This is a stand-in holding what
// the race manager gives it (the entered name and the table) and whether it shows; it draws nothing and
// takes no typing yet.
#include <cstdint>
#include <string>

#include "game/common/HighScoreScreen.h"

class kxNewHighScore : public kxHighScoreScreen
{
    KX_DECLARE_TYPE(kxNewHighScore)

public:
    void SetEnteredName(const std::u16string& name) override { enteredName = name; }
    void SetTable(std::int32_t index) override { tableIndex = index; }
    void Show() override { visible = true; }
    bool IsVisible() const override { return visible; }

    std::u16string enteredName;
    std::int32_t tableIndex = -1;
    bool visible = false;
};

// What the front end installs as MakeHighScoreScreen.
kxHighScoreScreen* NewHighScoreScreen();
