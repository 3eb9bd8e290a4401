#include "editor/graph/VolumeEventEditors.h"

#include "engine/core/WideString.h"
#include "game/mission/logic/VolumeTrigger.h"

namespace
{

const kxDialogTemplate& EnterLeaveEventResource()
{
    static const kxDialogTemplate resource{
        218, u"Enter/Leave Event", {kxdlg::Check(1101, u"Refer to Target"), kxdlg::OkCancel()}};
    return resource;
}

} // namespace

template <typename Runtime, const kxTypeName& (*TypeName)()>
void kxEditVolumeEvent<Runtime, TypeName>::Describe()
{
    this->lines.SetLine(FormatWide("Refer target = %s", BoolText(this->referToTarget != 0).c_str()), 0);
    this->SetSelectedBodyColour(kBlueSelected);
    this->SetBodyColour(kBlueBody);
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
bool kxEditVolumeEvent<Runtime, TypeName>::AcceptLink(kxEditNode* source, kxLinkKind kind)
{
    return kind != kxLinkKind::Normal || IsVolumeTriggerNode(source);
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
bool kxEditVolumeEvent<Runtime, TypeName>::EditSettings(CWnd*)
{
    return RunSettingsDialog<CEnterLeaveEventDialog>(*this);
}

template class kxEditVolumeEvent<kxEnterEvent, &kxEditEnterEventTypeName>;
template class kxEditVolumeEvent<kxLeaveEvent, &kxEditLeaveEventTypeName>;

CEnterLeaveEventDialog::CEnterLeaveEventDialog() : CDialog(EnterLeaveEventResource())
{
}

void CEnterLeaveEventDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1101, referToTarget);
}

void CEnterLeaveEventDialog::Read(const kxVolumeEvent& node)
{
    referToTarget = node.referToTarget;
}

void CEnterLeaveEventDialog::Write(kxVolumeEvent& node) const
{
    node.referToTarget = referToTarget;
}

bool IsVolumeTriggerNode(const kxEditNode* node)
{
    const kxMessageHandler* receiver = node != nullptr ? node->GetRuntimeObject() : nullptr;
    return receiver != nullptr && receiver->GetTypeId() == kxVolumeTrigger::StaticTypeName().id;
}
