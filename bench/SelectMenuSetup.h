#pragma once
// The sample game folder's select menu on the GL device of a hidden window, for the benchmarks of the
// select menu and of the lobby.
#include <memory>

#include "BenchWindow.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "support/EngineDoubles.h"

// Made once for the program's run and kept: what a game state loads stays cached with the device that read
// it, so every run of the benchmark draws on this one.
struct SelectMenuSetup
{
    // `hostLobby`: the multiplayer select menu of a player hosting, whose setup screen is the lobby.
    explicit SelectMenuSetup(bool hostLobby = false)
    {
        // The sample game folder after the data sources: its cars, pictures and missions.
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_GAME_DIR)));
        gTextureFactory->folders = {u"Textures", u"Menu"};
        gModelFactory->folders = {u"Models"};
        video = window.OpenVideo();
        if (video == nullptr)
        {
            return;
        }
        overlay = std::make_unique<kxSpriteRenderer>(video.get());
        Install();
        game = std::make_unique<kxGameState>();
        menu = new kxSelectMenuState(hostLobby ? 1 : 0);
        if (hostLobby)
        {
            menu->menu->SetSinglePlayer(0);
            menu->menu->SetHost(1);
            menu->menu->OpenSetupScreen();
        }
        gEngine->SetMLP(menu, true);
        Uninstall();
    }
    void Install()
    {
        gEngine->video = std::move(video);
        gEngine->overlay = std::move(overlay);
        gEngine->window = std::make_unique<FocusedWindow>();
        gEngine->engineFlags = kEngineRunning | kEngineManageStack;
        gEngine->current = menu;
    }
    void Uninstall()
    {
        gEngine->current = nullptr;
        gEngine->engineFlags = 0;
        gEngine->window.reset();
        overlay = std::move(gEngine->overlay);
        video = std::move(gEngine->video);
    }

    BenchWindow window;
    std::unique_ptr<kxVideo> video;
    std::unique_ptr<kxSpriteRenderer> overlay;
    std::unique_ptr<kxGameState> game;
    kxSelectMenuState* menu = nullptr;
};
