#pragma once
// Settings chosen outside a mission script (the players of a game, their cars, their side) reach it as
// parameter objects: named entities that whoever starts the script registers in the game's entities and lists
// in ScriptParameters. A kxScriptParameter node of the same name fires its links with the object as subject,
// and the nodes behind it read their settings from that subject.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "game/mission/core/Trigger.h"

class kxEntityManager;

// The base of every parameter object; a trigger sent to one has no effect.
class kxScriptParameterImplBase : public kxEntity
{
    KX_DECLARE_TYPE(kxScriptParameterImplBase)
    KX_DECLARE_HANDLERS(kxScriptParameterImplBase, kxEntity,
                        kxOn<kxTriggerMessage, &kxScriptParameterImplBase::OnTrigger>)

public:
    // Fires the list with the object as the subject.
    virtual void FireWithSubject(const std::vector<std::int32_t>& links) = 0;
    void OnTrigger() {}

    // The name script nodes find the object under.
    std::u16string name;
};

// One player of a network match.
struct kxMPPlayerRecord
{
    // The network id of the player's machine.
    std::int32_t playerId = 0;
    std::u16string playerName;
    std::u16string carType;
    std::int32_t skin = 0;
};

// The settings of a network match: its side and its players.
class kxScriptMPCarParameter : public kxScriptParameterImplBase
{
    KX_DECLARE_TYPE(kxScriptMPCarParameter)

public:
    void FireWithSubject(const std::vector<std::int32_t>& links) override;

    // Filled and read by the lobby.
    std::int32_t lobbyValues[4] = {};
    std::uint8_t lobbyFlag = 1;
    std::u16string teamName;
    std::vector<kxMPPlayerRecord> players;
};

// The set-up of one player of a rush game; `name` is the player position it is meant for ("Player 1").
class kxRushCreatePlayerParameter : public kxScriptParameterImplBase
{
    KX_DECLARE_TYPE(kxRushCreatePlayerParameter)

public:
    // The player's car choice applied to the create-car nodes of the list, which are then fired.
    void FireWithSubject(const std::vector<std::int32_t>& links) override;
    // Configures the create-car nodes of the list (with the car choice, or only the driving flags) and fires
    // the list with the object as the subject.
    void ApplyToCars(const std::vector<std::int32_t>& links, bool carChoice);

    std::u16string playerName;
    std::u16string carType;
    // The figure in the car: "Player\Drivers\<name>.KXM".
    std::u16string driverModel;
    // The car's health is its maximum health times this.
    float healthFactor = 1.0f;
    float fuel = 60.0f;
    // Skin index of the car type.
    std::int32_t colour = 0;
    std::uint8_t automaticGears = 1;
    std::uint8_t ai = 0;
    // 0 for a player of another machine.
    std::uint8_t local = 1;
    // The peer that steers the car; 0 on this machine.
    std::int32_t ownerPeer = 0;
};

// Handles of the parameter objects of the next or running script, for the whole program. Dead entries are
// dropped by the next kxScriptParameter trigger; whoever starts another script clears the list.
extern std::vector<std::int32_t> ScriptParameters;

// Deletes the listed objects from the manager and empties the list.
void ClearScriptParameters(kxEntityManager& entities);
// Registers the object in the manager and lists it.
void AddScriptParameter(kxEntityManager& entities, kxScriptParameterImplBase* parameter);

// The node: fires its links once for each listed object whose name equals its own exactly.
class kxScriptParameter : public kxTrigger
{
    KX_DECLARE_TYPE(kxScriptParameter)
    KX_DECLARE_HANDLERS(kxScriptParameter, kxTrigger, kxOn<kxTriggerMessage, &kxScriptParameter::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxScriptParameter::Load>,
                        kxOn<kxSerializeSave, &kxScriptParameter::Save>)

public:
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);

    std::u16string parameterName;
};
