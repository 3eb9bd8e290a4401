#pragma once
// The editors of the enter and leave events, which a volume trigger fires when an entity enters or leaves
// its volume. An event takes a Normal link only from a volume trigger (a source that links to any node is
// not asked); one line tells whether it refers to the volume's target.
#include <cstdint>

#include "editor/graph/EditBinding.h"
#include "game/mission/logic/VolumeEvents.h"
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

// Dialog 218 "Enter/Leave Event", shared by both events: the refer-to-target value as a check box.
class CEnterLeaveEventDialog final : public CDialog
{
public:
    CEnterLeaveEventDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxVolumeEvent& node);
    void Write(kxVolumeEvent& node) const;

    int referToTarget = 0;
};

// Whether the node's runtime side is a volume trigger.
bool IsVolumeTriggerNode(const kxEditNode* node);

extern template class kxEditVolumeEvent<kxEnterEvent, &kxEditEnterEventTypeName>;
extern template class kxEditVolumeEvent<kxLeaveEvent, &kxEditLeaveEventTypeName>;
