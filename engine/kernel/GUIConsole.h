#pragma once
// The drop-down console: an engine state drawn on top of everything, a log sink that collects every line,
// and the queue of typed command lines that the engine executes at the end of each frame. This is a
// stand-in that draws nothing and reads no keys; the real console replaces this header and its source.
#include <string>
#include <vector>

#include "engine/kernel/Log.h"
#include "engine/kernel/MLP.h"

class kxGUIConsole : public MLP, public kxConsoleSink
{
public:
    kxGUIConsole();

    // Runs under the log manager's lock.
    void Write(const std::u16string& text) override;
    void Activate() override { open = true; }
    void Deactivate() override { open = false; }

    // Called by the engine each frame while the console is open, and every frame.
    void HandleConsoleInput(float frameTime);
    void UpdateConsole(float frameTime);

    std::vector<std::u16string> lines; // newest first
    std::vector<std::u16string> queue; // oldest first
    bool open = false;
};
