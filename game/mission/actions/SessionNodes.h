#pragma once
// The nodes that act on the session as a whole: ending the game with the credits, clearing the running
// mission, loading and starting another script, resetting the linked nodes, a slow-motion sequence on the
// game's time scale, and replacing the sky. Their own fields come first in the file, then the base fields;
// none of them depends on the data version.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "game/mission/core/Trigger.h"

// 8 bytes from the host to the peers, addressed to the script-link node: int32 the next handle of the
// host's game registry, int32 subject. The peer's next script then takes the host's handles.
extern const kxTypeName kxScriptLinkMessage;

// Whether a name from a script may become a data path ("Scripts\\<name>.kxScript", "Skies\\<name>",
// "Audio\\<name>"): not empty, no "..", no drive, no leading separator. A refused name is logged with the
// node's class.
bool IsScriptDataName(const char16_t* nodeClass, const std::u16string& name);

class kxEndGame : public kxTrigger
{
    KX_DECLARE_TYPE(kxEndGame)
    KX_DECLARE_HANDLERS(kxEndGame, kxTrigger, kxOn<kxTriggerMessage, &kxEndGame::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxEndGame::Load>, kxOn<kxSerializeSave, &kxEndGame::Save>)

public:
    // Not tested for enabled: the hosted session closes, the career starts afresh, the credits show over
    // the game and the menu cannot resume it; then the trigger passes on.
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // Kept for the editor; the game does not read them.
    std::uint8_t success = 0;
    std::uint8_t silent = 0;
};

// Clears the running mission in two phases under a raised dispatch depth, so that nothing it destroys is
// deleted before it has walked its lists. Phase one (any subject but 1): a game reset, every entity that
// accepts kxTriggerDestroy destroyed except this node and its links, then its links fire (still alive, a
// script link among them starts the next script). Phase two (any subject but 0): its links and itself
// destroyed, the depth lowered. A peer gets the two phases as the relayed subjects 0 and 1.
class kxScriptClean : public kxTrigger
{
    KX_DECLARE_TYPE(kxScriptClean)
    KX_DECLARE_HANDLERS(kxScriptClean, kxTrigger, kxOn<kxTriggerMessage, &kxScriptClean::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxScriptClean::Load>, kxOn<kxSerializeSave, &kxScriptClean::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::uint8_t cleanWorld = 1;
    std::uint8_t destroy = 1;
    // Handles, not pointers: an entity that goes meanwhile is simply not found.
    std::vector<std::int32_t> collected;

private:
    void PhaseOne();
    void PhaseTwo();
    void DestroyListed(bool onLinks);

    // The manager whose depth phase one raised; phase two lowers only that one, and only once.
    kxEntityManager* raised = nullptr;
};

class kxScriptLink : public kxTrigger
{
    KX_DECLARE_TYPE(kxScriptLink)
    KX_DECLARE_HANDLERS(kxScriptLink, kxTrigger, kxOn<kxTriggerMessage, &kxScriptLink::OnTrigger>,
                        kxOn<kxScriptLinkMessage, &kxScriptLink::OnLinkMessage>,
                        kxOn<kxSerializeLoad, &kxScriptLink::Load>, kxOn<kxSerializeSave, &kxScriptLink::Save>)

public:
    // A client takes kxScriptLinkMessage from the host; everything else goes by the node base's rule.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The host tells the peers first; then the script starts, the links fire and the frame timer restarts.
    void OnTrigger(const std::int32_t* subject);
    void OnLinkMessage(void* payload, std::int32_t size, std::int32_t sender);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::u16string scriptName;
};

// Resets the nodes on its links; it triggers none.
class kxResetTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxResetTrigger)
    KX_DECLARE_HANDLERS(kxResetTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxResetTrigger::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject);
};

// A slow- (or fast-) motion sequence: the time scale moves from 1 to the scalar over the fade-in, holds it
// for the wait, and returns to 1 over the fade-out; the links fire when the wait ends. The timer runs on
// real time (each step's dt divided by the scale), so the sequence lasts as long whatever the scalar.
class kxTimeScalar : public kxTrigger
{
    KX_DECLARE_TYPE(kxTimeScalar)
    KX_DECLARE_HANDLERS(kxTimeScalar, kxTrigger, kxOn<kxTriggerReset, &kxTimeScalar::OnReset>,
                        kxOn<kxTriggerMessage, &kxTimeScalar::OnTrigger>, kxOn<kxUpdate, &kxTimeScalar::OnUpdate>,
                        kxOn<kxSerializeLoad, &kxTimeScalar::Load>, kxOn<kxSerializeSave, &kxTimeScalar::Save>)

public:
    // A scale of 0 would stop the world steps that drive the sequence, and the game with them: the scale
    // written never falls below this.
    static constexpr float kSlowestScale = 0.01f;

    // Normal speed comes back when a running sequence is destroyed.
    ~kxTimeScalar() override;

    // Plays the fade-out from wherever the sequence is (also from idle); the links do not fire.
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void OnUpdate(const float* dt);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    bool Running() const { return timer < fadeIn + wait + fadeOut; }
    // 0 to 1: how far the scale has moved from 1 to the scalar at the current timer.
    float Factor() const;

    float scalar = 1.0f;
    float fadeIn = 0.5f;
    float wait = 10.0f;
    float fadeOut = 0.5f;
    // Idle until triggered.
    float timer = 11.0f;
};

class kxLoadSky : public kxTrigger
{
    KX_DECLARE_TYPE(kxLoadSky)
    KX_DECLARE_HANDLERS(kxLoadSky, kxTrigger, kxOn<kxTriggerMessage, &kxLoadSky::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxLoadSky::Load>, kxOn<kxSerializeSave, &kxLoadSky::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::u16string skyName;
};
