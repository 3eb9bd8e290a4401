// One machine of a two-machine game, the whole game in this process in a copy of the sample game folder,
// played by injected SDL events: "--host" creates a game from the multiplayer screen, "--client" finds it
// in the list and joins it with a double click. Run twice by LobbyPeersTest.sh, on the local network (the
// game port and the announcements' address from "VR_GAME_PORT" and "VR_BROADCAST_ADDRESS") or through the
// game-service stand-in ("VR_GAME_SERVICE").
//
// On the local network both lobbies list both players, the client says "hi" in the chat and marks itself
// ready, the host starts; both load the same match, the host scores with its key until the match is over,
// and both return to the lobby, which lists both players again. Through the service the client joins the
// listed game and the host then leaves, which sends the client back to the multiplayer screen. Each
// machine prints what it saw, one line each, for the script to compare.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/FrameScript.h"
#include "engine/core/WideString.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/common/GameConfig.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/session/GameState.h"
#include "platform/core/CodePage.h"

namespace
{

const auto kTimeLimit = std::chrono::seconds(std::getenv("VR_E2E_LIMIT") ? std::atoi(std::getenv("VR_E2E_LIMIT")) : 400);
// The lobby's Start button: the lobby's panel stands at x 300.
constexpr int kStartX = 300 + 317 + 50;
constexpr int kStartY = 551 + 15;
// Frames between the host's presses of its score key (S).
constexpr int kScoreEvery = 20;

bool asHost = false;
bool throughService = false;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Narrow(const std::u16string& text)
{
    return platform::Utf8FromUtf16(text);
}

void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    SDL_PushEvent(&event);
}

class LobbyScript final : public FrameScript
{
public:
    bool timedOut = false;

protected:
    void Heard(const std::u16string& text) override
    {
        if (StartsWith(text, u"kxMPScoreMenu: the match is over"))
        {
            matchOver = true;
        }
        if (StartsWith(text, u"kxNewCarMPSection: the match is") || std::getenv("VR_E2E_VERBOSE") != nullptr)
        {
            Say(Narrow(text));
        }
    }

    void Step() override
    {
        if (std::chrono::steady_clock::now() - start > kTimeLimit)
        {
            timedOut = true;
            Say("timed out in phase " + std::to_string(phase) + " on " +
                (gEngine->current != nullptr ? Narrow(gEngine->current->name) : std::string("nothing")));
            if (auto* loading = dynamic_cast<kxLoadScreen*>(gEngine->current))
            {
                Say("loading: progress " + std::to_string(loading->progress) + " script " +
                    std::to_string(loading->scriptLoaded) + " started " + std::to_string(loading->started));
                for (const kxLoadingPlayer& p : loading->players)
                {
                    Say("  player " + std::to_string(p.peerId) + " " + std::to_string(p.progress) + " " +
                        std::to_string(p.loaded) + " silent " + std::to_string(p.silence));
                }
            }
            gEngine->StopRunning();
            return;
        }
        ++frame;
        if (mouseUpNext)
        {
            PushMouse(SDL_MOUSEBUTTONUP, mouseAt[0], mouseAt[1]);
            mouseUpNext = false;
            return;
        }
        if (keyUpNext != SDL_SCANCODE_UNKNOWN)
        {
            PushKey(keyUpNext, false);
            keyUpNext = SDL_SCANCODE_UNKNOWN;
            return;
        }
        if (asHost)
        {
            HostStep();
        }
        else
        {
            ClientStep();
        }
    }

private:
    void Click(int x, int y)
    {
        PushMouse(SDL_MOUSEMOTION, x, y);
        PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouseAt[0] = x;
        mouseAt[1] = y;
        mouseUpNext = true;
    }
    void Key(SDL_Scancode code)
    {
        PushKey(code, true);
        keyUpNext = code;
    }
    kxNewCarMPSection* Lobby() const
    {
        auto* state = dynamic_cast<kxSelectMenuState*>(gEngine->current);
        return state != nullptr && state->menu->LobbyCurrent() ? state->menu->lobby.get() : nullptr;
    }
    static bool BothListed(const kxNewCarMPSection& lobby)
    {
        return lobby.players.size() == 2 && !lobby.players[0].name.empty() && !lobby.players[1].name.empty();
    }
    static std::string Names(const kxNewCarMPSection& lobby)
    {
        std::string names;
        for (const kxLobbyPlayer& player : lobby.players)
        {
            names += " " + Narrow(player.name);
        }
        return names;
    }
    // The main menu's multiplayer item, as a player who has played the prologue chooses it.
    bool OpenMultiplayer()
    {
        if (gEngine->current != GetMainMenu() || GetMainMenu()->alpha < 1.0f || ++settled < 5)
        {
            return false;
        }
        GameConfig.careerStarted = 1;
        GameConfig.connectionMode = throughService ? 0 : 1;
        GameConfig.playerName = asHost ? u"Hank" : u"Bob";
        GameConfig.gameName = u"Hank's game";
        GetMainMenu()->Highlight(kxMainMenu::kMultiplayerItem, true);
        Key(SDL_SCANCODE_RETURN);
        return true;
    }
    kxMPScreen* Screen() const { return dynamic_cast<kxMPScreen*>(gEngine->current); }
    void SayCars()
    {
        for (const auto& entry : GameState->entities->entities)
        {
            if (const auto* node = dynamic_cast<const kxMPCreateCar*>(entry.second); node != nullptr && node->createdCars.size() == 2)
            {
                Say("cars " + std::to_string(node->createdCars[0]) + " " + std::to_string(node->createdCars[1]));
                ++phase;
                return;
            }
        }
    }
    bool InGame() const { return gEngine->current == GameState && GameState != nullptr && GameState->gameMode != nullptr; }

    void HostStep()
    {
        kxNewCarMPSection* lobby = Lobby();
        switch (phase)
        {
        case 0:
            phase += OpenMultiplayer() ? 1 : 0;
            break;
        case 1:
            if (kxMPScreen* screen = Screen(); screen != nullptr && screen->panel != nullptr)
            {
                const kxWidgetRect& at = screen->createButton.placement;
                Click(static_cast<int>(at.x + at.width / 2), static_cast<int>(at.y + at.height / 2));
                ++phase;
            }
            break;
        case 2:
            if (lobby != nullptr && BothListed(*lobby))
            {
                Say("players" + Names(*lobby));
                ++phase;
            }
            break;
        case 3:
            if (throughService)
            {
                // The host leaves: the game leaves the service's list and the client is sent away.
                if (++waited > 60)
                {
                    Key(SDL_SCANCODE_ESCAPE);
                    waited = 0;
                    ++phase;
                }
                break;
            }
            for (const std::u16string& line : lobby->ChatLines())
            {
                if (line == u"Bob: hi")
                {
                    Say("chat " + Narrow(line));
                    ++phase;
                }
            }
            break;
        case 4:
            if (throughService)
            {
                if (Screen() != nullptr && ++waited > 30)
                {
                    Say("left the lobby");
                    gEngine->StopRunning();
                }
                break;
            }
            if (lobby != nullptr && lobby->EveryoneReady())
            {
                Say("everyone ready");
                Click(kStartX, kStartY);
                ++phase;
            }
            break;
        case 5:
            if (InGame())
            {
                SayCars();
            }
            break;
        case 6:
            if (matchOver)
            {
                Say("the match is over");
                ++phase;
            }
            else if (InGame() && frame % kScoreEvery == 0)
            {
                Key(SDL_SCANCODE_S);
            }
            break;
        case 7:
            if (lobby != nullptr && BothListed(*lobby))
            {
                Say("back in the lobby:" + Names(*lobby));
                ++phase;
            }
            break;
        default:
            // The host goes once the client has left: the client, slower to come back on a loaded machine,
            // must see its lobby filled too. The time limit still ends a client that never leaves.
            if (lobby == nullptr || lobby->players.size() < 2)
            {
                gEngine->StopRunning();
            }
            break;
        }
    }

    void ClientStep()
    {
        kxNewCarMPSection* lobby = Lobby();
        switch (phase)
        {
        case 0:
            phase += OpenMultiplayer() ? 1 : 0;
            break;
        case 1:
            if (kxMPScreen* screen = Screen(); screen != nullptr && !screen->hostList.rows.empty())
            {
                if (listedSaid == 0)
                {
                    Say("listed " + Narrow(screen->hostList.rows[0].cells[0].text.GetText()));
                    listedSaid = 1;
                }
                // Two clicks on the first row, again until the lobby opens.
                const kxWidgetRect& at = screen->hostList.placement;
                if (waited++ % 40 < 2)
                {
                    Click(static_cast<int>(at.x + 100), static_cast<int>(at.y + 7));
                }
            }
            else if (lobby != nullptr)
            {
                waited = 0;
                ++phase;
            }
            else if (kxMPScreen* empty = Screen(); empty != nullptr && throughService && ++refreshWait % 60 == 0)
            {
                // The service lists the game only once the host has asked: the list is asked for again.
                const kxWidgetRect& at = empty->refreshButton.placement;
                Click(static_cast<int>(at.x + at.width / 2), static_cast<int>(at.y + at.height / 2));
            }
            break;
        case 2:
            if (lobby != nullptr && BothListed(*lobby))
            {
                Say("players" + Names(*lobby));
                ++phase;
                if (!throughService)
                {
                    PushText("hi");
                }
            }
            break;
        case 3:
            if (throughService)
            {
                // Sent away when the host leaves.
                if (Screen() != nullptr)
                {
                    Say("back at the multiplayer screen");
                    gEngine->StopRunning();
                }
                break;
            }
            Key(SDL_SCANCODE_RETURN);
            ++phase;
            break;
        case 4:
            for (const std::u16string& line : lobby != nullptr ? lobby->ChatLines() : std::vector<std::u16string>{})
            {
                if (line == u"Bob: hi")
                {
                    Say("chat " + Narrow(line));
                    Click(kStartX, kStartY);
                    ++phase;
                }
            }
            break;
        case 5:
            if (lobby != nullptr && lobby->ready != 0)
            {
                Say("ready");
                ++phase;
            }
            break;
        case 6:
            if (InGame())
            {
                SayCars();
            }
            break;
        case 7:
            if (matchOver)
            {
                Say("the match is over");
                ++phase;
            }
            break;
        case 8:
            if (lobby != nullptr && BothListed(*lobby))
            {
                Say("back in the lobby:" + Names(*lobby));
                ++phase;
            }
            break;
        default:
            if (++waited > 60)
            {
                gEngine->StopRunning();
            }
            break;
        }
    }

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int phase = 0;
    int frame = 0;
    int settled = 0;
    int waited = 0;
    int listedSaid = 0;
    int refreshWait = 0;
    bool matchOver = false;
    bool mouseUpNext = false;
    int mouseAt[2] = {};
    SDL_Scancode keyUpNext = SDL_SCANCODE_UNKNOWN;
};

TEST(LobbyPeer, PlaysItsPartOfTheGame)
{
    GameFolder game;
    LobbyScript script;
    EXPECT_EQ(RunGame(script, u"-M"), 0);
    EXPECT_FALSE(script.timedOut);
}

} // namespace

// "--host" or "--client", after GoogleTest's own flags.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2 || (std::strcmp(argv[1], "--host") != 0 && std::strcmp(argv[1], "--client") != 0))
    {
        std::fprintf(stderr, "usage: %s --host | --client\n", argv[0]);
        return 2;
    }
    asHost = std::strcmp(argv[1], "--host") == 0;
    throughService = std::getenv("VR_GAME_SERVICE") != nullptr;
    return RUN_ALL_TESTS();
}
