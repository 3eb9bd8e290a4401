/*
 * Runs the menu in which a player picks a mission, a car and a colour, then starts a race against
 * computer racers or goes through a network lobby. kxSelectMenuState owns the menu and its focus
 * stack and passes input, update and drawing to it. The menu pairs a mission section with one
 * setup screen, single-player or lobby, which OpenSetupScreen creates from the singlePlayer and
 * host flags, so these must be set first. Starting a race stores the selection in GameConfig,
 * turns each racer into a script parameter and pushes the load screen.
 */
#include "game/frontend/SelectMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/GameState.h"
#include "game/session/Sky.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/Rand.h"

namespace
{

constexpr int kEscape = 1;
constexpr int kEnter = 28;
constexpr int kPadEnter = 156;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr std::int32_t kSelectBackText = 50000;
constexpr std::int32_t kFirstEntityId = 3;
const Colour kGrey{0.5f, 0.5f, 0.5f, 1.0f};

// At least 1, so a type without skins still offers colour 0. The type must be a valid index into
// CarTypes.
std::int32_t ColourCount(std::int32_t type)
{
    return std::max(static_cast<std::int32_t>(CarTypes[static_cast<std::size_t>(type)]->skins.size()), 1);
}

// Every colour of every type the test lets in.
template <typename Test> std::vector<kxCarChoice> EveryColourOf(Test test)
{
    std::vector<kxCarChoice> choices;
    for (std::size_t t = 0; t < CarTypes.size(); ++t)
    {
        const auto type = static_cast<std::int32_t>(t);
        if (test(*CarTypes[t], type))
        {
            for (std::int32_t c = 0; c < ColourCount(type); ++c)
            {
                choices.push_back(kxCarChoice{type, c});
            }
        }
    }
    return choices;
}

} // namespace

kxRushCreatePlayerParameter* AddRacer(const std::u16string& slot, const std::u16string& playerName,
                                      const std::u16string& character, const std::u16string& carType,
                                      std::int32_t colour, std::uint8_t ai)
{
    auto* racer = new kxRushCreatePlayerParameter();
    racer->name = slot;
    racer->playerName = playerName;
    racer->driverModel = character;
    racer->carType = carType;
    racer->colour = colour;
    racer->ai = ai;
    const std::u16string upper = ToUpperCopy(carType);
    // Looks the car up by name, ignoring case, and copies the state of the first match. A car that
    // is not among the owned ones keeps the parameter's default health and fuel.
    for (const kxOwnedCar& owned : GameConfig.ownedCars)
    {
        if (ToUpperCopy(owned.name) == upper)
        {
            racer->healthFactor = owned.condition;
            racer->fuel = owned.fuel;
            break;
        }
    }
    AddScriptParameter(*GameEntities, racer);
    LogMessage(gLog, "kxNewSelectMenu: %s is %s in %s, colour %d", slot.c_str(), playerName.c_str(), carType.c_str(),
               colour);
    // The caller may still set further fields through the result, as StartSinglePlayer does with
    // automaticGears.
    return racer;
}

// Rule 0 gives the player's type in its other colours, 1 the player's exact car, 3 a higher class,
// 4 a lower class, and any other value the other types of the same class. A rule that finds
// nothing hands over to a wider one: 3 and 4 go to 2, 2 goes to 0, and 0 ends at the player's own
// car, so the recursion stops. A type outside CarTypes gives an empty list.
std::vector<kxCarChoice> OpponentCandidates(std::int32_t rule, std::int32_t playerType, std::int32_t playerColour)
{
    std::vector<kxCarChoice> choices;
    if (playerType < 0 || static_cast<std::size_t>(playerType) >= CarTypes.size())
    {
        return choices;
    }
    const std::int32_t playerClass = CarTypes[static_cast<std::size_t>(playerType)]->carClass;
    switch (rule)
    {
    case 0:
        if (ColourCount(playerType) > 1)
        {
            // With three colours and the player in colour 1, this leaves colours 0 and 2.
            for (std::int32_t c = 0; c < ColourCount(playerType); ++c)
            {
                if (c != playerColour)
                {
                    choices.push_back(kxCarChoice{playerType, c});
                }
            }
        }
        break;
    case 1:
        choices.push_back(kxCarChoice{playerType, playerColour});
        break;
    case 3:
    case 4:
        choices = EveryColourOf([&](const kxCarType& type, std::int32_t) {
            return rule == 3 ? type.carClass > playerClass : type.carClass < playerClass;
        });
        if (choices.empty())
        {
            return OpponentCandidates(2, playerType, playerColour);
        }
        break;
    default:
        choices = EveryColourOf([&](const kxCarType& type, std::int32_t index) {
            return index != playerType && type.carClass == playerClass;
        });
        if (choices.empty())
        {
            return OpponentCandidates(0, playerType, playerColour);
        }
        break;
    }
    // Where no rule leaves a car (a type of one colour under rule 0), the opponents drive the player's.
    if (choices.empty())
    {
        choices.push_back(kxCarChoice{playerType, playerColour});
    }
    return choices;
}

// Draws without putting back, so no candidate repeats until all have been used; then the pool is
// refilled. Two candidates and a count of 5 give each car twice and one of them a third time. An
// empty candidate list gives no opponents.
std::vector<kxCarChoice> DrawOpponents(const std::vector<kxCarChoice>& candidates, std::int32_t count)
{
    std::vector<kxCarChoice> drawn;
    std::vector<kxCarChoice> left = candidates;
    for (std::int32_t i = 0; i < count && !candidates.empty(); ++i)
    {
        // The refill below keeps the pool from being empty here, so the remainder never divides by
        // zero.
        const auto at = static_cast<std::size_t>(platform::Rand()) % left.size();
        drawn.push_back(left[at]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        if (left.empty())
        {
            left = candidates;
        }
    }
    return drawn;
}

kxNewSelectMenu::kxNewSelectMenu(bool multiplayer)
{
    // The menu brings its own sky: the one in the world is deleted and its pointer replaced, so
    // that the world does not keep the old one.
    if (GameState != nullptr)
    {
        kxGameState& game = *GameState;
        if (game.world.sky != nullptr)
        {
            game.world.sky->Delete();
        }
        auto* sky = new kxSky(u"Skies\\Orange1");
        game.entities->Add(sky);
        game.world.sky = sky;
    }
    // The car types must be loaded before a setup screen selects a car by name or opponents are
    // drawn by index.
    LoadCarTypes(false);
    missionSection = std::make_unique<kxMissionSection>(this, multiplayer);
    background.SetTexture(u"MS_background.kxt");

    backButton.SetPosition(backButtonPosition.x, backButtonPosition.y);
    backButton.SetSize(200.0f, 30.0f);
    backButton.caption.SetText(LanguageText(kSelectBackText));
    backButton.caption.SetFont(HudFont(15));
    backButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    backButton.caption.SetPositionInLine(Vec2{20.0f, 0.0f}, 30.0f);
    backButton.background.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    backButton.background.SetVisible(0);
    backButton.SetOwner(this);
    AddWidget(&backButton);
    SetOwner(this);

    // Starting values only; kxSelectMenuState sets both flags again after construction.
    singlePlayer = 1;
    host = 1;
    cursor = gEngine->video != nullptr ? gEngine->video->GetTexture(u"Mouse.KXT") : nullptr;
    SetGroupValues();
}

kxNewSelectMenu::~kxNewSelectMenu()
{
    // The menu owns the cursor picture; it is null without a video device, and deleting null does
    // nothing.
    delete cursor;
}

void kxNewSelectMenu::SetGroupValues()
{
    lowestGroup = 0;
    // Drops the fraction: 1234.9 is shown as 1234.
    money = static_cast<std::int32_t>(std::trunc(GameConfig.money));
    highestGroup = 1;
}

// Someone who is not the host cannot change the mission, so the two mission buttons are hidden and
// the group pictures stop reacting. An open lobby keeps its own host flag, which OpenSetupScreen
// copies when it creates the lobby.
void kxNewSelectMenu::SetHost(std::uint8_t on)
{
    host = on;
    for (kxButton* button : {&missionSection->firstButton, &missionSection->secondButton})
    {
        button->SetEnabled(on);
        button->SetVisible(on);
    }
    for (kxMissionGroup& group : missionSection->groups)
    {
        group.picture->SetChildrenEnabled(on);
    }
    missionSection->host = on;
}

void kxNewSelectMenu::OpenSetupScreen()
{
    if (spSetup != nullptr)
    {
        // The children list holds plain pointers to widgets inside the setup screen. The entry has
        // to go before the screen is destroyed, or the next input pass would reach freed memory.
        children.erase(std::remove(children.begin(), children.end(), &spSetup->screen), children.end());
        spSetup.reset();
    }
    if (lobby != nullptr)
    {
        children.erase(std::remove(children.begin(), children.end(), &lobby->lobbyPanel), children.end());
        lobby.reset();
    }
    // Both old screens are gone by now, and currentSetup is valid again only once one of these
    // branches has set it.
    if (singlePlayer != 0)
    {
        spSetup = std::make_unique<kxSPSetupScreen>(this);
        spSetup->singlePlayerScreen = 1;
        currentSetup = spSetup.get();
    }
    else
    {
        lobby = std::make_unique<kxNewCarMPSection>(this);
        lobby->singlePlayerScreen = 0;
        lobby->host = host;
        currentSetup = lobby.get();
        missionSection->host = host;
        missionSection->singlePlayer = singlePlayer;
        if (host == 0)
        {
            for (kxButton* button : {&missionSection->firstButton, &missionSection->secondButton})
            {
                button->SetEnabled(0);
                button->SetVisible(0);
            }
        }
    }
    // Brings back the last selection; StartSinglePlayer writes the same settings when a race
    // starts.
    currentSetup->SelectCarByName(GameConfig.lastCar, GameConfig.colour);
    currentSetup->playerNameBox.SetText(GameConfig.playerName);
    currentSetup->SetOption(GameConfig.optionFlag);
}

// Code that uses the lobby pointer tests this first, as lobby is null in single-player.
bool kxNewSelectMenu::LobbyCurrent() const
{
    return lobby != nullptr && currentSetup == lobby.get();
}

void kxNewSelectMenu::Activate()
{
    missionSection->SetGroup(0, 0);
    missionSection->Reset();
    // There is no setup screen yet if a multiplayer menu is activated before OpenSetupScreen was
    // called.
    if (currentSetup != nullptr)
    {
        currentSetup->Activate();
        currentSetup->Refresh();
    }
    backButton.SetPosition(backButtonPosition.x, backButtonPosition.y);
}

bool kxNewSelectMenu::CanStart() const
{
    // Without a mission script there is no record to pick the race from.
    return missionSection->startable != 0 && missionSection->RecordCount() > 0;
}

void kxNewSelectMenu::Update(kxWidgetContext& context)
{
    // Once the menu is being left, nothing in it moves or reacts any more, though Draw still shows
    // it.
    if (leaving != 0)
    {
        return;
    }
    if (currentSetup != nullptr)
    {
        currentSetup->Refresh();
    }
    // Money and the group limits are read again on each update, so a change in GameConfig shows
    // without reopening the menu. A guest in a lobby skips this.
    if (singlePlayer != 0 || host != 0)
    {
        SetGroupValues();
    }
    kxNewPanel::Update(context);
    MouseOverLimiter += context.frameTime;
    missionSection->Update(context.frameTime);
    if (currentSetup != nullptr)
    {
        currentSetup->Update(context.frameTime);
    }
}

void kxNewSelectMenu::Draw(kxWidgetContext& context)
{
    kxNewPanel::Draw(context);
    missionSection->Draw(context);
    if (currentSetup != nullptr)
    {
        currentSetup->Draw(context);
    }
    // The cursor is drawn last so that it lies above the panel, the mission section and the setup
    // screen.
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (cursor != nullptr && overlay != nullptr)
    {
        const Vec2 mouse = WidgetMouse();
        overlay->DrawImage(cursor, cursor->GetFullRect(), mouse, kWhite, kxSpriteRenderer::AlphaShader());
    }
}

void kxNewSelectMenu::HandleInput(kxWidgetContext& context)
{
    kxInputSystem* input = WidgetInput();
    if (leaving != 0 || input == nullptr)
    {
        return;
    }
    if (singlePlayer != 0 && currentSetup != nullptr)
    {
        // Set before the children handle their input, so that a click in this same pass already
        // meets the current state.
        currentSetup->startButton.refuse = CanStart() ? 0 : 1;
    }
    if (input->WasPressed(kEscape))
    {
        if (LobbyCurrent())
        {
            lobby->Leave();
        }
        PlayWidgetSound(u"click.wav");
        Back();
        return;
    }
    // Enter starts the race only while no other widget has the focus, so confirming a name in its
    // box does not start it. The 0 asks StartSinglePlayer for a sound, on success and on refusal
    // alike.
    if ((input->WasPressed(kEnter) || input->WasPressed(kPadEnter)) && singlePlayer != 0 && currentSetup != nullptr &&
        (context.RootOnly() || context.IsTop(&currentSetup->startButton)))
    {
        StartSinglePlayer(0);
    }
    if (LobbyCurrent())
    {
        // The chat line keeps its text while the car is chosen.
        const bool lock = lobby->carMode != 0;
        if (lock != (lobby->chatEntry.locked != 0))
        {
            lobby->chatEntry.SetLocked(lock ? 1 : 0);
        }
    }
    // A child's click can end the menu through OnItemClicked, so leaving is tested before each
    // child and again after the loop.
    for (std::size_t i = 0; i < children.size() && leaving == 0; ++i)
    {
        children[i]->HandleInput(context);
    }
    if (leaving != 0)
    {
        return;
    }
    if (singlePlayer != 0 || host != 0)
    {
        missionSection->HandleInput(context);
    }
    if (currentSetup == nullptr)
    {
        return;
    }
    currentSetup->HandleInput(context);
    // The arrow keys must not change a car that is forced, nor act while the player's name is
    // being typed.
    if (currentSetup->preview->IsForced() || context.IsTop(&currentSetup->playerNameBox))
    {
        return;
    }
    // In the lobby the arrows change the car only in car mode, and not while the game's name is
    // being edited.
    if (LobbyCurrent() && (lobby->carMode == 0 || context.IsTop(&lobby->gameNameBox)))
    {
        return;
    }
    if (input->WasPressed(kLeft))
    {
        currentSetup->PreviousCar();
        PlayWidgetSound(u"click.wav");
    }
    if (input->WasPressed(kRight))
    {
        currentSetup->NextCar();
        PlayWidgetSound(u"click.wav");
    }
}

// Gives the button's place within its row, which the caller uses as the colour number, or -1 if
// the id belongs to no colour button.
std::int32_t kxNewSelectMenu::ColourButtonIndex(std::int32_t id) const
{
    if (currentSetup == nullptr)
    {
        return -1;
    }
    for (const auto& row : currentSetup->colourRows)
    {
        for (std::size_t j = 0; j < row->buttons.size(); ++j)
        {
            if (row->buttons[j]->GetId() == id)
            {
                return static_cast<std::int32_t>(j);
            }
        }
    }
    return -1;
}

void kxNewSelectMenu::OnItemClicked(const kxItemPayload* payload)
{
    const std::int32_t id = payload->id;
    const bool lobbyShown = LobbyCurrent();
    if ((id == missionSection->firstButton.GetId() || id == missionSection->secondButton.GetId()) && lobbyShown &&
        host != 0)
    {
        // The host picked another mission with one of these buttons, so the host message is sent
        // again.
        lobby->SendHostMessage(0, false);
    }
    if (lobbyShown && id == lobby->kickButton.GetId())
    {
        lobby->KickSelected();
    }
    if (id == backButton.GetId())
    {
        if (lobbyShown)
        {
            lobby->Leave();
        }
        Back();
        // Returns at once, since the menu is on its way out and the other ids need no test.
        return;
    }
    if (currentSetup == nullptr)
    {
        return;
    }
    kxGameSetupScreen& setup = *currentSetup;
    if (id == setup.optionButton.GetId())
    {
        setup.SetOption(setup.optionState != 0 ? 0 : 1);
    }
    if (id == setup.startButton.GetId())
    {
        if (singlePlayer != 0)
        {
            // Passes 1, so the start adds no sound of its own on this path.
            StartSinglePlayer(1);
        }
        else if (lobbyShown)
        {
            lobby->PressStart();
        }
    }
    if (id == setup.previousCarButton.GetId())
    {
        setup.PreviousCar();
    }
    if (id == setup.nextCarButton.GetId())
    {
        setup.NextCar();
    }
    if (lobbyShown && id == lobby->modeButton.GetId())
    {
        lobby->ToggleCarMode();
    }
    if (const std::int32_t colour = ColourButtonIndex(id); colour >= 0)
    {
        // Keeps the car in the preview and changes only its colour.
        setup.SelectCar(setup.preview->carIndex, colour);
    }
}

void kxNewSelectMenu::OnItemStateChanged(const kxItemStateChangedPayload* payload)
{
    if (!LobbyCurrent())
    {
        return;
    }
    // Chat goes out only when the entry is confirmed, whereas the two name boxes send their
    // message on each state change.
    if (payload->id == lobby->chatEntry.GetId() && payload->confirmed != 0)
    {
        lobby->SendChat();
    }
    else if (payload->id == lobby->gameNameBox.GetId())
    {
        lobby->SendHostMessage(0, false);
    }
    else if (payload->id == lobby->playerNameBox.GetId())
    {
        lobby->SendPlayerMessage();
    }
}

void kxNewSelectMenu::OnKeyDown(const kxKeyPayload* payload)
{
    if (payload->key == kEscape)
    {
        if (LobbyCurrent())
        {
            lobby->Leave();
        }
        Back();
    }
}

void kxNewSelectMenu::Back()
{
    // Set before the switch, so that the rest of the running input pass stops and later updates do
    // nothing.
    leaving = 1;
    if (LobbyCurrent())
    {
        ShowMPScreen();
        return;
    }
    if (MLP* menu = GetMainMenu())
    {
        gEngine->PushMLP(menu, true);
    }
}

void kxNewSelectMenu::StartSinglePlayer(std::uint8_t silent)
{
    // GameEntities is tested here because AddRacer dereferences it. On refusal nothing has been
    // stored or changed yet.
    if (!CanStart() || currentSetup == nullptr || GameEntities == nullptr)
    {
        if (silent == 0)
        {
            PlayWidgetSound(u"false.wav");
        }
        return;
    }
    if (silent == 0)
    {
        PlayWidgetSound(u"Click.wav");
    }
    kxGameSetupScreen& setup = *currentSetup;
    GameConfig.playerName = setup.playerNameBox.GetText();
    // Fills lastCar and colour, which the opponent draw and the player's AddRacer call below read,
    // so it has to come first.
    setup.StoreSelection(GameConfig.lastCar, GameConfig.colour);
    GameConfig.optionFlag = setup.optionState;

    const kxMissionRecord& record = *missionSection->CurrentRecord();
    // Picks one of the record's scripts at random; the record must list at least one, as the
    // remainder is taken by the list's size.
    const std::u16string script =
        record.scriptFiles[static_cast<std::size_t>(platform::Rand()) % record.scriptFiles.size()];
    // A record with secondFlag set forces the option to 0 for this race, while GameConfig keeps
    // the player's choice.
    const std::uint8_t option = record.secondFlag != 0 ? 0 : GameConfig.optionFlag;
    // Emptied before the racers are added, so that none from an earlier start joins this race.
    ScriptParameters.clear();

    // An index outside CarTypes gives no candidates, and the race then starts without opponents.
    const std::int32_t playerType = FindCarType(GameConfig.lastCar, false);
    const std::vector<kxCarChoice> opponents =
        DrawOpponents(OpponentCandidates(record.value, playerType, GameConfig.colour), kOpponents);

    LogMessage(gLog, "kxNewSelectMenu: %s against %d computer racers", script.c_str(),
               static_cast<int>(opponents.size()));
    // The option (automatic gears) is the player's own.
    AddRacer(u"Player 1", GameConfig.playerName, GameConfig.characterName, GameConfig.lastCar,
             GameConfig.colour, 0)
        ->automaticGears = option;
    for (std::size_t i = 0; i < opponents.size(); ++i)
    {
        // The player holds slot 1, so slots and names are one apart: the first opponent is "AI 1"
        // in slot "Player 2".
        const auto number = static_cast<std::int32_t>(i) + 1;
        const kxCarChoice& car = opponents[i];
        AddRacer(FormatWide("Player %d", number + 1), FormatWide("AI %d", number), u"AI",
                 CarTypes[static_cast<std::size_t>(car.type)]->name, car.colour, 1);
    }
    // Comes last, when the parameters of all racers are in place.
    gEngine->PushMLP(CreateLoadScreen(script, u"Maps\\World.KXW"), true);
}

void kxNewSelectMenu::SetCarButtons(bool on)
{
    if (currentSetup == nullptr)
    {
        return;
    }
    const Colour& colour = on ? kWhite : kGrey;
    for (kxButton* button : {&currentSetup->previousCarButton, &currentSetup->nextCarButton})
    {
        button->caption.SetColour(colour.r, colour.g, colour.b, colour.a);
        button->SetEnabled(on ? 1 : 0);
    }
}

void kxNewSelectMenu::LockCar(std::int32_t nameHash, std::int32_t colour)
{
    if (currentSetup == nullptr)
    {
        return;
    }
    // While the car is forced, HandleInput ignores the arrow keys, and the two car buttons are
    // disabled to match. The name is set last because it is read from what the preview then shows.
    currentSetup->preview->ForceCar(nameHash, colour);
    SetCarButtons(false);
    currentSetup->NameCar(currentSetup->preview->shown);
}

void kxNewSelectMenu::UnlockCar()
{
    if (currentSetup == nullptr)
    {
        return;
    }
    // Undoes LockCar in the same order: first the preview, then the buttons, then the name of the
    // car now shown.
    currentSetup->preview->ReleaseCar();
    SetCarButtons(true);
    currentSetup->NameCar(currentSetup->preview->shown);
}

void kxNewSelectMenu::CentreCaption(kxLabel& label)
{
    // Half the text's width goes to each side of the centre: a caption 80 wide starts 40 to the
    // left of it. The width is measured now, so text and font must be set before.
    label.SetPosition(kCaptionCentreX - label.caption.Width() * 0.5f, kCaptionY);
}

kxSelectMenuState::kxSelectMenuState(std::int32_t multiplayerMenu) : multiplayer(multiplayerMenu)
{
    name = u"SelectMenu";
    if (GameEntities != nullptr)
    {
        // Entity ids start over from a fixed number, and script parameters left in the entities
        // are cleared.
        GameEntities->nextId = kFirstEntityId;
        ClearScriptParameters(*GameEntities);
    }
    menu = std::make_unique<kxNewSelectMenu>(multiplayerMenu != 0);
    // The menu is the root of the focus stack; with nothing above it, Enter may start the race.
    focus.push_back(menu.get());
    menu->SetSinglePlayer(0);
    menu->SetHost(1);
    // The command exists only as long as this state; the destructor removes it again.
    AddCommand(OwnedCarsCommand());
}

kxSelectMenuState::~kxSelectMenuState()
{
    RemoveCommand(OwnedCarsCommand());
}

kxWidgetContext kxSelectMenuState::Context()
{
    // Built anew for each call, but it points to the same focus stack, so a focus change during
    // input holds for the update and the drawing.
    return kxWidgetContext{&focus, gEngine->frameTime};
}

void kxSelectMenuState::HandleInput()
{
    kxWidgetContext context = Context();
    menu->HandleInput(context);
}

void kxSelectMenuState::Update()
{
    kxWidgetContext context = Context();
    menu->Update(context);
}

void kxSelectMenuState::Render()
{
    kxWidgetContext context = Context();
    menu->Draw(context);
}

void kxSelectMenuState::Activate()
{
    // The constructor leaves the menu in multiplayer mode. Only the single-player menu opens its
    // setup screen here, after the flag is set, because OpenSetupScreen chooses the screen by it.
    if (multiplayer == 0)
    {
        menu->SetSinglePlayer(1);
        menu->OpenSetupScreen();
    }
    menu->Activate();
    alpha = 1.5f;
}

void kxSelectMenuState::Release()
{
    // The state frees itself, so it must come from new, as in ShowSelectMenu, and must not be used
    // after this call.
    delete this;
}

void ShowSelectMenu()
{
    gEngine->SetMLP(new kxSelectMenuState(0), true);
}
