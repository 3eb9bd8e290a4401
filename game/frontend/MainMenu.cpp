/*
 * Runs the two top-level list menus as screens of the engine: each frame input may change the
 * highlighted item, and activating it pushes the next screen through `PushMLP`. A new career that
 * would replace a started one goes through a fading dialog, which takes all input while it is
 * visible and is drawn over the list. `dialogShown` is the state wanted and `dialogVisibility`
 * follows it in `Update`; input and drawing go by the second. New games, from the career item or
 * the multiplayer one, pass through `StartNewGame`, which prepares the game state before the load
 * screen is pushed.
 */
#include "game/frontend/MainMenu.h"

#include <algorithm>

#include "engine/input/InputSystem.h"
#include "engine/net/NetNode.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/common/GameConfig.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/CreditsPanel.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/SelectMenu.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"

namespace
{

constexpr float kMainMenuTop = 158.0f;
constexpr float kOptionsMenuTop = 203.0f;
// The dialog counts as shown from this visibility on.
constexpr float kDialogVisible = 0.001f;
// The order matters: text 0 is only drawn, a click on text 1 confirms and a click on text 2 closes
// the dialog.
constexpr std::int32_t kDialogTexts[3] = {720, 721, 722};
// Only x is a centre; y is where the top of the text is drawn.
const Vec2 kDialogTextCentres[3] = {{400.0f, 250.0f}, {300.0f, 300.0f}, {500.0f, 300.0f}};

// Written by each `StartNewGame` that has a game state: 1 for a career, 0 for the prologue played
// on the way to multiplayer.
std::uint8_t prologueFollowUp = 0;

std::u16string MenuText(std::int32_t id)
{
    return *gEngine->language.GetText(id);
}

kxInputSystem* Input()
{
    return gEngine->input;
}

} // namespace

bool PrologueFollowUp()
{
    return prologueFollowUp != 0;
}

void ResumeGame()
{
    if (GameState == nullptr)
    {
        return;
    }
    gEngine->PushMLP(GameState, true);
    WorldSoundGroup.SetGain(SoundVolumeOption.value);
}

void StartNewGame(bool career)
{
    if (GameState == nullptr)
    {
        return;
    }
    // Numbering and old parameters are reset before the player's parameter is added, so the new
    // game starts from the same state whatever was played before.
    GameState->entities->nextId = 3;
    ClearScriptParameters(*GameState->entities);
    // The player's two flag bytes are the computer and local ones (0 and 1); the gearbox stays automatic.
    AddLocalPlayerParameter();
    prologueFollowUp = career ? 1 : 0;
    gEngine->PushMLP(CreateLoadScreen(u"Scripts\\Prologue.kxScript", u"Maps\\World.KXW"), true);
}

// ---- main menu ----

kxMainMenu::kxMainMenu() : kxListMenu(u"Main", 0, 7, kMainMenuTop)
{
}

// `Release` leaves the pointer null, so destroying a released menu does not free the texture
// twice.
kxMainMenu::~kxMainMenu()
{
    delete dialog;
}

void kxMainMenu::Activate()
{
    kxListMenu::Activate();
    if (dialog == nullptr && gEngine->video != nullptr)
    {
        dialog = gEngine->video->GetTexture(u"NewGameDialog.KXT");
    }
}

void kxMainMenu::Release()
{
    kxListMenu::Release();
    delete dialog;
    dialog = nullptr;
}

// Serves both drawing and clicks, so the two cannot drift apart. For text 1, measured 100 wide and
// 20 high, the left edge is 300 - 50 = 250 and the rectangle runs from (240, 290) to (360, 335).
// Without a font the text counts as 0 by 0 and only the margins remain.
Rect kxMainMenu::DialogTextRect(std::int32_t index) const
{
    kxFont* font = gEngine->font.get();
    const std::u16string text = MenuText(kDialogTexts[index]);
    const float width = font != nullptr ? font->MeasureString(text) : 0.0f;
    const float height = font != nullptr ? font->GetHeight() : 0.0f;
    const Vec2 centre = kDialogTextCentres[index];
    const float left = centre.x - width / 2.0f;
    return Rect{left - 10.0f, centre.y - 10.0f, left + width + 10.0f, centre.y + height + 15.0f};
}

void kxMainMenu::ConfirmNewCareer()
{
    GameConfig.ResetCareer();
    StartNewGame(true);
    dialogShown = 0;
}

void kxMainMenu::HandleInput()
{
    kxInputSystem* input = Input();
    if (input == nullptr)
    {
        return;
    }
    // Tested on visibility, not on `dialogShown`: the list stays without input until a closed
    // dialog has faded out.
    if (dialogVisibility < kDialogVisible)
    {
        if (input->WasPressed(kxKey::Escape) && items[kResumeItem].selectable != 0)
        {
            // `OnItemActivated` acts on `selected`, so the item is highlighted first.
            Highlight(kResumeItem, true);
            OnItemActivated();
            return;
        }
        HandleListInput();
        return;
    }
    if (input->WasPressed(kFirstMouseButton))
    {
        const IntPoint mouse = input->GetCursorPosition();
        const Vec2 at{static_cast<float>(mouse.x), static_cast<float>(mouse.y)};
        if (DialogTextRect(1).ContainsPoint(at))
        {
            ConfirmNewCareer();
        }
        else if (DialogTextRect(2).ContainsPoint(at))
        {
            dialogShown = 0;
        }
    }
    if (input->WasPressed(kxKey::PadEnter) || input->WasPressed(kxKey::Enter))
    {
        ConfirmNewCareer();
    }
    else if (input->IsDown(kxKey::Escape))
    {
        dialogShown = 0;
    }
}

void kxMainMenu::Update()
{
    kxListMenu::Update();
    const float target = dialogShown != 0 ? 1.0f : 0.0f;
    // Covers a share of the remaining distance each frame: at 0.02 seconds the share is 0.1,
    // giving 0.1, then 0.19. The clamp keeps a frame longer than 0.2 seconds from overshooting.
    // Fading out only nears 0, which is why `kDialogVisible` is needed.
    dialogVisibility += (target - dialogVisibility) * std::clamp(5.0f * gEngine->frameTime, 0.0f, 1.0f);
}

void kxMainMenu::Render()
{
    kxListMenu::Render();
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (dialogVisibility < kDialogVisible || overlay == nullptr)
    {
        return;
    }
    const Colour faded{1.0f, 1.0f, 1.0f, dialogVisibility};
    if (dialog != nullptr)
    {
        const Vec2 size = dialog->GetImageSize();
        // Centred on (400, 300): a 512 by 256 picture starts at (144, 172).
        overlay->DrawImage(dialog, dialog->GetFullRect(), Vec2{400.0f - size.x / 2.0f, 300.0f - size.y / 2.0f}, faded,
                           kxSpriteRenderer::AlphaShader());
    }
    if (kxFont* font = gEngine->font.get())
    {
        for (std::int32_t i = 0; i < 3; ++i)
        {
            const Rect area = DialogTextRect(i);
            // Adding 10 takes the margin of `DialogTextRect` off again.
            overlay->DrawString(MenuText(kDialogTexts[i]), font, Vec2{area.left + 10.0f, area.top + 10.0f}, faded,
                                kxSpriteRenderer::AlphaShader(), true);
        }
    }
    // Drawn last and unfaded, so the pointer stays above the dialog.
    if (cursor != nullptr && Input() != nullptr)
    {
        const IntPoint at = Input()->GetCursorPosition();
        overlay->DrawImage(cursor, cursor->GetFullRect(), Vec2{static_cast<float>(at.x), static_cast<float>(at.y)},
                           Colour{1.0f, 1.0f, 1.0f, 1.0f}, kxSpriteRenderer::AlphaShader());
    }
}

void kxMainMenu::OnItemActivated()
{
    switch (selected)
    {
    case kResumeItem:
        ResumeGame();
        break;
    case kCareerItem:
        ShowSelectMenu();
        break;
    case kNewCareerItem:
        if (GameConfig.careerStarted == 0)
        {
            GameConfig.ResetCareer();
            StartNewGame(true);
        }
        else
        {
            // Nothing is reset yet; that waits for `ConfirmNewCareer`.
            dialogShown = 1;
        }
        break;
    case kMultiplayerItem:
        if (GameConfig.careerStarted != 0)
        {
            ShowMPScreen();
        }
        else
        {
            StartNewGame(false);
        }
        break;
    case kOptionsItem:
        gEngine->PushMLP(GetOptionsMenu(), true);
        break;
    case kCreditsItem:
        gEngine->PushMLP(GetCreditsPanel(), true);
        break;
    case kDemoItem:
        // It ends the program, so it is never left or freed.
        gEngine->PushMLP(new kxDemoPanel(u"Demo.KXT"), true);
        break;
    default:
        break;
    }
}

// ---- options menu ----

kxOptionsMenu::kxOptionsMenu() : kxListMenu(u"Options", 1, 4, kOptionsMenuTop)
{
}

void kxOptionsMenu::HandleInput()
{
    HandleListInput();
    if (Input() != nullptr && Input()->WasPressed(kxKey::Escape))
    {
        Highlight(kBackItem, true);
        OnItemActivated();
    }
}

void kxOptionsMenu::OnItemActivated()
{
    MLP* next = nullptr;
    switch (selected)
    {
    case 0:
        next = GetVideoPanel();
        break;
    case 1:
        next = GetAudioPanel();
        break;
    case 2:
        next = GetControlsPanel();
        break;
    // `kBackItem` ends up here.
    default:
        next = GetMainMenu();
        break;
    }
    if (next != nullptr)
    {
        gEngine->PushMLP(next, true);
    }
}
