// vis-compile: compiles the visibility of a game folder's city with the game's own compiler, headless.
//   vis-compile GAME_FOLDER [split count]
// loads "Maps\World.KXW" into a game state on an offscreen GL device, as a test session does, then gives
// the test-mode commands "SPLITCOUNT" and "VISCOMPILE", which leave "Maps\World.KXV" and the first-pass
// file beside the world. A visibility file already there is removed first: the compiler needs the city's
// occluders, which the loader lists only when it finds none.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/VisManager.h"
#include "platform/core/CodePage.h"

namespace
{

SDL_Window* window = nullptr;

// The compiler reports its progress only through the log: its lines go to standard output.
class PrintSink final : public kxConsoleSink
{
public:
    void Write(const std::u16string& text) override
    {
        std::printf("%s\n", platform::Utf8FromUtf16(text).c_str());
    }
};

int Compile(const std::string& split)
{
    PrintSink sink;
    gLog->AddSink(&sink);
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
    gTextureFactory->AddFolder(u"Textures");
    gShaderFactory->AddFolder(u"Shaders");
    gModelFactory->AddFolder(u"Models");
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{window, false, 0, 0}; };
    std::unique_ptr<kxVideo> video = CreateVideo();
    std::vector<kxTexture*> none;
    // No engine window: the reader above answers for the SDL window instead.
    if (!video->Open(reinterpret_cast<kxWindow*>(window), kxVideoMode{800, 600}, none))
    {
        std::fprintf(stderr, "vis-compile: no GL device\n");
        return 1;
    }
    gEngine->video = std::move(video);
    TestMode = 1;
    int result = 0;
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        while (!game.IsLoaded())
        {
            game.LoadStep();
        }
        if (game.world.geometry == nullptr)
        {
            std::fprintf(stderr, "vis-compile: the world did not load\n");
            result = 1;
        }
        else
        {
            game.ExecuteCommand(u"SPLITCOUNT", platform::Utf16FromUtf8(split));
            game.ExecuteCommand(u"VISCOMPILE", u"");
            std::printf("vis-compile: %zu blocks over %zu occluders\n", game.world.visManager->blocks.size(),
                        game.world.visManager->occluders.size());
        }
    }
    gEngine->video.reset();
    kxFileSystem::RemoveAllSources();
    gLog->RemoveSink(&sink);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: vis-compile GAME_FOLDER [split count]\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error)
    {
        std::fprintf(stderr, "vis-compile: no folder %s\n", argv[1]);
        return 1;
    }
    std::filesystem::remove("Maps/World.KXV", error);
    std::filesystem::remove("Maps/PreFuckWorld.KXV", error);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "vis-compile: %s\n", SDL_GetError());
        return 1;
    }
    window = SDL_CreateWindow("vis-compile", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    const int result = window != nullptr ? Compile(argc > 2 ? argv[2] : "8") : 1;
    if (window != nullptr)
    {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (result == 0 && !std::filesystem::exists("Maps/World.KXV"))
    {
        std::fprintf(stderr, "vis-compile: Maps/World.KXV was not written\n");
        return 1;
    }
    return result;
}
