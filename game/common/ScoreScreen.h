#pragma once
// The screens that show the scores at the end of a rush race, as the mission nodes below the taxi mode
// reach them: the taxi mode installs the maker, and the rush end node fills a screen, activates it and adds
// its receiver to the game's entities, then polls its finished flag.
#include <cstdint>
#include <string>
#include <vector>

class kxEntity;

struct kxScoreEntry
{
    std::u16string name;
    std::u16string text;
    float cash = 0.0f;
    float damageCounter = 0.0f;
    float fuelUsed = 0.0f;
    // The single-player screen only: the car was wrecked or out of fuel, so its net result is charged the
    // repair-and-fuel bill.
    std::uint8_t wrecked = 0;
};

class kxScoreScreen
{
public:
    virtual ~kxScoreScreen() = default;

    // What the entity manager holds; deleting it deletes the screen.
    virtual kxEntity* Receiver() = 0;
    // Builds the page from the fields and shows it.
    virtual void Activate() = 0;

    std::vector<kxScoreEntry> entries;
    // The single-player screen's: the player's name, score and level.
    std::u16string playerName;
    std::int32_t money = 0;
    std::int32_t winCount = 0;
    // Set by the screen itself once the player is done with it.
    std::uint8_t finished = 0;
};

// Null until the taxi mode installs it: then no race has a score screen. `multiplayer` picks the screen of
// a network game.
extern kxScoreScreen* (*MakeScoreScreen)(bool multiplayer);
