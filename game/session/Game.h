#pragma once
// kxGame: the entity that stands for one running game, the game state's current session object. It keeps
// the local player's slot, the one on-screen game message with its sound, the HUD arrow that points to the
// nearest arrow target, the textures and shaders of the mini-map and the activity points around which the
// world keeps entities active. Scripted missions use the derived kxScriptGame.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/ActivityPoint.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/MissionGame.h"

class kxFont;
class kxPlayer;
class kxShader;
class kxTexture;

struct kxGameMessage
{
    std::int32_t style = 0;
    std::u16string text;
};


struct kxArrowTarget
{
    Vec3 position;
    Colour colour;
};

class kxGame : public kxEntity
{
    KX_DECLARE_TYPE(kxGame)
    KX_DECLARE_HANDLERS(kxGame, kxEntity, kxOn<kxGameReset, &kxGame::OnGameReset>,
                        kxOn<kxUpdate, &kxGame::OnUpdate>, kxOn<kxRender, &kxGame::OnRender>)

public:
    // A message shows this long, and any further one this much longer.
    static constexpr float kMessageTime = 6.0f;
    static constexpr float kNextMessageTime = 4.0f;
    // Messages that came in one world step wait in turn, up to this many.
    static constexpr std::size_t kMaxMessages = 4;

    // Gives the game state a new main camera (also the world's), whose map view starts afresh, and loads the
    // mini-map.
    kxGame();
    // Frees the mini-map's textures and shaders; the game state forgets this session.
    ~kxGame() override;

    // Empties the message list.
    virtual void Prepare();
    virtual void Start() {}
    virtual void Reload() {}
    virtual void Respawn(kxPlayer*) {}
    // Flag 1: a new game begins in this session (a new player slot); 0: the session deletes itself.
    virtual void OnGameReset(const std::uint8_t* flag);
    virtual void OnUpdate(const float* frameTime);
    // Draws the current message over the game, HUD or not, in the last pass: centred near the top, wrapped,
    // fading out in its last half second; not in a frame in which a cut-scene showed it as its subtitle.
    virtual void OnRender(const kxRenderPayload* payload);

    // The language text of the key as the message, and its sound ("Audio\<key>.WAV", else
    // "MessageBeep.WAV").
    void ShowMessage(std::int32_t style, std::int32_t key);
    // The message sound of the key: "Audio\<key>.WAV", else "MessageBeep.WAV".
    void PlayMessageSound(std::int32_t key);
    // Replaces the message list with this one message; in the world step of the message before, it is
    // queued behind it instead.
    void AddMessage(std::int32_t style, const std::u16string& text);
    void AddArrowTarget(const Vec3& position, const Colour& colour);
    // False while the arrow is hidden.
    bool GetArrow(Vec3& position, Colour& colour) const;
    // The first world marker from `start` whose name begins with the upper-cased name: its index + 1, the
    // rest of its name, its points and the direction from its second point to its first. -1 when there is
    // none (logged when the search began at 0), with the name, zero points and direction (0, 0, 1).
    std::int32_t FindMissionHelper(const std::u16string& name, std::int32_t start, std::u16string& restOfName,
                                   Vec3& position, Vec3& secondPosition, Vec3& direction) const;

    kxTexture* mapMask = nullptr;
    kxShader* mapMaskShader = nullptr;
    kxTexture* map = nullptr;
    kxShader* mapShader = nullptr;
    kxTexture* mapBorder = nullptr;
    kxTexture* mapDot = nullptr;
    std::u16string scriptName;
    std::u16string scriptPath;
    // Set from the mission's start trigger: the mission may be played once only.
    std::uint8_t playOnce = 0;
    std::vector<kxGameMessage> messages;
    // Seconds until the first message goes.
    float messageTimer = 0.0f;
    // How strongly the message shows, 0 to 1 (the repair pad's bill raises it).
    float messageAlpha = 1.0f;
    // The engine frame in which a cut-scene took the message as its subtitle.
    std::int32_t subtitleFrame = -1;
    kxPlayer* player = nullptr;
    std::vector<kxActivityPoint> activityPoints;
    // The engine's frame when the last arrow target was added.
    std::int32_t arrowStamp = 0;
    std::vector<kxArrowTarget> arrowTargets;
    Vec3 arrowPosition;
    // Alpha 0: hidden.
    Colour arrowColour{1.0f, 1.0f, 1.0f, 0.0f};
    bool hudSwitch = true;
    // The current objectives, shown on the HUD's sliding panel.
    std::vector<std::u16string> objectives;
    std::u16string hudText;
    kxFont* hudFont = nullptr;
    // Passengers and the taxi manager set it; the manager draws and fades it.
    kxGameCaption caption;
    float hudScale = 1.0f;
};
