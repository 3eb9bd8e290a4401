#pragma once
// The screen on which a player enters a name for a new best time, as the race nodes below the front end
// reach it: the front end installs the maker, and the race manager makes its screen with it.
#include <cstdint>
#include <string>

#include "engine/core/Entity.h"

class kxHighScoreScreen : public kxEntity
{
public:
    virtual void SetEnteredName(const std::u16string& name) = 0;
    // The table of GameConfig.highScores the screen shows.
    virtual void SetTable(std::int32_t index) = 0;
    virtual void Show() = 0;
    virtual bool IsVisible() const = 0;
};

// Null until the front end installs it: then no race has a high-score screen.
extern kxHighScoreScreen* (*MakeHighScoreScreen)();
