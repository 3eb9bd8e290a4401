#include "game/frontend/MainMenu.h"

#include "engine/net/NetNode.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "game/common/GameConfig.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/SelectMenu.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"

namespace
{

// Where the first item's text starts and how far apart the items are.
constexpr int kItemsLeft = 90;
constexpr int kItemsTop = 230;
constexpr int kItemSpacing = 48;

std::u16string Text(std::int32_t id)
{
    const std::u16string* text = gEngine->language.GetText(id);
    return text != nullptr ? *text : std::u16string();
}

// An item whose activation runs one of the menu's actions.
class kxActionItem final : public kxMenuItem
{
public:
    kxActionItem(const std::u16string& itemText, kxFont* itemFont, void (*run)())
        : kxMenuItem(itemText, itemFont), action(run)
    {
    }
    void Activate(std::int32_t how) override
    {
        // Enter or a left click.
        if (how == 0 || how == 1)
        {
            action();
        }
    }

private:
    void (*action)();
};

} // namespace

void ResumeGame()
{
    if (GameState == nullptr)
    {
        return;
    }
    gEngine->PushMLP(GameState, true);
    WorldSoundGroup.SetGain(GameConfig.effectsGain);
}

void StartNewGame()
{
    if (GameState == nullptr)
    {
        return;
    }
    GameState->entities->nextId = 3;
    ClearScriptParameters(*GameState->entities);
    AddLocalPlayerParameter();
    gEngine->PushMLP(CreateLoadScreen(u"Scripts\\Prologue.kxScript", u"Maps\\World.KXW"), true);
}

kxMainMenu::kxMainMenu() : kxMenuScreen(u"Main", u"Menu.KXT")
{
    if (gEngine->video != nullptr)
    {
        itemFont = kxTrueTypeFont::CreateWithRanges(gEngine->video.get(), 31, Text(555662), 28, true, 0.25f, 2.0f,
                                                    Colour{1.0f, 1.0f, 1.0f, 1.0f}, Colour{0.0f, 0.0f, 0.0f, 1.0f});
    }
    AddItem(new kxActionItem(Text(700), itemFont.get(), &ResumeGame));
    AddItem(new kxActionItem(Text(701), itemFont.get(), &ShowSelectMenu));
    AddItem(new kxActionItem(Text(702), itemFont.get(), &StartNewGame));
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        items[i]->SetPosition(IntPoint{kItemsLeft, kItemsTop + kItemSpacing * static_cast<int>(i)}, false);
    }
}

// The items go first: they may draw with the menu's font.
kxMainMenu::~kxMainMenu()
{
    items.clear();
}

void kxMainMenu::SetResumeEnabled(bool enabled)
{
    items[kResumeItem]->SetEnabled(enabled);
    defaultItem = enabled ? kResumeItem : kSelectMenuItem;
}

void kxMainMenu::HandleInput()
{
    kxInputSystem* input = gEngine->input;
    if (input != nullptr && input->WasPressed(kxKey::Escape) && items[kResumeItem]->Enabled())
    {
        items[kResumeItem]->Activate(0);
        return;
    }
    kxMenuScreen::HandleInput();
}
