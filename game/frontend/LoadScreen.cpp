#include "game/frontend/LoadScreen.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/render/DORivodu.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/LobbyScreens.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/Rand.h"

const kxTypeName kxLoadingMessage("kxLoadingMessage");
const kxTypeName kxLoadScript("kxLoadScript");
const kxTypeName kxStartGame("kxStartGame");

namespace
{

constexpr std::int32_t kLoadScriptSize = 4;
constexpr std::int32_t kStartGameSize = 1;
constexpr auto kConnectRecordSize = static_cast<std::int32_t>(sizeof(kxConnectMessagePayload));
// The bar sits this far above the bottom of the screen.
constexpr float kBarLift = 14.0f;

// The background: one of "Menu\Loading?.KXT" at random, else "Loading.KXT".
std::u16string ChooseBackground()
{
    std::vector<std::u16string> names;
    kxFileSystem::FindFiles(names, u"Menu\\Loading?.KXT", true, true);
    if (names.empty())
    {
        return u"Loading.KXT";
    }
    return names[static_cast<std::size_t>(platform::Rand()) % names.size()];
}

Rect ScreenRect()
{
    kxVideo* video = gEngine->video.get();
    return video != nullptr
               ? Rect{0.0f, 0.0f, static_cast<float>(video->viewportWidth), static_cast<float>(video->viewportHeight)}
               : Rect{0.0f, 0.0f, 800.0f, 600.0f};
}

// The report as it travels: peer identifier, progress, script loaded, three unused bytes.
struct LoadingReport
{
    std::int32_t peerId = 0;
    float progress = 0.0f;
    std::uint8_t loaded = 0;

    static LoadingReport Read(const std::uint8_t* bytes)
    {
        LoadingReport report;
        report.peerId = LoadLE32(bytes);
        const std::int32_t progressBits = LoadLE32(bytes + 4);
        std::memcpy(&report.progress, &progressBits, sizeof report.progress);
        report.loaded = bytes[8];
        return report;
    }
    void Write(std::uint8_t* bytes) const
    {
        std::memset(bytes, 0, kxLoadScreen::kLoadingSize);
        StoreLE32(bytes, peerId);
        std::int32_t progressBits = 0;
        std::memcpy(&progressBits, &progress, sizeof progress);
        StoreLE32(bytes + 4, progressBits);
        bytes[8] = loaded;
    }
};

bool FullyLoaded(const kxLoadingPlayer& p)
{
    return p.progress >= 1.0f;
}
bool ScriptLoaded(const kxLoadingPlayer& p)
{
    return p.progress >= 1.0f && p.loaded != 0;
}

class LoadScriptConsoleCommand final : public kxConsoleCommand
{
public:
    LoadScriptConsoleCommand() : kxConsoleCommand(u"LOADSCRIPT") {}

    void Execute(const std::u16string& arguments) override
    {
        const std::u16string path = ScriptPath(arguments);
        if (path.empty())
        {
            return;
        }
        auto* screen = new kxLoadScreen(0);
        screen->worldPath = u"Maps\\World.KXW";
        screen->scriptPath = path;
        gEngine->PushMLP(screen, true);
    }
};

} // namespace

kxConsoleCommand* LoadScriptCommand()
{
    static LoadScriptConsoleCommand command;
    return &command;
}

bool kxLoadScreen::AcceptsPeerMessage(kxMessageHandler*, std::int32_t messageId, std::int32_t size,
                                     std::int32_t sender)
{
    // A peer must not make the host load or start; only frames from the host may.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxLoadingMessage, kxPeerFrom::AnyPeer, kxLoadScreen::kLoadingSize, kxLoadScreen::kLoadingSize},
        {&kxLoadingMessage, kxPeerFrom::Host, kxLoadScreen::kLoadingSize, kxLoadScreen::kLoadingSize},
        {&kxLoadScript, kxPeerFrom::Host, kLoadScriptSize, kLoadScriptSize},
        {&kxStartGame, kxPeerFrom::Host, kStartGameSize, kStartGameSize},
        {&kxDisconnectMessage, kxPeerFrom::Host, kDisconnectSize, kDisconnectSize},
        {&kxDisconnectMessage, kxPeerFrom::AnyPeer, kDisconnectSize, kDisconnectSize},
        {&kxConnectMessage, kxPeerFrom::AnyPeer, kConnectRecordSize, kConnectRecordSize},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxLoadScreen::kxLoadScreen(int) : kxMenuScreen(u"Loading", ChooseBackground())
{
    ShowCursor(false);
    if (gEngine->video != nullptr)
    {
        progressBar = gEngine->video->GetTexture(u"LoadingBar.KXT");
    }
    if (GameState != nullptr)
    {
        GameState->netClient = nullptr;
        GameState->clientNode = nullptr;
        GameState->netServer = nullptr;
        GameState->serverNode = nullptr;
        GameState->entities->nextId = GameState->firstGameEntityId;
    }
}

kxLoadScreen::~kxLoadScreen()
{
    SetNodeHandlers(nullptr);
    delete progressBar;
}

void kxLoadScreen::SetNodeHandlers(kxMessageHandler* handler)
{
    if (GameState == nullptr)
    {
        return;
    }
    kxEntityManager* nodes[] = {GameState->serverNode, GameState->clientNode};
    for (kxEntityManager* node : nodes)
    {
        // Only this screen's own place is given up: the session may have taken it already.
        if (node != nullptr && (handler != nullptr || node->defaultHandler == this))
        {
            node->defaultHandler = handler;
        }
    }
}

void kxLoadScreen::Activate()
{
    kxMenuScreen::Activate();
    SetNodeHandlers(this);
}

void kxLoadScreen::Release()
{
    kxMenuScreen::Release();
    delete this;
}

void kxLoadScreen::RunFirstStage(std::int32_t stage)
{
    kxGameState& game = *GameState;
    switch (stage)
    {
    case 0:
        game.ResetWorld();
        game.loaded = false;
        // The decals of the game before are not to show in this one.
        game.ClearDecals();
        break;
    case 2:
        LoadPedTypes();
        break;
    case 3:
        LoadCarTypes(false);
        break;
    case 5: {
        if (game.world.sky != nullptr)
        {
            game.world.sky->Delete();
        }
        auto* sky = new kxSky(u"Skies\\Orange1");
        game.entities->Add(sky);
        game.world.sky = sky;
        break;
    }
    default:
        break;
    }
}

void kxLoadScreen::RunSecondStage(std::int32_t stage)
{
    kxGameState& game = *GameState;
    switch (stage)
    {
    case 1:
        game.firstGameEntityId = game.entities->nextId;
        break;
    case 2: {
        auto* session = new kxScriptGame(scriptPath);
        game.gameMode = session;
        game.entities->Add(session);
        break;
    }
    default:
        // Stage 0, the game state's post-load step, has nothing to do.
        break;
    }
}

void kxLoadScreen::Update()
{
    kxMenuScreen::Update();
    if (GameState == nullptr)
    {
        return;
    }
    kxGameState& game = *GameState;
    const float dt = gEngine->frameTime;
    game.world.fileName = worldPath;
    if (leftMatch)
    {
        return;
    }
    if (game.serverNode != nullptr)
    {
        // A peer that stops reporting is waited for ten seconds at most. The frame's time counts before the
        // reports that came in it are heard: a report that arrived during a long frame ends the silence.
        for (kxLoadingPlayer& player : players)
        {
            player.silence += dt;
            if (scriptLoaded != 0 && started == 0 && FullyLoaded(player) && player.loaded == 0)
            {
                player.scriptWait += dt;
            }
        }
    }
    if (started == 0 && (game.serverNode != nullptr || game.netClient != nullptr))
    {
        waited += dt;
    }
    if (game.netServer != nullptr)
    {
        game.netServer->Update(dt);
    }
    if (game.netClient != nullptr)
    {
        game.netClient->Update(dt, firstStage > 5);
        if (const char16_t* notice = LostHostNotice(*game.netClient, game.serverNode != nullptr))
        {
            LogLostMatch("kxLoadScreen", notice, *game.netClient);
            LeaveMatch(notice);
            return;
        }
        // A host that keeps the connection but never starts holds nobody. A slow machine of its own that has
        // the host's order to load the script has its decision: it takes it once its world is loaded.
        if (game.serverNode == nullptr && started == 0 && waited >= kClientStartDeadline &&
            !(scriptOrdered && scriptLoaded == 0))
        {
            const kxLogSourceScope host(kxLogSource::Host());
            LogMessage(gLog, "kxLoadScreen: the host has not started the match %d s after its start; leaving it",
                       static_cast<int>(waited));
            LeaveMatch(kMatchNotStartedNotice);
            return;
        }
    }
    if (game.clientNode != nullptr)
    {
        reportCountdown -= dt;
        if (reportCountdown <= 0.0f)
        {
            std::uint8_t bytes[kLoadingSize];
            LoadingReport{0, progress, scriptLoaded}.Write(bytes);
            game.clientNode->Send(kServerTarget, static_cast<std::int32_t>(kxLoadingMessage.Id()), bytes, kLoadingSize);
            reportCountdown = kReportInterval;
        }
    }
    if (game.serverNode != nullptr && progress >= 1.0f && started == 0 && waited >= kStartDeadline)
    {
        GiveUpOnLatePlayers();
    }
    if (alpha < 1.0f)
    {
        return;
    }
    if (firstStage < kStageCount)
    {
        RunFirstStage(firstStage);
        ++firstStage;
        progress = static_cast<float>(firstStage) * 0.01f;
        return;
    }
    if (!game.IsLoaded())
    {
        progress = game.LoadStep() * 0.8f + 0.1f;
        return;
    }
    if (secondStage < kStageCount)
    {
        RunSecondStage(secondStage);
        ++secondStage;
        progress = 0.9f + static_cast<float>(secondStage) * 0.01f;
        return;
    }
    progress = 1.0f;
    // The host's order may have come before this machine had a session to load the script into.
    if (scriptOrdered && scriptLoaded == 0)
    {
        TakeScriptOrder();
    }
    if (game.netClient == nullptr && started == 0)
    {
        FinishLoading();
        started = 1;
    }
    if (started != 0)
    {
        FadeOut(dt);
    }
}

void kxLoadScreen::FadeOut(float dt)
{
    fadeOut = std::min(fadeOut + dt * 0.5f, 1.0f);
    if (MusicChannel != nullptr)
    {
        MusicChannel->SetVolume(1.0f - fadeOut);
        MenuGroup.SetGain(0.0f);
    }
    if (fadeOut != 1.0f || GameState == nullptr)
    {
        return;
    }
    if (MusicChannel != nullptr)
    {
        MusicChannel->Stop();
        MusicGroup.RemoveChild(MusicChannel);
        if (gEngine->audio != nullptr)
        {
            gEngine->audio->DestroyChannel(MusicChannel);
        }
        MusicChannel = nullptr;
    }
    // The players who left while the match loaded leave it as from a running match, their cars built or not.
    if (kxScriptGame* session = CurrentScriptGame())
    {
        for (const kxLoadingPlayer& player : players)
        {
            if (player.left)
            {
                session->RemovePlayer(player.peerId);
            }
        }
    }
    if (!players.empty())
    {
        LogMessage(gLog, "kxLoadScreen: the match starts %.1f s after the start", static_cast<double>(time));
    }
    // The network nodes' frames go to the session from now on. Not before: the reports and the start that
    // the machines still exchange after the script is loaded are this screen's.
    SetNodeHandlers(GameState->gameMode);
    gEngine->PushMLP(GameState, true);
}

void kxLoadScreen::FinishLoading()
{
    if (scriptLoaded != 0 || GameState == nullptr || GameState->gameMode == nullptr)
    {
        return;
    }
    kxGameState& game = *GameState;
    kxGame* session = game.gameMode;
    session->Prepare();
    session->Start();
    // In a network game the registry is a network node, whose frames stay this screen's until the fade-out.
    if (static_cast<kxEntityManager*>(game.serverNode) != game.entities &&
        static_cast<kxEntityManager*>(game.clientNode) != game.entities)
    {
        game.entities->defaultHandler = session;
    }
    scriptLoaded = 1;
    if (DFEngine != nullptr)
    {
        DFEngine->Prepare(0, 10.0f);
        for (kxDFTexture* texture : DFTextures)
        {
            texture->Refresh(true);
        }
        DFEngine->EnterZone("MainZone");
    }
}

void kxLoadScreen::OnLoading(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload == nullptr || size != kLoadingSize)
    {
        if (!refusedLogged)
        {
            LogWarning(gLog, "kxLoadScreen: a progress report of %d bytes from %d is refused", size, sender);
            refusedLogged = true;
        }
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(payload);
    LoadingReport report = LoadingReport::Read(bytes);
    // A peer's report names the peer it came from, whatever it says; the host's own frames (and local
    // ones) keep theirs.
    const bool fromPeer = sender > 0;
    if (fromPeer)
    {
        report.peerId = sender;
        report.Write(bytes);
    }
    for (kxLoadingPlayer& player : players)
    {
        if (player.peerId == report.peerId)
        {
            player.progress = report.progress;
            player.loaded = report.loaded;
            player.silence = 0.0f;
        }
    }
    if (GameState == nullptr || GameState->serverNode == nullptr)
    {
        return;
    }
    if (fromPeer)
    {
        GameState->serverNode->Send(kClientTarget, static_cast<std::int32_t>(kxLoadingMessage.Id()), bytes,
                                    kLoadingSize, 0);
    }
    CheckEveryoneReady();
}

void kxLoadScreen::GiveUpOnLatePlayers()
{
    const kxNetServer* server = GameState != nullptr ? GameState->netServer : nullptr;
    for (kxLoadingPlayer& player : players)
    {
        if (player.givenUp || player.left || (server != nullptr && server->IsOwnPeer(player.peerId)))
        {
            continue;
        }
        if (scriptLoaded == 0 ? FullyLoaded(player) : ScriptLoaded(player))
        {
            continue;
        }
        if (scriptLoaded == 0 || !FullyLoaded(player))
        {
            player.givenUp = true;
            LogMessage(gLog, "kxLoadScreen: player %d (%s) is not ready after %d s; the match goes on without waiting",
                       player.peerId, player.name.c_str(), static_cast<int>(kStartDeadline));
        }
        // Its world is loaded: it is loading the script, ordered a moment ago perhaps, and is not late until
        // that takes it longer than its own bound.
        else if (player.scriptWait >= kScriptReportWait)
        {
            player.givenUp = true;
            LogMessage(gLog,
                       "kxLoadScreen: player %d (%s) has not loaded the script %d s after it could; the match goes on "
                       "without waiting",
                       player.peerId, player.name.c_str(), static_cast<int>(kScriptReportWait));
        }
    }
    if (GameState != nullptr && GameState->serverNode != nullptr)
    {
        CheckEveryoneReady();
    }
}

bool kxLoadScreen::GoesOnWithout(const kxLoadingPlayer& player) const
{
    const kxNetServer* server = GameState != nullptr ? GameState->netServer : nullptr;
    if (server != nullptr && server->IsOwnPeer(player.peerId))
    {
        return false;
    }
    return player.silence >= kSilenceLimit || player.givenUp || player.left;
}

void kxLoadScreen::CheckEveryoneReady()
{
    kxServerNode* server = GameState->serverNode;
    const auto ready = [this](bool (*test)(const kxLoadingPlayer&)) {
        return std::all_of(players.begin(), players.end(),
                           [&](const kxLoadingPlayer& player) { return test(player) || GoesOnWithout(player); });
    };
    if (scriptLoaded == 0 && ready(FullyLoaded))
    {
        std::uint8_t bytes[kLoadScriptSize];
        StoreLE32(bytes, server->nextId);
        server->Send(kClientTarget, static_cast<std::int32_t>(kxLoadScript.Id()), bytes, kLoadScriptSize, 0);
        FinishLoading();
    }
    else if (started == 0 && ready(ScriptLoaded))
    {
        const std::uint8_t unused = 0;
        server->Send(kClientTarget, static_cast<std::int32_t>(kxStartGame.Id()), &unused, kStartGameSize, 0);
        started = 1;
    }
}

void kxLoadScreen::OnLoadScript(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || size != kLoadScriptSize || GameState == nullptr || scriptOrdered)
    {
        return;
    }
    scriptOrdered = true;
    orderedNextId = LoadLE32(static_cast<const std::uint8_t*>(payload));
    // A host that gave up waiting may order the script before this machine's world is loaded: the order is
    // kept and taken once it is (the world's own entities must not take the host's numbers either). The
    // host's later frames (its start, the match's cars) wait until then: what they address is not built yet.
    if (secondStage >= kStageCount)
    {
        TakeScriptOrder();
    }
    else if (GameState->netClient != nullptr)
    {
        GameState->netClient->HoldFrames(true);
    }
}

void kxLoadScreen::TakeScriptOrder()
{
    if (GameState->clientNode != nullptr)
    {
        GameState->clientNode->nextId = orderedNextId;
    }
    FinishLoading();
    if (GameState->netClient != nullptr)
    {
        GameState->netClient->HoldFrames(false);
    }
}

void kxLoadScreen::OnStartGame(void*, std::int32_t size, std::int32_t)
{
    if (size == kStartGameSize)
    {
        started = 1;
    }
}

void kxLoadScreen::OnDisconnect(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload == nullptr || size != kDisconnectSize || GameState == nullptr)
    {
        return;
    }
    kxGameState& game = *GameState;
    if (sender > 0)
    {
        // The host hears of a peer gone: it goes, and every machine hears it through its client, this one's too.
        if (game.serverNode == nullptr)
        {
            return;
        }
        if (game.netServer != nullptr)
        {
            game.netServer->DropPeer(sender);
        }
        game.serverNode->Send(kClientTarget, static_cast<std::int32_t>(kxDisconnectMessage.Id()), &sender,
                              kDisconnectSize, 0);
        return;
    }
    const std::int32_t leaving = LoadLE32(static_cast<const std::uint8_t*>(payload));
    if (game.netClient != nullptr && leaving == game.netClient->peerId)
    {
        return;
    }
    for (kxLoadingPlayer& player : players)
    {
        if (player.peerId == leaving && !player.left)
        {
            player.left = true;
            LogMessage(gLog, "kxLoadScreen: player %d (%s) left while the match loads", player.peerId,
                       player.name.c_str());
        }
    }
    // The host waits for one player fewer.
    if (game.serverNode != nullptr)
    {
        CheckEveryoneReady();
    }
}

void kxLoadScreen::OnConnect(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload != nullptr && size == kConnectRecordSize && sender > 0)
    {
        TurnAwayLatecomer(*static_cast<kxConnectMessagePayload*>(payload));
    }
}

void kxLoadScreen::HandleInput()
{
    // A single-player load has nothing to leave.
    if (leftMatch || GameState == nullptr || GameState->netClient == nullptr || gEngine->input == nullptr ||
        !gEngine->input->WasPressed(kxKey::Escape))
    {
        return;
    }
    LogMessage(gLog, "kxLoadScreen: the player leaves the match as it loads");
    LeaveMatch(nullptr);
}

void kxLoadScreen::LeaveMatch(const char16_t* notice)
{
    leftMatch = true;
    kxGameState& game = *GameState;
    // The host hears it at once and tells the others; the connection closes with the game, on the multiplayer
    // screen. A host's leaving is the end of its server there: every client hears that the host left.
    if (game.serverNode == nullptr && game.clientNode != nullptr && game.netClient != nullptr &&
        game.netClient->IsConnected())
    {
        std::uint8_t leaving[kDisconnectSize];
        StoreLE32(leaving, game.netClient->peerId);
        game.clientNode->Send(kServerTarget, static_cast<std::int32_t>(kxDisconnectMessage.Id()), leaving,
                              kDisconnectSize);
    }
    LeaveForMultiplayerScreen(notice);
}

void kxLoadScreen::DrawContents()
{
    DrawBackground();
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr)
    {
        return;
    }
    const Rect screen = ScreenRect();
    if (progressBar != nullptr)
    {
        const Vec2 size = progressBar->GetImageSize();
        const float shown = size.x * std::clamp(progress, 0.0f, 1.0f);
        const float left = (screen.right - size.x) / 2.0f;
        const float top = screen.bottom - size.y - kBarLift;
        overlay->DrawImage(progressBar, Rect{0.0f, 0.0f, shown, size.y}, Vec2{left, top}, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                           kxSpriteRenderer::AlphaShader());
    }
    if (fadeOut > 0.0f)
    {
        overlay->FillRect(screen, Colour{0.0f, 0.0f, 0.0f, fadeOut}, kxSpriteRenderer::AlphaShader());
    }
}
