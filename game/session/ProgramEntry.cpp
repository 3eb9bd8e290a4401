#include "game/session/ProgramEntry.h"

#include <cstdio>
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/DS8Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/common/GameConfig.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectSound.h"
#include "game/effects/marks/Shell.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/GameState.h"
#include "game/session/IntroMoviePlayer.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/WorldLoader.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"
#include "platform/window/Window.h"

kxEditorHooks EditorHooks;

kxEntityManager* EditorRegistry()
{
    return EditorHooks.nodeRegistry != nullptr ? *EditorHooks.nodeRegistry : nullptr;
}
kxFrontEndHooks FrontEndHooks;
kxStartupArguments StartupArguments;
std::u16string VersionText;
std::u16string WindowTitle = u"Velvet Run";
kxAudioChannel* MusicChannel = nullptr;

namespace
{

constexpr const char* kBuildDate = "Aug 31 2006";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

} // namespace

kxRushCreatePlayerParameter* AddLocalPlayerParameter()
{
    auto* player = new kxRushCreatePlayerParameter();
    player->name = u"Player 1";
    player->playerName = GameConfig.playerName;
    player->driverModel = GameConfig.characterName;
    player->carType = GameConfig.lastCar;
    player->ai = 0;
    player->local = 1;
    AddScriptParameter(*GameState->entities, player);
    return player;
}

namespace
{

void StartTestSession()
{
    FrontEndHooks.setResumeItemEnabled(true);
    GameState->entities->nextId = 3;
    AddLocalPlayerParameter();
    gEngine->PushMLP(FrontEndHooks.createLoadScreen(u"Scripts\\Autoload.kxScript", u"Maps\\World.KXW"), true);
    MusicChannel = nullptr;
}

void StartMenus(bool movies)
{
    if (movies)
    {
        PlayIntroMovies();
    }
    gEngine->SetMLP(FrontEndHooks.getMainMenu(), true);
    if (gEngine->audio != nullptr)
    {
        MusicChannel = gEngine->audio->CreateChannel(u"Intro.OGG", false, true);
        if (MusicChannel != nullptr)
        {
            MusicGroup.AddChild(MusicChannel);
            MusicChannel->Play(true);
        }
    }
}

bool FrontEndInstalled()
{
    const kxFrontEndHooks& hooks = FrontEndHooks;
    return hooks.buildFrontEnd != nullptr && hooks.getMainMenu != nullptr &&
           hooks.setResumeItemEnabled != nullptr && hooks.switchToMenuDisplay != nullptr &&
           hooks.switchToGameDisplay != nullptr && hooks.createLoadScreen != nullptr;
}

} // namespace

void PlayIntroMovies()
{
    for (int n = 1;; ++n)
    {
        const std::u16string name = FormatWide("Intro%d.AVI", n);
        if (!kxFileSystem::Exists(name))
        {
            return;
        }
        kxIntroMoviePlayer player;
        if (player.Open(name))
        {
            player.Play(gEngine->window.get());
        }
        player.Close();
    }
}

kxStartupSwitches ParseCommandLine(std::u16string_view commandLine)
{
    kxStartupSwitches switches;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t blank = commandLine.find(u' ', start);
        const std::u16string_view typed = commandLine.substr(
            start, blank == std::u16string_view::npos ? std::u16string_view::npos : blank - start);
        std::u16string word(typed);
        ToUpper(word);
        if (word == u"-F")
        {
            switches.fullScreen = !switches.fullScreen;
        }
        else if (word == u"-M")
        {
            switches.movies = !switches.movies;
        }
        else if (word.size() == 3 && StartsWith(word, u"-W") && word[2] >= u'0' && word[2] <= u'3')
        {
            switches.messageLevel = word[2] - u'0';
        }
        else if (word == u"-ME")
        {
            switches.editor = !switches.editor;
        }
        else if (word == u"-TEST")
        {
            switches.testMode = true;
            switches.testSession = !switches.testSession;
        }
        else if (!word.empty())
        {
            switches.unknown.emplace_back(typed);
        }
        if (blank == std::u16string_view::npos)
        {
            return switches;
        }
        start = blank + 1;
    }
}

void StartupWindowRect(bool fullScreen, int desktopRight, int desktopBottom, int& left, int& top, int& right, int& bottom)
{
    left = fullScreen ? 0 : (desktopRight - kWindowWidth) / 2;
    top = fullScreen ? 0 : (desktopBottom - kWindowHeight) / 2;
    right = left + kWindowWidth;
    bottom = top + kWindowHeight;
}

int WinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand)
{
    StartupArguments = kxStartupArguments{instance, previousInstance, commandLine, showCommand};
    VersionText = FormatWide("Build 457 (%hs)", kBuildDate);

    const kxStartupSwitches switches = ParseCommandLine(commandLine != nullptr ? commandLine : u"");
    TestMode = switches.testMode ? 1 : 0;
    // Whether the world has its visibility file is asked once per run: this run's folder may differ.
    VisibilityFileChecked = false;
    // The editor reads the whole line itself (the file it opens is no switch).
    if (switches.editor)
    {
        if (EditorHooks.afxWinMain == nullptr)
        {
            std::fprintf(stderr, "velvet-run: the mission editor is not built\n");
            return 1;
        }
        // The editor keeps the game's log, so that what the script reader refuses is written down.
        gEngine->OpenLog(switches.messageLevel);
        return EditorHooks.afxWinMain(instance, previousInstance, commandLine, showCommand);
    }
    for (const std::u16string& word : switches.unknown)
    {
        std::fprintf(stderr, "velvet-run: unknown switch %s is ignored\n",
                     platform::Utf8FromUtf16(word).c_str());
    }
    if (!FrontEndInstalled())
    {
        std::fprintf(stderr, "velvet-run: the front end is not installed\n");
        return 1;
    }

    // What the file sources find is logged before the log file opens: it is kept for it, at the level the
    // command line asks for.
    gLog->SetLevel(switches.messageLevel);
    gLog->KeepEarlyLines();
    // Loose files win over packed ones.
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
    kxFileSystem::AddSource(std::make_unique<kxPackageSource>(u"Data.KXP"));
    gEngine->Setup(switches.messageLevel);

    int desktopLeft = 0;
    int desktopTop = 0;
    int desktopRight = kWindowWidth;
    int desktopBottom = kWindowHeight;
    platform::DesktopRect(desktopLeft, desktopTop, desktopRight, desktopBottom);
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    StartupWindowRect(switches.fullScreen, desktopRight, desktopBottom, left, top, right, bottom);
    gEngine->window = kxWindow::Create(WindowTitle, left, top, right, bottom, switches.fullScreen);
    gEngine->window->Show();
    if (platform::Headless())
    {
        std::fprintf(stderr, "velvet-run: no display, running headless: nothing is shown\n");
    }

    // Input, then audio, then video: the order of the arguments alone would leave it to the compiler.
    kxInputSystem* input = kxInputSystem::Create();
    std::unique_ptr<kxAudio> audio = DS8Audio::Create();
    std::unique_ptr<kxVideo> video = CreateVideo();
    gEngine->Init(std::move(video), std::move(audio), input, u"English");
    FrontEndHooks.switchToMenuDisplay();

    AddFontFile(u"Fonts\\HUD Font.TTF");
    gEngine->font = kxTrueTypeFont::CreateWithRanges(gEngine->video.get(), 31, *gEngine->language.GetText(555662), 12,
                                                     true, 0.25f, 2.0f, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                                                     Colour{0.0f, 0.0f, 0.0f, 1.0f});

    gEngine->audio->Init(gEngine->window.get());
    input->Init(gEngine->window.get(), switches.fullScreen, &gEngine->language);

    FrontEndHooks.buildFrontEnd();
    FrontEndHooks.switchToMenuDisplay();

    if (switches.testSession)
    {
        StartTestSession();
    }
    else
    {
        StartMenus(switches.movies);
    }
    input->Update(0.1f);
    gEngine->CreateSpriteRenderer();

    while (gEngine->Running())
    {
        gEngine->RunFrame();
        if (gEngine->window != nullptr)
        {
            gEngine->window->PumpMessages();
        }
        GameConfig.TickSaveCountdown(gEngine->frameTime);
    }

    // With the close request's line, this shows how many frames ran after it.
    LogTrace(gLog, "kxEngine: The run ends after frame %d", gEngine->frameNumber);
    LogMessage(gLog, "Shutting down...");
    ReleaseDeviceResources();
    if (FrontEndHooks.releaseFrontEnd != nullptr)
    {
        FrontEndHooks.releaseFrontEnd();
    }
    gEngine->Shutdown();
    GameConfig.Save();
    // The next run in this process registers its own.
    kxFileSystem::RemoveAllSources();
    return 0;
}

void ReleaseDeviceResources()
{
    // A game still running ends first, while its cars' types are alive: its cars and their horns hold
    // channels of the audio device, which ends them as it closes. The city goes too: its objects hold the
    // collision sounds and light maps released below.
    if (GameState != nullptr)
    {
        GameState->ResetWorld();
        GameState->world.DiscardCity();
    }
    // The car types' skins and the city's light maps go back to the video before it closes, the collision
    // sounds' channels to the audio device.
    FreeCarTypes();
    ReleaseLightMapTypes();
    CollisionSoundTable.clear();
    // The spent shells' clinks are the audio device's too; the next run's first minigun makes them anew.
    for (kxAudioChannel*& channel : ShellChannels)
    {
        DestroyEffectChannel(channel);
    }
    ShellChannelIndex = 0;
}
