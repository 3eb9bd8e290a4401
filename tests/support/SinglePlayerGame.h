#pragma once
// A single-player game as the mission nodes see it, for fuzz targets and benchmarks: no network, a caption
// and a list of activity points (the players) of its own, and the camera the caller gives.
#include <cstdint>
#include <vector>

#include "game/mission/core/MissionGame.h"

class SinglePlayerGame final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return nullptr; }
    bool IsNetworkGame() override { return false; }
    void SetPlayOnce(std::uint8_t) override {}
    void PauseOnStart(const std::vector<std::int32_t>&) override {}
    float StartScreenFade() override { return 0.0f; }
    kxEntityCamera* Camera() override { return camera; }
    std::vector<kxActivityPoint>* ActivityPoints() override { return &players; }
    kxGameCaption* Caption() override { return &caption; }

    kxEntityCamera* camera = nullptr;
    std::vector<kxActivityPoint> players;
    kxGameCaption caption;
};
