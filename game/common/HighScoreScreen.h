#pragma once
// The screen of a race's best times, as the race manager below the front end reaches it: the front end
// installs the maker, the race manager makes its screen with it, adds the screen's receiver to its entities
// when the race starts, hands it this race's racers and activates it once the local player is through; once
// the player has left it, the race leads on.
#include <cstdint>
#include <string>
#include <vector>

class kxEntity;
struct kxHighScoreEntry;

class kxHighScoreScreen
{
public:
    virtual ~kxHighScoreScreen() = default;

    // What the entity manager holds; deleting it deletes the screen.
    virtual kxEntity* Receiver() = 0;
    virtual void SetEnteredName(const std::u16string& name) = 0;
    // The table of GameConfig.highScores the screen shows.
    virtual void SetTable(std::int32_t index) = 0;
    // This race's racers in their order; a total time below 0 for a racer who did not finish.
    virtual void SetRaceOrder(const std::vector<kxHighScoreEntry>& order) = 0;
    // Builds the screen and shows it.
    virtual void Activate() = 0;
    virtual bool IsActive() const = 0;
    // The player has left the screen (its continue button, or a confirm key).
    virtual bool IsDone() const = 0;
};

// Null until the front end installs it: then no race has a high-score screen.
extern kxHighScoreScreen* (*MakeHighScoreScreen)();
