// The world loader's nine steps on arbitrary bytes, in a game state over the recording null device with a
// real physics world: a bad file must end the load with an empty city, never a read or allocation beyond
// what the file holds, and whatever loads must collide and step. The city is discarded after each input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/WorldLoader.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VR_LEAK_CHECKED 1
#endif
#endif

namespace
{

// The one file of the fuzzed world.
class WorldSource final : public kxFileSource
{
public:
    bool Exists(const std::u16string& name) const override { return name == u"Maps\\World.KXW"; }
    bool CanRead(const std::u16string& name) const override { return Exists(name); }
    bool CanCreate(const std::u16string&) const override { return false; }
    std::unique_ptr<kxStream> Open(const std::u16string& name) const override
    {
        return Exists(name) ? std::make_unique<kxMemoryStream>(name, data, size) : nullptr;
    }
    bool FindFiles(std::vector<std::u16string>&, const std::u16string&, bool, bool) const override
    {
        return false;
    }

    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct Setup
{
    Setup()
    {
#ifdef VR_LEAK_CHECKED
        // The game state's fonts make fontconfig keep caches it never frees: not the loader's to answer for.
        __lsan::ScopedDisabler systemLibraries;
#endif
        auto owned = std::make_unique<WorldSource>();
        source = owned.get();
        kxFileSystem::AddSource(std::move(owned));
        window = std::make_unique<FocusedWindow>();
        gEngine->input = new ScriptedInput();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(window.get(), kxVideoMode{64, 64}, none);
        gEngine->video = std::move(video);
        game = std::make_unique<kxGameState>();
        game->world.fileName = u"Maps\\World.KXW";
    }

    WorldSource* source = nullptr;
    std::unique_ptr<FocusedWindow> window;
    std::unique_ptr<kxGameState> game;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once and kept to the end: the engine's globals outlive the fuzzer's inputs.
    static Setup* setup = new Setup();
    setup->source->data = data;
    setup->source->size = size;
    kxGameState& game = *setup->game;
    for (kxLoaderStep& step : game.steps)
    {
        std::int32_t cursor = 0;
        int calls = 0;
        while (step(game.world, cursor) != 1.0f)
        {
            // Every step ends: each call reads a bounded share of a finite file.
            if (++calls > 1000000)
            {
                std::abort();
            }
        }
    }
    // What loaded collides and moves.
    game.world.Step(1.0f / 75.0f);
    game.world.DiscardCity();
    game.entities->FlushDeletes();
    VisibilityFileChecked = false;
    return 0;
}
