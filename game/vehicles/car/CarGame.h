#pragma once
// What cars and their equipment use of the running game that lives above them: the halo particle groups,
// the screen's motion blur, the local player's car, the main camera, the HUD fonts and mini-map and the
// machine's network role. The game state installs its own when it is made and removes it when it goes; with
// none installed a car behaves as on a single machine without a screen (no halos, no blur, no name tags).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/common/ActivityPoint.h"

class kxCamera;
class kxEntityCamera;
class kxFont;
class kxParticleGroupImpl;
class kxPlayer;
class kxServerNode;
class kxShader;
class kxTexture;

// The running game's mini-map: the background, whose effect also marks where the map image may show, the
// map image with the effect that shows it only there, the frame, and the world rectangle the image
// covers: the origin lies at the image's centre and `scale` world units span half its width (x) and
// height (z).
struct kxMiniMap
{
    kxTexture* background = nullptr;
    kxShader* backgroundShader = nullptr;
    kxTexture* image = nullptr;
    kxShader* imageShader = nullptr;
    kxTexture* frame = nullptr;
    Vec3 origin;
    Vec3 scale;
    // How far from the background's centre the radar's marks are placed (the marks drawn later through the
    // image's effect, which must find the rest of the screen unmarked around them).
    float markReach = 0.0f;
};

class kxCarGame
{
public:
    enum Halo : std::int32_t
    {
        // Head and rear lights.
        kLightHalo = 0,
        kCopRedHalo = 1,
        kCopBlueHalo = 2,
        kBrakeHalo = 3,
    };

    virtual ~kxCarGame() = default;

    virtual kxParticleGroupImpl* HaloGroup(Halo halo) = 0;
    // 1.0 is no blur.
    virtual float MotionBlur() = 0;
    virtual void SetMotionBlur(float factor) = 0;
    // The car of the local player's slot; 0 for none.
    virtual std::int32_t LocalPlayerCar() = 0;
    // The game's own camera; null without one.
    virtual kxEntityCamera* MainCamera() = 0;
    // The HUD font of size 12 that name tags use; null without a screen.
    virtual kxFont* NameTagFont() = 0;
    // Present only while this machine hosts a network game.
    virtual kxServerNode* ServerNode() = 0;
    // This machine takes part in a network game, the host included.
    virtual bool IsNetworkGame() = 0;
    // The game stands still under its pause screen.
    virtual bool Paused() { return false; }
    // The game's tracked entities; null without a game.
    virtual std::vector<kxActivityPoint>* ActivityPoints() { return nullptr; }
    // The running game's on-screen message and its alpha (the repair pad's bill); nothing without a game.
    virtual void ShowGameMessage(const std::u16string& /*text*/, float /*alpha*/) {}
    virtual float GameMessageAlpha() { return 0.0f; }
    // The human driver's requests: put the slot's car back on the road, show or hide the HUD.
    virtual void Respawn(kxPlayer* /*slot*/) {}
    virtual void ToggleHud() {}
    // The first of the session's objectives; false while there is none.
    virtual bool FirstObjective(std::u16string& /*text*/) { return false; }
    // The HUD switch (Scroll Lock), the HUD font of a size the game makes (null without a screen), and the
    // arrow target of this frame, whose list the HUD empties once it has drawn.
    virtual bool HudVisible() { return true; }
    virtual kxFont* HudFont(std::int32_t /*size*/) { return nullptr; }
    virtual void ClearArrowTargets() {}
    // Where the HUD's arrow points this frame and in which colour; false while no target holds it.
    virtual bool ArrowTarget(Vec3& /*position*/, Colour& /*colour*/) { return false; }
    // The camera's view and projection become those of the world's shaders until the next view sets its own.
    virtual void SetShaderView(const kxCamera& /*camera*/) {}
    // False without a running game.
    virtual bool MiniMap(kxMiniMap& /*map*/) { return false; }
    // On a network client that is not the host: the frame goes to the host, addressed to the entity, and
    // the result is true. False everywhere else.
    virtual bool SendToHost(std::int32_t /*target*/, std::int32_t /*messageId*/, const void* /*payload*/,
                            std::int32_t /*size*/)
    {
        return false;
    }
};

extern kxCarGame* CarGame;
