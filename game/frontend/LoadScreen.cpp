#include "game/frontend/LoadScreen.h"

#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"

kxLoadScreen::kxLoadScreen(int)
{
    name = u"Loading";
    if (GameState != nullptr)
    {
        GameState->entities->nextId = GameState->firstGameEntityId;
    }
}

void kxLoadScreen::Update()
{
    alpha = alpha + gEngine->frameTime < 1.0f ? alpha + gEngine->frameTime : 1.0f;
    if (alpha < 1.0f || started || GameState == nullptr)
    {
        return;
    }
    kxGameState& game = *GameState;
    if (!reset)
    {
        LogMessage(gLog, "kxLoadScreen: stand-in screen, %s on %s", scriptPath.c_str(), worldPath.c_str());
        game.ResetWorld();
        game.loaded = false;
        game.ClearDecals();
        game.world.fileName = worldPath;
        // The city is lit by a fresh sky in every game.
        if (game.world.sky != nullptr)
        {
            game.world.sky->Delete();
        }
        auto* sky = new kxSky(u"Skies\\Orange1");
        game.entities->Add(sky);
        game.world.sky = sky;
        reset = true;
        return;
    }
    if (!game.IsLoaded())
    {
        game.LoadStep();
        return;
    }
    game.firstGameEntityId = game.entities->nextId;
    auto* session = new kxScriptGame(scriptPath);
    game.gameMode = session;
    game.entities->Add(session);
    session->Prepare();
    session->Start();
    game.entities->defaultHandler = session;
    if (game.clientNode != nullptr)
    {
        game.clientNode->defaultHandler = session;
    }
    started = true;
    gEngine->PushMLP(&game, true);
}

void kxLoadScreen::Release()
{
    delete this;
}
