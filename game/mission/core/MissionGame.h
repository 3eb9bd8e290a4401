#pragma once
// What the mission nodes use of the running game: its network role, the session's play-once flag and the
// start screen. The game state installs its own when it is made and removes it when it goes; with none
// installed, nodes behave as on a single machine that has no start screen.
#include <cstdint>
#include <vector>

class kxServerNode;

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
};

extern kxMissionGame* MissionGame;

// Links fire only where the mission runs: on the host, or on a machine outside any network game.
bool MayFireLinks();
