#pragma once
// The binding layer of the editor classes: kxEditBinding<Runtime, TypeName> is at the same time a graph
// node (kxEditRuntimeNode) and a complete runtime node of class Runtime, whose fields are the node's
// settings and whose link list is its Normal list. It supplies what every editor class repeats:
//
//   - type identity: GetTypeName gives the editor class's name, GetTypeId the runtime class's identifier
//     (TypeName(), see EditorTypeNames.h), so the dump writer stores runtime classes;
//   - the box in the runtime node's 16 reserved bytes (GetRect, SetRect);
//   - the runtime side as the node's receiver (GetRuntimeObject), registered in the document's registry;
//   - a message table searched before the runtime class's: kxSerializeLoad runs LoadNode (the runtime
//     Load, then Describe) and kxGetNodeMessage answers the editor object (GetEditNode);
//   - the base's EditSettings, which says there are no settings.
//
// An editor class derives from the binding, sets its title, line count and colours in its constructor,
// calls Describe, binds further lists (BindLinkList, BindLinkSlot) and overrides what its row changes:
//
//     class kxEditTimeTrigger final : public kxEditBinding<kxTimeTrigger, &kxEditTimeTriggerTypeName>
//     {
//     public:
//         kxEditTimeTrigger();                       // title, SetCount(1), Describe()
//         void Describe() override;                  // "Time: %.2f", the orange pair
//         bool EditSettings(CWnd* parent) override;  // RunSettingsDialog<CTimeTriggerDialog>(*this)
//     };
//
// A class that the game places derives from kxEditPlacedBinding and gives SetPlacement; a class that
// handles further messages declares its own table on top of its binding's:
//     KX_DECLARE_HANDLERS(kxEditCreateCarTrigger, Binding, kxOn<kxOrientation, &...::GetPlacement>)
#include <cstdint>
#include <string>

#include "editor/graph/EditNode.h"
#include "editor/graph/EditorTypeNames.h"
#include "engine/core/Entity.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/TriggerMessages.h"
#include "platform/mfc/Prompt.h"

template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditBinding : public kxEditRuntimeNode, public Runtime
{
    KX_DECLARE_HANDLERS(kxEditBinding, Runtime, kxOn<kxSerializeLoad, &kxEditBinding::OnSerializeLoad>,
                        kxOn<kxGetNodeMessage, &kxEditBinding::OnGetNode>)

public:
    using RuntimeClass = Runtime;
    using Binding = kxEditBinding;

    static const kxTypeName& StaticTypeName() { return TypeName(); }

    kxEditBinding()
    {
        // The nodes the runtime node fires are the Normal links of every class that has such a list.
        if constexpr (requires(Runtime& node) { node.links; })
        {
            BindLinkList(&this->links, kxLinkKind::Normal);
        }
    }

    std::u16string& GetTypeName(std::u16string& out) const override
    {
        out = TypeName().name;
        return out;
    }
    std::uint32_t GetTypeId() const override { return TypeName().id; }

    CRect GetRect() const override { return CRect{this->box[0], this->box[1], this->box[2], this->box[3]}; }
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override
    {
        this->box[0] = left;
        this->box[1] = top;
        this->box[2] = right;
        this->box[3] = bottom;
    }
    kxMessageHandler* GetRuntimeObject() const override
    {
        return static_cast<Runtime*>(const_cast<kxEditBinding*>(this));
    }

    // The kxSerializeLoad handler: the runtime class's own Load, then the lines show the loaded values.
    virtual void LoadNode(kxDumpReader* reader)
    {
        this->Runtime::Load(reader);
        Describe();
    }
    // Answers kxGetNodeMessage.
    virtual void GetEditNode(kxEditNode** out) { *out = this; }

private:
    void OnSerializeLoad(kxDumpReader* reader) { LoadNode(reader); }
    void OnGetNode(kxEditNode** out) { GetEditNode(out); }
};

// The binding of a runtime class that the game places: the placement the game sends
// (kxTriggerSendOrientation, while the designer moves the selected nodes in the running game) reaches the
// editor class's SetPlacement, which stores what the class keeps of it.
template <typename Runtime, const kxTypeName& (*TypeName)()>
class kxEditPlacedBinding : public kxEditBinding<Runtime, TypeName>
{
    using PlainBinding = kxEditBinding<Runtime, TypeName>;
    KX_DECLARE_HANDLERS(kxEditPlacedBinding, PlainBinding,
                        kxOn<kxTriggerSendOrientation, &kxEditPlacedBinding::OnPlacement>)

public:
    virtual void SetPlacement(const kxTriggerSendOrientationPayload& placement) = 0;

private:
    void OnPlacement(const kxTriggerSendOrientationPayload* placement) { SetPlacement(*placement); }
};

// The settings dialog of a node: Dialog is built without a parent window, takes the node's values
// (Dialog::Read(const Node&)), runs modally and, on OK, gives them back (Dialog::Write(Node&)); the node is
// then described again. True when the node changed; Cancel leaves it as it was.
template <typename Dialog, typename Node>
bool RunSettingsDialog(Node& node)
{
    Dialog dialog;
    dialog.Read(node);
    if (dialog.DoModal() != IDOK)
    {
        return false;
    }
    dialog.Write(node);
    node.Describe();
    return true;
}

// The same for a dialog that takes and gives none of the node's values: on OK the node is described again.
template <typename Dialog, typename Node>
bool RunUnboundDialog(Node& node)
{
    Dialog dialog;
    if (dialog.DoModal() != IDOK)
    {
        return false;
    }
    node.Describe();
    return true;
}
