#include "editor/EditorApp.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/MLP.h"

namespace
{

class kxMissionEditorCommand final : public kxConsoleCommand
{
public:
    kxMissionEditorCommand() : kxConsoleCommand(u"MISSIONEDITOR") {}
    void Execute(const std::u16string&) override { LogMessage(gLog, "MISSIONEDITOR: the mission editor is not built"); }
};

} // namespace

int AfxWinMain(void*, void*, const char16_t*, int)
{
    std::fprintf(stderr, "velvet-run: the mission editor is not built\n");
    return 1;
}

kxConsoleCommand* MissionEditorCommand()
{
    static kxMissionEditorCommand command;
    return &command;
}
