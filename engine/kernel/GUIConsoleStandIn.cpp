// Stand-in console: keeps the newest lines and the command queue, draws nothing, reads no keys.
#include "engine/kernel/GUIConsole.h"

namespace
{
constexpr std::size_t kMaxLines = 128;
}

kxGUIConsole::kxGUIConsole()
{
    MLP::name = u"kxGUIConsole";
    kxConsoleSink::name = u"kxEngine default graphical console";
    LogMessage(gLog, "kxGUIConsole: stand-in console, nothing is drawn and no key is read");
}

void kxGUIConsole::Write(const std::u16string& text)
{
    lines.insert(lines.begin(), text);
    if (lines.size() > kMaxLines)
    {
        lines.resize(kMaxLines);
    }
}

void kxGUIConsole::HandleConsoleInput(float) {}

void kxGUIConsole::UpdateConsole(float) {}
