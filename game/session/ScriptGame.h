#pragma once
// kxScriptGame: the session object of a game driven by a mission script. It loads a ".kxScript" file into
// the game's entity registry (the running game reset first), starts the script's root nodes where this
// machine runs the mission, puts a car back on the road when its player asks to respawn (a client asks the
// host), and carries the console commands "LOADSCRIPT" and "PCPATH" of the test mode and the weapon
// commands, which it adds to the game state while it lives.
//
//     auto* session = new kxScriptGame(u"Scripts\\Autoload.kxScript");
//     GameState->gameMode = session;
//     GameState->entities->Add(session);
//     session->Prepare();   // car types, then the script
//     session->Start();     // roots triggered, resources pre-cached
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeName.h"
#include "engine/net/NetMessages.h"
#include "game/session/Game.h"

class kxNetClient;

// int32: the identifier of the car to put back on the road.
extern const kxTypeName kxRespawnMessage;

// What the multiplayer screen says to a player whose host left during the match.
constexpr const char16_t* kHostLeftNotice = u"The host left the game.";
// A client gives up on a host it has not heard from for this long, as the lobby does on a silent host (a
// keep-alive's interval and the wait for its answer), and says so.
constexpr float kHostSilenceLimit = 10.0f;
constexpr const char16_t* kHostSilentNotice = u"The host does not answer.";
// To a player whose machine the host dropped (it had not heard from it for too long).
constexpr const char16_t* kDroppedByHostNotice = u"The host dropped you from the game.";
// To the host's player when its own client's connection to its game is gone: the host hears its own orders
// through it, so the match cannot go on and ends for every player.
constexpr const char16_t* kOwnConnectionLostNotice = u"Your game lost its connection to the match.";

// Why this machine's match is over for its connection, null while it goes on. A client: its host dropped
// it, is gone (the connection closed) or silent for too long. The host (`hosting`): its own client is gone;
// never its silence, which on the host is the host's own stall.
const char16_t* LostHostNotice(const kxNetClient& client, bool hosting);
// The log line for a match left with `notice`, in the name of `who` ("kxScriptGame", "kxLoadScreen").
void LogLostMatch(const char* who, const char16_t* notice, const kxNetClient& client);
// Back to the multiplayer screen with nothing to resume, the screen saying `notice` (nothing when null).
void LeaveForMultiplayerScreen(const char16_t* notice);

// "Scripts\<name>.kxScript" for a typed name; empty, with a log line, for a name that would leave the game
// folder.
std::u16string ScriptPath(const std::u16string& arguments);

// The running level's name for a script path: the file title, between the last "\" and the last ".".
std::u16string ScriptTitle(const std::u16string& path);

class kxScriptGame : public kxGame
{
    KX_DECLARE_TYPE(kxScriptGame)
    KX_DECLARE_HANDLERS(kxScriptGame, kxGame, kxOn<kxRespawnMessage, &kxScriptGame::OnRespawn>,
                        kxOn<kxDisconnectMessage, &kxScriptGame::OnDisconnect>,
                        kxOn<kxConnectMessage, &kxScriptGame::OnConnect>)

public:
    // The session is the default handler of the network nodes: a peer may ask for a respawn and say that it
    // leaves (the server's notice of a peer gone comes in its name too); the host tells who left.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    explicit kxScriptGame(const std::u16string& path);
    // Takes its commands back from the game state.
    ~kxScriptGame() override;

    // The car types once, then the script.
    void Prepare() override;
    // Where this machine is the local authority the roots are triggered and kxTriggerPreCache goes out
    // (both with the value 0); a client numbers its own entities from the lowest identifier up.
    void Start() override;
    void Reload() override;
    // Asks for the player's car to be put on the nearest node of car graph B: at once here, or of the host.
    void Respawn(kxPlayer* player) override;
    // Resets the game (kxGameReset 1, kxTriggerDestroy) and reads the file's nodes in full; a missing file
    // leaves the game empty.
    void LoadScript(const std::u16string& path);
    // A request from a peer counts only for the car that peer drives.
    virtual void OnRespawn(void* payload, std::int32_t size, std::int32_t sender);
    // A player who leaves a network game: the host drops the peer and tells everyone (its own client too),
    // and every machine takes the player's cars out of the game and says so. A peer speaks only for itself.
    void OnDisconnect(void* payload, std::int32_t size, std::int32_t sender);
    // A machine that connects to the host during the match is turned away (through the front end's hook).
    void OnConnect(void* payload, std::int32_t size, std::int32_t sender);
    // Then a client also watches its connection to the host: once it is gone, the host dropped this machine
    // or has been silent for kHostSilenceLimit, the host's players leave the match and this machine leaves it
    // for the multiplayer screen, saying why. The host watches its own client: without it the match ends for
    // every player, as when a host leaves.
    void OnUpdate(const float* frameTime) override;
    // Takes the cars of the player (peer id) out of the game, saying so; false when it had none.
    bool RemovePlayer(std::int32_t peerId);

    std::vector<std::int32_t> rootHandles;

private:

    // The match is over for this machine's connection, and it has said so.
    bool hostGone = false;
};

// The game state's current game mode when it is a scripted session, else null.
kxScriptGame* CurrentScriptGame();
