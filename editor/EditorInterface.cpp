#include "editor/EditorInterface.h"

#include "editor/PaletteDialog.h"
#include "platform/mfc/Prompt.h"
#include "platform/mfc/wx/WxBackend.h"

void InstallEditorInterface()
{
    InstallWxBackend();
    SetIconPainter(&PaintPaletteIcon);
    SetApplicationName(u"Linkweave");
}
