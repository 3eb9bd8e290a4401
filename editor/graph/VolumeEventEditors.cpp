/*
 * Edits the nodes that react to things entering and leaving a volume, and sorts their links. Both
 * trigger editors hand link changes to ChangeEventLink, which puts a Normal link in the enter or
 * leave list by the type of the target's runtime object and leaves other kinds to the base class.
 * CanLinkTo uses the same sorting through IsEventNode, so what may be linked and where it is
 * stored stay in step. The dialogs copy settings from a node in Read and back in Write.
 */
#include "editor/graph/VolumeEventEditors.h"

#include "engine/core/VectorHelpers.h"
#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

const kxDialogTemplate& EnterLeaveEventResource()
{
    static const kxDialogTemplate resource{218, u"Enter/Leave Event", {Check(1101, u"Refer to Target"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& VolumeTriggerResource()
{
    static const kxDialogTemplate resource{
        170,
        u"Volume Trigger",
        {Label(u"Volume Type :"),
         Row({Radio(1085, u"Radio1"), Radio(1086, u"Radio1"), Radio(1087, u"Radio1")}),
         Group(u"Sphere", {Edit(1104), Edit(1105), Edit(1106), Edit(1107, u"Radius:")}),
         Group(u"Box", {}),
         Group(u"Plane", {}),
         Check(1033, u"Auto Destroy"),
         OkCancel()}};
    return resource;
}

// The list of the two that takes a Normal link to the node: the enter list for an enter event, the leave
// list for a leave event; null for any other node.
std::vector<std::int32_t>* EventList(const kxEditNode* target, std::vector<std::int32_t>& enter,
                                     std::vector<std::int32_t>& leave)
{
    // A null target and a target without a runtime object both end in a null list, so callers need
    // no check of their own.
    const kxMessageHandler* receiver = target != nullptr ? target->GetRuntimeObject() : nullptr;
    if (receiver == nullptr)
    {
        return nullptr;
    }
    if (receiver->GetTypeId() == kxEnterEvent::StaticTypeName().id)
    {
        return &enter;
    }
    if (receiver->GetTypeId() == kxLeaveEvent::StaticTypeName().id)
    {
        return &leave;
    }
    return nullptr;
}

bool IsEventNode(const kxEditNode* target)
{
    // One empty vector stands in for both lists: only whether the answer is null counts, and
    // nothing is stored in it.
    std::vector<std::int32_t> probe;
    return EventList(target, probe, probe) != nullptr;
}

// A Normal link added to or removed from the event list it belongs in; other kinds go to the bound lists.
template <typename Node>
void ChangeEventLink(Node& node, kxEditNode* target, kxLinkKind kind, bool add)
{
    // Only Normal links are split by the target's type. Any other kind has a single place to go
    // and is left to the base class.
    if (kind != kxLinkKind::Normal)
    {
        if (add)
        {
            // The qualified name calls the base version directly. A plain node.AddLink would reach
            // the trigger's override, which calls this function again without end; the same holds
            // for RemoveLink below.
            node.kxEditNode::AddLink(target, kind);
        }
        else
        {
            node.kxEditNode::RemoveLink(target, kind);
        }
        return;
    }
    // A Normal target that is neither an enter nor a leave event changes nothing. Past this test
    // the target is known not to be null, so its handle can be read.
    if (std::vector<std::int32_t>* list = EventList(target, node.enterLinks, node.leaveLinks))
    {
        if (add)
        {
            // The list is not searched first, so adding the same event twice here stores its
            // handle twice.
            list->push_back(target->NodeHandle());
        }
        else
        {
            EraseFirstValue(*list, target->NodeHandle());
        }
    }
}

} // namespace

template <typename Runtime, const kxTypeName& (*TypeName)()>
void kxEditVolumeEvent<Runtime, TypeName>::Describe()
{
    this->lines.SetLine(FormatWide("Refer target = %s", BoolText(this->referToTarget != 0).c_str()), 0);
    SetBluePair(*this);
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
bool kxEditVolumeEvent<Runtime, TypeName>::AcceptLink(kxEditNode* source, kxLinkKind kind)
{
    // Kinds other than Normal pass without a look at the source. For Normal a null source is
    // refused, since IsVolumeTriggerNode answers false for it.
    return kind != kxLinkKind::Normal || IsVolumeTriggerNode(source);
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
bool kxEditVolumeEvent<Runtime, TypeName>::EditSettings(CWnd*)
{
    // The dialog's Read and Write take the shared kxVolumeEvent, which is how one dialog serves
    // every editor made from this template.
    return RunSettingsDialog<CEnterLeaveEventDialog>(*this);
}

// The template's bodies are in this file and the header declares these instances extern, so an
// editor for another event type needs its own line here to link.
template class kxEditVolumeEvent<kxEnterEvent, &kxEditEnterEventTypeName>;
template class kxEditVolumeEvent<kxLeaveEvent, &kxEditLeaveEventTypeName>;
template class kxEditVolumeEvent<kxNearEvent, &kxEditNearEventTypeName>;

kxEditVolumeTrigger::kxEditVolumeTrigger()
{
    SetTitle(u"Volume Trigger");
    lines.SetCount(2);
    Describe();
    // Both lists are bound under the same kind, so the kind alone cannot say which one a new link
    // belongs in; the AddLink and RemoveLink overrides decide that.
    BindLinkList(&enterLinks, kxLinkKind::Normal);
    BindLinkList(&leaveLinks, kxLinkKind::Normal);
    BindLinkList(&attachSources, kxLinkKind::Subject);
    BindLinkList(&filterSources, kxLinkKind::Target);
}

void kxEditVolumeTrigger::Describe()
{
    lines.SetLine(FormatWide("Radius: %.2f", static_cast<double>(radius)), 0);
    lines.SetLine(FormatWide("Auto destroy : %s", BoolText(autoDestroy != 0).c_str()), 1);
    SetOrangePair(*this);
}

bool kxEditVolumeTrigger::CanLinkTo(kxEditNode* target, kxLinkKind kind)
{
    return kind != kxLinkKind::Normal || IsEventNode(target);
}

void kxEditVolumeTrigger::AddLink(kxEditNode* target, kxLinkKind kind)
{
    ChangeEventLink(*this, target, kind, true);
}

void kxEditVolumeTrigger::RemoveLink(kxEditNode* target, kxLinkKind kind)
{
    ChangeEventLink(*this, target, kind, false);
}

bool kxEditVolumeTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CVolumeTriggerDialog>(*this);
}

void kxEditVolumeTrigger::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    // Only the position is taken; the rotation in the placement is left unused.
    centre = placement.position;
}

kxEditTriggerTarget::kxEditTriggerTarget()
{
    lines.SetCount(1);
    Describe();
    BindLinkSlot(&attached, kxLinkKind::Subject);
}

void kxEditTriggerTarget::Describe()
{
    SetBluePair(*this);
}

bool kxEditTriggerTarget::HasLinks(kxLinkKind kind) const
{
    // The value 0 in attached means no node is followed. With a handle such as 7 there, Subject is
    // no longer offered, while Normal still is.
    return kind == kxLinkKind::Normal || (kind == kxLinkKind::Subject && attached == 0);
}

void kxEditTriggerTarget::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
}

kxEditPlayerCarTrigger::kxEditPlayerCarTrigger()
{
    lines.SetCount(1);
    Describe();
    // UnbindLinks is given only a kind and cannot tell one list from another, so it runs before
    // the two event lists are bound to Normal. The plain list then goes under Subject.
    UnbindLinks(kxLinkKind::Normal);
    BindLinkList(&enterLinks, kxLinkKind::Normal);
    BindLinkList(&leaveLinks, kxLinkKind::Normal);
    BindLinkList(&links, kxLinkKind::Subject);
    // The events accept Normal links from volume triggers only, which this node is not. Linking to
    // any node means they are not asked, and CanLinkTo below still keeps Normal links to enter and
    // leave events.
    linksToAny = true;
}

void kxEditPlayerCarTrigger::Describe()
{
    SetBluePair(*this);
}

bool kxEditPlayerCarTrigger::CanLinkTo(kxEditNode* target, kxLinkKind kind)
{
    return kind != kxLinkKind::Normal || IsEventNode(target);
}

void kxEditPlayerCarTrigger::AddLink(kxEditNode* target, kxLinkKind kind)
{
    ChangeEventLink(*this, target, kind, true);
}

void kxEditPlayerCarTrigger::RemoveLink(kxEditNode* target, kxLinkKind kind)
{
    ChangeEventLink(*this, target, kind, false);
}

bool kxEditPlayerCarTrigger::EditSettings(CWnd*)
{
    return RunUnboundDialog<CEnterLeaveEventDialog>(*this);
}

CEnterLeaveEventDialog::CEnterLeaveEventDialog() : CDialog(EnterLeaveEventResource())
{
}

void CEnterLeaveEventDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1101, referToTarget);
}

void CEnterLeaveEventDialog::Read(const kxVolumeEvent& node)
{
    // The value is copied as it stands, without the reduction to 0 or 1 that the volume trigger's
    // dialog applies to its flag.
    referToTarget = node.referToTarget;
}

void CEnterLeaveEventDialog::Write(kxVolumeEvent& node) const
{
    node.referToTarget = referToTarget;
}

CVolumeTriggerDialog::CVolumeTriggerDialog() : CDialog(VolumeTriggerResource())
{
}

void CVolumeTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1104, centreX);
    DDX_Text(exchange, 1105, centreY);
    DDX_Text(exchange, 1106, centreZ);
    DDX_Text(exchange, 1107, radius);
    DDX_Check(exchange, 1033, autoDestroy);
}

void CVolumeTriggerDialog::Read(const kxEditVolumeTrigger& node)
{
    volumeType = node.volumeKind;
    centreX = node.centre.x;
    centreY = node.centre.y;
    centreZ = node.centre.z;
    radius = node.radius;
    // Any value other than 0 becomes 1, here and again in Write, so a stored 5 is written back as
    // 1.
    autoDestroy = node.autoDestroy != 0 ? 1 : 0;
}

void CVolumeTriggerDialog::Write(kxEditVolumeTrigger& node) const
{
    node.volumeKind = volumeType;
    node.centre = Vec3{centreX, centreY, centreZ};
    node.radius = radius;
    node.autoDestroy = autoDestroy != 0 ? 1 : 0;
}

bool IsVolumeTriggerNode(const kxEditNode* node)
{
    // A null node or one without a runtime object counts as no volume trigger, so AcceptLink can
    // pass its source on unchecked.
    const kxMessageHandler* receiver = node != nullptr ? node->GetRuntimeObject() : nullptr;
    return receiver != nullptr && receiver->GetTypeId() == kxVolumeTrigger::StaticTypeName().id;
}
