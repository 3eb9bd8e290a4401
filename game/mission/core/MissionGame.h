#pragma once
// What the mission nodes use of the running game: its network role, the session's play-once flag, the
// start screen, and what the session-wide nodes change (time scale, sky, messages, camera, HUD, the end of
// the game). The game state installs its own when it is made and removes it when it goes; with none
// installed, nodes behave as on a single machine that has no start screen. The later operations answer
// like a game without the piece they ask for until a game overrides them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/common/ActivityPoint.h"

class kxClientNode;
class kxEntityCamera;
class kxFont;
class kxPlayer;
class kxServerNode;
class kxShader;

// The game mode's caption: a language text shown in its font while its timer, set to 1, falls to 0 (the
// taxi manager fades it). A caption that comes in the world step of the one before waits for it in `next`.
struct kxGameCaption
{
    std::u16string text;
    kxFont* font = nullptr;
    float timer = 0.0f;
    std::u16string next;
    kxFont* nextFont = nullptr;
};

class kxMissionGame
{
public:
    virtual ~kxMissionGame() = default;

    // The node that reaches every peer; present only while this machine hosts.
    virtual kxServerNode* ServerNode() = 0;
    // This machine takes part in a network game, the host included.
    virtual bool IsNetworkGame() = 0;
    // The current session's play-once flag.
    virtual void SetPlayOnce(std::uint8_t playOnce) = 0;
    // Switches the start screen on and appends the screen-image nodes it updates.
    virtual void PauseOnStart(const std::vector<std::int32_t>& screenImages) = 0;
    // How dark the start screen is, 0 to 1.
    virtual float StartScreenFade() = 0;

    // The client node of a network session (the host has one too); null outside one.
    virtual kxClientNode* ClientNode() { return nullptr; }
    // Closes the hosted session's sockets.
    virtual void StopServer() {}
    // Credits over the game with their end-of-game flag; the menu's resume item off.
    virtual void ShowEndCredits() {}
    // Multiplies the frame time the world steps by; 1 is normal speed.
    virtual float TimeScale() { return 1.0f; }
    virtual void SetTimeScale(float) {}
    // The old sky goes; a new one from the folder ("Skies\<name>") takes its place.
    virtual void LoadSky(const std::u16string&) {}
    // The language text of the key as the on-screen message, with its sound.
    virtual void ShowMessage(std::int32_t) {}
    // The text of the first queued message, which the caller shows as a subtitle: the game does not also
    // draw it over the picture in this frame. False while the queue is empty.
    virtual bool FirstMessage(std::u16string&) { return false; }
    // One HUD arrow target for the current frame.
    virtual void AddArrowTarget(const Vec3&, const Colour&) {}
    // The game's main camera.
    virtual kxEntityCamera* Camera() { return nullptr; }
    virtual void SetMotionBlur(float) {}
    // The entity the local player is in: the car while driving, the character on foot; 0 without one.
    virtual std::int32_t LocalPlayerEntity() { return 0; }
    // What the race nodes draw with. The game mode shows its HUD.
    virtual bool HudVisible() { return true; }
    // The player paused the game: the game state darkens it and says so in the middle of the screen.
    virtual bool Paused() { return false; }
    // The name the high-score tables are kept under: the loaded script's.
    virtual std::u16string LevelName() { return {}; }
    // A script link starts the script of this path: the running level is that script's from now on.
    virtual void EnterLevel(const std::u16string&) {}
    // The HUD font of the size the game makes it with (45, 27, 22, 20, 19, 15, 14, 12, 10, 9 or 8); null
    // without a screen.
    virtual kxFont* HudFont(std::int32_t) { return nullptr; }
    // A world point on the 800 by 600 screen of the mini-map.
    virtual Vec2 WorldToRadar(const Vec3&) { return Vec2{}; }
    // The mini-map's sprite effect: what is drawn with it shows only inside the radar's disc. Null without a
    // game.
    virtual kxShader* MiniMapShader() { return nullptr; }
    // The local player's slot, which the create-human-driver node replaces.
    virtual kxPlayer* LocalPlayer() { return nullptr; }
    virtual void SetLocalPlayer(kxPlayer*) {}
    // The game's tracked entities; null without a game.
    virtual std::vector<kxActivityPoint>* ActivityPoints() { return nullptr; }
    // The first world marker from `start` whose name begins with the prefix: the index to search on from,
    // its first point and the direction from its second point to its first; -1 when there is none.
    virtual std::int32_t FindMissionHelper(const std::u16string&, std::int32_t, Vec3&, Vec3&) { return -1; }

    // The network id of this machine's player; 0 outside a network game.
    virtual std::int32_t LocalPlayerId() { return 0; }
    // The name the session was started with.
    virtual std::u16string SessionName() { return {}; }
    // The game's entities' next handle, which a dead sequence sets.
    virtual void SetNextHandle(std::int32_t) {}
    // Where a finished match or race leaves to: the main menu over the game; the lobby's setup screen with
    // the session's network pieces handed over; the multiplayer screen; the single-player select menu. The
    // last three switch the menu's resume item off.
    virtual void ShowMainMenu() {}
    virtual void LeaveToSetupScreen() {}
    virtual void ShowMPScreen() {}
    virtual void ShowSelectMenu() {}
    // The main menu's career item.
    virtual void SetCareerItemEnabled(bool) {}
    // The game mode's caption; null without a game.
    virtual kxGameCaption* Caption() { return nullptr; }
    // The front end started a quick single-player game.
    virtual bool QuickGame() { return false; }
};

extern kxMissionGame* MissionGame;

// Links fire only where the mission runs: on the host, or on a machine outside any network game.
bool MayFireLinks();
