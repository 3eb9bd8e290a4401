#include "engine/core/Log.h"
#include "game/session/ScriptGame.h"

kxScriptGame::kxScriptGame(const std::u16string& path)
{
    scriptPath = path;
}

void kxScriptGame::Prepare()
{
    kxGame::Prepare();
}

void kxScriptGame::Start()
{
    LogMessage(gLog, "kxScriptGame: stand-in session, %s is not loaded", scriptPath.c_str());
}
