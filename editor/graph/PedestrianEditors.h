#pragma once
// The pedestrian editors: one creates a pedestrian of a chosen type where the game places it (turned to
// face the other way), the other changes the pedestrians of its subjects and its target. Both name the
// stored mode index from one list of mode names; a mode the list lacks shows and selects nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "platform/mfc/Dialog.h"

// The pedestrian modes by index, "Idle" to "AI Terrorist 1": filled by the first pedestrian editor made
// while it is empty, never changed afterwards.
extern std::vector<std::u16string> PedestrianModeNames;

class kxEditCreatePed final : public kxEditPlacedBinding<kxCreatePed, &kxEditCreatePedTypeName>
{
public:
    kxEditCreatePed();
    // "Type: %s" and "Mode: %s"; blue.
    void Describe() override;
    // Normal, and Target while no target is set.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
    // The placed position, and the placed rotation turned by pi about the up axis.
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditModifyPed final : public kxEditBinding<kxModifyPed, &kxEditModifyPedTypeName>
{
public:
    kxEditModifyPed();
    // "Mode: %s"; blue.
    void Describe() override;
    // Every kind is offered; an Alternate link is not stored.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
};

// Dialog 234 "Create Pedestrian".
class CCreatePedDialog final : public CDialog
{
public:
    CCreatePedDialog();
    // Lists the editor's pedestrian types and the modes, then shows the members.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreatePed& node);
    void Write(kxEditCreatePed& node) const;

    std::u16string type;
    std::int32_t mode = 0;
    std::u16string animation;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float priority = 0.0f;
    std::int32_t colour = 0;
};

// Dialog 257 "Modify Ped": each value with the check box that says whether the node changes it.
class CModifyPedDialog final : public CDialog
{
public:
    CModifyPedDialog();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditModifyPed& node);
    void Write(kxEditModifyPed& node) const;

    int changeMode = 0;
    std::int32_t mode = 0;
    int changeAnimation = 0;
    std::u16string animation;
    int changeHealth = 0;
    float health = 0.0f;
    int changeMaxHealth = 0;
    float maxHealth = 0.0f;
    int changePriority = 0;
    float priority = 0.0f;
};
