/*
 * Runs a game session from a mission script. Prepare loads the script and fills rootHandles, which
 * Start then triggers before it broadcasts the pre-cache message, so a load has to come before a
 * start. In test mode a console command repeats that pair on the running session.
 */
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/WideString.h"
#include "engine/net/NetNode.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/ScriptGame.h"

namespace
{

// "LOADSCRIPT <name>": "Scripts\<name>.kxScript" into the current session, then started.
class LoadScriptCommand final : public kxConsoleCommand
{
public:
    LoadScriptCommand() : kxConsoleCommand(u"LOADSCRIPT") {}

    void Execute(const std::u16string& arguments) override
    {
        kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
        // The type identifier must match exactly, which makes the cast below valid; a session of a
        // derived type is turned away too.
        if (game == nullptr || game->GetTypeId() != kxScriptGame::StaticTypeName().id)
        {
            return;
        }
        auto* session = static_cast<kxScriptGame*>(game);
        session->LoadScript(FormatWide("Scripts\\%s.kxScript", Trim(arguments).c_str()));
        session->Start();
    }
};

LoadScriptCommand loadScriptCommand;

} // namespace

kxScriptGame::kxScriptGame(const std::u16string& path)
{
    scriptPath = path;
    scriptName = path;
    if (TestMode != 0 && GameState != nullptr)
    {
        GameState->AddCommand(&loadScriptCommand);
    }
}

kxScriptGame::~kxScriptGame()
{
    // One command object serves every session, so it is removed only from the game state that
    // currently owns it.
    if (GameState != nullptr && loadScriptCommand.owner == GameState)
    {
        GameState->RemoveCommand(&loadScriptCommand);
    }
}

void kxScriptGame::Prepare()
{
    kxGame::Prepare();
    LoadScript(scriptPath);
}

void kxScriptGame::Start()
{
    if (GameState == nullptr || !IsLocalAuthority())
    {
        return;
    }
    TriggerRoots(GameState->entities, rootHandles);
    std::uint8_t unused = 0;
    KX_RECORD_ID_NAME(kxTriggerPreCache);
    GameState->entities->Broadcast(kxTriggerPreCache, unused);
}

void kxScriptGame::LoadScript(const std::u16string& path)
{
    const std::int32_t slash = FindLastChar(path, u'\\');
    const std::int32_t dot = FindLastChar(path, u'.');
    const std::int32_t start = slash + 1;
    // For "Scripts\Autoload.kxScript" the slash is at 7 and the dot at 16, so 8 characters from
    // index 8 give "Autoload". A dot before the last slash belongs to a folder name and does not
    // end the title.
    scriptName = SubString(path, start, (dot > slash ? dot : static_cast<std::int32_t>(path.size())) - start);
    if (GameState == nullptr)
    {
        return;
    }
    std::uint8_t unused = 0;
    KX_RECORD_ID_NAME(kxTriggerDestroy);
    // This goes out before the new nodes are read, so that it is not sent to them.
    GameState->entities->Broadcast(kxTriggerDestroy, unused);
    rootHandles.clear();
    ReadScript(GameState->entities, path, rootHandles, 1);
    LogMessage(gLog, "kxScriptGame: minimal session, %d roots from %s", static_cast<int>(rootHandles.size()),
               path.c_str());
}
