#include "editor/EditorInterface.h"

#include "editor/EditorResources.h"
#include "platform/mfc/Prompt.h"
#include "platform/mfc/wx/WxBackend.h"

void InstallEditorInterface()
{
    InstallWxBackend();
    SetIconPainter(&PaintEditorIcon);
    SetResources(&EditorResources());
    SetApplicationName(u"Linkweave");
}
