#pragma once
// A network game as cars see it, without a screen: this machine hosts while a server node is set and is a
// client otherwise.
#include "game/vehicles/car/CarGame.h"

class NetworkCarGame final : public kxCarGame
{
public:
    kxParticleGroupImpl* HaloGroup(Halo) override { return nullptr; }
    float MotionBlur() override { return 1.0f; }
    void SetMotionBlur(float) override {}
    std::int32_t LocalPlayerCar() override { return 0; }
    kxEntityCamera* MainCamera() override { return nullptr; }
    kxFont* NameTagFont() override { return nullptr; }
    kxServerNode* ServerNode() override { return server; }
    bool IsNetworkGame() override { return true; }

    kxServerNode* server = nullptr;
};
