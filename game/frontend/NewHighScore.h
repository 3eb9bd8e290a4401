#pragma once
// kxNewHighScore: the screen of best times shown over a race once the local player has finished: the
// level's table of best times from the career (rank, racer, car, time), this race's order below it, and a
// continue button on a full-screen picture, with the mouse cursor on top. It is no engine state: the race
// manager adds it to the game's entities, and it takes the game's input, update and render messages and
// draws itself in the overlay pass 31. The continue button, or a confirm key, closes it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "game/common/GameConfig.h"
#include "game/common/HighScoreScreen.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/List.h"

class kxTexture;

class kxNewHighScore : public kxNewPanel, public kxHighScoreScreen
{
    KX_DECLARE_TYPE(kxNewHighScore)
    KX_DECLARE_HANDLERS(kxNewHighScore, kxNewPanel, kxOn<kxItemClicked, &kxNewHighScore::OnItemClicked>,
                        kxOn<kxUserInput, &kxNewHighScore::OnUserInput>, kxOn<kxUpdate, &kxNewHighScore::OnUpdate>,
                        kxOn<kxRender, &kxNewHighScore::OnRender>)

public:
    // The pass the screen draws in.
    static constexpr std::int32_t kPass = 31;

    // Inactive; the two pictures looked up, an empty button and two empty tables.
    kxNewHighScore();
    ~kxNewHighScore() override;

    kxEntity* Receiver() override { return this; }
    void SetEnteredName(const std::u16string& name) override { enteredName = name; }
    void SetTable(std::int32_t index) override { tableIndex = index; }
    void SetRaceOrder(const std::vector<kxHighScoreEntry>& order) override { raceOrder = order; }
    // Builds the tables and the button and shows the screen.
    void Activate() override;
    bool IsActive() const override { return active != 0; }
    bool IsDone() const override { return done != 0; }

    // The continue button sets done and closes the screen.
    void OnItemClicked(const kxItemPayload* payload);
    // The world step's length comes with the input message. A confirm key (Enter, keypad Enter, Space) does
    // what the continue button does, so that the screen is left from the keyboard too.
    void OnUserInput(const float* step);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    kxTexture* backgroundTexture = nullptr;
    kxTexture* cursor = nullptr;
    std::unique_ptr<kxButton> continueButton;
    std::unique_ptr<kxListBox> lowerTable;
    std::unique_ptr<kxListBox> upperTable;
    kxFocusStack focus;
    std::uint8_t active = 0;
    // Set by the continue button; never cleared.
    std::uint8_t done = 0;
    // What the race manager hands over.
    std::u16string enteredName;
    std::int32_t tableIndex = -1;
    std::int32_t spare = -1;
    std::vector<kxHighScoreEntry> raceOrder;

private:
    void Leave();
    // A four-column table at the position and size, with the fourth column's header.
    std::unique_ptr<kxListBox> MakeTable(const Vec2& position, const Vec2& size, std::int32_t lastHeader) const;
};

// What the front end installs as MakeHighScoreScreen.
kxHighScoreScreen* NewHighScoreScreen();
