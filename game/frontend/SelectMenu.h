#pragma once
// The select menu, on which a race is prepared: the player picks a car, its colour and the mission, then
// starts a single-player race against three computer racers (or, in multiplayer, meets the other players
// in the lobby). kxNewSelectMenu is the screen: the frame (background, sky, back button, cursor) and the
// dispatch of every button click; its middle is a setup screen beside the mission section. It is hosted by
// the engine state kxSelectMenuState, which owns the screen's focus stack.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/MLP.h"
#include "game/frontend/MissionSection.h"
#include "game/frontend/SetupScreen.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/Panel.h"

class kxTexture;

// A car type of the table with one of its colours.
struct kxCarChoice
{
    std::int32_t type = 0;
    std::int32_t colour = 0;

    bool operator==(const kxCarChoice&) const = default;
};

// The opponents' cars a mission's rule allows, given the player's car type (an index of the car-type
// table) and colour: 0 the player's type in its other colours, 1 the player's car, 2 the other types of the
// player's class, 3 the types of a higher class, 4 of a lower one. 3 and 4 fall back to 2, 2 to 0, and where
// nothing is left the opponents drive the player's car. Another rule counts as 2.
std::vector<kxCarChoice> OpponentCandidates(std::int32_t rule, std::int32_t playerType, std::int32_t playerColour);

// Draws `count` choices at random, each removed once drawn; the list is refilled once it runs dry, so
// choices repeat only after all were used.
std::vector<kxCarChoice> DrawOpponents(const std::vector<kxCarChoice>& candidates, std::int32_t count);

class kxNewSelectMenu : public kxNewPanel
{
    KX_DECLARE_TYPE(kxNewSelectMenu)
    KX_DECLARE_HANDLERS(kxNewSelectMenu, kxNewPanel, kxOn<kxItemClicked, &kxNewSelectMenu::OnItemClicked>,
                        kxOn<kxItemStateChanged, &kxNewSelectMenu::OnItemStateChanged>,
                        kxOn<kxKeyDownMessage, &kxNewSelectMenu::OnKeyDown>,
                        kxOn<kxItemDoubleClicked, &kxNewSelectMenu::OnItemDoubleClicked>)

public:
    static constexpr std::int32_t kOpponents = 3;
    static constexpr float kCaptionCentreX = 288.0f;
    static constexpr float kCaptionY = 415.0f;

    // A fresh sky, the car types, the mission section (of "Scripts\MP" when `multiplayer`), the background
    // and the back button.
    explicit kxNewSelectMenu(bool multiplayer);
    ~kxNewSelectMenu() override;

    void HandleInput(kxWidgetContext& context) override;
    void Update(kxWidgetContext& context) override;
    void Draw(kxWidgetContext& context) override;
    // The mission section back at the first group and the setup screen reset.
    void Activate() override;
    void OnItemClicked(const kxItemPayload* payload);
    void OnItemStateChanged(const kxItemStateChangedPayload* payload);
    void OnKeyDown(const kxKeyPayload* payload);
    void OnItemDoubleClicked() {}

    void SetSinglePlayer(std::uint8_t on) { singlePlayer = on; }
    // The mission group controls belong to the host.
    void SetHost(std::uint8_t on);
    // The single-player setup screen, or the lobby; opened on the last car and colour, name and option.
    void OpenSetupScreen();
    // Leaves the screen for the main menu.
    void Back();
    // Stores the choice and starts the career's current mission against three computer racers.
    void StartSinglePlayer(std::uint8_t silent);
    // The mission fixes the car: the preview shows it and the car buttons are off.
    void LockCar(std::int32_t nameHash, std::int32_t colour);
    void UnlockCar();
    // Centres the widget's caption on x 288 at y 415.
    static void CentreCaption(kxLabel& label);
    // There is a mission to start.
    bool CanStart() const;

    Vec2 backButtonPosition{540.0f, 10.0f};
    std::uint8_t singlePlayer = 1;
    std::uint8_t host = 1;
    // Set when the screen is left: updates and input stop.
    std::uint8_t leaving = 0;
    kxButton backButton;
    std::unique_ptr<kxMissionSection> missionSection;
    std::unique_ptr<kxSPSetupScreen> spSetup;
    kxGameSetupScreen* currentSetup = nullptr;
    kxTexture* cursor = nullptr;
    std::int32_t lowestGroup = 0;
    std::int32_t money = 0;
    std::int32_t highestGroup = 1;

private:
    void SetGroupValues();
    // The index of the colour button with the id among the setup screen's rows; -1 for none.
    std::int32_t ColourButtonIndex(std::int32_t id) const;
    void SetCarButtons(bool on);
};

class kxSelectMenuState : public MLP
{
public:
    // 0 single player, 1 multiplayer. Deletes the last race's parameter objects and restarts the game's
    // entity numbering at 3.
    explicit kxSelectMenuState(std::int32_t multiplayerMenu);
    ~kxSelectMenuState() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    // Single player opens the setup screen; shown at once, without fading in.
    void Activate() override;
    // Deletes the state.
    void Release() override;

    kxFocusStack focus;
    std::int32_t multiplayer = 0;
    std::unique_ptr<kxNewSelectMenu> menu;

private:
    kxWidgetContext Context();
};

// Makes a new single-player select menu current.
void ShowSelectMenu();
