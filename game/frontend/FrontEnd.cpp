// Stand-in front end: a main menu that shows nothing, the game state, the groups and lists the start-up
// uses.
#include "game/frontend/FrontEnd.h"

#include "engine/core/Log.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/GameConfig.h"
#include "game/session/GameState.h"

std::vector<std::int32_t> PlayerParameterIds;
kxVolumeGroup MusicGroup;
kxVolumeGroup WorldSoundGroup;

namespace
{

class kxMainMenu final : public MLP
{
public:
    kxMainMenu()
    {
        name = u"kxMainMenu";
        alpha = 1.0f;
    }
    void Activate() override { LogMessage(gLog, "kxMainMenu: stand-in menu, nothing is shown"); }

    bool resumeEnabled = false;
};

kxMainMenu* mainMenu = nullptr;

} // namespace

void BuildFrontEnd()
{
    if (mainMenu != nullptr)
    {
        return;
    }
    new kxGameState();
    mainMenu = new kxMainMenu();
    SetResumeItemEnabled(false);
}

MLP* GetMainMenu()
{
    return mainMenu;
}

void SetResumeItemEnabled(bool enabled)
{
    if (mainMenu != nullptr)
    {
        mainMenu->resumeEnabled = enabled;
    }
}

void SwitchToGameDisplay()
{
    GameConfig.Save();
    if (gEngine->video != nullptr)
    {
        std::vector<kxTexture*> noBackBuffers;
        gEngine->video->Open(gEngine->window, kxVideoMode{800, 600}, noBackBuffers);
    }
    gEngine->timer.Reset();
}

void SwitchToMenuDisplay()
{
    WorldSoundGroup.SetGain(0.0f);
    if (gEngine->video != nullptr)
    {
        std::vector<kxTexture*> noBackBuffers;
        gEngine->video->Open(gEngine->window, kxVideoMode{800, 600}, noBackBuffers);
    }
    gEngine->timer.Reset();
}
