#pragma once
// The drop-down console. It is at once an engine state that the engine draws on top of everything, a log
// sink that collects every line, and the place where command lines are typed: the engine opens and closes
// it with the grave accent key, hands it the keyboard while it is open and executes the lines it queues at
// the end of each frame. Lines may arrive from any thread; they are kept and drawn under the log
// manager's lock.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/input/InputSystem.h"

class kxTexture;
class kxVolumeGroup;

class kxGUIConsole : public MLP, public kxConsoleSink
{
public:
    kxGUIConsole();

    // Puts the line at the front of the output lines; runs under the log manager's lock.
    void Write(const std::u16string& text) override VR_REQUIRES(gLog->lock);
    // Opens: loads the background once, plays the console sound and takes the typed characters.
    void Activate() override;
    // Closes: plays the console sound and gives the typed characters back.
    void Deactivate() override;
    // Draws nothing once the console has slid away.
    void Render() override;

    // History keys, the width limit of the typed line and Enter; called by the engine each frame while
    // the console is open.
    void HandleConsoleInput(float frameTime);
    // The cursor blink, the slide and the trimming of lines and history; called every frame.
    void UpdateConsole(float frameTime);

    // The output lines, newest first, taken under the log manager's lock.
    std::vector<std::u16string> Lines() const;

    kxTexture* background = nullptr;
    // Typed lines, newest first.
    std::vector<std::u16string> history;
    // {start, count} of each piece of a wrapped output line; scratch space of Render.
    std::vector<std::pair<std::int32_t, std::int32_t>> wrapPieces;
    // The line being typed and the cursor in it: the record the input system types into.
    kxTextReceiver inputLine;
    float blink = 0.0f;
    // 0 hidden to 1 fully down.
    float slide = 0.0f;
    // The history entry shown, -1 when none.
    std::int32_t historyIndex = -1;
    std::int32_t maxLines = 128;
    std::int32_t maxHistory = 8;
    // Command lines for the engine, oldest first, upper-cased.
    std::vector<std::u16string> queue;
    bool open = false;
    // The group the console's sound plays in (the game hands one over); the engine's root gain without.
    kxVolumeGroup* volumeGroup = nullptr;

private:
    // Output lines, newest first: written by the log from any thread, trimmed and drawn by the engine's.
    std::vector<std::u16string> lines VR_GUARDED_BY(gLog->lock);
};
