#pragma once
// The editors of the spatial nodes: the volume trigger (a sphere that notices entities entering and leaving
// it), the enter, leave and near events it fires, the player-car trigger (a volume carried by the player's
// car) and the trigger target (a marker that other nodes aim at).
//
// A volume trigger and a player-car trigger have no link list of their own: their Normal links go to an
// enter-event or a leave-event list by the class of the node linked to, and reach events only. An event
// takes a Normal link only from a volume trigger (a source that links to any node is not asked). The volume
// trigger's subjects are the nodes its volumes follow, its targets the nodes whose targets it watches.
#include <cstdint>
#include <vector>

#include "editor/graph/EditBinding.h"
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "platform/mfc/Dialog.h"

template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditVolumeEvent : public kxEditBinding<Runtime, TypeName>
{
public:
    kxEditVolumeEvent()
    {
        this->lines.SetCount(1);
        Describe();
    }
    // "Refer target = %s", "True" when the value is not 0; blue.
    void Describe() override;
    bool AcceptLink(kxEditNode* source, kxLinkKind kind) override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditEnterEvent final : public kxEditVolumeEvent<kxEnterEvent, &kxEditEnterEventTypeName>
{
};

class kxEditLeaveEvent final : public kxEditVolumeEvent<kxLeaveEvent, &kxEditLeaveEventTypeName>
{
};

// The game's class factory makes no near events: a script holding one opens and saves here and stops the
// game's read.
class kxEditNearEvent final : public kxEditVolumeEvent<kxNearEvent, &kxEditNearEventTypeName>
{
};

class kxEditVolumeTrigger final : public kxEditPlacedBinding<kxVolumeTrigger, &kxEditVolumeTriggerTypeName>
{
public:
    kxEditVolumeTrigger();
    // "Radius: %.2f" and "Auto destroy : %s"; orange.
    void Describe() override;
    // Normal links reach enter and leave events only.
    bool CanLinkTo(kxEditNode* target, kxLinkKind kind) override;
    void AddLink(kxEditNode* target, kxLinkKind kind) override;
    void RemoveLink(kxEditNode* target, kxLinkKind kind) override;
    bool EditSettings(CWnd* parent) override;
    // The placed position becomes the centre.
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditTriggerTarget final : public kxEditPlacedBinding<kxTriggerTarget, &kxEditTriggerTargetTypeName>
{
public:
    kxEditTriggerTarget();
    // One empty line; blue.
    void Describe() override;
    // A Subject link is offered while the marker follows no node.
    bool HasLinks(kxLinkKind kind) const override;
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

// Its plain link list is its Subject list; its near list is kept as it was read. Not in the game's class
// factory either.
class kxEditPlayerCarTrigger final : public kxEditBinding<kxPlayerCarTrigger, &kxEditPlayerCarTriggerTypeName>
{
public:
    kxEditPlayerCarTrigger();
    // One empty line; blue.
    void Describe() override;
    bool CanLinkTo(kxEditNode* target, kxLinkKind kind) override;
    void AddLink(kxEditNode* target, kxLinkKind kind) override;
    void RemoveLink(kxEditNode* target, kxLinkKind kind) override;
    // The events' dialog, opened clear; its box changes nothing.
    bool EditSettings(CWnd* parent) override;
};

// Dialog 218 "Enter/Leave Event", shared by the three events: the refer-to-target value as a check box.
class CEnterLeaveEventDialog final : public CDialog
{
public:
    CEnterLeaveEventDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxVolumeEvent& node);
    void Write(kxVolumeEvent& node) const;

    int referToTarget = 0;
};

// Dialog 170 "Volume Trigger": the centre, the radius and the auto-destroy flag. The volume type's radio
// buttons are shown but not exchanged: the type passes through unchanged.
class CVolumeTriggerDialog final : public CDialog
{
public:
    CVolumeTriggerDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditVolumeTrigger& node);
    void Write(kxEditVolumeTrigger& node) const;

    std::int32_t volumeType = 0;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float centreZ = 0.0f;
    float radius = 0.0f;
    int autoDestroy = 0;
};

// Whether the node's runtime side is a volume trigger.
bool IsVolumeTriggerNode(const kxEditNode* node);

extern template class kxEditVolumeEvent<kxEnterEvent, &kxEditEnterEventTypeName>;
extern template class kxEditVolumeEvent<kxLeaveEvent, &kxEditLeaveEventTypeName>;
extern template class kxEditVolumeEvent<kxNearEvent, &kxEditNearEventTypeName>;
